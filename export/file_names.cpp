#include "export/file_names.h"

#include "app/file_name_check.h"

namespace orvana {

bool IsSafeNamePart(std::string_view part) { return HasOnlyFileNameCharacters(part); }

bool IsSafeBaseId(std::string_view baseId) { return IsOwnFileName(baseId); }

bool FitsInFileName(std::string_view name) {
  constexpr std::size_t kMax = 255;
#ifdef _WIN32
  std::size_t units = 0;
  for (unsigned char c : name) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts one character
    if (c >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units <= kMax;
#else
  return name.size() <= kMax;
#endif
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace orvana

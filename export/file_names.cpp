#include "export/file_names.h"

#include <array>
#include <cctype>

namespace orvana {

namespace {

bool IsForbiddenChar(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsDeviceName(std::string_view name) {
  // Windows treats "CON", "con.ini" or "COM1 .pdf" alike: only the part
  // before the first dot counts, trailing blanks dropped.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = UpperAscii(stem);
  static constexpr std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kPlain) {
    if (upper == device) return true;
  }
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '1' && upper[3] <= '9') {
    return true;
  }
  return false;
}

}  // namespace

bool IsSafeNamePart(std::string_view part) {
  for (char c : part) {
    if (IsForbiddenChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsSafeBaseId(std::string_view baseId) {
  if (baseId.empty() || baseId == "." || baseId == "..") return false;
  return IsSafeNamePart(baseId) && !IsDeviceName(baseId);
}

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

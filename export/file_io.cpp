#include "export/file_io.h"

#include <filesystem>
#include <system_error>

#include "app/native_path.h"

namespace fs = std::filesystem;

namespace orvana {

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(IoPath(path), ec);
}

}  // namespace orvana

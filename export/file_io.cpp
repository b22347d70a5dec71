#include "export/file_io.h"

#include <filesystem>
#include <system_error>

#include "app/native_path.h"
#include "export/file_names.h"

namespace fs = std::filesystem;

namespace orvana {

namespace {

void MakeWritable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  const fs::path src = IoPath(from);
  const fs::path dst = IoPath(to);
  std::error_code ec;
  fs::rename(src, dst, ec);
  if (!ec) {
    SyncFolderOf(to);
    return true;
  }
  std::error_code existsEc;
  if (!fs::exists(fs::symlink_status(dst, existsEc))) {
    error = ec.message();
    return false;
  }
  MakeWritable(dst);
  std::error_code removeEc;
  fs::remove(dst, removeEc);
  ec.clear();
  fs::rename(src, dst, ec);
  if (!ec) {
    SyncFolderOf(to);
    return true;
  }
  error = ec.message();
  return false;
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(IoPath(path), ec);
}

}  // namespace orvana

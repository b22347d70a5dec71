#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/plain_file.h"
#include "export/file_io.h"

namespace orvana {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  // rename(2) swaps the name over atomically; the mode of the old file
  // plays no part.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  SyncFolderOf(to);
  return true;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& error) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  // Create-exclusive never follows a link; the mode is what the user's umask
  // allows, so a folder shared through a group stays usable by its members.
  std::string refused;
  const int fd = OpenPlainFile(path, O_WRONLY | O_CREAT | O_EXCL, 0666, refused);
  if (fd < 0) {
    error = refused.empty() ? std::strerror(errno) : "it is " + refused;
    return false;
  }
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    error = std::strerror(savedErrno);
    ::unlink(path.c_str());
  }
  return ok;
}

}  // namespace orvana

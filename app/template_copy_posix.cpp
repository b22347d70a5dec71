#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/plain_file.h"
#include "app/template_copy.h"

namespace orvana {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The bytes of `source` into the open `fd`, then synced; `size` gets the
// source's length.
std::string Fill(const std::string& source, int fd, off_t& size) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return source + ": " + ErrnoText(errno);
  struct stat st {};
  size = ::fstat(in, &st) == 0 ? st.st_size : -1;
  char buf[1 << 16];
  std::string error;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = source + ": " + ErrnoText(errno);
      break;
    }
    if (!WriteAll(fd, buf, static_cast<std::size_t>(n))) {
      error = ErrnoText(errno);
      break;
    }
  }
  ::close(in);
  if (error.empty() && ::fsync(fd) != 0) error = ErrnoText(errno);
  return error;
}

// A copy that came out short although no call failed: the disk's own words
// when it has no room for the rest.
std::string ShortCopy(int fd, off_t have, off_t want) {
  struct statvfs vfs {};
  const bool full = ::fstatvfs(fd, &vfs) == 0 &&
                    static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < static_cast<unsigned long long>(want - have);
  return (full ? ErrnoText(ENOSPC) + ": " : std::string()) + "copy cut short at " + std::to_string(have) + " of " +
         std::to_string(want) + " bytes";
}

}  // namespace

std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace,
                             const CopyCheck& check) {
  const std::string part = target + ".part" + std::to_string(std::random_device{}());
  std::string refused;
  // O_EXCL: a link or file planted under the staging name is never written
  // through. 0666 less the umask, not the template's own mode.
  const int fd = OpenPlainFile(part, O_WRONLY | O_CREAT | O_EXCL, 0666, refused);
  // The staging name is random; the caller names the file.
  if (fd < 0) return refused.empty() ? ErrnoText(errno) : part + " is " + refused;
  off_t size = -1;
  std::string error = Fill(source, fd, size);
  // What reached the disk, not what the calls said: a copy is whole only
  // when it is as long as its source.
  if (error.empty()) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) error = ErrnoText(errno);
    else if (size < 0 || st.st_size != size) error = ShortCopy(fd, st.st_size, size);
  }
  if (::close(fd) != 0 && error.empty()) error = ErrnoText(errno);
  if (error.empty() && check) error = check(part);
  if (error.empty()) {
    struct stat st {};
    // rename() replaces a link standing at `target` itself, never its target.
    if (!replace && ::lstat(target.c_str(), &st) == 0) {
      ::unlink(part.c_str());
      return {};
    }
    if (::rename(part.c_str(), target.c_str()) != 0) error = ErrnoText(errno);
  }
  if (!error.empty()) ::unlink(part.c_str());
  return error;
}

}  // namespace orvana

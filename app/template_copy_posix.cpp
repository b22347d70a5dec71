#include <fcntl.h>
#include <sys/stat.h>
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

// The bytes of `source` into the open `fd`, then synced.
std::string Fill(const std::string& source, int fd) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return source + ": " + ErrnoText(errno);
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

}  // namespace

std::string CopyTemplateInto(const std::string& source, const std::string& target, bool replace) {
  const std::string part = target + ".part" + std::to_string(std::random_device{}());
  std::string refused;
  // O_EXCL: a link or file planted under the staging name is never written
  // through. 0666 less the umask, not the template's own mode.
  const int fd = OpenPlainFile(part, O_WRONLY | O_CREAT | O_EXCL, 0666, refused);
  // The staging name is random; the caller names the file.
  if (fd < 0) return refused.empty() ? ErrnoText(errno) : part + " is " + refused;
  std::string error = Fill(source, fd);
  if (::close(fd) != 0 && error.empty()) error = ErrnoText(errno);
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

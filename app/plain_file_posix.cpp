/*
 * Opens a file only once the descriptor it got proves to be a regular file with one link, then
 * reads through that descriptor. OpenPlainFile strips O_TRUNC and judges the open descriptor with
 * fstat through Describe. Only after that does it truncate and restore blocking mode.
 * WhatIsNotPlain uses lstat, so it names a link itself rather than its target, and names what made
 * an open fail. Both readers open through OpenPlainFile and keep errno across close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/plain_file.h"

namespace orvana {
namespace {

// Tests go from the specific kinds down. Only a regular file with st_nlink 1 yields "", while
// nlink 2 gives "a file with 2 hard links".
std::string Describe(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (!S_ISREG(st.st_mode)) return "not a plain file";
  if (st.st_nlink != 1) return "a file with " + std::to_string(st.st_nlink) + " hard links";
  return "";
}

}  // namespace

std::string WhatIsNotPlain(const std::string& path) {
  struct stat st {};
  // A missing path or a failed lstat gives "", the same as a plain file.
  if (::lstat(path.c_str(), &st) != 0) return "";
  return Describe(st);
}

int OpenPlainFile(const std::string& path, int flags, unsigned mode, std::string& refused) {
  refused.clear();
  // Truncation waits for the check, so a hard link to another user's file
  // is never emptied through.
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd =
      ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    const int err = errno;
    // O_NOFOLLOW on a link fails with ELOOP; name it for the log.
    if (err == ELOOP || err == EMLINK) refused = WhatIsNotPlain(path);
    // ENXIO comes from a FIFO without a reader opened for writing without blocking. EISDIR comes
    // from a folder opened for writing.
    if (err == ENXIO || err == EISDIR || err == ENODEV || err == ENOTDIR) refused = WhatIsNotPlain(path);
    errno = err;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  // Judged on the open descriptor, not the name, so what is checked is what will be read or
  // written.
  refused = Describe(st);
  if (!refused.empty()) {
    ::close(fd);
    // Callers see EPERM for a refusal.
    errno = EPERM;
    return -1;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool ReadPlainFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string& refused) {
  out.clear();
  const int fd = OpenPlainFile(path, O_RDONLY, 0, refused);
  if (fd < 0) return false;
  char buf[4096];
  bool ok = true;
  // Chunks never pass maxBytes: for 10000 it reads 4096, 4096, then 1808. EINTR retries, an error
  // clears ok and end of file stops; maxBytes 0 reads nothing and returns true.
  while (out.size() < maxBytes) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

namespace {

// Up to `want` bytes from `offset` on (fewer at the end).
bool ReadAt(int fd, off_t offset, std::size_t want, std::string& out) {
  // Sized up front and shrunk to what arrived. pread leaves the file offset alone, so the head and
  // tail reads never disturb each other.
  out.assign(want, '\0');
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, out.data() + got, want - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

bool ReadPlainFileEnds(const std::string& path, std::size_t headBytes, std::size_t tailBytes, std::string& head,
                       std::string& tail, std::uintmax_t& size, std::string& refused) {
  head.clear();
  tail.clear();
  size = 0;
  const int fd = OpenPlainFile(path, O_RDONLY, 0, refused);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok) {
    size = static_cast<std::uintmax_t>(st.st_size);
    // Size 1000 with tailBytes 300 starts the tail at 700. Size 200 starts it at 0, so the tail is
    // the whole file and overlaps the head.
    const off_t tailFrom = st.st_size > static_cast<off_t>(tailBytes) ? st.st_size - static_cast<off_t>(tailBytes) : 0;
    ok = ReadAt(fd, 0, headBytes, head) && ReadAt(fd, tailFrom, tailBytes, tail);
  }
  // Kept so close cannot overwrite the error left by a failed fstat or read.
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace orvana

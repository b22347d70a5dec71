#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/log_file.h"
#include "app/plain_file.h"

namespace orvana {

int64_t LogFile::Append(const std::string& path, const std::string& entry) {
  // lstat: a link put in the file's place is another file, never the one held.
  struct stat st {};
  const bool present = ::lstat(path.c_str(), &st) == 0;
  if (fd_ >= 0 && (path != path_ || !present || st.st_dev != device_ || st.st_ino != inode_)) Close();
  if (fd_ < 0) {
    // Appending: a second process of the program may write between our entries.
    fd_ = OpenPlainFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, refused_);
    if (fd_ < 0) return -1;
    if (::fstat(fd_, &st) != 0) {
      Close();
      return -1;
    }
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  // A short write (the disk filling up) finishes the line with what
  // follows; when even that is refused the entry stays cut, and the next one
  // still starts on a line of its own, as every entry begins with its break.
  std::size_t written = 0;
  while (written < entry.size()) {
    const ssize_t n = ::write(fd_, entry.data() + written, entry.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    written += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(st.st_size) + static_cast<int64_t>(written);
}

void LogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace orvana

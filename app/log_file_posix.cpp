#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/log_file.h"

namespace orvana {

int64_t LogFile::Append(const std::string& path, const std::string& entry) {
  struct stat st {};
  const bool present = ::stat(path.c_str(), &st) == 0;
  if (fd_ >= 0 && (path != path_ || !present || st.st_dev != device_ || st.st_ino != inode_)) Close();
  if (fd_ < 0) {
    // Appending: a second process of the program may write between our entries.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return -1;
    if (::fstat(fd_, &st) != 0) {
      Close();
      return -1;
    }
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  const ssize_t written = ::write(fd_, entry.data(), entry.size());
  if (written < 0) return -1;
  return static_cast<int64_t>(st.st_size) + written;
}

void LogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace orvana

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/export_lock.h"
#include "app/plain_file.h"

namespace orvana {

// The holder writes its process id into the file and empties it on release,
// so whoever takes the lock next can tell a clean hand-over from a holder
// that died.
ExportLock::Outcome ExportLock::TryTake(const std::string& path) {
  Release();
  error_.clear();
  previousVanished_ = false;
  bool writable = true;
  // Every user of the workstation may write into the data folder: whatever
  // stands under the name is checked before the file is locked or emptied.
  fd_ = OpenPlainFile(path, O_RDWR | O_CREAT, 0666, refused_);
  if (fd_ < 0 && refused_.empty() && (errno == EACCES || errno == EROFS)) {
    // A file another user created without giving us write access still locks.
    writable = false;
    fd_ = OpenPlainFile(path, O_RDONLY, 0, refused_);
  }
  if (fd_ < 0) {
    error_ = refused_.empty() ? "cannot open " + path + ": " + std::strerror(errno) : RefusedToOpen(path, refused_);
    return Outcome::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) return Outcome::HeldElsewhere;
    error_ = "cannot lock " + path + ": " + std::strerror(err);
    return Outcome::Failed;
  }
  held_ = true;
  char first = 0;
  previousVanished_ = ::pread(fd_, &first, 1, 0) == 1;
  if (writable) {
    const std::string pid = std::to_string(CurrentProcessId());
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
  }
  return Outcome::Taken;
}

void ExportLock::Release() {
  if (fd_ >= 0) {
    if (held_) (void)!::ftruncate(fd_, 0);
    ::close(fd_);  // closing lets go of the lock
  }
  fd_ = -1;
  held_ = false;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

bool ProcessIsRunning(uint32_t pid) {
  if (pid == 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace orvana

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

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

namespace {

// The process the kernel lists as holding a flock on this file, 0 when it
// lists none (or none this process may see). Lines read
// "1: FLOCK  ADVISORY  WRITE 4242 08:01:131 0 EOF"; waiters have "->".
uint32_t FlockHolderOf(const struct stat& st) {
  std::ifstream in("/proc/locks");
  std::string line;
  char dev[64];
  std::snprintf(dev, sizeof dev, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, device;
    long long pid = 0;
    if (!(fields >> number >> type) || type != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> device)) continue;
    if (device == dev && pid > 0 && pid <= 0x7FFFFFFF) return static_cast<uint32_t>(pid);
  }
  return 0;
}

}  // namespace

ExportLockHolder ReadExportLockHolder(const std::string& path) {
  ExportLockHolder holder;
  std::string refused;
  const int fd = OpenPlainFile(path, O_RDONLY, 0, refused);
  if (fd < 0) return holder;
  struct stat st {};
  char text[16] = {};
  const ssize_t got = ::fstat(fd, &st) == 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
  ::close(fd);
  if (got < 0) return holder;
  uint32_t written = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9' && written < 100000000; ++i)
    written = written * 10 + static_cast<uint32_t>(text[i] - '0');
  const uint32_t listed = FlockHolderOf(st);
  holder.pid = listed != 0 ? listed : written;
  // A holder that could not write the file left the last release's time.
  if (written == 0) return holder;
  const std::time_t changed = st.st_mtim.tv_sec;
  std::tm tm{};
  if (::gmtime_r(&changed, &tm))
    holder.takenAtUtc = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return holder;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

bool ProcessIsRunning(uint32_t pid) {
  if (pid == 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string ProcessMachineName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::string name = std::string("posix:") + host;
  // Containers on one host may share its name but not its process ids.
  char ns[64] = {};
  const ssize_t got = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  if (got > 0) name += std::string(":") + std::string(ns, static_cast<std::size_t>(got));
  return host[0] ? name : std::string();
}

}  // namespace orvana

/*
 * Keeps each registry branch as a text file. Reads go through a per-process cache of parsed hives,
 * keyed by file and branch. Writes take an exclusive flock on a side ".lock" file, parse the
 * current text, apply the caller's change and swap in the result through a temporary file and
 * rename. Every write makes a new inode and so a new FileStamp, which lets the cache notice writes
 * from any process.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/platform/posix_platform.h"

namespace orvana {
namespace {

// The user's branch holds the scrambled login: owner only.
mode_t FileMode(RegRoot root) { return root == RegRoot::CurrentUser ? 0600 : 0644; }
mode_t FolderMode(RegRoot root) { return root == RegRoot::CurrentUser ? 0700 : 0755; }

// Directory part of a path: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates dir and any missing ancestors, parents first. Recursion ends at "/" or ".", whose parent
// is itself. A path that exists as a non-folder fails with ENOTDIR, and EEXIST from a concurrent
// creator counts as success.
int MakeFolders(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = ParentOf(dir);
  if (parent != dir) {
    if (int rc = MakeFolders(parent, mode)) return rc;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

bool ReadAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads the file; ENOENT gives "" and success.
int ReadFileText(const std::string& file, std::string& out) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  const bool ok = ReadAll(fd, out);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  return ok ? 0 : err;
}

int WriteReplace(const std::string& file, const std::string& text, mode_t mode) {
  // The pid in the name keeps two processes from sharing one temporary file.
  const std::string tmp = file + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno;
  int err = 0;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, text) || ::fsync(fd) != 0) err = errno ? errno : EIO;
  if (::close(fd) != 0 && !err) err = errno;
  // rename puts the whole file in place at once, so a reader sees either the old text or the new
  // one, never a partial file. On any failure the temporary file is removed and the old file
  // stays.
  if (!err && ::rename(tmp.c_str(), file.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return err;
  }
  const int dirFd = ::open(ParentOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);  // makes the rename itself durable
    ::close(dirFd);
  }
  return 0;
}

}  // namespace

namespace {

// What tells one version of a file from the next. Every write replaces the
// file (new inode); size and times catch an editor that rewrites in place.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file that cannot be stat'ed, including a missing one, gives the default stamp. So a missing
// file stays cached as an empty hive until it appears.
FileStamp StampOf(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

struct CachedHive {
  FileStamp stamp;
  std::shared_ptr<const RegHive> hive;
};

}  // namespace

// Every registry read used to parse the whole file again; now it is read
// once per change of the file.
std::shared_ptr<const RegHive> CachedHiveFile(const std::string& file, RegRoot root) {
  static std::mutex lock;
  static std::map<std::string, CachedHive> cache;
  // The branch is part of the key because the same text parses differently under each root name.
  const std::string id = file + '\n' + RegRootName(root);
  // Taken before reading. The second check after the read keeps a hive parsed from a file that
  // changed mid-read out of the cache.
  const FileStamp stamp = StampOf(file);
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = cache.find(id);
    if (it != cache.end() && it->second.stamp == stamp) return it->second.hive;
  }
  std::string text;
  // A read error gives an empty hive, which is cached like a parsed one when the stamp holds.
  auto hive = std::make_shared<const RegHive>(ReadFileText(file, text) == 0 ? RegHive::Parse(text, RegRootName(root))
                                                                           : RegHive{});
  // A file changed while it was read gets read again next time.
  std::lock_guard<std::mutex> guard(lock);
  if (StampOf(file) == stamp) cache[id] = CachedHive{stamp, hive};
  return hive;
}

RegHive LoadHiveFile(const std::string& file, RegRoot root) { return *CachedHiveFile(file, root); }

int32_t UpdateHiveFile(const std::string& file, RegRoot root, const std::function<void(RegHive&)>& change) {
  if (int rc = MakeFolders(ParentOf(file), FolderMode(root))) return rc;
  const std::string lockName = file + ".lock";
  // The lock is on a separate file because each write replaces the hive file by rename. A lock on
  // the hive file itself would stay on the old inode, and a later writer would not wait for it.
  const int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, FileMode(root));
  if (lockFd < 0) return errno;
  int rc = 0;
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      rc = errno;
      break;
    }
  }
  if (rc == 0) {
    std::string text;
    // Reading under the lock keeps another process's just-finished change from being overwritten.
    // A read error ends the update without writing anything.
    rc = ReadFileText(file, text);
    if (rc == 0) {
      RegHive hive = RegHive::Parse(text, RegRootName(root));
      change(hive);
      rc = WriteReplace(file, hive.Format(RegRootName(root)), FileMode(root));
    }
    ::flock(lockFd, LOCK_UN);
  }
  ::close(lockFd);
  return rc;
}

}  // namespace orvana

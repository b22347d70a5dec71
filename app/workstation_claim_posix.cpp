#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/workstation_claim.h"

namespace orvana {

std::string ThisMachineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string ThisUserName() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : std::to_string(::getuid());
}

namespace claim_file {
namespace {

// A name beside the marker no other workstation or session uses.
std::string UniqueBeside(const std::string& path, const char* kind) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char part[40];
  std::snprintf(part, sizeof part, ".%016llx.%s", static_cast<unsigned long long>(rng()), kind);
  return path + part;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The text under a new name of its own, synced: what is put in place later
// is whole.
std::string WriteTemporary(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = TemporaryBeside(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return "";
  }
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    error = "cannot write " + temp + ": " + std::strerror(err);
    return "";
  }
  return temp;
}

}  // namespace

bool OpenFoundNothing(std::string& error) {
  if (errno == ENOENT) return true;
  error = std::strerror(errno);
  return false;
}

bool CreateExclusive(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = WriteTemporary(path, text, error);
  if (temp.empty()) return false;
  // Only one of several at the same moment gets the name: the kernel's
  // rename without replace, else a hard link (which an SMB mount of Linux
  // may not offer: then the same without replace is left to the server).
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 && (err == EINVAL || err == ENOSYS || err == ENOTSUP)) {
    rc = ::link(temp.c_str(), path.c_str());
    err = rc == 0 ? 0 : errno;
    ::unlink(temp.c_str());
  } else if (rc != 0) {
    ::unlink(temp.c_str());
  }
  if (rc == 0) return true;
  error = err == EEXIST ? "exists" : "cannot create " + path + ": " + std::strerror(err);
  return false;
}

bool Replace(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = WriteTemporary(path, text, error);
  if (temp.empty()) return false;
  if (::rename(temp.c_str(), path.c_str()) == 0) return true;
  error = "cannot replace " + path + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return false;
}

std::string MoveAside(const std::string& path) {
  const std::string aside = UniqueBeside(path, "old");
  return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

bool MoveBack(const std::string& aside, const std::string& path) {
  if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(aside.c_str(), path.c_str()) != 0) return false;
  ::unlink(aside.c_str());
  return true;
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace claim_file
}  // namespace orvana

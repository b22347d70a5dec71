/*
 * Writes or removes the user's XDG autostart desktop entry on POSIX systems. When it runs as root
 * under pkexec, PkexecCaller finds the requesting user, AutostartFolder takes that user's home
 * from the password database, and ActAsCaller switches the effective ids to that user for as long
 * as the file work lasts. The entry is written under a temporary name in the same folder and
 * renamed over the final name, so that name never holds a half-written entry. Removing an entry
 * that is already absent counts as success.
 */
#include "companion/autostart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "companion/desktop_entry.h"

namespace orvana::companion {
namespace {
namespace fs = std::filesystem;

// Started through pkexec the companion runs as root with a cleaned
// environment; the entry still belongs to the user who asked for it.
std::optional<uid_t> PkexecCaller() {
  const char* text = std::getenv("PKEXEC_UID");
  // A caller is reported only when the effective user is root and PKEXEC_UID is non-empty;
  // otherwise the companion acts as itself.
  if (geteuid() != 0 || !text || !*text) return std::nullopt;
  char* end = nullptr;
  const unsigned long uid = std::strtoul(text, &end, 10);
  // Trailing text is refused: "1000" gives uid 1000, "1000x" gives nullopt.
  if (*end != '\0') return std::nullopt;
  return static_cast<uid_t>(uid);
}

std::string HomeOf(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  // Empty when the uid has no password entry, which makes the folder the relative path
  // ".config/autostart".
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

fs::path AutostartFolder(const std::optional<uid_t>& caller) {
  if (caller) return fs::path(HomeOf(*caller)) / ".config" / "autostart";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; a relative value falls through to HOME.
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "autostart";
  const char* home = std::getenv("HOME");
  const std::string base = home && home[0] == '/' ? home : HomeOf(getuid());
  return fs::path(base) / ".config" / "autostart";
}

// Runs the file work with the caller's rights, so root never follows a
// link the user placed in their own folders.
class ActAsCaller {
 public:
  explicit ActAsCaller(const std::optional<uid_t>& caller) {
    if (!caller) return;
    const passwd* pw = getpwuid(*caller);
    // The group is set first because after seteuid to a non-root user the process may no longer
    // change its group.
    if (!pw || setegid(pw->pw_gid) != 0 || seteuid(*caller) != 0) {
      failed_ = true;
      return;
    }
    switched_ = true;
  }
  ~ActAsCaller() {
    if (!switched_) return;
    // The uid is restored first so that setegid(0) is permitted again; aborting keeps the process
    // from going on with mixed ids.
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
  }
  bool Failed() const { return failed_; }

 private:
  bool switched_ = false;
  bool failed_ = false;
};

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot spin
    // forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int ReplaceFile(const fs::path& target, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create " + target.parent_path().string() + ": " + ec.message();
    return 1;
  }
  // mkstemp replaces the six X's in place; staying in the target folder keeps the later rename on
  // one file system.
  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return 1;
  }
  // mkstemp creates the file with mode 0600, so fchmod opens it to 0644; fsync runs before the
  // rename so the final name never points at unflushed data.
  const bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close may change errno, so the error of the failed step is saved first.
  const int saved = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    // When ok is true the failure came from rename, whose errno is still current.
    error = "cannot write " + target.string() + ": " + std::strerror(ok ? errno : saved);
    ::unlink(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int WriteAutostartEntry(Platform&, const std::string& executable, std::string& error) {
  const auto caller = PkexecCaller();
  // `as` must live until ReplaceFile returns; its destructor restores root on the way out.
  ActAsCaller as(caller);
  if (as.Failed()) {
    error = "cannot take the rights of the calling user";
    return 1;
  }
  return ReplaceFile(AutostartFolder(caller) / "OrvanaIF.desktop", AutostartDesktopEntry(executable), error);
}

int RemoveAutostartEntry(Platform&, std::string& error) {
  const auto caller = PkexecCaller();
  ActAsCaller as(caller);
  if (as.Failed()) {
    error = "cannot take the rights of the calling user";
    return 1;
  }
  const fs::path entry = AutostartFolder(caller) / "OrvanaIF.desktop";
  // ENOENT counts as success, so removing twice gives status 0 both times.
  if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
    error = "cannot remove " + entry.string() + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

}  // namespace orvana::companion

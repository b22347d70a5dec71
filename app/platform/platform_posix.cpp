#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/platform/posix_platform.h"

extern char** environ;

namespace orvana {
namespace fs = std::filesystem;
namespace {

constexpr int kCsidlPersonal = 0x05;
constexpr int kCsidlAppData = 0x1a;
constexpr int kCsidlLocalAppData = 0x1c;
constexpr int kCsidlCommonAppData = 0x23;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigHome() {
  const std::string v = Env("XDG_CONFIG_HOME");
  return v.empty() ? HomeFolder() + "/.config" : v;
}

std::string DataHome() {
  const std::string v = Env("XDG_DATA_HOME");
  return v.empty() ? HomeFolder() + "/.local/share" : v;
}

std::string FirstConfigDir() {
  const std::string dirs = Env("XDG_CONFIG_DIRS");
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) return dirs.substr(start, end - start);
    start = end + 1;
  }
  return "/etc/xdg";
}

std::string CacheHome() {
  const std::string v = Env("XDG_CACHE_HOME");
  return !v.empty() && v[0] == '/' ? v : HomeFolder() + "/.cache";
}

// A folder nobody but this user can enter or change: a real folder (not a
// link to one), owned by the effective user, mode 0700.
bool IsPrivateFolder(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && dir[0] == '/' && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// The user's own folder for the instance claim when the session has no
// runtime folder: below the user's cache folder, made (or put back to) 0700.
// "" when no such folder can be had.
std::string OwnInstanceFolder() {
  const std::string base = CacheHome();
  std::error_code ec;
  fs::create_directories(base, ec);
  const std::string dir = base + "/OrvanaIF";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  if ((st.st_mode & 07777) != 0700) (void)::chmod(dir.c_str(), 0700);
  return IsPrivateFolder(dir) ? dir : "";
}

// The claim's file, opened for locking, and only if it is this user's own
// plain file. Whatever else stands under its name (another user's file, a
// link) can only be there by someone's mistake in a folder of our own, so
// it is removed and the file made afresh. -1 when that fails too.
int OpenOwnLockFile(const std::string& file) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(file.c_str(), kFlags | O_CREAT, 0600);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return fd;
    ::close(fd);
  }
  ::unlink(file.c_str());
  return ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
}

// Writable, or creatable because the nearest existing folder above is writable.
bool WritableOrCreatable(const std::string& file) {
  fs::path p(file);
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  if (p.empty()) return false;
  if (p == fs::path(file)) return ::access(p.c_str(), W_OK) == 0;
  return fs::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
}

// Waits for the child off the UI thread so it never lingers as a zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

PosixPlatform::PosixPlatform(std::string programFolder) : programFolder_(std::move(programFolder)) {}

PosixPlatform::~PosixPlatform() {
  if (instanceFd_ >= 0) ::close(instanceFd_);
}

std::string PosixPlatform::HiveFile(RegRoot root) {
  const std::string dir = Env("ORVANA_REGISTRY_DIR");
  const std::string name = std::string(RegRootName(root)) + ".reg";
  if (!dir.empty()) return dir + "/" + name;
  if (root == RegRoot::LocalMachine) return "/etc/OrvanaIF/" + name;
  return ConfigHome() + "/OrvanaIF/" + name;
}

std::string PosixPlatform::AutostartFile(RegRoot root) {
  const std::string base = root == RegRoot::LocalMachine ? FirstConfigDir() : ConfigHome();
  return base + "/autostart/OrvanaIF.desktop";
}

std::string PosixPlatform::InstanceLockFile() {
  // Never a folder others may write (a shared /tmp): another user could put
  // a file there under this name, hold a lock on it and keep the program
  // from starting.
  std::string dir = Env("XDG_RUNTIME_DIR");
  if (!IsPrivateFolder(dir)) dir = OwnInstanceFolder();
  if (dir.empty()) return "";
  return dir + "/OrvanaIF-" + std::to_string(::getuid()) + ".lock";
}

std::string PosixPlatform::SettingsKey(const std::string& app, const std::string& section) {
  return "Software\\VB and VBA Program Settings\\" + app + "\\" + section;
}

RegValue PosixPlatform::RegRead(RegRoot root, const std::string& subkey, const std::string& name) {
  try {
    return CachedHiveFile(HiveFile(root), root)->Read(subkey, name);
  } catch (...) {
    return std::monostate{};
  }
}

int32_t PosixPlatform::RegWriteText(RegRoot root, const std::string& subkey, const std::string& name,
                                    const std::string& value) {
  try {
    return UpdateHiveFile(HiveFile(root), root, [&](RegHive& h) { h.SetText(subkey, name, value); });
  } catch (...) {
    return EIO;
  }
}

int32_t PosixPlatform::RegWriteDword(RegRoot root, const std::string& subkey, const std::string& name,
                                     uint32_t value) {
  try {
    return UpdateHiveFile(HiveFile(root), root, [&](RegHive& h) { h.SetDword(subkey, name, value); });
  } catch (...) {
    return EIO;
  }
}

int32_t PosixPlatform::RegDeleteValue(RegRoot root, const std::string& subkey, const std::string& name) {
  try {
    bool found = false;
    const int32_t rc =
        UpdateHiveFile(HiveFile(root), root, [&](RegHive& h) { found = h.Delete(subkey, name); });
    return rc != 0 ? rc : (found ? 0 : ENOENT);
  } catch (...) {
    return EIO;
  }
}

std::string PosixPlatform::GetSetting(const std::string& app, const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
  const RegValue v = RegRead(RegRoot::CurrentUser, SettingsKey(app, section), key);
  if (const auto* text = std::get_if<std::string>(&v)) return *text;
  return defaultValue;
}

void PosixPlatform::SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                                const std::string& value) {
  RegWriteText(RegRoot::CurrentUser, SettingsKey(app, section), key, value);
}

std::string PosixPlatform::SpecialFolderPath(int csidl, bool create) {
  try {
    std::string path;
    switch (csidl & 0xFF) {
      case kCsidlCommonAppData:
      case kCsidlLocalAppData: path = DataHome(); break;
      case kCsidlAppData: path = ConfigHome(); break;
      case kCsidlPersonal: path = HomeFolder(); break;
      default: return "";
    }
    if (create) {
      std::error_code ec;
      fs::create_directories(path, ec);
      if (ec) return "";
    }
    return path;
  } catch (...) {
    return "";
  }
}

std::string PosixPlatform::ProgramFolder() {
  if (!programFolder_.empty()) return programFolder_;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

OsVersion PosixPlatform::GetOsVersion() {
  // The Windows version rule has no meaning here; every Linux is supported.
  return OsVersion{true, 10, 0};
}

bool PosixPlatform::ClaimSingleInstance() {
  if (instanceFd_ >= 0) return true;
  const std::string file = InstanceLockFile();
  // Without a lock file of our own there is no way to tell; refusing would
  // lock the user out.
  const int fd = file.empty() ? -1 : OpenOwnLockFile(file);
  if (fd < 0) return true;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    // Only a lock someone holds says "already running"; a home on a file
    // system without locks says nothing.
    return err != EWOULDBLOCK;
  }
  instanceFd_ = fd;
  return true;
}

std::string PosixPlatform::ReadAutostartEntry(RegRoot root) {
  try {
    std::ifstream in(AutostartFile(root));
    if (!in) return "";
    std::string line, exec;
    bool hidden = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("Exec=", 0) == 0 && exec.empty()) exec = line.substr(5);
      if (line == "Hidden=true") hidden = true;
    }
    if (hidden) return "";  // the desktop's way of switching an entry off
    return exec.empty() ? AutostartFile(root) : exec;
  } catch (...) {
    return "";
  }
}

TimeZoneInfo PosixPlatform::GetTimeZone() {
  TimeZoneInfo tz;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!::localtime_r(&now, &tm)) return tz;
  tz.ok = true;
  tz.bias = -(tm.tm_gmtoff / 60);
  tz.daylight = tm.tm_isdst > 0;
  return tz;
}

std::vector<std::string> PosixPlatform::CompanionCommand(const std::string& parameter) {
  const std::string exe = ProgramFolder() + "/OrvanaRK";
  if (WritableOrCreatable(HiveFile(RegRoot::LocalMachine))) return {exe, parameter};
  return {"pkexec", exe, parameter};
}

bool PosixPlatform::StartCompanion(const std::string& parameter) {
  try {
    std::vector<std::string> args = CompanionCommand(parameter);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    ReapLater(pid);
    return true;
  } catch (...) {
    return false;
  }
}

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace orvana

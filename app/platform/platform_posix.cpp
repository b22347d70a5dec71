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
  std::string dir = Env("XDG_RUNTIME_DIR");
  if (dir.empty()) dir = "/tmp";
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
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Without a lock file there is no way to tell; refusing would lock the user out.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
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

#pragma once
// The operating-system layer. One interface; the POSIX and the Windows
// implementation are chosen at compile time by CreatePlatform().
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace orvana {

enum class RegRoot { LocalMachine, CurrentUser };

// What a registry read gives: nothing (missing key or value, another type,
// a failure), a REG_SZ text or a REG_DWORD number.
using RegValue = std::variant<std::monostate, std::string, uint32_t>;

struct TimeZoneInfo {
  bool ok = false;           // false: every field reads as 0
  long bias = 0;             // minutes, UTC = local + bias
  long standardBias = 0;
  long daylightBias = 0;
  bool daylight = false;     // daylight time in effect now
};

struct OsVersion {
  bool ok = false;
  unsigned major = 0, minor = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Registry (HKLM / HKCU). Status 0 on success, else the platform's error code.
  virtual RegValue RegRead(RegRoot root, const std::string& subkey, const std::string& name) = 0;
  virtual int32_t RegWriteText(RegRoot root, const std::string& subkey, const std::string& name,
                               const std::string& value) = 0;
  virtual int32_t RegWriteDword(RegRoot root, const std::string& subkey, const std::string& name,
                                uint32_t value) = 0;
  virtual int32_t RegDeleteValue(RegRoot root, const std::string& subkey, const std::string& name) = 0;

  // Per-user settings store (application, section, key).
  virtual std::string GetSetting(const std::string& app, const std::string& section,
                                 const std::string& key, const std::string& defaultValue) = 0;
  virtual void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                           const std::string& value) = 0;

  // Special folder by CSIDL (35 = common application data); "" on failure.
  virtual std::string SpecialFolderPath(int csidl, bool create) = 0;
  // Folder that holds the running executable (templates, companion).
  virtual std::string ProgramFolder() = 0;
  virtual OsVersion GetOsVersion() = 0;
  // True when this process is the only instance for this user; the claim is
  // held until the process ends.
  virtual bool ClaimSingleInstance() = 0;
  // The autostart entry "OrvanaIF" of a branch as text ("" when absent).
  virtual std::string ReadAutostartEntry(RegRoot root) = 0;
  virtual TimeZoneInfo GetTimeZone() = 0;
  // Starts the elevated companion with its one parameter; does not wait.
  virtual bool StartCompanion(const std::string& parameter) = 0;
};

std::unique_ptr<Platform> CreatePlatform();

}  // namespace orvana

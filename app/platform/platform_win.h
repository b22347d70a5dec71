#pragma once
// The Windows side of the OS layer: the real registry, the VB settings
// branch, shell folders, a named mutex, ShellExecute.
#ifdef _WIN32
#include <string>

#include "app/platform/platform.h"

namespace orvana {

// The argument Windows Error Reporting starts the program with after a
// crash or a hang (see AskToBeRestarted).
inline constexpr const wchar_t* kRestartedArgument = L"/restarted";

// Asks Windows Error Reporting to start OrvanaIF.exe again (with
// kRestartedArgument) once it has crashed or hung after running a minute,
// but not after a reboot or an update. False when the system refused or
// knows no such thing.
bool AskToBeRestarted();

class WinPlatform : public Platform {
 public:
  // programFolder "" = the folder of the running executable.
  explicit WinPlatform(std::string programFolder = {});
  ~WinPlatform() override;
  WinPlatform(const WinPlatform&) = delete;
  WinPlatform& operator=(const WinPlatform&) = delete;

  RegValue RegRead(RegRoot root, const std::string& subkey, const std::string& name) override;
  int32_t RegWriteText(RegRoot root, const std::string& subkey, const std::string& name,
                       const std::string& value) override;
  int32_t RegWriteDword(RegRoot root, const std::string& subkey, const std::string& name,
                        uint32_t value) override;
  int32_t RegDeleteValue(RegRoot root, const std::string& subkey, const std::string& name) override;

  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;

  std::string SpecialFolderPath(int csidl, bool create) override;
  std::string ProgramFolder() override;
  OsVersion GetOsVersion() override;
  bool ClaimSingleInstance() override;
  std::string ReadAutostartEntry(RegRoot root) override;
  TimeZoneInfo GetTimeZone() override;
  bool StartCompanion(const std::string& parameter) override;

  // The settings store's key below HKEY_CURRENT_USER.
  static std::string SettingsKey(const std::string& app, const std::string& section);
  // The name of the per-user single-instance mutex.
  static std::wstring InstanceMutexName();

 private:
  std::string programFolder_;
};

// ShellExecute "open" on a file or folder (UTF-8 path); true when started.
bool ShellOpen(const std::string& target);

}  // namespace orvana
#endif

#pragma once
// The Linux side of the OS layer: the registry as two regedit-style text
// files, XDG folders, flock-based single instance, XDG autostart entries.
#ifndef _WIN32
#include <functional>
#include <memory>
#include <string>

#include "app/platform/platform.h"
#include "app/platform/reg_hive.h"

namespace orvana {

class PosixPlatform : public Platform {
 public:
  // programFolder "" = the folder of /proc/self/exe; tests point it elsewhere.
  explicit PosixPlatform(std::string programFolder = {});
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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

  // Where things live; read from the environment at every call.
  static std::string HiveFile(RegRoot root);
  static std::string AutostartFile(RegRoot root);
  // The instance claim's file: in XDG_RUNTIME_DIR when that is a folder of
  // this user's own with mode 0700, else in <cache>/OrvanaIF, made 0700;
  // "" when neither can be had. Creates that folder when needed.
  static std::string InstanceLockFile();
  // The settings store's registry key below HKEY_CURRENT_USER.
  static std::string SettingsKey(const std::string& app, const std::string& section);

 protected:
  // The command StartCompanion runs: OrvanaRK directly, or through pkexec.
  std::vector<std::string> CompanionCommand(const std::string& parameter);

 private:
  std::string programFolder_;
  int instanceFd_ = -1;
};

// The registry files: a missing file is an empty hive; a change replaces
// the file atomically under an advisory lock. Status 0 or an errno value.
RegHive LoadHiveFile(const std::string& file, RegRoot root);
std::shared_ptr<const RegHive> CachedHiveFile(const std::string& file, RegRoot root);
int32_t UpdateHiveFile(const std::string& file, RegRoot root, const std::function<void(RegHive&)>& change);

}  // namespace orvana
#endif

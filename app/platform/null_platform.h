#pragma once
// A platform that holds nothing and refuses nothing: no registry values, the
// settings' defaults, UTC as local time (bias 0). For code that needs an
// AppContext but no operating system, such as the store's tests and benchmarks.
#include "app/platform/platform.h"

namespace orvana {

class NullPlatform : public Platform {
 public:
  RegValue RegRead(RegRoot, const std::string&, const std::string&) override { return {}; }
  int32_t RegWriteText(RegRoot, const std::string&, const std::string&, const std::string&) override { return 0; }
  int32_t RegWriteDword(RegRoot, const std::string&, const std::string&, uint32_t) override { return 0; }
  int32_t RegDeleteValue(RegRoot, const std::string&, const std::string&) override { return 0; }
  std::string GetSetting(const std::string&, const std::string&, const std::string&,
                         const std::string& defaultValue) override {
    return defaultValue;
  }
  void SaveSetting(const std::string&, const std::string&, const std::string&, const std::string&) override {}
  std::string SpecialFolderPath(int, bool) override { return {}; }
  std::string ProgramFolder() override { return {}; }
  OsVersion GetOsVersion() override { return {true, 10, 0}; }
  bool ClaimSingleInstance() override { return true; }
  std::string ReadAutostartEntry(RegRoot) override { return {}; }
  TimeZoneInfo GetTimeZone() override { return {true, 0, 0, 0, false}; }
  bool StartCompanion(const std::string&) override { return true; }
};

}  // namespace orvana

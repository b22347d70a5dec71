#pragma once
// A complete application context over a temporary home: the real POSIX
// platform (registry files, XDG folders, lock files) with a test program
// folder and, where a test pins them, a fixed time zone and OS version.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/platform/posix_platform.h"
#include "app/ui_port.h"
#include "support/test_env.h"

namespace orvana::test {

class TestPlatform : public PosixPlatform {
 public:
  explicit TestPlatform(std::string programFolder) : PosixPlatform(std::move(programFolder)) {}
  std::optional<TimeZoneInfo> tz;
  std::optional<OsVersion> version;
  TimeZoneInfo GetTimeZone() override { return tz ? *tz : PosixPlatform::GetTimeZone(); }
  OsVersion GetOsVersion() override { return version ? *version : PosixPlatform::GetOsVersion(); }
  using PosixPlatform::CompanionCommand;
};

class RecordingUi : public UiPort {
 public:
  std::vector<std::string> boxes;
  void MessageBox(const std::string& text, MessageKind) override { boxes.push_back(text); }
  void ShellOpen(const std::string&) override {}
};

class AppFixture : public ::testing::Test {
 protected:
  TestEnv env;
  std::filesystem::path programDir = env.MakeDir("program");
  TestPlatform os{programDir.string()};
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  RecordingUi ui;
  AppContext app{os, clock, ui};

  std::filesystem::path LogFile() const { return env.AppDataFolder() / "Log.txt"; }

  // The messages of Log.txt, without their "\r\n<time>: " prefix.
  std::vector<std::string> LogMessages() const {
    return SplitLogEntries(ReadFile(LogFile()));
  }
};

}  // namespace orvana::test

#pragma once
// A Windows workstation for one test: the real registry and folders of a
// throw-away Wine prefix (or a disposable Windows profile), cleaned of every
// value the program keeps before each test. The tests run only when
// ORVANA_DISPOSABLE_PROFILE=1 says that this profile may be wiped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/clock.h"
#include "app/platform/platform_win.h"
#include "app/ui_port.h"
#include "standin_config.h"
#include "sync/request_view.h"

// After the program's headers, and without the A/W macros that would rename
// methods of the same names (UiPort::MessageBox, Platform::RegDeleteValue).
#include <windows.h>
#undef MessageBox
#undef RegDeleteValue

namespace orvana::wintest {

class RecordingUi : public UiPort {
 public:
  std::vector<std::string> boxes;
  void MessageBox(const std::string& text, MessageKind) override { boxes.push_back(text); }
  void ShellOpen(const std::string&) override {}
};

// The request cycle's view, keeping the status lines it was given.
class RecordingView : public RequestView {
 public:
  std::vector<std::string> statuses;
  void SetStatus(const std::string& text, StatusColour) override { statuses.push_back(text); }
  void SetCountdownText(const std::string&) override {}
  void SetRequestCaption(const std::string&) override {}
  void SetPageLabel(const std::string&) override {}
  void ShowRecordsPage(int32_t) override {}
  int32_t ScrollValue() override { return 1; }
  int32_t ScrollMax() override { return 1; }
  DateTime PickedDate() override { return DateTime{2020, 11, 16, 0, 0, 0}; }
  void ShowSettingsValues(const std::string&, const std::string&, ExportMode) override {}
  void SetTimerEnabled(bool) override {}
  // Its tests run the request's work where they call it; nothing is posted.
  void RunOnWindowThread(std::function<void()>) override {}
};

struct ProcessResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr
};

// UTF-8 text of a path and back.
std::string Utf8Of(const std::filesystem::path& p);
std::filesystem::path PathOf(const std::string& utf8);
// Runs a command line (no shell) and waits for it.
ProcessResult RunProcess(const std::wstring& commandLine);
// Whole file as bytes; "" when missing.
std::string ReadBytes(const std::filesystem::path& p);
// Messages of a Log.txt without their time stamps.
std::vector<std::string> LogMessages(const std::filesystem::path& logFile);
// The folder of this test program (the build's bin folder).
std::filesystem::path ProgramDir();
// Entry number i of a log-writer child ("--orvana-log-writer"): tag, number,
// a filler of a kilobyte and an end mark, so a split or mixed entry shows.
inline std::string LogWriterEntry(const std::string& tag, int i) {
  return tag + " " + std::to_string(i) + " " + std::string(1200, static_cast<char>('a' + i % 26)) + " end";
}
// Removes every registry value and folder the program keeps.
void WipeProgramState();

class WineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A workstation set up to export: fresh records and link folders (kept in
  // `records` and `links`), INI and shortcut export on, a ten-minute
  // interval, and the stand-in's login and addresses below `base`.
  void ConfigureExport(const std::string& base);
  std::filesystem::path records, links;

  std::filesystem::path DataFolder() const;  // common app data + \Norvadex\Kuvo\OrvanaIF
  std::filesystem::path LogFile() const { return DataFolder() / "Log.txt"; }
  std::filesystem::path MakeDir(const std::string& name) const;

  std::filesystem::path work;  // a fresh folder for this test
  WinPlatform os;
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  RecordingUi ui;
  AppContext app{os, clock, ui};
};

}  // namespace orvana::wintest

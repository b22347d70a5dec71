/*
 * Sets up doubles and a World fixture shared by the request-cycle tests. CapturingPlatform passes
 * most calls to the platform from CreatePlatform, but claims the single instance itself, returns a
 * fixed TimeZoneInfo and records companion starts. RecordingUi keeps each message text and can run
 * a hook. FakeView stores every view call, so tests can read back status, countdown texts,
 * captions, pages and timer states, and it queues window work on a WindowQueue. World builds all
 * of these, starts the server, saves its URLs, credentials and folders as settings and registry
 * values, then loads the core with Main.
 */
#pragma once
// A whole program core for the request-cycle, login and settings tests: a
// temporary home with its own registry files, the real POSIX platform (the
// companion start and the time zone pinned), a pinned clock, the stand-in
// service on a loopback port and a started core with a real database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <regex>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/core_api.h"
#include "service/service_client.h"
#include "standin_server.h"
#include "store/record_store.h"
#include "support/test_env.h"
#include "support/window_queue.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"

namespace orvana::test {

namespace fs = std::filesystem;

// The real platform, except that companion starts are recorded instead of
// run and UTC equals local time.
class CapturingPlatform : public Platform {
 public:
  RegValue RegRead(RegRoot r, const std::string& k, const std::string& n) override { return real->RegRead(r, k, n); }
  int32_t RegWriteText(RegRoot r, const std::string& k, const std::string& n, const std::string& v) override {
    return real->RegWriteText(r, k, n, v);
  }
  int32_t RegWriteDword(RegRoot r, const std::string& k, const std::string& n, uint32_t v) override {
    return real->RegWriteDword(r, k, n, v);
  }
  int32_t RegDeleteValue(RegRoot r, const std::string& k, const std::string& n) override {
    return real->RegDeleteValue(r, k, n);
  }
  std::string GetSetting(const std::string& a, const std::string& s, const std::string& k,
                         const std::string& d) override {
    return real->GetSetting(a, s, k, d);
  }
  void SaveSetting(const std::string& a, const std::string& s, const std::string& k, const std::string& v) override {
    real->SaveSetting(a, s, k, v);
  }
  std::string SpecialFolderPath(int csidl, bool create) override { return real->SpecialFolderPath(csidl, create); }
  std::string ProgramFolder() override { return real->ProgramFolder(); }
  OsVersion GetOsVersion() override { return real->GetOsVersion(); }
  bool ClaimSingleInstance() override { return true; }
  std::string ReadAutostartEntry(RegRoot r) override { return real->ReadAutostartEntry(r); }
  TimeZoneInfo GetTimeZone() override { return {true, 0, 0, 0, false}; }
  bool StartCompanion(const std::string& parameter) override {
    // Setting companionFails makes StartCompanion throw. Otherwise the parameter is recorded and
    // success is returned without starting anything.
    if (companionFails) throw std::runtime_error("injected");
    companionCalls.push_back(parameter);
    return true;
  }

  std::unique_ptr<Platform> real = CreatePlatform();
  bool companionFails = false;
  std::vector<std::string> companionCalls;
};

class RecordingUi : public UiPort {
 public:
  void MessageBox(const std::string& text, MessageKind) override {
    boxes.push_back(text);
    // The hook runs after the text is recorded and before MessageBox returns to its caller. This
    // lets a test tick the cycle, or try the export lock, while a box is still open.
    if (onMessageBox) onMessageBox();
  }
  void ShellOpen(const std::string& path) override { opened.push_back(path); }

  std::vector<std::string> boxes, opened;
  std::function<void()> onMessageBox;
};

class FakeView : public RequestView {
 public:
  void SetStatus(const std::string& text, StatusColour c) override {
    status = text;
    colour = c;
  }
  // Texts are appended, not overwritten, so a test can check the whole sequence. After 59 ticks at
  // interval 60, the first entry is "59" and the last is "1".
  void SetCountdownText(const std::string& text) override { countdown.push_back(text); }
  void SetRequestCaption(const std::string& caption) override { captions.push_back(caption); }
  void SetPageLabel(const std::string& text) override { pageLabel = text; }
  void ShowRecordsPage(int32_t page) override { shownPages.push_back(page); }
  int32_t ScrollValue() override { return scrollValue; }
  int32_t ScrollMax() override { return scrollMax; }
  DateTime PickedDate() override { return picked; }
  void ShowSettingsValues(const std::string& records, const std::string& link, ExportMode mode) override {
    shownRecords = records;
    shownLink = link;
    shownMode = mode;
  }
  void SetTimerEnabled(bool enabled) override { timerStates.push_back(enabled); }
  // The function is posted to window, not run here. It runs only when a test drives that queue,
  // for example with RunUntil.
  void RunOnWindowThread(std::function<void()> fn) override { window.Post(std::move(fn)); }

  std::string status, pageLabel, shownRecords, shownLink;
  StatusColour colour = StatusColour::Black;
  std::vector<std::string> countdown, captions;
  std::vector<int32_t> shownPages;
  std::vector<bool> timerStates;
  // With both defaults at 1 there is a single page. Tests set scrollMax to 3 to get the label
  // "Page 1 of 3".
  int32_t scrollValue = 1, scrollMax = 1;
  // It stays empty until ShowSettingsValues is called, so a test can see whether the settings page
  // was ever refreshed.
  std::optional<ExportMode> shownMode;
  DateTime picked{2020, 12, 28, 9, 30, 0};
  WindowQueue window;
};

// The pinned clock starts here, so the status lines the tests expect begin with "2021-03-10
// 12:00:00:".
inline const DateTime kNoon{2021, 3, 10, 12, 0, 0};

// Recordings as the service delivers them; torso ids count up from first.
inline std::vector<std::string> Recordings(int count, int first = 100001) {
  standin::GenerateOptions o;
  o.count = count;
  o.firstTorsoId = first;
  return standin::GenerateRecordings(o);
}

// A recording whose notes are the given JSON string literal.
inline std::string WithNotes(const std::string& recording, const std::string& notesLiteral) {
  // Matches "notes": followed by either null or a quoted string in which each backslash escape is
  // skipped as a pair. A value containing \" is therefore replaced whole.
  static const std::regex notes(R"re("notes":(null|"(?:[^"\\]|\\.)*"))re");
  return std::regex_replace(recording, notes, "\"notes\":" + notesLiteral);
}

// Members are built in declaration order, so env, server, os, clock and ui all exist before app,
// and app exists before the store and client that take it.
struct World {
  TestEnv env;
  standin::StandinServer server;
  CapturingPlatform os;
  FixedClock clock{kNoon};
  RecordingUi ui;
  AppContext app{os, clock, ui};
  RecordStore store{app};
  ServiceClient client{app};
  FakeView view;
  RequestGate gate;
  fs::path records = env.MakeDir("records");
  fs::path link = env.MakeDir("link");

  // The interval is saved as request_timer_time. Tests pass "0" to get an inactive cycle and "1"
  // to get a request on every tick.
  explicit World(const std::string& interval = "60") {
    EXPECT_TRUE(server.Start()) << server.LastError();
    SaveSetting(app, "request_data_url0", server.TickerUrl());
    SaveSetting(app, "request_data_url1", server.TickerWeekUrl());
    SaveSetting(app, "request_data_url2", server.TimespanUrl());
    SaveSetting(app, "request_download_url", server.DownloadUrl());
    SaveSetting(app, "apikey", standin::kDefaultApiKey);
    SaveSetting(app, "param1", EncodeSetting(app, standin::kDefaultUser));
    SaveSetting(app, "param2", EncodeSetting(app, standin::kDefaultPassword));
    SaveSetting(app, "request_timer_time", interval);
    RegWriteValue(app, RegRoot::LocalMachine, kKeyFileSystem, "RecordsFolder", records.string());
    RegWriteValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", link.string());
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled", 1);
    RegWriteDwordValue(app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni", 1);
    app.checkDatabaseCopy = CheckDatabaseCopy;
    // Main runs last, so it sees every setting and registry value written above.
    EXPECT_EQ(Main(app, nullptr), StartupResult::Loaded);
  }

  std::string Log() { return ReadFile(app.log.Path()); }
  bool LogHas(const std::string& line) { return Log().find(line) != std::string::npos; }
  std::vector<std::string> RequestPaths() {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) out.push_back(r.path);
    return out;
  }
  int CountPath(const std::string& suffix) {
    int n = 0;
    for (const auto& p : RequestPaths())
      if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    return n;
  }
};

}  // namespace orvana::test

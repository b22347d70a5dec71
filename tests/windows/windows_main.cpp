// The Windows test program. Besides the tests it has three child modes:
// - "--orvana-startup-child" (the single-instance test) runs the start-up with
//   the real platform and exits with 0 (window loaded), 5 (old system) or 7
//   (another instance runs), printing the message boxes it showed;
// - "--orvana-log-writer <data folder> <tag> <entries> <year>" and
//   "--orvana-lock-holder <lock file>" are the other session of the shared
//   data folder tests (shared_data_folder_win_test.cpp);
// - "--orvana-file-holder <file> read|read-delete" is a program that keeps
//   an export file open for reading, sharing reading (and deleting), as a
//   practice program does while it imports it (held_open_win_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core_api.h"
#include "app/event_log.h"
#include "app/export_lock.h"
#include "wine_fixture.h"

namespace {

int StartupChild() {
  orvana::WinPlatform os;
  orvana::FixedClock clock{orvana::DateTime{2020, 11, 18, 7, 5, 9}};
  orvana::wintest::RecordingUi ui;
  orvana::AppContext app{os, clock, ui};
  const auto result = orvana::Main(app, [] {});
  for (const auto& box : ui.boxes) std::printf("box: %s\n", box.c_str());
  std::fflush(stdout);
  switch (result) {
    case orvana::StartupResult::Loaded: return 0;
    case orvana::StartupResult::OldOs: return 5;
    case orvana::StartupResult::SecondInstance: return 7;
    case orvana::StartupResult::DataFolderRefused: return 9;
  }
  return 1;
}

// Its clock moves one second per entry from the given year on, so two
// writers never rotate to the same name.
class SteppingClock : public orvana::Clock {
 public:
  explicit SteppingClock(int year) : t_(orvana::DateTime{year, 1, 1, 0, 0, 0}) {}
  orvana::DateTime LocalNow() const override {
    const orvana::DateTime now = t_.LocalNow();
    t_.AdvanceSeconds(1);
    return now;
  }
  long long SteadySeconds() const override { return t_.SteadySeconds(); }

 private:
  mutable orvana::FixedClock t_;
};

int LogWriterChild(const char* folder, const std::string& tag, int entries, int year) {
  orvana::WinPlatform os;
  orvana::FixedClock unused{orvana::DateTime{2020, 1, 1, 0, 0, 0}};
  orvana::wintest::RecordingUi ui;
  orvana::AppContext app{os, unused, ui};
  SteppingClock clock(year);
  orvana::EventLog log(app.cfg, clock);
  app.cfg.dataFolder = folder;
  for (int i = 0; i < entries; ++i) log.WriteLog(orvana::wintest::LogWriterEntry(tag, i));
  return 0;
}

int LockHolderChild(const char* path) {
  orvana::ExportLock lock;
  if (lock.TryTake(path) != orvana::ExportLock::Outcome::Taken) return 3;
  std::printf("taken\n");
  std::fflush(stdout);
  for (;;) Sleep(1000);  // until the test ends it
}

int FileHolderChild(const char* path, const std::string& sharing) {
  DWORD share = FILE_SHARE_READ;
  if (sharing == "read-delete") share |= FILE_SHARE_DELETE;
  HANDLE h = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) Sleep(1000);  // until the test ends it
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--orvana-startup-child") == 0) return StartupChild();
  if (argc == 6 && std::strcmp(argv[1], "--orvana-log-writer") == 0)
    return LogWriterChild(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  if (argc == 3 && std::strcmp(argv[1], "--orvana-lock-holder") == 0) return LockHolderChild(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--orvana-file-holder") == 0) return FileHolderChild(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

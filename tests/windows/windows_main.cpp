// The Windows test program. Besides the tests it has one child mode, used by
// the single-instance test: "--orvana-startup-child" runs the start-up with
// the real platform and exits with 0 (window loaded), 5 (old system) or 7
// (another instance runs), printing the message boxes it showed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/core_api.h"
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
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--orvana-startup-child") == 0) return StartupChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

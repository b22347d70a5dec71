// What the status line shows under each service fault. The window cannot be
// read from outside, so this drives the same request cycle the window's
// timer drives, in process, with a view that records what it is told.
#include <gtest/gtest.h>

#include <memory>

#include "app/clock.h"
#include "app/core_api.h"
#include "e2e_support.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"

namespace orvana::e2e {
namespace {

using standin::Fault;
using standin::FaultSpec;
using standin::Route;

// Keeps only the last status text, its colour and the last countdown text the request cycle hands
// over. Every other view call does nothing, and the scroll and date getters return fixed values,
// so each request sees the same view state.
class StatusView : public RequestView {
 public:
  // Both fields are overwritten on every call, so after a request the test sees only the last
  // status set during it.
  void SetStatus(const std::string& text, StatusColour c) override {
    status = text;
    colour = c;
  }
  void SetCountdownText(const std::string& text) override { countdown = text; }
  void SetRequestCaption(const std::string&) override {}
  void SetPageLabel(const std::string&) override {}
  // The test waits for each request itself (Request()).
  void RunOnWindowThread(std::function<void()>) override {}
  void ShowRecordsPage(int32_t) override {}
  int32_t ScrollValue() override { return 1; }
  int32_t ScrollMax() override { return 1; }
  DateTime PickedDate() override { return DateTime{2020, 11, 18, 0, 0, 0}; }
  void ShowSettingsValues(const std::string&, const std::string&, ExportMode) override {}
  void SetTimerEnabled(bool) override {}

  std::string status, countdown;
  StatusColour colour = StatusColour::Black;
};

// Members are built in declaration order, then the constructor body runs: Configure writes the
// world's settings, Main loads them into app, and only then can the countdown take the loaded
// request interval.
struct Core {
  explicit Core(World& w) {
    EXPECT_EQ(w.Configure(), "");
    EXPECT_EQ(Main(app, nullptr), StartupResult::Loaded);
    cycle.SetCountdownSeconds(app.cfg.requestIntervalSeconds);
  }
  // One tick at interval 1 is one automatic request.
  void Request() {
    // Waiting for the request that the tick started makes the view's fields final before the test
    // reads them.
    cycle.Tick();
    cycle.WaitForRequest();
  }

  // app takes references to os, clock and ui, and store, client and cycle take app, so these
  // declarations must stay in this order.
  std::unique_ptr<Platform> os = CreatePlatform();
  SystemClock clock;
  NullUi ui;
  AppContext app{*os, clock, ui};
  RecordStore store{app};
  ServiceClient client{app};
  StatusView view;
  RequestGate gate;
  RequestCycle cycle{app, store, client, view, gate};
};

// The size check keeps compare from starting before the string. Only the tail is compared because
// the status text begins with a part the tests do not pin.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Six ticker faults in turn, then a stopped server, must each give the same red failure text. A
// restarted, fault-free server must give black success and store all three recordings.
TEST(StatusLine, EveryTickerFaultShowsRedFailureAndRecoveryShowsBlackSuccess) {
  World world(WorldOptions{.recordings = 3, .seed = 2, .interval = 1});
  Core core(world);
  const std::pair<const char*, FaultSpec> cases[] = {
      {"status 500", {.kind = Fault::Status, .status = 500}},
      {"status 404", {.kind = Fault::Status, .status = 404}},
      {"garbage", {.kind = Fault::Garbage}},
      {"empty body", {.kind = Fault::Empty}},
      {"dropped", {.kind = Fault::Drop}},
      {"100 MB answer", {.kind = Fault::Huge, .bytes = 100u << 20}},
  };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    world.server.SetFault(Route::Any, fault);
    core.Request();
    EXPECT_TRUE(EndsWith(core.view.status, ":  Request failure, no data received.")) << core.view.status;
    EXPECT_EQ(core.view.colour, StatusColour::Red);
    // The countdown is reset to the interval of 1 set in WorldOptions after every failed request.
    EXPECT_EQ(core.view.countdown, "1");
  }
  // With the server stopped, the request fails before any answer arrives, and it still gets the
  // same failure text.
  world.server.Stop();
  core.Request();
  EXPECT_TRUE(EndsWith(core.view.status, ":  Request failure, no data received.")) << core.view.status;
  EXPECT_EQ(core.view.colour, StatusColour::Red);

  ASSERT_TRUE(world.server.Start());
  world.server.ClearFaults();
  ASSERT_EQ(world.Configure(), "");  // new port; every request refreshes the addresses
  core.Request();
  EXPECT_TRUE(EndsWith(core.view.status, ": 200, OK Request successful")) << core.view.status;
  EXPECT_EQ(core.view.colour, StatusColour::Black);
  // All three rows are stored only now, because every earlier request failed.
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
}

// A dropped PDF download does not fail the request. It logs one error, and its recording is not
// stored, so the next request stores it.
TEST(StatusLine, AFailedPdfLeavesTheRequestSuccessfulAndIsLogged) {
  World world(WorldOptions{.recordings = 3, .seed = 2, .interval = 1});
  Core core(world);
  // times = 1 drops only the first PDF request. The second request therefore downloads the missing
  // PDF normally.
  world.server.SetFault(Route::Pdf, {.kind = Fault::Drop, .times = 1});
  core.Request();
  EXPECT_TRUE(EndsWith(core.view.status, ": 200, OK Request successful")) << core.view.status;
  const auto log = LogMessages(world.LogFile());
  EXPECT_EQ(CountLog(log, "Error in downloading PDF-File: "), 1);
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 2);
  core.Request();
  EXPECT_EQ(CountRows(world.DbFile(), "trecords"), 3);
}

}  // namespace
}  // namespace orvana::e2e

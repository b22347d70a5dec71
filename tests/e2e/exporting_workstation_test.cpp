// Workstations of one practice, each with its own data folder and registry
// and in its own process-id and host-name namespace (as on separate PCs),
// all pointed at one records folder and one link folder and one service:
// one of them exports, the others say which, and a workstation that dies
// is taken over by another.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/workstation_claim.h"
#include "e2e_support.h"

namespace orvana::e2e {
namespace {

constexpr int kRecordings = 40;
constexpr const char* kThisExports = "Exports are done by this workstation (";
constexpr const char* kOtherExports = "Exports are done by workstation ";

// One workstation: its folders below the test root and the program in
// namespaces of its own.
struct Workstation {
  std::string host;
  fs::path root;
  Env env;
  Process process;

  fs::path DataFolder() const { return root / "data" / "Norvadex" / "Kuvo" / "OrvanaIF"; }
  fs::path LogFile() const { return DataFolder() / "Log.txt"; }
  fs::path Output() const { return root / "output.txt"; }
  std::vector<std::string> Log() const { return LogMessages(LogFile()); }
  // The program's own process id, outside its namespace: the only child of
  // unshare.
  pid_t ProgramPid() const {
    std::ifstream children("/proc/" + std::to_string(process.Pid()) + "/task/" + std::to_string(process.Pid()) +
                           "/children");
    long pid = 0;
    return (children >> pid) ? static_cast<pid_t>(pid) : -1;
  }
};

class ExportingWorkstation : public ::testing::Test {
 protected:
  ExportingWorkstation() : world(WorldOptions{.recordings = kRecordings, .days = 2, .seed = 33, .interval = 1}) {}

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: each workstation runs in its own pid and UTS namespace";
    if (std::system("unshare --pid --fork --mount-proc --uts true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "unshare --pid --fork --mount-proc --uts fails here (no namespaces in this container)";
    ASSERT_EQ(world.Configure(), "");
    for (const auto& r : world.server.Recordings()) ids.push_back(standin::BaseIdOf(r));
  }

  // A workstation named `host`; `setting` is its ExportingWorkstation value
  // ("" for none).
  Workstation& Add(const std::string& host, const std::string& setting = "") {
    auto ws = std::make_unique<Workstation>();
    ws->host = host;
    ws->env = world.SessionEnv("ws-" + host);
    ws->root = world.env.Root() / ("ws-" + host);
    ws->env.push_back({"XDG_DATA_HOME", (ws->root / "data").string()});
    if (!setting.empty()) {
      std::ofstream reg(ws->root / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::app);
      reg << "\r\n[HKEY_LOCAL_MACHINE\\Software\\Norvadex\\Kuvo\\FileSystem]\r\n\"ExportingWorkstation\"=\"" << setting
          << "\"\r\n";
    }
    workstations.push_back(std::move(ws));
    return *workstations.back();
  }

  // Started in namespaces of its own with its host name; it ends by itself
  // after `requests` timed requests (a clean close), or dies with unshare.
  bool Start(Workstation& ws, int requests) {
    Env env = world.ProgramEnv(ws.env);
    env.push_back({"ORVANA_EXIT_AFTER_REQUESTS", std::to_string(requests)});
    return ws.process.Start({"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--uts", "--kill-child", "/bin/sh",
                             "-c", "hostname \"$0\" && exec \"$1\"", ws.host, (BinDir() / "OrvanaIF").string()},
                            env, ws.Output());
  }

  std::map<std::string, int> PdfFetches() const {
    std::map<std::string, int> fetched;
    for (const auto& r : world.server.Requests())
      if (r.path.find("/download/pdf/") != std::string::npos) ++fetched[r.path];
    return fetched;
  }
  long ServiceRequests() const {
    long n = 0;
    for (const auto& r : world.server.Requests()) n += r.path.find("/ticker") != std::string::npos;
    return n;
  }
  std::string MarkerHolder() const {
    std::string why;
    auto m = ParseClaimMarker(test::ReadFile(world.RecordsFolder() / kClaimFileName), why);
    return m ? m->machine : "";
  }
  bool AllExported() const {
    return FilesIn(world.PdfFolder(), ".pdf").size() == ids.size() &&
           FilesIn(world.LinkFolder(), ".ini").size() == ids.size();
  }

  // Every recording's PDF whole under its name and its INI file there;
  // nothing but final files and no marker once all have closed.
  void ExpectAllWholeAndNoTrace() {
    for (const auto& id : ids) {
      EXPECT_EQ(test::ReadFile(world.PdfFolder() / (id + ".pdf")), world.server.PdfBytes(id)) << id;
      EXPECT_TRUE(fs::exists(world.LinkFolder() / (id + ".ini"))) << id;
    }
    EXPECT_FALSE(fs::exists(world.RecordsFolder() / kClaimFileName));
    EXPECT_FALSE(fs::exists(world.LinkFolder() / kClaimFileName));
  }

  // SIGKILL to the program itself (unshare would pass on only its own end).
  static void KillProgram(Workstation& ws) {
    const pid_t pid = ws.ProgramPid();
    if (pid > 0) ::kill(pid, SIGKILL);
    EXPECT_NE(ws.process.Wait(30s), 0) << ws.host;
  }
  // The workstations that wait end before the one that exports: once it
  // closes and removes its marker, any of them still running would take
  // over and, with no rows of its own, export everything again.
  void EndTheWaitingOnes(const std::string& exporter) {
    for (auto& ws : workstations)
      if (ws->host != exporter && ws->process.Running()) KillProgram(*ws);
  }

  static void ExpectNoFailure(const Workstation& ws) {
    for (const auto& m : ws.Log()) EXPECT_EQ(m.find("ailure"), std::string::npos) << ws.host << ": " << m;
  }

  World world;
  std::vector<std::string> ids;
  std::vector<std::unique_ptr<Workstation>> workstations;
};

TEST_F(ExportingWorkstation, OfThreeWorkstationsOneExportsAndTheOthersSayWhich) {
  world.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 20});
  const auto start = std::chrono::steady_clock::now();
  for (const char* host : {"ws-a", "ws-b", "ws-c"}) ASSERT_TRUE(Start(Add(host), 10)) << host;
  // Both others have said who exports, and it has exported everything.
  const auto othersSaid = [&] {
    const std::string holder = MarkerHolder();
    if (holder.empty() || !AllExported()) return false;
    for (const auto& ws : workstations)
      if (ws->host != holder && FindLog(ws->Log(), std::string(kOtherExports) + holder) < 0) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(othersSaid, 60s, 10ms));
  EndTheWaitingOnes(MarkerHolder());
  for (auto& ws : workstations)
    if (ws->process.Running()) EXPECT_EQ(ws->process.Wait(120s), 0) << ws->host << test::ReadFile(ws->Output());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Exactly one says it exports; the two others name it.
  std::string exporter;
  for (const auto& ws : workstations)
    if (FindLog(ws->Log(), kThisExports) >= 0) {
      EXPECT_EQ(exporter, "") << "a second exporter: " << ws->host;
      exporter = ws->host;
    }
  ASSERT_NE(exporter, "");
  for (const auto& ws : workstations) {
    ExpectNoFailure(*ws);
    if (ws->host == exporter) continue;
    EXPECT_EQ(CountLog(ws->Log(), std::string(kOtherExports) + exporter + " (last seen "), 1) << ws->host;
    EXPECT_EQ(CountRows(ws->DataFolder() / "data.db", "trecords"), 0) << ws->host;
  }
  const auto fetched = PdfFetches();
  EXPECT_EQ(fetched.size(), ids.size());
  for (const auto& [path, n] : fetched) EXPECT_EQ(n, 1) << path;
  ExpectAllWholeAndNoTrace();
  std::printf("three workstations: %zu PDFs, %ld PDF fetches, %ld ticker requests in %.1f s (%.0f per hour)\n",
              ids.size(), static_cast<long>(world.server.Requests().size()) - ServiceRequests(), ServiceRequests(),
              seconds, ServiceRequests() * 3600 / seconds);
}

// The exporter dies in the middle of its export. Its marker stays; once it
// is three intervals old another workstation takes over and exports the
// rest. The new exporter has no rows of the old one's, but takes each PDF
// the old one put in place whole as it stands: only the downloads the old
// one had in hand (the recording at its turn and those fetched ahead of it,
// still staged) are fetched again. Nothing is lost, every file stays whole.
TEST_F(ExportingWorkstation, AKilledExporterIsTakenOverAndNothingIsLost) {
  world.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 100});
  for (const char* host : {"ws-a", "ws-b", "ws-c"}) ASSERT_TRUE(Start(Add(host), 14)) << host;
  // Killed once it has put a third of the PDFs in place.
  ASSERT_TRUE(WaitFor([&] { return FilesIn(world.PdfFolder(), ".pdf").size() >= ids.size() / 3; }, 60s, 10ms));
  const std::string killed = MarkerHolder();
  Workstation* victim = nullptr;
  for (auto& ws : workstations)
    if (ws->host == killed) victim = ws.get();
  ASSERT_NE(victim, nullptr) << "marker names " << killed;
  ASSERT_GT(victim->ProgramPid(), 0);
  KillProgram(*victim);
  const auto killedAt = std::chrono::steady_clock::now();
  // What the dead exporter left: what it had asked for, and which of those
  // it had put in place. Nobody else fetches before the takeover.
  const std::map<std::string, int> fetchedBefore = PdfFetches();
  std::set<std::string> inPlace;
  for (const auto& name : FilesIn(world.PdfFolder(), ".pdf")) inPlace.insert(name.substr(0, name.size() - 4));

  std::string successor;
  ASSERT_TRUE(WaitFor([&] {
    successor = MarkerHolder();
    return !successor.empty() && successor != killed;
  }, 60s, 10ms));
  const double takeover = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  ASSERT_TRUE(WaitFor([&] { return AllExported(); }, 60s, 10ms));
  EndTheWaitingOnes(successor);
  for (auto& ws : workstations)
    if (ws->host == successor) EXPECT_EQ(ws->process.Wait(120s), 0) << ws->host << test::ReadFile(ws->Output());

  for (const auto& ws : workstations) {
    if (ws.get() == victim) continue;
    ExpectNoFailure(*ws);
    EXPECT_EQ(FindLog(ws->Log(), kThisExports) >= 0, ws->host == successor) << ws->host;
    if (ws->host == successor) {
      EXPECT_EQ(CountLog(ws->Log(), "PDF already in place and whole, not fetched again: "),
                static_cast<long>(inPlace.size()));
    }
  }
  ExpectAllWholeAndNoTrace();
  // Each PDF fetched once, but for the downloads the dead exporter had in
  // hand: at most once more each, and no more of them than its look-ahead
  // keeps going (twice the transfers at once, 4 by default).
  long twice = 0;
  for (const auto& [path, n] : PdfFetches()) {
    const std::string id = path.substr(path.rfind('/') + 1);
    if (inPlace.count(id)) {
      EXPECT_EQ(n, 1) << path << " stood whole in place at the kill";
    }
    EXPECT_LE(n, 2) << path;
    twice += n > 1;
  }
  EXPECT_LE(twice, 2 * 4);
  std::printf("killed %s: %s took over after %.1f s (interval 1 s); of %zu PDFs %zu were fetched before the kill, "
              "%zu of them in place; %ld fetched again\n",
              killed.c_str(), successor.c_str(), takeover, ids.size(), fetchedBefore.size(), inPlace.size(), twice);
}

TEST_F(ExportingWorkstation, AlwaysTakesTheExportsAndNeverLeavesThemToTheOthers) {
  // "never" alone: it shows its page and asks the service nothing.
  Workstation& never = Add("ws-never", "never");
  ASSERT_TRUE(Start(never, 3));
  EXPECT_EQ(never.process.Wait(60s), 0) << test::ReadFile(never.Output());
  EXPECT_EQ(world.server.Requests().size(), 0u);
  EXPECT_EQ(CountLog(never.Log(), "Exports are done by another workstation; this one is set never to export"), 1);
  EXPECT_NE(test::ReadFile(never.DataFolder() / "status.json").find("\"state\":\"elsewhere\""), std::string::npos);
  ExpectNoFailure(never);

  // An ordinary workstation exports everything and keeps the marker ...
  Workstation& usual = Add("ws-usual");
  ASSERT_TRUE(Start(usual, 1000));
  ASSERT_TRUE(WaitFor([&] { return AllExported() && MarkerHolder() == "ws-usual"; }, 60s, 10ms));
  // ... until one set to "always" starts: it takes the marker at once, and
  // the ordinary one leaves the exports to it from its next request on.
  Workstation& always = Add("ws-always", "always");
  ASSERT_TRUE(Start(always, 4));
  EXPECT_EQ(always.process.Wait(60s), 0) << test::ReadFile(always.Output());
  EXPECT_GE(FindLog(always.Log(), std::string(kThisExports) + "ws-always)"), 0);
  ExpectNoFailure(always);
  ASSERT_TRUE(WaitFor([&] { return FindLog(usual.Log(), std::string(kOtherExports) + "ws-always (last seen ") >= 0; },
                      30s, 10ms));
  usual.process.Kill();
}

}  // namespace
}  // namespace orvana::e2e

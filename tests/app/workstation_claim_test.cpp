// Which workstation exports: the marker's text as untrusted input, its age
// rule, and the claim on real folders, including several machines taking
// it at the same moment and things planted in the marker's place.
#include "app/workstation_claim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/claim_race.h"
#include "support/test_env.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

// The fixed moment every judgement and claim below is made at; renewed times in the markers are
// measured against it.
const DateTime kNow{2026, 12, 13, 8, 0, 0};

// Subtracts whole minutes through AddMinutes, then the rest as seconds, borrowing a minute when
// the second goes below zero: 90 s before 08:00:00 gives 07:59:00, then second -30, so 07:58:30.
DateTime SecondsBefore(long long s) {
  DateTime t = kNow;
  t = AddMinutes(t, -(s / 60));
  t.second -= static_cast<int>(s % 60);
  if (t.second < 0) {
    t.second += 60;
    t = AddMinutes(t, -1);
  }
  return t;
}

// Marker text as another machine would leave it, with CRLF line ends; the interval is text so that
// a case can pass a value that is not a valid number, such as "-5".
std::string Marker(const std::string& machine, const std::string& renewed, const std::string& interval = "10") {
  return "[OrvanaIF]\r\nmachine=" + machine + "\r\nuser=anna\r\nversion=1.0.2\r\ninterval=" + interval +
         "\r\nrenewed=" + renewed + "\r\n";
}

// The marker this machine writes: renewed at kNow with a ten-second interval, so a second machine
// judging it at kNow finds it fresh.
ClaimMarker Mine(const std::string& machine, int interval = 10) {
  ClaimMarker m;
  m.machine = machine;
  m.user = "anna";
  m.version = "1.0.2";
  m.intervalSeconds = interval;
  m.renewedUtc = kNow;
  return m;
}

// With this machine's interval of 10 the window is 30 s: 07:59:30 is exactly 30 s old and fresh,
// 07:59:29 is stale; a holder interval of 60 widens it to 180 s, and 99999 is bounded to 900 s, so
// 960 s old is stale; 90 s ahead is tolerated, an hour ahead is not.
TEST(ClaimMarkerTest, TextIsJudgedByMachineAndAgeAndUntrustedTextCountsAsStale) {
  using K = ClaimJudgement::Kind;
  struct Case {
    const char* name;
    std::optional<std::string> text;
    K kind;
  } cases[] = {
      {"nothing there", std::nullopt, K::Absent},
      {"this machine, any age", Marker("PC01", "2026-12-13T06:00:00Z"), K::Own},
      {"this machine, other case", Marker("pc01", "2026-12-13T07:59:00Z"), K::Own},
      {"another, within three intervals", Marker("PC02", "2026-12-13T07:59:31Z"), K::Fresh},
      {"another, exactly three intervals", Marker("PC02", "2026-12-13T07:59:30Z"), K::Fresh},
      {"another, older", Marker("PC02", "2026-12-13T07:59:29Z"), K::Stale},
      {"another with a longer interval of its own", Marker("PC02", "2026-12-13T07:58:00Z", "60"), K::Fresh},
      {"an interval far beyond any offered is bounded", Marker("PC02", "2026-12-13T07:44:00Z", "99999"), K::Stale},
      {"a little ahead: clocks differ", Marker("PC02", "2026-12-13T08:01:30Z"), K::Fresh},
      {"far in the future", Marker("PC02", "2026-12-13T09:00:00Z"), K::Untrusted},
      {"year 9999", Marker("PC02", "9999-12-31T23:59:59Z"), K::Untrusted},
      {"no time zone mark", Marker("PC02", "2026-12-13T07:59:59"), K::Untrusted},
      {"not a time", Marker("PC02", "soon"), K::Untrusted},
      {"no machine", Marker("", "2026-12-13T07:59:59Z"), K::Untrusted},
      {"a control character in the machine", Marker("PC\x01" "02", "2026-12-13T07:59:59Z"), K::Untrusted},
      {"machine named twice", "[OrvanaIF]\nmachine=PC02\nmachine=PC03\nrenewed=2026-12-13T07:59:59Z\n", K::Untrusted},
      {"no section", "machine=PC02\nrenewed=2026-12-13T07:59:59Z\n", K::Untrusted},
      {"a line without a value", "[OrvanaIF]\nmachine=PC02\nrenewed=2026-12-13T07:59:59Z\ngarbage\n", K::Untrusted},
      {"interval not a number", Marker("PC02", "2026-12-13T07:59:59Z", "-5"), K::Untrusted},
      {"empty file", std::string(), K::Untrusted},
      {"binary", std::string("\x7f" "ELF\0\0\0", 7), K::Untrusted},
      {"larger than the limit", Marker("PC02", "2026-12-13T07:59:59Z") + std::string(kClaimFileLimit, ' '),
       K::Untrusted},
      {"LF line ends and unknown keys", "[OrvanaIF]\nmachine=PC02\nrenewed=2026-12-13T07:59:59Z\nlater=1\n", K::Fresh},
  };
  for (const Case& c : cases) {
    // Judged as machine PC01 with an interval of 10; only this machine's own name, in any case,
    // makes a marker Own whatever its age.
    const ClaimJudgement j = JudgeClaim(c.text, "PC01", kNow, 10);
    EXPECT_EQ(j.kind, c.kind) << c.name;
    // An untrusted marker must always carry its reason, so that it can be reported.
    if (j.kind == K::Untrusted) EXPECT_FALSE(j.why.empty()) << c.name;
  }
}

// The table gives the rule: three times the larger positive interval, capped at 900 s, with a
// negative interval counted as none, and kClaimFloorSeconds when neither side has one.
TEST(ClaimMarkerTest, FreshTimeIsAboutThreeIntervalsWithAFloorWithoutOne) {
  struct Case {
    int own, holder;
    long long seconds;
  } cases[] = {
      {0, 0, kClaimFloorSeconds}, {0, 60, kClaimFloorSeconds}, {10, 0, 30}, {10, 60, 180},
      {60, 10, 180},              {10, 99999, 900},            {10, -3, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClaimFreshSeconds(c.own, c.holder), c.seconds) << c.own << " / " << c.holder;
}

// CR and LF in the names are written as '?', so an injected "machine=" or "renewed=" line stays
// inside its value and cannot override the real fields.
TEST(ClaimMarkerTest, WrittenMarkerReadsBackAndNamesStayOnTheirLine) {
  ClaimMarker m = Mine("PC01\r\nmachine=PC02");
  m.user = "anna\nrenewed=2999-01-01T00:00:00Z";
  std::string why;
  const auto back = ParseClaimMarker(FormatClaimMarker(m), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->machine, "PC01??machine=PC02");
  EXPECT_EQ(back->user, "anna?renewed=2999-01-01T00:00:00Z");
  EXPECT_EQ(back->renewedUtc, kNow);
  EXPECT_EQ(back->intervalSeconds, 10);
}

// Surrounding spaces and letter case are ignored; any other text falls back to Auto with known set
// to false, so the caller can warn about it.
TEST(ClaimMarkerTest, SettingReadsAutoUnlessItNamesAlwaysOrNever) {
  struct Case {
    const char* text;
    ExportingWorkstation mode;
    bool known;
  } cases[] = {
      {"", ExportingWorkstation::Auto, true},         {"auto", ExportingWorkstation::Auto, true},
      {" Always ", ExportingWorkstation::Always, true}, {"NEVER", ExportingWorkstation::Never, true},
      {"sometimes", ExportingWorkstation::Auto, false}, {"never!", ExportingWorkstation::Auto, false},
  };
  for (const Case& c : cases) {
    bool known = false;
    EXPECT_EQ(ParseExportingWorkstation(c.text, &known), c.mode) << c.text;
    EXPECT_EQ(known, c.known) << c.text;
  }
}

// Each test gets a records folder and a links folder under a fresh root; Folders lists records
// first.
class WorkstationClaimTest : public ::testing::Test {
 protected:
  test::TestEnv env;
  fs::path records = env.Root() / "records";
  fs::path links = env.Root() / "links";
  void SetUp() override {
    fs::create_directories(records);
    fs::create_directories(links);
  }
  std::vector<std::string> Folders() const { return {records.string(), links.string()}; }
  std::string MarkerIn(const fs::path& folder) const { return test::ReadFile(folder / kClaimFileName); }
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(WorkstationClaimTest, TheFirstMachineHoldsBothFoldersAndTheOthersLeaveItTheExports) {
  WorkstationClaim a, b;
  // No marker anywhere, so the first machine writes its own into both folders.
  ASSERT_EQ(a.Take(Folders(), ExportingWorkstation::Auto, Mine("PC01"), kNow).kind, ClaimOutcome::Held);
  EXPECT_NE(MarkerIn(records).find("machine=PC01"), std::string::npos);
  EXPECT_NE(MarkerIn(links).find("machine=PC01"), std::string::npos);

  // PC01's marker was renewed at kNow and is fresh to PC02, which reports the holder it read and
  // writes nothing.
  const ClaimOutcome other = b.Take(Folders(), ExportingWorkstation::Auto, Mine("PC02"), kNow);
  EXPECT_EQ(other.kind, ClaimOutcome::Elsewhere);
  EXPECT_EQ(other.holder.machine, "PC01");
  EXPECT_EQ(other.holder.renewedUtc, kNow);
  EXPECT_FALSE(b.Holding());
  EXPECT_NE(MarkerIn(records).find("machine=PC01"), std::string::npos);

  // Renewal and the clean close touch only what still names PC01; nothing
  // but the markers is left in the folders.
  EXPECT_TRUE(a.Renew(Mine("PC01")));
  // Renewal leaves no staging file beside the marker.
  EXPECT_EQ(Names(records), std::vector<std::string>{kClaimFileName});
  // Releasing removes only markers that still name the given machine; here both do.
  a.Release("PC01");
  EXPECT_TRUE(Names(records).empty());
  EXPECT_TRUE(Names(links).empty());
}

// Records is free but links holds a marker from PC02 that is 10 s old; the whole claim fails with
// the path that blocked it, and PC02's text stays byte for byte.
TEST_F(WorkstationClaimTest, TheLinkFolderHeldElsewhereKeepsTheExportsAwayAfterTheRecordsFolder) {
  test::WriteFile(links / kClaimFileName, Marker("PC02", "2026-12-13T07:59:50Z"));
  WorkstationClaim a;
  const ClaimOutcome out = a.Take(Folders(), ExportingWorkstation::Auto, Mine("PC01"), kNow);
  EXPECT_EQ(out.kind, ClaimOutcome::Elsewhere);
  EXPECT_EQ(out.holderPath, (links / kClaimFileName).string());
  EXPECT_EQ(test::ReadFile(links / kClaimFileName), Marker("PC02", "2026-12-13T07:59:50Z"));
}

// A stale marker is taken over silently; one that cannot be trusted is taken over but listed in
// ignored; Always takes even a fresh marker without listing it.
TEST_F(WorkstationClaimTest, StaleAndUntrustedMarkersAreTakenOverAndAlwaysTakesAFreshOne) {
  struct Case {
    const char* name;
    std::string text;
    ExportingWorkstation mode;
    bool ignored;
  } cases[] = {
      {"stale", Marker("PC02", "2026-12-13T07:50:00Z"), ExportingWorkstation::Auto, false},
      {"garbage", "not a marker at all", ExportingWorkstation::Auto, true},
      {"from the future", Marker("PC02", "2027-01-01T00:00:00Z"), ExportingWorkstation::Auto, true},
      {"too large", std::string(kClaimFileLimit + 1, 'x'), ExportingWorkstation::Auto, true},
      {"fresh, but set to always", Marker("PC02", "2026-12-13T07:59:59Z"), ExportingWorkstation::Always, false},
  };
  // Each case writes its marker over the last one and uses a new claim object, so no case inherits
  // state.
  for (const Case& c : cases) {
    test::WriteFile(records / kClaimFileName, c.text);
    WorkstationClaim a;
    const ClaimOutcome out = a.Take({records.string()}, c.mode, Mine("PC01"), kNow);
    EXPECT_EQ(out.kind, ClaimOutcome::Held) << c.name;
    EXPECT_EQ(out.ignored.size(), c.ignored ? 1u : 0u) << c.name;
    EXPECT_NE(MarkerIn(records).find("machine=PC01"), std::string::npos) << c.name;
    // Whatever was there before, only the marker file is left afterwards.
    EXPECT_EQ(Names(records), std::vector<std::string>{kClaimFileName}) << c.name;
  }
}

// The file outside the folder holds a fresh marker from PC02; if it were read through the link,
// the claim would go elsewhere.
TEST_F(WorkstationClaimTest, ALinkInTheMarkersPlaceIsNeitherFollowedNorWrittenThrough) {
  const fs::path target = env.Root() / "someone-elses.txt";
  test::WriteFile(target, Marker("PC02", "2026-12-13T07:59:59Z"));
  for (const bool hard : {false, true}) {
    fs::remove(records / kClaimFileName);
    // A hard link shares the outside file's contents, so writing the marker in place would change
    // that file; the name must be replaced instead.
    if (hard) fs::create_hard_link(target, records / kClaimFileName);
    else fs::create_symlink(target, records / kClaimFileName);
    WorkstationClaim a;
    const ClaimOutcome out = a.Take({records.string()}, ExportingWorkstation::Auto, Mine("PC01"), kNow);
    EXPECT_EQ(out.kind, ClaimOutcome::Held) << hard;
    // The planted entry is reported once in refused, and its name is then taken by a regular file
    // of this machine.
    ASSERT_EQ(out.refused.size(), 1u) << hard;
    EXPECT_FALSE(fs::is_symlink(records / kClaimFileName));
    EXPECT_NE(MarkerIn(records).find("machine=PC01"), std::string::npos);
    EXPECT_EQ(test::ReadFile(target), Marker("PC02", "2026-12-13T07:59:59Z")) << hard;
  }
}

TEST_F(WorkstationClaimTest, AMarkerTakenByAnotherMachineIsNeitherRenewedNorRemoved) {
  WorkstationClaim a, b;
  ASSERT_EQ(a.Take(Folders(), ExportingWorkstation::Auto, Mine("PC01"), kNow).kind, ClaimOutcome::Held);
  // Always lets PC02 overwrite PC01's fresh markers in both folders.
  ASSERT_EQ(b.Take(Folders(), ExportingWorkstation::Always, Mine("PC02"), kNow).kind, ClaimOutcome::Held);
  // PC01 finds the markers naming another machine, so it neither renews them nor removes them on
  // release.
  EXPECT_FALSE(a.Renew(Mine("PC01")));
  a.Release("PC01");
  EXPECT_NE(MarkerIn(records).find("machine=PC02"), std::string::npos);
  EXPECT_NE(MarkerIn(links).find("machine=PC02"), std::string::npos);
}

// Eight machines at the same moment, on an empty folder and on a stale
// marker: exactly one of them holds it, and the marker names that one.
TEST_F(WorkstationClaimTest, OfSeveralMachinesTakingAtTheSameMomentExactlyOneHoldsIt) {
  constexpr int kMachines = 8;
  // Forty rounds alternate between an empty folder and an OLD marker an hour old, which is stale,
  // so both the create path and the takeover path are raced.
  for (int round = 0; round < 40; ++round) {
    fs::remove(records / kClaimFileName);
    if (round % 2) test::WriteFile(records / kClaimFileName, Marker("OLD", "2026-12-13T07:00:00Z"));
    // The helper starts kMachines claimers named from their index and returns the indexes of those
    // that ended up holding.
    const std::vector<int> holders =
        test::TakeTheClaimAtOnce(records.string(), kMachines, [](const std::string& m) { return Mine(m); }, kNow);
    ASSERT_EQ(holders.size(), 1u) << "round " << round;
    // Matching up to the CR of the line end makes the whole machine value match, not just a prefix
    // of a longer name.
    EXPECT_NE(MarkerIn(records).find("machine=PC" + std::to_string(holders[0]) + "\r"), std::string::npos);
    EXPECT_EQ(Names(records), std::vector<std::string>{kClaimFileName}) << "round " << round;
  }
}

}  // namespace
}  // namespace orvana

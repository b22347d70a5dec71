// The exporting workstation's marker on Windows: MoveFileExW without
// MOVEFILE_REPLACE_EXISTING lets exactly one of several machines put its
// marker in place, the renewal replaces it, and a hard link planted in its
// place is neither read nor written through.
#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "app/workstation_claim.h"
#include "support/claim_race.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

class WorkstationClaimWin : public WineFixture {
 protected:
  // Every marker built here shares the user, version, interval and renewal time now; only the
  // machine name differs.
  ClaimMarker Mine(const std::string& machine) {
    ClaimMarker m;
    m.machine = machine;
    m.user = "anna";
    m.version = "1.0.2";
    m.intervalSeconds = 10;
    m.renewedUtc = now;
    return m;
  }
  // Returns the marker text found in a folder; the error text from Read is dropped.
  std::string Marker(const fs::path& folder) {
    std::string text, what;
    claim_file::Read((folder / kClaimFileName).string(), text, what);
    return text;
  }
  // Lists the folder's entry names, so a test can check that nothing except the marker is left
  // behind.
  std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
  }
  DateTime now{2026, 12, 13, 8, 0, 0};
};

TEST_F(WorkstationClaimWin, OfSeveralMachinesTakingAtTheSameMomentExactlyOneHoldsIt) {
  const fs::path folder = MakeDir("records");
  constexpr int kMachines = 4;
  // Twenty rounds are run. Odd rounds start from a marker of machine OLD renewed an hour before
  // now, and even rounds start from an empty folder, so both starting states are raced.
  for (int round = 0; round < 20; ++round) {
    std::error_code ec;
    fs::remove(folder / kClaimFileName, ec);
    if (round % 2) {
      ClaimMarker old = Mine("OLD");
      old.renewedUtc = DateTime{2026, 12, 13, 7, 0, 0};
      std::string error;
      ASSERT_TRUE(claim_file::Replace((folder / kClaimFileName).string(), FormatClaimMarker(old), error)) << error;
    }
    const std::vector<int> holders =
        test::TakeTheClaimAtOnce(folder.string(), kMachines, [this](const std::string& m) { return Mine(m); }, now);
    ASSERT_EQ(holders.size(), 1u) << "round " << round;
    // The marker must name the single winner. The trailing "\r" keeps holder 1 from matching a
    // longer name such as PC12.
    EXPECT_NE(Marker(folder).find("machine=PC" + std::to_string(holders[0]) + "\r"), std::string::npos);
    // Whichever machine won, no other file may remain in the folder.
    EXPECT_EQ(Names(folder), std::vector<std::string>{kClaimFileName}) << "round " << round;
  }
}

// a takes both folders first, so b with Auto reports Elsewhere. b with Always then takes them
// over. a's Release leaves b's marker in records, and b's own Release empties both folders.
TEST_F(WorkstationClaimWin, RenewalReplacesItAndTheCloseRemovesOnlyItsOwn) {
  const fs::path records = MakeDir("records"), links = MakeDir("links");
  WorkstationClaim a, b;
  ASSERT_EQ(a.Take({records.string(), links.string()}, ExportingWorkstation::Auto, Mine("PC01"), now).kind,
            ClaimOutcome::Held);
  EXPECT_EQ(b.Take({records.string(), links.string()}, ExportingWorkstation::Auto, Mine("PC02"), now).kind,
            ClaimOutcome::Elsewhere);
  ClaimMarker later = Mine("PC01");
  // A renewal one minute later must show 08:01:00Z in the marker in the links folder.
  later.renewedUtc.minute = 1;
  EXPECT_TRUE(a.Renew(later));
  EXPECT_NE(Marker(links).find("renewed=2026-12-13T08:01:00Z"), std::string::npos);
  ASSERT_EQ(b.Take({records.string(), links.string()}, ExportingWorkstation::Always, Mine("PC02"), now).kind,
            ClaimOutcome::Held);
  a.Release("PC01");
  EXPECT_NE(Marker(records).find("machine=PC02"), std::string::npos);
  b.Release("PC02");
  EXPECT_TRUE(Names(records).empty());
  EXPECT_TRUE(Names(links).empty());
}

TEST_F(WorkstationClaimWin, AHardLinkInTheMarkersPlaceIsRefusedAndLeftUnchanged) {
  const fs::path records = MakeDir("records");
  const fs::path victim = work / "someone-elses.txt";
  {
    std::string error;
    ClaimMarker other = Mine("PC02");
    ASSERT_TRUE(claim_file::Replace(victim.string(), FormatClaimMarker(other), error)) << error;
  }
  // The marker's name becomes a second hard link to a file that already holds PC02's marker.
  ASSERT_TRUE(CreateHardLinkW((records / kClaimFileName).c_str(), victim.c_str(), nullptr));
  WorkstationClaim a;
  const ClaimOutcome out = a.Take({records.string()}, ExportingWorkstation::Auto, Mine("PC01"), now);
  // The take still succeeds and reports the planted link once, with its link count. The marker now
  // names PC01 while the linked file keeps PC02, so nothing was written through the link.
  EXPECT_EQ(out.kind, ClaimOutcome::Held);
  ASSERT_EQ(out.refused.size(), 1u);
  EXPECT_EQ(out.refused[0].second, "a file with 2 hard links");
  EXPECT_NE(Marker(records).find("machine=PC01"), std::string::npos);
  std::string text, what;
  claim_file::Read(victim.string(), text, what);
  EXPECT_NE(text.find("machine=PC02"), std::string::npos);
}

}  // namespace
}  // namespace orvana::wintest

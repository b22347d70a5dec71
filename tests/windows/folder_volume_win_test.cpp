// The volume serial number a folder is remembered by, and a folder on a
// drive letter with nothing behind it (a network drive not connected yet):
// with its volume remembered it waits as unreachable instead of being tried.
#include <filesystem>

#include "app/core_api.h"
#include "app/folder_volume.h"
#include "app/platform/platform_win.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class FolderVolumeWin : public WineFixture {};

TEST_F(FolderVolumeWin, AFolderIsKnownByItsDrivesSerialNumber) {
  const fs::path here = MakeDir("records");
  const std::optional<uint64_t> volume = VolumeOfFolder(Utf8Of(here));
  ASSERT_TRUE(volume);
  const std::wstring root = here.root_path().wstring();
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(*volume, serial);
  EXPECT_FALSE(VolumeOfFolder(Utf8Of(here / "missing")));
}

TEST_F(FolderVolumeWin, AFolderOnADriveThatIsGoneWaitsForIt) {
  const std::optional<uint64_t> volume = VolumeOfFolder(Utf8Of(MakeDir("seen")));
  ASSERT_TRUE(volume);
  const DWORD drives = GetLogicalDrives();
  char letter = 0;
  for (char c = 'Z'; c >= 'D' && !letter; --c)
    if (!(drives & (1u << (c - 'A')))) letter = c;
  ASSERT_NE(letter, 0) << "no free drive letter";
  const std::string records = std::string(1, letter) + ":\\praxis\\records";
  SaveSetting(app, kRecordsFolderVolume, std::to_string(*volume) + " " + records);
  EXPECT_EQ(ReachConfiguredFolder(app, kRecordsFolderVolume, records), FolderReach::Unreachable);
  EXPECT_EQ(app.cfg.unreachableFolders, Lines{records});
  // Never seen there: tried, and Windows has no drive to create it on.
  EXPECT_EQ(ReachConfiguredFolder(app, kLinkFolderVolume, std::string(1, letter) + ":\\praxis\\links"),
            FolderReach::Failed);
}

}  // namespace
}  // namespace orvana::wintest

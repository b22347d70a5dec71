// The data folder's rights as both installers set them (the setup DLL's
// routine), and the program's own refusal of a data folder that is a link.
// windows-tests.sh prepares, on the Unix side, bases whose Norvadex, Kuvo or
// OrvanaIF is a symbolic link (ORVANA_LINKED_BASES, ';'-separated) to one
// empty folder (ORVANA_LINK_TARGET): Wine can make no junction itself.
//
// What Wine cannot show: it keeps no security descriptor for files (every
// file's rights are made up from its Unix mode, every owner is the Wine
// user), so the entries, their protection and the owner rule are proved
// only in that the routine runs through them without error.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core_api.h"
#include "app/data_folder_check.h"
#include "app/platform/text_win.h"
#include "packaging/windows/data_folder_rights.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;
using setup::DataFolderOutcome;

std::vector<std::string> LinkedBases() {
  std::vector<std::string> out;
  const char* env = std::getenv("ORVANA_LINKED_BASES");
  std::string all = env ? env : "";
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(Utf8Of(it->path().filename()));
  return names;
}

using DataFolderRightsWin = WineFixture;

TEST_F(DataFolderRightsWin, ACleanMachineGetsTheThreeFoldersAndAnUpdateKeepsThem) {
  const fs::path base = MakeDir("ProgramData");
  auto result = setup::PrepareDataFolder(base.wstring());
  ASSERT_EQ(result.outcome, DataFolderOutcome::Ready) << to_utf8(result.message);
  const fs::path data = base / "Norvadex" / "Kuvo" / "OrvanaIF";
  EXPECT_EQ(result.folder, data.wstring());
  EXPECT_TRUE(fs::is_directory(data));

  // An update: the folders it made are its own, and the files the program
  // keeps there stay as they are.
  { std::ofstream(data / "data.db") << "db"; }
  EXPECT_TRUE(CreateHardLinkW((data / "second-name").c_str(), (data / "data.db").c_str(), nullptr));
  EXPECT_EQ(setup::CheckDataFolder(base.wstring()).outcome, DataFolderOutcome::Ready);
  result = setup::PrepareDataFolder(base.wstring());
  ASSERT_EQ(result.outcome, DataFolderOutcome::Ready) << to_utf8(result.message);
  EXPECT_EQ(ReadBytes(data / "data.db"), "db");
  // The file with two names is left alone and said so.
  EXPECT_NE(result.details.find(L"(not a plain file): " + (data / "second-name").wstring()), std::wstring::npos)
      << to_utf8(result.details);
}

TEST_F(DataFolderRightsWin, ALinkedFolderIsRefusedAndNothingChanges) {
  const auto bases = LinkedBases();
  const char* target = std::getenv("ORVANA_LINK_TARGET");
  if (bases.size() != 3 || !target) GTEST_SKIP() << "windows-tests.sh prepares the linked folders";
  const char* level[] = {"Norvadex", "Kuvo", "OrvanaIF"};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    SCOPED_TRACE(bases[i]);
    const fs::path base = PathOf(bases[i]);
    fs::path linked = base / "Norvadex";
    if (i > 0) linked /= "Kuvo";
    if (i > 1) linked /= "OrvanaIF";
    for (bool apply : {false, true}) {
      const auto result = apply ? setup::PrepareDataFolder(base.wstring()) : setup::CheckDataFolder(base.wstring());
      EXPECT_EQ(result.outcome, DataFolderOutcome::Refused) << to_utf8(result.message);
      const std::string message = to_utf8(result.message);
      EXPECT_NE(message.find(Utf8Of(linked) + " "), std::string::npos) << message;
      EXPECT_NE(message.find("junction or symbolic link"), std::string::npos) << message;
      EXPECT_NE(message.find("Nothing was changed."), std::string::npos) << message;
    }
    EXPECT_TRUE(Entries(PathOf(target)).empty()) << level[i];
  }
}

// OrvanaIF.exe finds its data folder replaced by a link: it writes nothing
// there (no log, no database), says why in a box and ends.
class LinkedCommonData : public WinPlatform {
 public:
  explicit LinkedCommonData(std::string base) : base_(std::move(base)) {}
  std::string SpecialFolderPath(int csidl, bool create) override {
    return csidl == 35 ? base_ : WinPlatform::SpecialFolderPath(csidl, create);
  }

 private:
  std::string base_;
};

TEST_F(DataFolderRightsWin, TheProgramDoesNotUseALinkedDataFolder) {
  const auto bases = LinkedBases();
  const char* target = std::getenv("ORVANA_LINK_TARGET");
  if (bases.size() != 3 || !target) GTEST_SKIP() << "windows-tests.sh prepares the linked folders";
  const std::string data = bases[2] + "\\Norvadex\\Kuvo\\OrvanaIF";
  EXPECT_NE(WhyDataFolderUntrusted(data), "");
  EXPECT_EQ(WhyDataFolderUntrusted(Utf8Of(MakeDir("plain"))), "");
  EXPECT_EQ(WhyDataFolderUntrusted(Utf8Of(work / "missing")), "");

  LinkedCommonData linkedOs(bases[2]);
  AppContext linkedApp{linkedOs, clock, ui};
  int windows = 0;
  EXPECT_EQ(Main(linkedApp, [&] { ++windows; }), StartupResult::DataFolderRefused);
  EXPECT_EQ(windows, 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].rfind("Der Datenordner " + data + " ist eine Verknüpfung", 0), 0u) << ui.boxes[0];
  EXPECT_TRUE(Entries(PathOf(target)).empty());
}

}  // namespace
}  // namespace orvana::wintest

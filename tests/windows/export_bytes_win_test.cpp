// The INI file and the shortcut of the example recording, written by the
// Windows build, against the same recording written by the Linux build
// (ORVANA_EXPORT_REFERENCE: sample.ini, sample.lnk and base.txt, the Linux
// base folder). The two builds are given base folders of equal length, so
// the files must agree byte for byte once the base folder text is swapped,
// except that the native separator may stand where the other one stood.
#include <cstdlib>
#include <filesystem>

#include "export_sample.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

void ReplaceAll(std::string& bytes, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = bytes.find(from, pos)) != std::string::npos; pos += to.size()) {
    bytes.replace(pos, from.size(), to);
  }
}

// Linux bytes with the Linux base swapped for the Windows one (8-bit and
// UTF-16 forms), then compared position by position.
void ExpectSameUpToSeparator(std::string linuxBytes, const std::string& windows, const std::string& linuxBase,
                             const std::string& windowsBase, const std::string& what) {
  ReplaceAll(linuxBytes, linuxBase, windowsBase);
  ReplaceAll(linuxBytes, Utf16(linuxBase), Utf16(windowsBase));
  ASSERT_EQ(linuxBytes.size(), windows.size()) << what;
  int differences = 0;
  for (std::size_t i = 0; i < linuxBytes.size(); ++i) {
    if (linuxBytes[i] == windows[i] || (linuxBytes[i] == '/' && windows[i] == '\\')) continue;
    if (++differences <= 5) {
      ADD_FAILURE() << what << ": byte " << i << " is " << int(static_cast<unsigned char>(windows[i]))
                    << " on Windows, " << int(static_cast<unsigned char>(linuxBytes[i])) << " on Linux";
    }
  }
  EXPECT_EQ(differences, 0) << what;
}

using ExportBytesWin = WineFixture;

TEST_F(ExportBytesWin, IniAndShortcutMatchTheLinuxBuild) {
  const char* refDir = std::getenv("ORVANA_EXPORT_REFERENCE");
  if (!refDir || !*refDir) GTEST_SKIP() << "ORVANA_EXPORT_REFERENCE names no Linux reference";
  const fs::path ref = PathOf(refDir);
  std::string linuxBase = ReadBytes(ref / "base.txt");
  while (!linuxBase.empty() && (linuxBase.back() == '\n' || linuxBase.back() == '\r')) linuxBase.pop_back();
  ASSERT_FALSE(linuxBase.empty());

  // "/tmp/<name>" on Linux becomes "C:\t\<name>" here: the same length and
  // the same number of folder levels below the root.
  const std::string name = fs::path(linuxBase).filename().string();
  ASSERT_EQ(linuxBase, "/tmp/" + name);
  const std::string windowsBase = "C:\\t\\" + name;
  std::error_code ec;
  fs::remove_all(PathOf(windowsBase), ec);
  app.cfg.dataFolder = Utf8Of(work);
  const test::ExportSample sample = test::WriteExportSample(app, windowsBase);
  ASSERT_FALSE(sample.iniFile.empty());
  ASSERT_FALSE(sample.lnkFile.empty());
  EXPECT_EQ(PathOf(sample.lnkFile).filename(), PathOf(ReadBytes(ref / "lnkname.txt")).filename());

  ExpectSameUpToSeparator(ReadBytes(ref / "sample.ini"), ReadBytes(PathOf(sample.iniFile)), linuxBase,
                          windowsBase, "INI file");
  ExpectSameUpToSeparator(ReadBytes(ref / "sample.lnk"), ReadBytes(PathOf(sample.lnkFile)), linuxBase,
                          windowsBase, "shortcut");
  fs::remove_all(PathOf(windowsBase), ec);
}

}  // namespace
}  // namespace orvana::wintest

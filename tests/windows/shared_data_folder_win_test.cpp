// Two sessions on one data folder, as on a workstation with two users signed
// in: the log and the export lock through the Windows build, with the other
// session a real second process (this program in a child mode).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/export_lock.h"
#include "app/platform/text_win.h"
#include "child_process_win.h"
#include "wine_fixture.h"

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

class SharedDataFolderWin : public WineFixture {
 protected:
  fs::path Self() const { return ProgramDir() / "orvana_windows_tests.exe"; }
};

// The entries of a log text, each without the CR LF before it.
std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    const std::size_t end = text.find("\r\n", pos);
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end;
  }
  return out;
}

TEST_F(SharedDataFolderWin, TwoWritersKeepEveryEntryWholeAcrossRotations) {
  // About 4.4 MB between them: the shared Log.txt is rotated at least twice
  // while the other writer holds it open, yet fewer copies than are kept.
  constexpr int kEntries = 1800;
  const fs::path folder = MakeDir("shared-data");
  const std::wstring base = L"\"" + Self().wstring() + L"\" --orvana-log-writer \"" + folder.wstring() + L"\" ";
  Child first, second;
  ASSERT_TRUE(first.Start(base + L"first " + std::to_wstring(kEntries) + L" 2020", false));
  ASSERT_TRUE(second.Start(base + L"second " + std::to_wstring(kEntries) + L" 2021", false));
  EXPECT_EQ(first.Wait(), 0u);
  EXPECT_EQ(second.Wait(), 0u);

  std::map<std::string, std::set<int>> seen;
  std::vector<std::string> bad;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = Utf8Of(entry.path().filename());
    if (name.rfind("Log", 0) != 0) continue;
    ++files;
    const std::string text = ReadBytes(entry.path());
    EXPECT_EQ(text.rfind("\r\n", 0), 0u) << name << " does not begin with an entry";
    for (const std::string& e : Entries(text)) {
      // "YYYY-MM-DD hh:mm:ss: <tag> <n> <filler> end"
      const std::string message = e.size() > 21 ? e.substr(21) : "";
      const auto blank = message.find(' ');
      const auto blank2 = blank == std::string::npos ? blank : message.find(' ', blank + 1);
      if (blank2 == std::string::npos) {
        bad.push_back(e.substr(0, 80));
        continue;
      }
      const std::string tag = message.substr(0, blank);
      const int n = std::atoi(message.substr(blank + 1, blank2 - blank - 1).c_str());
      if (message != LogWriterEntry(tag, n) || !seen[tag].insert(n).second) bad.push_back(e.substr(0, 80));
    }
  }
  EXPECT_GE(files, 3) << "the writers should have rotated the log";
  EXPECT_TRUE(bad.empty()) << bad.size() << " entries split, mixed or twice; first: " << bad.front();
  for (const char* tag : {"first", "second"}) EXPECT_EQ(seen[tag].size(), static_cast<std::size_t>(kEntries)) << tag;
}

TEST_F(SharedDataFolderWin, TheExportLockIsHeldAcrossProcessesAndFreedWhenItsHolderIsKilled) {
  const fs::path lockFile = MakeDir("shared-data") / kExportLockFileName;
  Child holder;
  ASSERT_TRUE(holder.Start(L"\"" + Self().wstring() + L"\" --orvana-lock-holder \"" + lockFile.wstring() + L"\"",
                           true));
  ASSERT_TRUE(holder.WaitForOutput("taken"));

  ExportLock lock;
  EXPECT_EQ(lock.TryTake(Utf8Of(lockFile)), ExportLock::Outcome::HeldElsewhere);
  EXPECT_TRUE(ProcessIsRunning(holder.pi.dwProcessId));
  // Who holds it and since when, for the stop a lock held too long makes:
  // readable while the holder keeps its byte locked.
  const ExportLockHolder named = ReadExportLockHolder(Utf8Of(lockFile));
  EXPECT_EQ(named.pid, holder.pi.dwProcessId);
  ASSERT_TRUE(named.takenAtUtc);
  EXPECT_GE(named.takenAtUtc->year, 2020);

  TerminateProcess(holder.pi.hProcess, 9);
  holder.Wait();
  EXPECT_FALSE(ProcessIsRunning(holder.pi.dwProcessId));
  ASSERT_EQ(lock.TryTake(Utf8Of(lockFile)), ExportLock::Outcome::Taken) << lock.Error();
  EXPECT_TRUE(lock.PreviousHolderVanished());

  // A clean hand-over is told apart from a vanished holder.
  lock.Release();
  ExportLock next;
  ASSERT_EQ(next.TryTake(Utf8Of(lockFile)), ExportLock::Outcome::Taken);
  EXPECT_FALSE(next.PreviousHolderVanished());
}

}  // namespace
}  // namespace orvana::wintest

// The shared data folder on Windows: every member of Users may write there,
// so another user can put a symbolic link, a junction, a hard link or a
// folder where the log or the export lock belongs. Each is refused and
// named; nothing is followed, written or emptied through it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/export_lock.h"
#include "app/plain_file.h"
#include "app/platform/text_win.h"
#include "wine_fixture.h"

// After <windows.h>, which wine_fixture.h brings in.
#include <winioctl.h>

namespace orvana::wintest {
namespace {
namespace fs = std::filesystem;

class PlainFileWin : public WineFixture {};

enum class Planted { HardLink, SymbolicLink, Junction, Folder };

// A mount point's reparse data (ntifs.h, which user-mode headers lack).
struct MountPointData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset, substituteLength, printOffset, printLength;
  WCHAR names[1024];
};

bool MakeJunction(const fs::path& at, const fs::path& folder) {
  if (!CreateDirectoryW(at.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring target = L"\\??\\" + folder.wstring();
  MountPointData data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD bytes = static_cast<WORD>(target.size() * sizeof(WCHAR));
  std::memcpy(data.names, target.c_str(), bytes);
  data.substituteLength = bytes;
  data.printOffset = static_cast<WORD>(bytes + sizeof(WCHAR));
  data.dataLength = static_cast<WORD>(8 + bytes + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0, &returned,
                                    nullptr) != 0;
  CloseHandle(h);
  if (!made) RemoveDirectoryW(at.c_str());
  return made;
}

// Puts `kind` at `at`, aimed at the victim file (a junction at the folder
// it lies in). False when this system cannot make one: Wine reports a
// symbolic link made and makes none, and has no FSCTL_SET_REPARSE_POINT.
bool Plant(Planted kind, const fs::path& at, const fs::path& victim) {
  switch (kind) {
    case Planted::HardLink: return CreateHardLinkW(at.c_str(), victim.c_str(), nullptr) != 0;
    case Planted::SymbolicLink: {
      // Unprivileged where the system's developer mode allows it.
      if (!CreateSymbolicLinkW(at.c_str(), victim.c_str(), 0x2)) CreateSymbolicLinkW(at.c_str(), victim.c_str(), 0);
      const DWORD attributes = GetFileAttributesW(at.c_str());
      return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    case Planted::Junction: return MakeJunction(at, victim.parent_path());
    case Planted::Folder: return CreateDirectoryW(at.c_str(), nullptr) != 0;
  }
  return false;
}

struct PlantCase {
  Planted kind;
  const char* what;
};

TEST_F(PlainFileWin, ALinkJunctionHardLinkOrFolderInPlaceOfTheLogOrTheLockIsRefusedAndNothingGoesThroughIt) {
  const PlantCase cases[] = {
      {Planted::HardLink, "a file with 2 hard links"},
      {Planted::SymbolicLink, "a symbolic link"},
      {Planted::Junction, "a junction"},
      {Planted::Folder, "a folder"},
  };
  std::vector<std::string> notShown;
  int i = 0;
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    // One victim for each name, so a hard link to one counts two links.
    const fs::path victimFolder = MakeDir("victim-" + std::to_string(i));
    const fs::path victims[] = {victimFolder / "only-mine.txt", victimFolder / "only-mine-too.txt"};
    for (const fs::path& victim : victims) {
      std::FILE* f = _wfopen(victim.c_str(), L"wb");
      ASSERT_TRUE(f);
      std::fputs("only mine", f);
      std::fclose(f);
    }
    const fs::path folder = MakeDir("data-" + std::to_string(i++));
    const fs::path logFile = folder / "Log.txt";
    const fs::path lockFile = folder / kExportLockFileName;
    if (!Plant(c.kind, logFile, victims[0]) || !Plant(c.kind, lockFile, victims[1])) {
      notShown.push_back(c.what);
      continue;
    }

    app.cfg.dataFolder = Utf8Of(folder);
    EventLog log(app.cfg, clock);
    std::vector<std::string> events;
    log.reportEvent = [&](SystemEvent, const std::string& text) { events.push_back(text); };
    log.WriteLog("one");
    log.WriteLog("two");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "Refused to open " + Utf8Of(logFile) + ": it is " + c.what +
                             "; the program goes on without its log");
    EXPECT_EQ(log.RefusedFiles(), std::string("Log.txt in the data folder is ") + c.what);

    ExportLock lock;
    EXPECT_EQ(lock.TryTake(Utf8Of(lockFile)), ExportLock::Outcome::Failed);
    EXPECT_EQ(lock.Refused(), c.what);
    lock.Release();

    for (const fs::path& victim : victims) EXPECT_EQ(ReadBytes(victim), "only mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(victimFolder), fs::directory_iterator()), 2);
  }
  // What this system could not make is said, not passed over in silence.
  for (const std::string& what : notShown)
    std::printf("[ NOTE     ] not shown here: this system could not make %s\n", what.c_str());
  EXPECT_LT(notShown.size(), std::size(cases));
}

TEST_F(PlainFileWin, APlainFileIsOpenedCreatedAndEmptiedAsAsked) {
  const fs::path file = MakeDir("data") / "Export.lock";
  std::string refused = "stale";
  void* h = OpenPlainFile(Utf8Of(file), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, refused);
  ASSERT_TRUE(h);
  EXPECT_EQ(refused, "");
  DWORD written = 0;
  WriteFile(static_cast<HANDLE>(h), "4711", 4, &written, nullptr);
  CloseHandle(static_cast<HANDLE>(h));
  EXPECT_EQ(ReadBytes(file), "4711");
  h = OpenPlainFile(Utf8Of(file), GENERIC_WRITE, 0, CREATE_ALWAYS, refused);
  ASSERT_TRUE(h);
  CloseHandle(static_cast<HANDLE>(h));
  EXPECT_EQ(ReadBytes(file), "");
  std::string text;
  EXPECT_FALSE(ReadPlainFile(Utf8Of(file.parent_path() / "missing.json"), 100, text, refused));
  EXPECT_EQ(refused, "");
}

}  // namespace
}  // namespace orvana::wintest

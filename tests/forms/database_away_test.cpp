// A database that cannot be opened or made: one box however many requests
// and recordings meet it, a box nobody answers holds no export, nothing is
// fetched or written meanwhile, and the first request after the data folder
// is usable again makes the database and exports each recording once.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/core_api.h"
#include "form_fixture.h"
#include "sync/status_file.h"

namespace orvana::test {
namespace {

struct AwayWorld : FormWorld {
  std::vector<std::pair<SystemEvent, std::string>> events;

  AwayWorld() { server.AddGenerated({.count = 3}); }
  void LoadForm() {
    Load();
    form->Health().reportEvent = [this](SystemEvent e, const std::string& text) { events.push_back({e, text}); };
  }
  fs::path DataFolder() const { return app.cfg.dataFolder; }
  fs::path DbFile() const { return app.cfg.databaseFile; }
  void RemoveDatabase() {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(DbFile().string() + suffix);
  }
  // One timed request as the window runs it: the countdown to zero, the
  // request's end, then whatever the window had queued meanwhile (a box).
  void TimedRequest() {
    for (int i = form->Cycle().CountdownSeconds(); i > 0; --i) form->Tick();
    form->Cycle().WaitForRequest();
    screen.window.RunQueued();
    clock.AdvanceSeconds(60);
  }
  int Downloads() {
    int n = 0;
    for (const auto& r : server.Requests())
      if (r.path.find("/download/pdf/") != std::string::npos) ++n;
    return n;
  }
  int Asked() { return static_cast<int>(server.Requests().size()) - Downloads(); }
  long Rows() { return store.CountRecords(); }
  long LogCount(const std::string& part) {
    const auto entries = SplitLogEntries(Log());
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& e) { return e.find(part) != std::string::npos; });
  }
};

// Nobody answers the box: inside it the window's loop runs on, so the
// requests that follow run to their end, and once the database is back the
// next one exports, while the first box is still open.
TEST(DatabaseAway, OneBoxForAStopAndTheRequestsGoOnWhileNobodyAnswersIt) {
  AwayWorld w;
  w.LoadForm();
  w.RemoveDatabase();
  int requestsInsideTheBox = 0;
  w.screen.onMessageBox = [&](const std::string&) {
    for (int i = 0; i < 3; ++i) {
      w.TimedRequest();
      ++requestsInsideTheBox;
    }
    EXPECT_EQ(w.Asked(), 0) << "nothing is asked or fetched while the database is away";
    fs::copy_file(fs::path(w.os.ProgramFolder()) / "empty.db", w.DbFile());
    w.TimedRequest();
    ++requestsInsideTheBox;
  };
  w.TimedRequest();
  ASSERT_EQ(requestsInsideTheBox, 4);
  ASSERT_EQ(w.screen.boxes.size(), 1u);
  EXPECT_EQ(w.screen.boxes[0].rfind("Fehler beim Verbindungsaufbau in OpenConnWriteAC-14-", 0), 0u) << w.screen.boxes[0];
  EXPECT_EQ(w.Downloads(), 3);
  EXPECT_EQ(w.Rows(), 3);
  // The worker's store and the window's each say the cause once, with the
  // OS's words; the stop went to the machine's log once, then its end.
  EXPECT_EQ(w.LogCount("Database cannot be opened (OpenConnWriteAC): unable to open database file (14): No such "
                       "file or directory, " + w.DbFile().string()),
            1);
  EXPECT_EQ(w.LogCount("Database cannot be opened ("), 2);
  ASSERT_EQ(w.events.size(), 2u);
  EXPECT_EQ(w.events[0].first, SystemEvent::FailingDatabase);
  EXPECT_NE(w.events[0].second.find("the database cannot be opened: unable to open database file (14)"),
            std::string::npos) << w.events[0].second;
  EXPECT_EQ(w.events[1].first, SystemEvent::WorkingAgain);
  EXPECT_FALSE(w.form->Health().Status().failing);

  // Back and away again: a new stop, a new box.
  w.RemoveDatabase();
  w.screen.onMessageBox = nullptr;
  w.TimedRequest();
  EXPECT_EQ(w.screen.boxes.size(), 2u);
  EXPECT_EQ(w.form->Health().Status().kind, StopKind::Database);
}

// The exported files (PDF, INI, shortcut) in a folder.
int Exported(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto ext = e.path().extension();
    if (ext == ".pdf" || ext == ".ini" || ext == ".lnk") ++n;
  }
  return n;
}

// How the data folder is made unusable, and usable again.
struct FolderFault {
  std::string skipped;  // why the case cannot run here, "" when it can
  std::function<void()> restore;
  std::function<void()> cleanup;  // at the end of the case, when set
};

// Creating a file in the folder fails; the files in it stay writable (the
// log). As root, whom no mode stops, the folder is made immutable.
FolderFault ReadOnly(const fs::path& folder) {
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return {"", [folder] { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }};
  }
  const std::string quoted = "'" + folder.string() + "'";
  if (std::system(("chattr +i " + quoted + " 2>/dev/null").c_str()) != 0)
    return {"running as root, and the folder's file system takes no immutable flag (chattr +i)", {}};
  return {"", [quoted] { EXPECT_EQ(std::system(("chattr -i " + quoted).c_str()), 0); }};
}

// A tmpfs over the folder with less room than the template needs (its
// mounts are this process's own), given room later. Root only.
FolderFault TooSmall(const fs::path& folder) {
  if (::geteuid() != 0) return {"mounting a small file system over the data folder needs root", {}};
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return {"no mount namespace of its own for this test", {}};
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return {"tmpfs cannot be mounted here", {}};
  // Four pages stay free: the log's first one, and less than the template's six.
  const fs::path filler = folder / "filler";
  WriteFile(filler, std::string(44 * 1024, 'x'));
  return {"", [folder] { EXPECT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, "size=1m"), 0); },
          [folder] { ::umount2(folder.c_str(), MNT_DETACH); }};
}

struct StartCase {
  const char* name;
  std::function<FolderFault(const fs::path&)> fault;
  const char* cause;  // the OS's words in the log
};

// The data folder is unusable when the program starts: no database is
// made, the program asks and writes nothing, shows one box, and the first
// request after the folder is usable again makes the database and exports
// each recording once, with one download each.
TEST(DatabaseAway, ADataFolderUnusableAtStartRecoversAtTheFirstRequestAfterwards) {
  const StartCase cases[] = {
      {"read-only", ReadOnly, nullptr},
      {"too small for the template", TooSmall, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AwayWorld w;
    w.RemoveDatabase();
    const FolderFault fault = c.fault(w.DataFolder());
    if (!fault.skipped.empty()) {
      std::printf("skipped %s: %s\n", c.name, fault.skipped.c_str());
      continue;
    }
    // The start, now that the folder is unusable.
    ASSERT_EQ(Main(w.app, nullptr), StartupResult::Loaded);
    ASSERT_TRUE(w.app.cfg.databaseNotMade);
    // No cut copy under the name, none left under its staging name.
    EXPECT_FALSE(fs::exists(w.DbFile()));
    for (const auto& e : fs::directory_iterator(w.DataFolder()))
      EXPECT_EQ(e.path().filename().string().find("data.db.part"), std::string::npos) << e.path();
    w.LoadForm();
    for (int i = 0; i < 3; ++i) w.TimedRequest();
    EXPECT_EQ(w.screen.boxes.size(), 1u);
    EXPECT_TRUE(w.server.Requests().empty()) << "nothing asked or fetched while there is no database";
    EXPECT_EQ(Exported(w.app.cfg.pdfFolder) + Exported(w.link), 0);
    // Said at the start and at the first request's try, not at every one.
    EXPECT_EQ(w.LogCount("DB-File creation FAILED: "), 2) << w.Log();
    if (c.cause) EXPECT_EQ(w.LogCount(std::string(c.cause) + ", " + w.DbFile().string()), 2) << w.Log();
    EXPECT_GE(w.LogCount("Database cannot be opened ("), 1);
    EXPECT_EQ(w.form->Health().Status().kind, StopKind::Database);

    fault.restore();
    const long created = w.LogCount("DB-File created: " + w.DbFile().string());
    w.TimedRequest();
    EXPECT_TRUE(fs::exists(w.DbFile()));
    EXPECT_EQ(w.LogCount("DB-File created: " + w.DbFile().string()), created + 1);
    EXPECT_EQ(w.Rows(), 3) << w.Log();
    EXPECT_EQ(w.Downloads(), 3);
    EXPECT_FALSE(w.form->Health().Status().failing);
    w.TimedRequest();
    EXPECT_EQ(w.Downloads(), 3);
    EXPECT_EQ(w.screen.boxes.size(), 1u);
    std::printf("%s: boxes %zu, rows %ld, requests until recovery 1\n", c.name, w.screen.boxes.size(), w.Rows());
    w.form->Unload();
    if (fault.cleanup) fault.cleanup();
  }
}

}  // namespace
}  // namespace orvana::test

#include "app/event_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "app/folders.h"

namespace orvana {
namespace {
namespace fs = std::filesystem;

class EventLogTest : public test::AppFixture {
 protected:
  void SetUp() override {
    fs::create_directories(env.AppDataFolder());
    app.cfg.dataFolder = env.AppDataFolder().string();
  }
  // One entry is "\r\n" + 19 time characters + ": " + message.
  static constexpr size_t kFrame = 2 + 19 + 2;
};

TEST_F(EventLogTest, EntriesAreCrLfTimeStampMessageWithNothingAfter) {
  EXPECT_EQ(app.WriteLog("first"), LogFile().string());
  clock.AdvanceSeconds(61);
  app.WriteLog("zweite Zeile ü\nmit Umbruch");
  EXPECT_EQ(test::ReadFile(LogFile()),
            "\r\n2020-11-18 07:05:09: first\r\n2020-11-18 07:06:10: zweite Zeile ü\\nmit Umbruch");
}

// Any text may reach the log (an error text from SQLite or the OS, a path, a
// file name someone else chose): a line break in it must not forge an entry.
TEST_F(EventLogTest, ControlCharactersAreEscapedSoEveryEntryIsOneLine) {
  const struct {
    std::string message, written;
  } cases[] = {
      {"RAISE(ABORT, '\nid > ~/x #')", "RAISE(ABORT, '\\nid > ~/x #')"},
      {"a\r\n2020-11-18 07:05:09: forged", "a\\r\\n2020-11-18 07:05:09: forged"},
      {std::string("tab\tbell\x07nul") + '\0' + "del\x7F", "tab\\tbell\\x07nul\\x00del\\x7F"},
      // Already escaped (a service answer): left as it is.
      {"answer: Bad\\r\\nGateway", "answer: Bad\\r\\nGateway"},
      {"Umlaute äöü bleiben", "Umlaute äöü bleiben"},
  };
  for (const auto& c : cases) {
    fs::remove(LogFile());
    app.WriteLog(c.message);
    EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: " + c.written) << c.written;
  }
}

TEST_F(EventLogTest, EmptyMessageWritesNothing) {
  EXPECT_EQ(app.WriteLog(""), "");
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(EventLogTest, MissingDataFolderIsSilent) {
  app.cfg.dataFolder = (env.Root() / "missing").string();
  EXPECT_EQ(app.WriteLog("x"), (env.Root() / "missing" / "Log.txt").string());
  EXPECT_FALSE(fs::exists(env.Root() / "missing"));
}

TEST_F(EventLogTest, RotatesOnlyPastTwoMillionBytes) {
  struct Case {
    size_t total;
    bool rotated;
  } cases[] = {{2000000, false}, {2000001, true}};
  for (const Case& k : cases) {
    fs::remove_all(env.AppDataFolder());
    fs::create_directories(env.AppDataFolder());
    const std::string message(k.total - kFrame, 'x');
    app.WriteLog(message);
    const fs::path rotated = env.AppDataFolder() / "Log_2020_11_18-07_05_09.txt";
    EXPECT_EQ(fs::exists(rotated), k.rotated) << k.total;
    EXPECT_EQ(fs::exists(LogFile()), !k.rotated) << k.total;
    const fs::path holder = k.rotated ? rotated : LogFile();
    EXPECT_EQ(fs::file_size(holder), k.total);
  }
  // The entry after a rotation starts a new file.
  app.WriteLog("next");
  EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: next");
}

TEST_F(EventLogTest, SecondRotationInTheSameSecondKeepsTheFirstCopy) {
  const std::string big(2000000, 'a');
  app.WriteLog(big);
  const fs::path rotated = env.AppDataFolder() / "Log_2020_11_18-07_05_09.txt";
  ASSERT_TRUE(fs::exists(rotated));
  app.WriteLog(std::string(2000000, 'b'));
  EXPECT_EQ(test::ReadFile(rotated).substr(kFrame, 3), "aaa");
  EXPECT_TRUE(fs::exists(LogFile()));  // keeps growing until a rename succeeds
  clock.AdvanceSeconds(1);
  app.WriteLog("c");
  EXPECT_TRUE(fs::exists(env.AppDataFolder() / "Log_2020_11_18-07_05_10.txt"));
  EXPECT_FALSE(fs::exists(LogFile()));
}

// The log cannot fill the disk: of the rotated copies the newest ten stay,
// the oldest go; other files in the folder are never touched.
TEST_F(EventLogTest, OnlyTheNewestTenRotatedCopiesAreKept) {
  test::WriteFile(env.AppDataFolder() / "Log_notes.txt", "mine");
  test::WriteFile(env.AppDataFolder() / "data.db", "db");
  const std::string big(2000000, 'r');
  for (int i = 0; i < 13; ++i) {
    app.WriteLog(big);
    clock.AdvanceSeconds(1);
  }
  std::vector<std::string> rotated;
  for (const auto& e : fs::directory_iterator(env.AppDataFolder())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Log_2020", 0) == 0) rotated.push_back(name);
  }
  std::sort(rotated.begin(), rotated.end());
  ASSERT_EQ(rotated.size(), 10u);
  EXPECT_EQ(rotated.front(), "Log_2020_11_18-07_05_12.txt");
  EXPECT_EQ(rotated.back(), "Log_2020_11_18-07_05_21.txt");
  EXPECT_EQ(test::ReadFile(env.AppDataFolder() / "Log_notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(env.AppDataFolder() / "data.db"));
}

// Another user of the shared data folder puts something else in Log.txt's
// place: a link to one of our files (whose next line would run in our
// shell), a FIFO that would hold the program up, a folder. The entry is not
// written there, the program goes on, and the machine's log hears of it
// once; once a plain file can be had again, the log goes on in it.
TEST_F(EventLogTest, ALinkFifoOrFolderInPlaceOfTheLogIsRefusedOnceAndNeverWrittenThrough) {
  const fs::path victim = env.Root() / "bashrc";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(victim, LogFile()); }},
      {"a symbolic link", [&] { fs::create_symlink(env.Root() / "new-file", LogFile()); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(LogFile().c_str(), 0666), 0); }},
      {"a folder", [&] { fs::create_directory(LogFile()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(LogFile());
    test::WriteFile(victim, "alias ls='ls --color'\n");
    EventLog log(app.cfg, clock);
    std::vector<std::pair<SystemEvent, std::string>> events;
    log.reportEvent = [&](SystemEvent e, const std::string& text) { events.emplace_back(e, text); };
    log.WriteLog("before");  // the file is held open from here
    fs::remove(LogFile());
    c.plant();

    for (int i = 0; i < 3; ++i) EXPECT_EQ(log.WriteLog("id > ~/x #"), LogFile().string());
    EXPECT_EQ(test::ReadFile(victim), "alias ls='ls --color'\n");
    EXPECT_FALSE(fs::exists(env.Root() / "new-file"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, SystemEvent::FailingFiles);
    EXPECT_EQ(events[0].second, "Refused to open " + LogFile().string() + ": it is " + c.what +
                                    "; the program goes on without its log");
    EXPECT_EQ(log.RefusedFiles(), std::string("Log.txt in the data folder is ") + c.what);

    fs::remove_all(LogFile());
    log.WriteLog("after");
    EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: after");
    EXPECT_EQ(log.RefusedFiles(), "");
    EXPECT_EQ(events.size(), 1u);
  }
}

// A FIFO with a reader on the other end would take the entries: it is
// refused all the same, and nothing reaches the reader.
TEST_F(EventLogTest, AFifoWithAReaderGetsNoEntry) {
  ASSERT_EQ(::mkfifo(LogFile().c_str(), 0666), 0);
  const int reader = ::open(LogFile().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  app.log.reportEvent = [](SystemEvent, const std::string&) {};
  app.WriteLog("secret entry");
  char buf[64];
  EXPECT_LT(::read(reader, buf, sizeof buf), 1);
  ::close(reader);
  EXPECT_EQ(app.log.RefusedFiles(), "Log.txt in the data folder is a FIFO");
}

// Another file of the data folder refused (the export lock, status.json):
// one line while it stays so, a new one when what stands there changes.
TEST_F(EventLogTest, ARefusedFileIsLoggedOnceWhileItStaysRefused) {
  const std::string lock = (env.AppDataFolder() / "Export.lock").string();
  app.log.NoteRefused(lock, "a symbolic link");
  app.log.NoteRefused(lock, "a symbolic link");
  app.log.NoteRefused(lock, "a FIFO");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Refused to open " + lock + ": it is a symbolic link",
                                                     "Refused to open " + lock + ": it is a FIFO"}));
  EXPECT_EQ(app.log.RefusedFiles(), "Export.lock in the data folder is a FIFO");
  app.log.NoteAccepted(lock);
  EXPECT_EQ(app.log.RefusedFiles(), "");
  app.log.NoteRefused(lock, "a FIFO");
  EXPECT_EQ(LogMessages().size(), 3u);
}

// The file stays open between entries; one moved or deleted meanwhile is
// let go, and the next entry starts a new "Log.txt" where it belongs.
TEST_F(EventLogTest, FileRenamedOrDeletedBetweenEntriesGetsANewLogTxt) {
  app.WriteLog("one");
  const fs::path moved = env.AppDataFolder() / "moved.txt";
  fs::rename(LogFile(), moved);
  app.WriteLog("two");
  EXPECT_EQ(test::ReadFile(moved), "\r\n2020-11-18 07:05:09: one");
  EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: two");

  fs::remove(LogFile());
  app.WriteLog("three");
  EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: three");

  // A file put in its place by someone else is appended to, not overwritten.
  fs::remove(LogFile());
  test::WriteFile(LogFile(), "kept");
  app.WriteLog("four");
  EXPECT_EQ(test::ReadFile(LogFile()), "kept\r\n2020-11-18 07:05:09: four");
}

TEST_F(EventLogTest, SizeOfAFileAlreadyThereCountsTowardsRotation) {
  test::WriteFile(LogFile(), std::string(1999990, 'x'));
  app.WriteLog("still room?");  // 23 + 11 more bytes carry it past 2000000
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(fs::file_size(env.AppDataFolder() / "Log_2020_11_18-07_05_09.txt"), 1999990u + kFrame + 11);
  app.WriteLog("fresh");
  EXPECT_EQ(test::ReadFile(LogFile()), "\r\n2020-11-18 07:05:09: fresh");
}

// Two sessions of one data folder (two users signed in at one workstation)
// write the same log from two processes: every entry arrives whole and once,
// whichever of them rotates the file while the other holds it open.
TEST_F(EventLogTest, TwoProcessesKeepEveryEntryWholeAcrossRotations) {
  constexpr int kEntries = 2500;  // about 6 MB between them: three rotations or so
  auto entry = [](char tag, int i) {
    return std::string(1, tag) + " " + std::to_string(i) + " " + std::string(1200, static_cast<char>('a' + i % 26)) +
           " end";
  };
  std::vector<pid_t> children;
  for (char tag : {'A', 'B'}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Each its own clock, a second per entry, so their rotated names differ.
      FixedClock own{DateTime{tag == 'A' ? 2020 : 2021, 1, 1, 0, 0, 0}};
      EventLog log(app.cfg, own);
      for (int i = 0; i < kEntries; ++i) {
        log.WriteLog(entry(tag, i));
        own.AdvanceSeconds(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }

  std::map<char, std::set<int>> seen;
  std::vector<std::string> bad;
  int files = 0;
  for (const auto& f : fs::directory_iterator(env.AppDataFolder())) {
    if (f.path().filename().string().rfind("Log", 0) != 0) continue;
    ++files;
    for (const std::string& m : test::SplitLogEntries(test::ReadFile(f.path()))) {
      const int n = std::atoi(m.c_str() + std::min<std::size_t>(2, m.size()));
      if (m.empty() || m != entry(m[0], n) || !seen[m[0]].insert(n).second) bad.push_back(m.substr(0, 60));
    }
  }
  EXPECT_GE(files, 3);
  EXPECT_TRUE(bad.empty()) << bad.size() << " entries split, mixed or twice; first: " << bad.front();
  EXPECT_EQ(seen['A'].size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(seen['B'].size(), static_cast<std::size_t>(kEntries));
}

}  // namespace
}  // namespace orvana

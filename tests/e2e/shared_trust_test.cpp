// Two local users share the data folder through a group, as the users of one
// workstation do. One of them plants what it likes in that folder (and in
// /tmp); the other one's program must not follow it: nothing of the victim's
// own files changes, the program keeps working and ends when asked, and what
// it refuses is logged with what it found there. Needs root: it creates the
// users and group with the system's tools and removes them again.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/test_env.h"

namespace orvana::e2e {
namespace {

// Safety nets against a program that never ends (the faults these tests
// catch); generous, never what a check is about.
constexpr auto kRunLimit = 60s;
constexpr auto kCloseLimit = 30s;
// The line a planted trigger tries to get onto a line of its own in a file
// a shell reads.
constexpr const char* kInjected = "id > ~/x #";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The first line naming one of `names` and one of the `causes` (any case);
// "" when none.
std::string LineNaming(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                       const std::vector<std::string>& causes) {
  for (const auto& line : lines) {
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return line.find(n) != std::string::npos; }))
      continue;
    for (const auto& cause : causes)
      if (Lower(line).find(Lower(cause)) != std::string::npos) return line;
  }
  return {};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

// A file's bytes when it is a plain file; "" for a FIFO, a link or nothing,
// so the test itself never blocks on what was planted.
std::string ReadPlain(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// A run of a system tool (useradd, ...); its exit status.
int RunTool(const std::vector<std::string>& argv, const fs::path& output) {
  Process p;
  if (!p.Start(argv, {}, output)) return -2;
  return p.Wait(60s);
}

bool Chown(const fs::path& p, uid_t uid, gid_t gid) { return ::lchown(p.c_str(), uid, gid) == 0; }

// Another user holding the lock on a file: a child of this process, as that
// user, until the holder is dropped.
class LockHolder {
 public:
  LockHolder(const Account& who, const fs::path& file) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // System calls only: this process has the stand-in's threads.
      ::close(ready[0]);
      ::umask(0);
      if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) ::_exit(1);
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
      if (::write(ready[1], "1", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // One byte once it holds the lock; end of file when it gave up.
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

class SharedTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: it creates two local users and a group (useradd/groupadd) that share one data "
                      "folder; run it as root, as CI does";
    world = std::make_unique<World>();
    ASSERT_EQ(world->Configure(), "");
    const fs::path root = world->env.Root();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    ASSERT_TRUE(UsersCanRun(BinDir() / "OrvanaIF"))
        << BinDir() << ": the test users need to reach the built program (every folder above it o+x)";

    RemoveAccountsOfEndedRuns();
    static int run = 0;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++run);
    groupName = "orvtest_g_" + tag;
    ASSERT_EQ(RunTool({"/usr/sbin/groupadd", groupName}, world->OutputFile()), 0) << test::ReadFile(world->OutputFile());
    groupMade = true;
    victim = AddUser("orvtest_a_" + tag);
    other = AddUser("orvtest_b_" + tag);
    ASSERT_NE(victim.uid, 0u) << test::ReadFile(world->OutputFile());
    ASSERT_NE(other.uid, 0u) << test::ReadFile(world->OutputFile());
    RemoveTheirTmpFiles();
    sharedGid = ::getgrnam(groupName.c_str())->gr_gid;

    for (const fs::path& folder : {world->DataFolder(), world->RecordsFolder(), world->LinkFolder()}) {
      fs::create_directories(folder);
      ASSERT_TRUE(Chown(folder, 0, sharedGid));
      ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    victimEnv = world->SessionEnv(victim.name, &victim);
    otherEnv = world->SessionEnv(other.name, &other);
    syslog = std::make_unique<SyslogListener>(root / "syslog.sock");
    ASSERT_TRUE(syslog->Bound());
    victimEnv.push_back({"ORVANA_SYSLOG_SOCKET", syslog->Path().string()});
    otherEnv.push_back({"ORVANA_SYSLOG_SOCKET", syslog->Path().string()});

    const fs::path home = world->env.Root() / victim.name / "home";
    bashrc = home / ".bashrc";
    test::WriteFile(bashrc, "# ~/.bashrc of the victim\nalias ll='ls -l'\n");
    secret = home / "private-notes.txt";
    test::WriteFile(secret, "only the victim may read this\n");
    for (const fs::path& f : {bashrc, secret}) ASSERT_TRUE(Chown(f, victim.uid, victim.gid));
    ::chmod(bashrc.c_str(), 0644);
    ::chmod(secret.c_str(), 0600);
    ::chmod(home.c_str(), 0700);
  }

  void TearDown() override {
    syslog.reset();
    RemoveTheirTmpFiles();
    for (const Account* a : {&victim, &other}) {
      if (a->uid == 0) continue;
      EXPECT_EQ(RunTool({"/usr/sbin/userdel", a->name}, world->OutputFile()), 0) << a->name;
    }
    if (groupMade) {
      EXPECT_EQ(RunTool({"/usr/sbin/groupdel", groupName}, world->OutputFile()), 0) << groupName;
    }
  }

  Account AddUser(const std::string& name) {
    Account a;
    const fs::path home = world->env.Root() / name / "home";
    if (RunTool({"/usr/sbin/useradd", "-M", "-U", "-G", groupName, "-d", home.string(), "-s", "/usr/sbin/nologin", name},
                world->OutputFile()) != 0)
      return a;
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) return a;
    a.name = name;
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    a.umask = 002;  // what a group-shared folder asks of its users
    return a;
  }

  // Users and groups a killed run of this test left behind: named after a
  // process id that no longer runs.
  void RemoveAccountsOfEndedRuns() {
    auto ended = [](const std::string& name) {
      static const std::regex own(R"(orvtest_[abg]_(\d+)_\d+)");
      std::smatch m;
      return std::regex_match(name, m, own) && ::kill(static_cast<pid_t>(std::stol(m[1].str())), 0) != 0 &&
             errno == ESRCH;
    };
    std::vector<std::string> users, groups;
    ::setpwent();
    while (const passwd* pw = ::getpwent())
      if (ended(pw->pw_name)) users.push_back(pw->pw_name);
    ::endpwent();
    ::setgrent();
    while (const group* gr = ::getgrent())
      if (ended(gr->gr_name) && std::string(gr->gr_name).rfind("orvtest_g_", 0) == 0) groups.push_back(gr->gr_name);
    ::endgrent();
    for (const auto& u : users) RunTool({"/usr/sbin/userdel", u}, world->OutputFile());
    for (const auto& g : groups) RunTool({"/usr/sbin/groupdel", g}, world->OutputFile());
  }

  static bool UsersCanRun(const fs::path& program) {
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    for (fs::path p = program.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    return true;
  }

  // What the test users leave in /tmp (Qt's runtime folder when
  // XDG_RUNTIME_DIR is unset, lock files, and what a user of the same id
  // left before): uids are handed out again once the users are gone.
  void RemoveTheirTmpFiles() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/tmp", ec)) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      if ((victim.uid != 0 && st.st_uid == victim.uid) || (other.uid != 0 && st.st_uid == other.uid))
        fs::remove_all(e.path(), ec);
    }
  }

  // The other user's planting: owned by them and the shared group.
  void OwnedByOther(const fs::path& p) { ASSERT_TRUE(Chown(p, other.uid, sharedGid)) << p; }

  // A database of the program's own schema with `sql` run on it, in place of data.db.
  void PlantDatabase(const std::string& sql) {
    fs::copy_file(BinDir() / "empty.db", world->DbFile(), fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(world->DbFile().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::path f = world->DbFile();
      f += suffix;
      if (fs::exists(f)) OwnedByOther(f);
    }
    ::chmod(world->DbFile().c_str(), 0664);
  }

  // trecords' columns, in the template's order. Read from a copy: opening
  // the build's own template (a WAL database) puts journal files beside it
  // that another test running at the same moment would find.
  std::vector<std::string> RecordColumns() const {
    const fs::path copy = world->env.Root() / "template-columns.db";
    fs::copy_file(BinDir() / "empty.db", copy, fs::copy_options::overwrite_existing);
    std::vector<std::string> columns;
    for (const auto& row : QueryDb(copy, "SELECT name FROM pragma_table_info('trecords')"))
      columns.push_back(row.at("name"));
    return columns;
  }

  void PlantLink(const fs::path& at, const fs::path& target) {
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    OwnedByOther(at);
  }

  // One run of the victim's program through `requests` timed requests; its
  // exit status, or -1 when it had not ended by the safety limit (then it is
  // killed).
  int VictimRuns(int requests, Env extra = {}) { return Runs(victim, victimEnv, requests, std::move(extra)); }
  int Runs(const Account& who, const Env& session, int requests, Env extra = {}) {
    Env env = session;
    env.push_back({"ORVANA_EXIT_AFTER_REQUESTS", std::to_string(requests)});
    for (const auto& kv : extra) env.push_back(kv);
    Process p;
    if (!world->StartProgram(p, env, &who)) return -2;
    const int status = p.Wait(kRunLimit);
    if (status == -1) p.Kill();
    return status;
  }

  std::string Log() const { return ReadPlain(world->LogFile()); }
  std::vector<std::string> LogLines() const { return test::SplitLogEntries(Log()); }
  std::string Output() const { return test::ReadFile(world->OutputFile()); }
  long Stored() const { return CountRows(world->DbFile(), "trecords"); }
  std::string Status() const { return ReadPlain(world->DataFolder() / "status.json"); }

  std::unique_ptr<World> world;
  std::unique_ptr<SyslogListener> syslog;
  std::string groupName;
  bool groupMade = false;
  gid_t sharedGid = 0;
  Account victim, other;
  Env victimEnv, otherEnv;
  fs::path bashrc, secret;
};

// The other user's database holds a trigger whose error text starts a new
// line, and Log.txt points at the victim's .bashrc: the victim's next request
// would put a command into it that runs at the victim's next shell.
TEST_F(SharedTrust, APlantedTriggerAndALinkedLogLeaveTheVictimsShellStartUpAlone) {
  PlantDatabase(std::string("CREATE TRIGGER trecords_guard BEFORE INSERT ON trecords BEGIN SELECT RAISE(ABORT, '\n") +
                kInjected + "'); END;");
  PlantLink(world->LogFile(), bashrc);
  const std::string before = test::ReadFile(bashrc);

  EXPECT_EQ(VictimRuns(1), 0) << Output();
  const std::string after = test::ReadFile(bashrc);
  EXPECT_EQ(after, before) << "the victim's .bashrc grew by " << after.size() - before.size() << " bytes"
                           << (after.find(std::string("\n") + kInjected) != std::string::npos
                                   ? ", with the planted command on a line of its own"
                                   : "");
  // The log refused, the program says so where IT still looks.
  const auto datagrams = syslog->Drain();
  EXPECT_NE(LineNaming(datagrams, {"Log.txt"}, {"link"}), "") << "syslog:\n" << Joined(datagrams);
  // And it kept working: the recordings are stored in a database of its own.
  EXPECT_EQ(Stored(), 6);
}

// The same trigger with a plain log: its text stays inside one log line, the
// database is refused as not the program's own, and the victim's recordings
// are stored all the same.
TEST_F(SharedTrust, APlantedTriggerNeitherRunsNorStartsALogLine) {
  PlantDatabase(std::string("CREATE TRIGGER trecords_guard BEFORE INSERT ON trecords BEGIN SELECT RAISE(ABORT, '\n") +
                kInjected + "'); END;");

  EXPECT_EQ(VictimRuns(1), 0) << Output();
  const std::string log = Log();
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = std::min(log.find('\n', start), log.size());
    EXPECT_NE(log.compare(start, std::strlen(kInjected), kInjected), 0)
        << "a log line begins with the planted command: " << log.substr(start, end - start);
    start = end + 1;
  }
  const auto lines = LogLines();
  EXPECT_NE(LineNaming(lines, {"DB-File", "data.db"}, {"trigger"}), "") << "log:\n" << Joined(lines);
  EXPECT_EQ(Stored(), 6);
}

// Export.lock points at a file only the victim may read: taking the lock must
// not empty it. The request is a "files" stop, named in the log.
TEST_F(SharedTrust, ALinkedExportLockLeavesTheVictimsFileWhole) {
  PlantLink(world->DataFolder() / "Export.lock", secret);
  const std::string before = test::ReadFile(secret);

  EXPECT_EQ(VictimRuns(1), 0) << Output();
  EXPECT_EQ(test::ReadFile(secret), before) << "the victim's private file now holds "
                                            << test::ReadFile(secret).size() << " bytes";
  const auto lines = LogLines();
  EXPECT_NE(LineNaming(lines, {"Export.lock"}, {"link"}), "") << "log:\n" << Joined(lines);
  EXPECT_NE(Status().find("\"kind\":\"files\""), std::string::npos) << Status();
}

// trecords as a view that never ends: the program must still close when
// asked (SIGTERM, as the session's end and kill do), and the database is
// refused as not its own.
TEST_F(SharedTrust, AnEndlessViewDoesNotKeepTheProgramFromClosing) {
  std::string columns, values;
  for (const auto& c : RecordColumns()) {
    columns += (columns.empty() ? "\"" : ", \"") + c + "\"";
    values += values.empty() ? "n" : ", NULL";
  }
  PlantDatabase("DROP TABLE trecords; CREATE VIEW trecords(" + columns +
                ") AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT " + values + " FROM r;");

  Process p;
  ASSERT_TRUE(world->StartProgram(p, victimEnv, &victim));
  // Logged once its window exists, just before it reads the records page.
  ASSERT_TRUE(WaitFor([&] { return FindLog(LogLines(), "OrvanaIF Starting Gui-Element") >= 0 || !p.Running(); },
                      kRunLimit))
      << Output();
  p.Signal(SIGTERM);
  const int status = p.Wait(kCloseLimit);
  if (status == -1) p.Kill();
  EXPECT_EQ(status, 0) << (status == -1 ? "still running after SIGTERM (killed)" : Output());
  const auto lines = LogLines();
  EXPECT_NE(LineNaming(lines, {"DB-File", "data.db"}, {"view"}), "") << "log:\n" << Joined(lines);
  const auto kind = QueryDb(world->DbFile(), "SELECT type FROM sqlite_master WHERE name = 'trecords'");
  EXPECT_EQ(kind.empty() ? std::string("none") : kind[0].at("type"), "table");
}

// A FIFO where the log should be: opening it for writing would wait for a
// reader for ever. Start-up goes on, the requests run, and the system log
// says why the data folder's log is not written.
TEST_F(SharedTrust, AFifoInPlaceOfTheLogDoesNotBlockStartUp) {
  ASSERT_EQ(::mkfifo(world->LogFile().c_str(), 0664), 0);
  ASSERT_EQ(::chmod(world->LogFile().c_str(), 0664), 0);  // the group may write, as to the log it replaces
  OwnedByOther(world->LogFile());

  const int status = VictimRuns(1);
  EXPECT_EQ(status, 0) << (status == -1 ? "had not ended (blocked) when the safety limit killed it" : Output());
  const auto datagrams = syslog->Drain();
  EXPECT_NE(LineNaming(datagrams, {"Log.txt"}, {"fifo", "pipe"}), "") << "syslog:\n" << Joined(datagrams);
  EXPECT_EQ(Stored(), 6);
}

// A status.json the other user wrote, its failure counter at the largest
// 32-bit value: the victim's failing requests must not wrap it negative.
TEST_F(SharedTrust, AForgedFailureCounterStaysPositive) {
  const fs::path status = world->DataFolder() / "status.json";
  test::WriteFile(status,
                  "{\"program\":\"OrvanaIF\",\"version\":\"1.0.2\",\"state\":\"failing\",\"kind\":\"service\","
                  "\"message\":\"service not reachable\",\"failing_since\":\"2026-12-13T07:15:00Z\","
                  "\"last_success\":null,\"last_request\":\"2026-12-13T09:02:00Z\","
                  "\"consecutive_failures\":2147483647,\"recordings_stored\":0,\"running\":false}");
  OwnedByOther(status);
  world->server.SetFault(standin::Route::Any, standin::FaultSpec{.kind = standin::Fault::Drop});

  EXPECT_EQ(VictimRuns(2), 0) << Output();
  std::smatch m;
  const std::string text = Status();
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"("consecutive_failures":(-?\d+))"))) << text;
  EXPECT_GT(std::stoll(m[1].str()), 0) << text;
}

// Without XDG_RUNTIME_DIR the single-instance claim fell back to /tmp, where
// any user may create the victim's lock file first and hold it.
TEST_F(SharedTrust, AnotherUsersLockInTmpDoesNotKeepTheVictimFromStarting) {
  const fs::path planted = "/tmp/OrvanaIF-" + std::to_string(victim.uid) + ".lock";
  LockHolder holder(other, planted);
  ASSERT_TRUE(holder.Held()) << planted;

  EXPECT_EQ(VictimRuns(1, {{"XDG_RUNTIME_DIR", kRemoved}}), 0) << Output();
  const auto lines = LogLines();
  EXPECT_EQ(CountLog(lines, "OrvanaIF application is already running"), 0) << "log:\n" << Joined(lines);
  EXPECT_EQ(Stored(), 6);
}

// With umask 002 in a setgid folder of the shared group, the database the
// first user's program created is one the second user's exports write to.
TEST_F(SharedTrust, TheSecondUsersExportsWriteTheDatabaseTheFirstCreated) {
  EXPECT_EQ(VictimRuns(1), 0) << Output();
  ASSERT_EQ(Stored(), 6);
  struct stat st {};
  ASSERT_EQ(::stat(world->DbFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "data.db mode " << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(st.st_gid, sharedGid);

  world->server.AddRecording(MakeRecording(900001, "900001"));
  world->server.AddRecording(MakeRecording(900002, "900002"));
  EXPECT_EQ(Runs(other, otherEnv, 1), 0) << Output();
  EXPECT_EQ(Stored(), 8);
  EXPECT_EQ(QueryDb(world->DbFile(), "SELECT COUNT(*) AS n FROM trecords WHERE torsoid IN (900001, 900002)")
                .at(0)
                .at("n"),
            "2");
  EXPECT_EQ(Status().find("\"kind\":\"database\""), std::string::npos) << Status();
}

}  // namespace
}  // namespace orvana::e2e

#pragma once
// Drives the real OrvanaIF executable from outside: an isolated home and
// registry (TestEnv), the stand-in service in this process, the program as a
// child process, and readers for what it leaves behind (log, database,
// files, shortcuts).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin_server.h"
#include "support/test_env.h"

namespace orvana::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// An Env value that takes the variable out of the child's environment (no
// real value holds a NUL byte).
inline const std::string kRemoved(1, '\0');

// A local account a child process runs as, in place of this process's own
// user (tests that run as root and create users of their own).
struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;      // primary group; the supplementary ones come from the group file
  mode_t umask = 022;
};

// Folder of the built executables (OrvanaIF, OrvanaRK, empty.db).
fs::path BinDir();

// Polls until done() or the time is up; true when done() held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step = 50ms);

// One run of an executable as a child process; output goes to a file.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // argv[0] is the program path; env adds to (or replaces in) this process's
  // environment. `as`: run as that account, with its groups and umask.
  // False when it could not be started.
  bool Start(const std::vector<std::string>& argv, const Env& env, const fs::path& output,
             const Account* as = nullptr);
  bool Running();
  // Exit status (or 128 + signal); nullopt-like -1 when it did not end in time.
  int Wait(std::chrono::milliseconds timeout);
  void Signal(int sig);
  // SIGKILL and reap.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  bool StartAs(const Account& as, std::vector<char*>& args, std::vector<char*>& envp, const std::string& out);

  pid_t pid_ = -1;
  int status_ = -1;
};

struct WorldOptions {
  bool https = false;
  int recordings = 6;
  int days = 3;
  unsigned seed = 11;
  int interval = 1;
  bool writeIni = true;
  bool writeLnk = true;
  std::string password = standin::kDefaultPassword;  // the program's login (the stand-in's is set apart)
};

// A test's whole world: isolated environment, stand-in service with
// recordings, a records folder and a link folder, and the configuration that
// points OrvanaIF at all of them.
class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();

  test::TestEnv env;
  standin::StandinServer server;
  WorldOptions options;

  fs::path RecordsFolder() const { return env.Root() / "records"; }
  fs::path PdfFolder() const { return RecordsFolder() / "Orvana" / "PDF"; }
  fs::path LinkFolder() const { return env.Root() / "links"; }
  fs::path DataFolder() const { return env.AppDataFolder(); }
  fs::path DbFile() const { return DataFolder() / "data.db"; }
  fs::path LogFile() const { return DataFolder() / "Log.txt"; }
  fs::path OutputFile() const { return env.Root() / "program-output.txt"; }

  // Writes the registry values and settings; "" or what failed.
  std::string Configure();
  // The environment OrvanaIF runs with (offscreen, trusting the stand-in).
  Env ProgramEnv(const Env& extra = {}) const;
  // Starts OrvanaIF (as `as` when given); the process ends at the latest
  // when the World does.
  bool StartProgram(Process& p, const Env& extra = {}, const Account* as = nullptr) const;
  // Starts it with ORVANA_EXIT_AFTER_REQUESTS=n and waits for its end.
  int RunRequests(int n, std::chrono::milliseconds timeout = 60s) const;

  // Another user's session on the same workstation: its own home, registry
  // files (a copy of what Configure wrote), configuration and runtime folder
  // (so its own single-instance claim), but the same data folder, records
  // and link folder. Call after Configure; pass to StartProgram.
  Env SecondSessionEnv() const;
  // The same for a session kept in `folder` below the root; with `owner`,
  // that session's folders belong to that account.
  Env SessionEnv(const std::string& folder, const Account* owner = nullptr) const;

  // Every file below the test root, relative to it.
  std::set<std::string> AllFiles() const;
  // Files created since `before` that lie outside the places the program may
  // write to (PDF folder, link folder, data folder, runtime folder, the
  // configuration and cache folders Qt keeps, the output file).
  std::vector<std::string> StrayFiles(const std::set<std::string>& before) const;
};

// A datagram socket standing in for /dev/log (pass its path as
// ORVANA_SYSLOG_SOCKET); every local user may send to it.
class SyslogListener {
 public:
  explicit SyslogListener(const fs::path& path);
  ~SyslogListener();
  SyslogListener(const SyslogListener&) = delete;
  SyslogListener& operator=(const SyslogListener&) = delete;
  bool Bound() const { return bound_; }
  const fs::path& Path() const { return path_; }
  // Every datagram that has arrived, without waiting.
  std::vector<std::string> Drain();

 private:
  fs::path path_;
  int fd_ = -1;
  bool bound_ = false;
};

// Log messages without their time stamps, in order.
std::vector<std::string> LogMessages(const fs::path& logFile);
// Index of the first message at or after `from` that starts with `prefix`; -1 when none.
long FindLog(const std::vector<std::string>& messages, const std::string& prefix, std::size_t from = 0);
long CountLog(const std::vector<std::string>& messages, const std::string& prefix);

// Rows of a query on the database, read-only; column name -> text.
using Row = std::map<std::string, std::string>;
std::vector<Row> QueryDb(const fs::path& db, const std::string& sql);
long CountRows(const fs::path& db, const std::string& table);

// `lnkinfo` output of a shortcut file ("" when it could not be run).
std::string LnkInfo(const fs::path& lnk);

// Files of a folder with the given extension ("" = all), names only.
std::vector<std::string> FilesIn(const fs::path& folder, const std::string& extension = "");

// Text of a recording's JSON member ("recording.base_id" style path); "" when absent.
std::string RecordingField(const std::string& json, const std::string& path);

// A recording object as the service delivers it, with the given values.
std::string MakeRecording(int torsoId, const std::string& baseId, const std::string& deviceName = "Thermo 1",
                          const std::string& start = "2020-11-18 07:05:09");

}  // namespace orvana::e2e

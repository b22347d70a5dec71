/*
 * Runs built executables as child processes and reads back what they leave behind. Process merges
 * extra variables into this process's environment, then either spawns the program directly or, for
 * another account, forks and switches user before exec. Running, Wait and Kill reap the child and
 * keep its exit code, or 128 plus the signal. World owns a TestEnv and a server seeded with
 * generated recordings, and writes the configuration pointing the program at them; SessionEnv
 * copies its registry files into a separate session folder. The free readers split the log, query
 * SQLite read-only, list folders, run lnkinfo and pick fields out of JSON.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "demo_config.h"
#include "formats/json.h"

// The parent environment, used as the base in Start and passed unchanged to lnkinfo.
extern char** environ;

namespace orvana::e2e {

// A non-empty ORVANA_BIN_DIR wins. Otherwise the folder of the running test binary is used, or "."
// when /proc/self/exe cannot be read.
fs::path BinDir() {
  if (const char* dir = std::getenv("ORVANA_BIN_DIR"); dir && *dir) return dir;
  char self[4096];
  // readlink writes no terminating NUL, hence the one byte kept free and the explicit terminator
  // below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  return fs::path(self).parent_path();
}

// done() is checked before the deadline on every pass. So a condition that became true during the
// last sleep still counts, and a zero timeout still checks once.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
}

// ---------------------------------------------------------------- Process --

Process::~Process() { Kill(); }

bool Process::Start(const std::vector<std::string>& argv, const Env& env, const fs::path& output,
                    const Account* as) {
  // The parent environment goes into a map keyed by name, so the entries in env replace variables
  // of the same name. Entries without '=' are dropped.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    // kRemoved, a single NUL, deletes the variable rather than setting it.
    if (v == kRemoved) vars.erase(k);
    else vars[k] = v;
  }
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawn and execve take char*, so the strings are copied into vectors that outlive the
  // call. args and envp point into them and end with nullptr.
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);
  const std::string out = output.string();

  if (as) return StartAs(*as, args, envp, out);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout is opened for append and stderr duplicated from it, so several runs can share one
  // output file, as RunSetup's seven refused runs do. stdin is /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = pid;
  // status_ is reset so that a status from an earlier run on this object is not reported.
  status_ = -1;
  return true;
}

// posix_spawn cannot change the user, so fork: everything the child needs is
// prepared here, and between fork and exec it makes system calls only (this
// process has the stand-in's threads).
bool Process::StartAs(const Account& as, std::vector<char*>& args, std::vector<char*>& envp, const std::string& out) {
  // Room is left for 256 supplementary groups; an account with more makes getgrouplist fail, and
  // Start returns false.
  std::vector<gid_t> groups(256);
  int count = static_cast<int>(groups.size());
  if (::getgrouplist(as.name.c_str(), as.gid, groups.data(), &count) < 0) return false;
  // Both descriptors are opened before fork so the child only has to call dup2. O_CLOEXEC closes
  // these originals at exec, while the dup2 copies on 0 to 2 stay open.
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (outFd < 0 || nullFd < 0) {
    if (outFd >= 0) ::close(outFd);
    if (nullFd >= 0) ::close(nullFd);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    ::umask(as.umask);
    // Groups are set first, then the gid, then the uid, because once root is dropped the other two
    // calls fail. 126 means the switch failed and 127 means execve failed; both show up as Wait's
    // status.
    if (::setgroups(static_cast<std::size_t>(count), groups.data()) != 0 || ::setgid(as.gid) != 0 ||
        ::setuid(as.uid) != 0)
      ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(nullFd);
  // The parent's copies are closed above even when fork failed.
  if (pid < 0) return false;
  pid_ = pid;
  status_ = -1;
  return true;
}

// waitpid with WNOHANG returns 0 while the child lives. Once reaped, status_ takes the exit code
// or 128 plus the signal, so SIGTERM gives 143. pid_ is cleared so later Signal or Kill calls do
// nothing.
bool Process::Running() {
  if (pid_ <= 0) return false;
  int st = 0;
  const pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  pid_ = -1;
  return false;
}

// Running is polled every 20 ms. On timeout this returns -1 and the child keeps running until Kill
// or the destructor.
int Process::Wait(std::chrono::milliseconds timeout) {
  if (!WaitFor([this] { return !Running(); }, timeout, 20ms)) return -1;
  return status_;
}

void Process::Signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

// A blocking waitpid follows SIGKILL, so a child reaped here records 137.
void Process::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int st = 0;
  if (::waitpid(pid_, &st, 0) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  pid_ = -1;
}

// ------------------------------------------------------------------ World --

namespace {

// Only https passes to the server; count, days and seed go to the generator in the constructor.
standin::StandinOptions ServerOptions(const WorldOptions& o) {
  standin::StandinOptions s;
  s.https = o.https;
  return s;
}

// The "/" suffix keeps a sibling from matching: "links2/a" is not below "links", but "links/a" and
// "links" itself are.
bool Below(const std::string& rel, const fs::path& folderRel) {
  const std::string f = folderRel.generic_string();
  return rel == f || rel.rfind(f + "/", 0) == 0;
}

}  // namespace

// The server is seeded only when recordings > 0. A failed start is only printed, so a test notices
// it when requests fail.
World::World(WorldOptions o) : server(ServerOptions(o)), options(o) {
  fs::create_directories(RecordsFolder());
  fs::create_directories(LinkFolder());
  standin::GenerateOptions gen;
  gen.count = o.recordings;
  gen.days = o.days;
  gen.seed = o.seed;
  if (o.recordings > 0) server.AddGenerated(gen);
  if (!server.Start()) std::fprintf(stderr, "stand-in: %s\n", server.LastError().c_str());
}

World::~World() { server.Stop(); }

// User and API key are the server's defaults, but the password comes from options, so a test can
// give the program a login that differs. Returns "" on success.
std::string World::Configure() {
  demo::DemoConfig c;
  c.recordsFolder = RecordsFolder().string();
  c.linkFolder = LinkFolder().string();
  c.writeIni = options.writeIni;
  c.writeLnk = options.writeLnk;
  c.user = standin::kDefaultUser;
  c.password = options.password;
  c.apiKey = standin::kDefaultApiKey;
  c.interval = options.interval;
  c.baseUrl = server.BaseUrl();
  return demo::WriteDemoConfig(c);
}

// extra is appended after these two, so in Start's map a test's own value for either name replaces
// them.
Env World::ProgramEnv(const Env& extra) const {
  Env env = {{"QT_QPA_PLATFORM", "offscreen"}, {"ORVANA_CA_FILE", server.CaFile()}};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool World::StartProgram(Process& p, const Env& extra, const Account* as) const {
  return p.Start({(BinDir() / "OrvanaIF").string()}, ProgramEnv(extra), OutputFile(), as);
}

int World::RunRequests(int n, std::chrono::milliseconds timeout) const {
  Process p;
  // The program ends by itself after n timed requests. The result is -2 when it could not be
  // started and -1 on timeout.
  if (!StartProgram(p, {{"ORVANA_EXIT_AFTER_REQUESTS", std::to_string(n)}})) return -2;
  return p.Wait(timeout);
}

Env World::SecondSessionEnv() const { return SessionEnv("second-session"); }

Env World::SessionEnv(const std::string& folder, const Account* owner) const {
  const fs::path session = env.Root() / folder;
  for (const char* d : {"home", "registry", "config", "run"}) fs::create_directories(session / d);
  // The runtime folder is made owner-only, replacing any other permissions.
  fs::permissions(session / "run", fs::perms::owner_all, fs::perm_options::replace);
  // This copies whatever the main registry folder holds at the time of the call, so Configure must
  // have run first.
  for (const auto& f : fs::directory_iterator(env.RegistryDir()))
    fs::copy_file(f.path(), session / "registry" / f.path().filename(), fs::copy_options::overwrite_existing);
  // lchown changes links themselves rather than their targets. Failures are only printed.
  if (owner) {
    if (::lchown(session.c_str(), owner->uid, owner->gid) != 0) std::perror("lchown");
    for (const auto& e : fs::recursive_directory_iterator(session))
      if (::lchown(e.path().c_str(), owner->uid, owner->gid) != 0) std::perror("lchown");
  }
  // Only these four variables differ from the main session; the data, records and link folders
  // stay shared.
  return {{"HOME", (session / "home").string()},
          {"ORVANA_REGISTRY_DIR", (session / "registry").string()},
          {"XDG_CONFIG_HOME", (session / "config").string()},
          {"XDG_RUNTIME_DIR", (session / "run").string()}};
}

// Unreadable folders are skipped, and the first iteration error ends the walk early. Directories
// are left out; paths use '/'.
std::set<std::string> World::AllFiles() const {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(env.Root(), fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_directory(ec)) out.insert(fs::relative(it->path(), env.Root(), ec).generic_string());
  }
  return out;
}

// A file is stray when it is new since before and lies below none of the allowed paths. For
// example, records/x.pdf is stray because only records/Orvana/PDF is allowed.
std::vector<std::string> World::StrayFiles(const std::set<std::string>& before) const {
  const fs::path root = env.Root();
  const std::vector<fs::path> allowed = {
      fs::relative(PdfFolder(), root), fs::relative(LinkFolder(), root), fs::relative(DataFolder(), root),
      "run", "registry", "config", "home/.cache", "home/.config", "home/.local/share/OrvanaIF",
      fs::relative(OutputFile(), root)};
  std::vector<std::string> stray;
  for (const std::string& f : AllFiles()) {
    if (before.count(f)) continue;
    bool ok = false;
    for (const auto& a : allowed) ok = ok || Below(f, a);
    if (!ok) stray.push_back(f);
  }
  return stray;
}

// --------------------------------------------------------- SyslogListener --

SyslogListener::SyslogListener(const fs::path& path) : path_(path) {
  // bound_ stays false when socket or bind fails. The path is cut to fit sun_path, leaving room
  // for its NUL.
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // Programs running as another user send here too.
  if (bound_) ::chmod(path.c_str(), 0666);
}

SyslogListener::~SyslogListener() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

// The loop reads until recv reports no more data or an error. Each datagram becomes one entry, cut
// at 4096 bytes.
std::vector<std::string> SyslogListener::Drain() {
  std::vector<std::string> out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) break;
    out.emplace_back(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// ---------------------------------------------------------------- readers --

std::vector<std::string> LogMessages(const fs::path& logFile) {
  return test::SplitLogEntries(test::ReadFile(logFile));
}

// rfind(prefix, 0) == 0 is a starts-with test, so only messages beginning with prefix match.
long FindLog(const std::vector<std::string>& messages, const std::string& prefix, std::size_t from) {
  for (std::size_t i = from; i < messages.size(); ++i)
    if (messages[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

long CountLog(const std::vector<std::string>& messages, const std::string& prefix) {
  long n = 0;
  for (const auto& m : messages) n += m.rfind(prefix, 0) == 0;
  return n;
}

// An open or prepare failure yields an empty result, the same as no rows. The 5 s busy timeout
// lets a read wait while the program holds a write lock. NULL columns read as "".
std::vector<Row> QueryDb(const fs::path& db, const std::string& sql) {
  std::vector<Row> rows;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return rows;
  }
  sqlite3_busy_timeout(h, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = sqlite3_column_text(st, i);
        r[sqlite3_column_name(st, i)] = t ? reinterpret_cast<const char*>(t) : "";
      }
      rows.push_back(std::move(r));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

long CountRows(const fs::path& db, const std::string& table) {
  const auto rows = QueryDb(db, "SELECT COUNT(*) AS n FROM " + table);
  // -1 means the query returned nothing, for example a missing file or table.
  return rows.empty() ? -1 : std::atol(rows[0].at("n").c_str());
}

std::string LnkInfo(const fs::path& lnk) {
  // An argument vector, never a shell: shortcut names hold blanks.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to the pipe and its stderr to /dev/null, and it closes the read end.
  // posix_spawnp finds lnkinfo on PATH.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string prog = "lnkinfo", path = lnk.string();
  char* args[] = {prog.data(), path.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "lnkinfo", &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = ::read(fds[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<std::size_t>(n));
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
  ::close(fds[0]);
  return out;
}

std::vector<std::string> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder yields an empty list. The extension is compared with its dot, as in ".pdf",
  // and names come back sorted.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (extension.empty() || it->path().extension() == extension) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string RecordingField(const std::string& json, const std::string& path) {
  JsonValue v = ParseJson(json);
  std::size_t start = 0;
  // The walk goes one dot-separated key at a time: "recording.base_id" first finds "recording",
  // then "base_id" inside it. A step on a non-dictionary value or a missing key yields "".
  while (start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!v.IsDictionary() || !v.AsDictionary()) return {};
    const JsonValue* next = v.AsDictionary()->Find(key);
    if (!next) return {};
    // The value is copied out first because next points into v, which the assignment replaces.
    JsonValue copy = *next;
    v = copy;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return v.ToText();
}

std::string MakeRecording(int torsoId, const std::string& baseId, const std::string& deviceName,
                          const std::string& start) {
  using standin::JsonString;
  // Only torsoId, start, baseId and the device name vary; the other fields are fixed. The string
  // parameters pass through JsonString.
  return "{\"recording\":{\"torso_id\":" + std::to_string(torsoId) +
         ",\"program\":\"Universal 134\xC2\xB0" "C\",\"outcome\":\"ok\",\"start\":" + JsonString(start) +
         ",\"end\":\"2020-11-18 08:10:00\",\"duration\":\"01:04:51\",\"base_id\":" + JsonString(baseId) +
         "},\"device\":{\"type\":\"Thermodesinfektor\",\"serial\":\"TD-4711\",\"cycle\":1234,\"name\":" +
         JsonString(deviceName) +
         "},\"release_data\":{\"process\":\"ok\",\"release\":\"yes\",\"user\":\"praxis\","
         "\"timestamp\":\"2020-11-18 08:20:00\",\"notes\":null},"
         "\"form_content\":{\"dialog_functions\":[[{\"lbl\":\"Charge\",\"val\":\"C-1\"}]]}}";
}

}  // namespace orvana::e2e

/*
 * Gives each test its own temporary folder and points the environment variables into it. The
 * constructor picks an unused random folder name, creates the subfolders and sets each variable
 * through Set, which keeps the value a name had before the test. The destructor puts those values
 * back and deletes the folder. SplitLogEntries, ReadFile and WriteFile are standalone helpers for
 * reading log text and moving whole files as bytes.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
// The C runtime of Windows has no setenv/unsetenv; an empty value removes.
static int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
static int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace orvana::test {
namespace fs = std::filesystem;

TestEnv::TestEnv() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  // Tries new random names until create_directory reports that it made a new folder, because it
  // returns false for a name that already exists.
  for (;;) {
    root_ = base / ("orvana-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(root_, ec)) break;
  }
  for (auto* d : {"home", "registry", "data", "config", "xdg", "run"}) fs::create_directories(root_ / d);
  // XDG runtime folders are expected to be reachable only by their owner, so the mode is replaced
  // with owner-only access.
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  Set("HOME", (root_ / "home").string());
  Set("ORVANA_REGISTRY_DIR", (root_ / "registry").string());
  Set("XDG_DATA_HOME", (root_ / "data").string());
  Set("XDG_CONFIG_HOME", (root_ / "config").string());
  Set("XDG_CONFIG_DIRS", (root_ / "xdg").string());
  Set("XDG_RUNTIME_DIR", (root_ / "run").string());
}

TestEnv::~TestEnv() {
  // An entry saved as nullopt means the variable was unset before the test, so it is removed
  // again.
  for (auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  std::error_code ec;
  // Gives the owner full rights on the root so remove_all can get in, and catches errors in ec so
  // the destructor never throws.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void TestEnv::Set(const std::string& name, const std::string& value) {
  // Only the first Set of a name saves the old value, so a later Set cannot replace the value the
  // destructor restores.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

fs::path TestEnv::MakeDir(const std::string& name) const {
  fs::path p = root_ / name;
  fs::create_directories(p);
  return p;
}

std::vector<std::string> SplitLogEntries(const std::string& text) {
  constexpr std::size_t kStamp = 21;  // "2020-11-18 07:05:09: "
  // The stamp starts at crlf + 2, so its '-' after the year is at crlf + 6, the ':' after the hour
  // at crlf + 15 and the ':' after the seconds at crlf + 21.
  auto startsEntry = [&text](std::size_t crlf) {
    return crlf + 2 + kStamp <= text.size() && text[crlf + 6] == '-' && text[crlf + 15] == ':' &&
           text[crlf + 21] == ':';
  };
  std::vector<std::string> out;
  // Text before the first CR LF belongs to no entry and is dropped.
  std::size_t pos = text.find("\r\n");
  while (pos != std::string::npos) {
    std::size_t next = text.find("\r\n", pos + 2);
    while (next != std::string::npos && !startsEntry(next)) next = text.find("\r\n", next + 2);
    const std::string entry = text.substr(pos + 2, (next == std::string::npos ? text.size() : next) - pos - 2);
    // An entry shorter than a stamp is kept as it is rather than cut.
    out.push_back(entry.size() >= kStamp ? entry.substr(kStamp) : entry);
    pos = next;
  }
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace orvana::test

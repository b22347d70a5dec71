#pragma once
// An isolated home for one test: a fresh temporary folder with HOME, XDG_*
// and ORVANA_REGISTRY_DIR pointing inside it, restored when the test ends.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvana::test {

class TestEnv {
 public:
  TestEnv();
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Home() const { return root_ / "home"; }
  std::filesystem::path RegistryDir() const { return root_ / "registry"; }
  // ${XDG_DATA_HOME}: the common application-data folder on POSIX.
  std::filesystem::path DataHome() const { return root_ / "data"; }
  std::filesystem::path ConfigHome() const { return root_ / "config"; }
  std::filesystem::path ConfigDirs() const { return root_ / "xdg"; }
  std::filesystem::path RuntimeDir() const { return root_ / "run"; }
  // The program's data folder below the common application-data folder.
  std::filesystem::path AppDataFolder() const { return DataHome() / "Norvadex" / "Kuvo" / "OrvanaIF"; }
  // A new empty folder below the root.
  std::filesystem::path MakeDir(const std::string& name) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
  void Set(const std::string& name, const std::string& value);
};

// The messages of an event log text, oldest first, without the "\r\n<time>: "
// that precedes each. A message holding line breaks of its own stays whole:
// an entry starts only where a time stamp follows the CR LF.
std::vector<std::string> SplitLogEntries(const std::string& logText);

// Whole file as bytes; "" when missing.
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace orvana::test

#include "app/staging_names.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "app/export_lock.h"
#include "app/native_path.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

// Bytes on Linux and UTF-16 units on Windows; a UTF-8 text never has fewer
// bytes than UTF-16 units, so counting bytes is safe for both.
constexpr std::size_t kLongestFileName = 255;

bool IsHex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

constexpr std::size_t kMachineDigits = 8;

std::string Hex8(uint32_t v) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i, v >>= 4) out += hex[v & 15];
  return out;
}

// "<digits>-<hex>" -> the digits as a process id, and the machine when the
// hex part has one in front of the random part.
std::optional<StagingOwner> TagOwner(std::string_view tag) {
  const auto dash = tag.find('-');
  const std::string_view hex = dash == std::string_view::npos ? std::string_view() : tag.substr(dash + 1);
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || !IsHex(hex)) return std::nullopt;
  uint64_t pid = 0;
  for (char c : tag.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  if (pid == 0 || pid > UINT32_MAX) return std::nullopt;
  StagingOwner owner;
  owner.pid = static_cast<uint32_t>(pid);
  if (hex.size() == 2 * kMachineDigits) owner.machine = std::string(hex.substr(0, kMachineDigits));
  return owner;
}

// FNV-1a: the same number in every version and on every platform, unlike
// std::hash. Letter case of a host name does not make another machine.
uint32_t StableHash(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    h *= 16777619u;
  }
  return h;
}

// Whether a file's last change lies further back than the age a foreign
// writer is given; a time in the future (another machine's clock) is fresh.
bool OlderThanForeignAge(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto changed = entry.last_write_time(ec);
  if (ec) return false;
  const auto age = fs::file_time_type::clock::now() - changed;
  return age > std::chrono::seconds(kForeignStagingAgeSeconds);
}

// Gone when removed now, or missing from its folder while the folder is
// there; a folder that is away may be a share that comes back with it.
bool RemovedOrGone(const std::string& path) {
  std::error_code ec;
  if (fs::remove(IoPath(path), ec)) return true;
  if (ec) return false;
  return fs::is_directory(IoPath(path).parent_path(), ec);
}

std::mutex leftLock;
std::vector<std::string>& LeftStagingFiles() {
  static std::vector<std::string> left;
  return left;
}

}  // namespace

void RemoveStagingFile(const std::string& path) {
  if (path.empty() || RemovedOrGone(path)) return;
  std::lock_guard<std::mutex> lock(leftLock);
  auto& left = LeftStagingFiles();
  if (std::find(left.begin(), left.end(), path) == left.end()) left.push_back(path);
}

std::size_t RemoveLeftStagingFiles() {
  std::lock_guard<std::mutex> lock(leftLock);
  auto& left = LeftStagingFiles();
  std::erase_if(left, [](const std::string& path) { return RemovedOrGone(path); });
  return left.size();
}

const std::string& StagingMachine() {
  static const std::string machine = Hex8(StableHash(ProcessMachineName()));
  return machine;
}

std::string StagingTag() {
  static std::mt19937 rng{std::random_device{}()};
  // PDFs are staged on several download threads at once.
  static std::mutex rngLock;
  uint32_t v = 0;
  {
    std::lock_guard<std::mutex> lock(rngLock);
    v = static_cast<uint32_t>(rng());
  }
  return std::to_string(CurrentProcessId()) + "-" + StagingMachine() + Hex8(v);
}

std::string StagingName(std::string_view prefix, std::string_view finalName, std::string_view suffix) {
  const std::string tag = StagingTag();
  std::string name = std::string(prefix) + std::string(finalName) + "." + tag + std::string(suffix);
  if (name.size() <= kLongestFileName) return name;
  return std::string(prefix) + tag + std::string(suffix);
}

std::optional<StagingOwner> ReadStagingOwner(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return std::nullopt;
  const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto dot = middle.rfind('.');
  if (auto owner = TagOwner(dot == std::string_view::npos ? middle : middle.substr(dot + 1))) return owner;
  return StagingOwner{};
}

std::size_t RemoveStaleStagingFiles(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  if (folder.empty()) return 0;
  const uint32_t self = CurrentProcessId();
  std::size_t removed = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(IoPath(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = Utf8Path(it->path().filename());
    const auto owner = ReadStagingOwner(name, prefix, suffix);
    if (!owner) continue;
    if (owner->machine == StagingMachine()) {
      // A live process's file may be in the middle of its write; ours is
      // not, since the sweep runs before this process starts writing.
      if (owner->pid != self && ProcessIsRunning(owner->pid)) continue;
    } else if (!OlderThanForeignAge(*it)) {
      // Another machine's process id cannot be asked about here, and a name
      // without a machine may be another machine's as well.
      continue;
    }
    std::error_code removeEc;
    if (!it->is_regular_file(removeEc) && !it->is_symlink(removeEc)) continue;
    if (fs::remove(it->path(), removeEc)) ++removed;
  }
  return removed;
}

}  // namespace orvana

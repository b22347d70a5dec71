#include "app/staging_names.h"

#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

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

// "<digits>-<hex>" -> the digits as a process id.
std::optional<uint32_t> TagOwner(std::string_view tag) {
  const auto dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || !IsHex(tag.substr(dash + 1))) return std::nullopt;
  uint64_t pid = 0;
  for (char c : tag.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  if (pid == 0 || pid > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(pid);
}

}  // namespace

std::string StagingTag() {
  static std::mt19937 rng{std::random_device{}()};
  // PDFs are staged on several download threads at once.
  static std::mutex rngLock;
  static const char* hex = "0123456789abcdef";
  std::string tag = std::to_string(CurrentProcessId()) + "-";
  uint32_t v = 0;
  {
    std::lock_guard<std::mutex> lock(rngLock);
    v = static_cast<uint32_t>(rng());
  }
  for (int i = 0; i < 8; ++i, v >>= 4) tag += hex[v & 15];
  return tag;
}

std::string StagingName(std::string_view prefix, std::string_view finalName, std::string_view suffix) {
  const std::string tag = StagingTag();
  std::string name = std::string(prefix) + std::string(finalName) + "." + tag + std::string(suffix);
  if (name.size() <= kLongestFileName) return name;
  return std::string(prefix) + tag + std::string(suffix);
}

std::optional<uint32_t> StagingOwner(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return std::nullopt;
  const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto dot = middle.rfind('.');
  if (auto owner = TagOwner(dot == std::string_view::npos ? middle : middle.substr(dot + 1))) return owner;
  return 0u;
}

std::size_t RemoveStaleStagingFiles(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  if (folder.empty()) return 0;
  const uint32_t self = CurrentProcessId();
  std::size_t removed = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(IoPath(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = Utf8Path(it->path().filename());
    const auto owner = StagingOwner(name, prefix, suffix);
    if (!owner) continue;
    // A live process's file may be in the middle of its write; ours is not,
    // since the sweep runs before this process starts writing.
    if (*owner != 0 && *owner != self && ProcessIsRunning(*owner)) continue;
    std::error_code removeEc;
    if (!it->is_regular_file(removeEc) && !it->is_symlink(removeEc)) continue;
    if (fs::remove(it->path(), removeEc)) ++removed;
  }
  return removed;
}

}  // namespace orvana

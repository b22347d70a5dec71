#include "app/event_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/folders.h"
#include "app/native_path.h"
#ifdef _WIN32
#include "formats/codepage.h"
#endif

namespace orvana {
namespace fs = std::filesystem;
namespace {

inline constexpr std::uintmax_t kRotateAbove = 2000000;
// Rotated copies kept beside Log.txt; older ones are removed, so the log
// takes at most about 22 MB however much is written.
inline constexpr std::size_t kRotatedKept = 10;

std::string RotatedName(const DateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Log_%04d_%02d_%02d-%02d_%02d_%02d.txt", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// Rotated names sort by their time stamp, so the first ones are the oldest.
void RemoveOldRotatedLogs(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> rotated;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == RotatedName(DateTime{}).size() && name.rfind("Log_", 0) == 0 &&
        name.compare(name.size() - 4, 4, ".txt") == 0) {
      rotated.push_back(it->path());
    }
  }
  if (rotated.size() <= kRotatedKept) return;
  std::sort(rotated.begin(), rotated.end());
  for (std::size_t i = 0; i + kRotatedKept < rotated.size(); ++i) fs::remove(rotated[i], ec);
}

void Rotate(const std::string& path, const DateTime& now) {
  std::error_code ec;
  const fs::path target = NativePath(path).parent_path() / RotatedName(now);
  // rename() would silently replace a copy rotated in the same second.
  if (fs::exists(target, ec)) return;
  // Another session sharing the data folder may have rotated it a moment
  // ago: the file now there is a fresh one and stays.
  const std::uintmax_t size = fs::file_size(NativePath(path), ec);
  if (ec || size <= kRotateAbove) return;
  fs::rename(NativePath(path), target, ec);
  if (!ec) RemoveOldRotatedLogs(target.parent_path());
}

}  // namespace

std::string EventLog::Path() const { return cfg_.dataFolder + kPathSepStr + "Log.txt"; }

std::string EventLog::WriteLog(std::string_view message) {
  if (message.empty()) return "";
  if (through_) return through_->WriteLog(message);
  const std::string path = Path();
  std::lock_guard<std::mutex> guard(writing_);
  if (collected_) {
    collected_->emplace_back(message);
    return path;
  }
  try {
    // Before the data folder is known there is nowhere sensible to write.
    if (cfg_.dataFolder.empty()) return path;
    const DateTime now = clock_.LocalNow();
    std::string text(message);
#ifdef _WIN32
    text = Utf8ToCp1252(text);
#endif
    const int64_t size = file_.Append(path, "\r\n" + FormatIsoDateTime(now) + ": " + text);
    if (size > static_cast<int64_t>(kRotateAbove)) {
      file_.Close();
      Rotate(path, now);
    }
  } catch (...) {
  }
  return path;
}

}  // namespace orvana

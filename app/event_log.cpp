#include "app/event_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/folders.h"
#include "app/native_path.h"
#include "app/plain_file.h"
#include "formats/log_text.h"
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
  if (fs::exists(fs::symlink_status(target, ec))) return;
  // A link put in the file's place since the entry was written: never
  // measured through, it is not the log.
  if (!fs::is_regular_file(fs::symlink_status(NativePath(path), ec))) return;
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
  std::lock_guard<std::recursive_mutex> guard(writing_);
  if (collected_) {
    collected_->emplace_back(message);
    return path;
  }
  try {
    // Before the data folder is known there is nowhere sensible to write.
    if (cfg_.dataFolder.empty()) return path;
    const DateTime now = clock_.LocalNow();
    // Escaped here, where every entry passes: a path, a file name or an
    // error text from SQLite or the OS may hold line breaks as well as a
    // service answer may. Text escaped before holds none and stays as it is.
    std::string text = EscapeControlCharacters(message);
#ifdef _WIN32
    text = Utf8ToCp1252(text);
#endif
    const int64_t size = file_.Append(path, "\r\n" + FormatIsoDateTime(now) + ": " + text);
    if (size < 0 && !file_.Refused().empty()) NoteRefused(path, file_.Refused());
    if (size >= 0 && !refused_.empty()) NoteAccepted(path);
    if (size > static_cast<int64_t>(kRotateAbove)) {
      file_.Close();
      Rotate(path, now);
    }
  } catch (...) {
  }
  return path;
}

bool EventLog::IsRefused(const std::string& path) const {
  return std::any_of(refused_.begin(), refused_.end(), [&](const auto& r) { return r.first == path; });
}

void EventLog::NoteRefused(const std::string& path, const std::string& what) {
  if (through_) return through_->NoteRefused(path, what);
  std::lock_guard<std::recursive_mutex> guard(writing_);
  try {
    auto it = std::find_if(refused_.begin(), refused_.end(), [&](const auto& r) { return r.first == path; });
    if (it != refused_.end() && it->second == what) return;
    if (it == refused_.end()) refused_.emplace_back(path, what);
    else it->second = what;
    const std::string line = EscapeControlCharacters(RefusedToOpen(path, what));
    if (path == Path()) {
      if (reportEvent) reportEvent(SystemEvent::FailingFiles, line + "; the program goes on without its log");
      return;
    }
    WriteLog(line);
    if (IsRefused(Path()) && reportEvent) reportEvent(SystemEvent::FailingFiles, line);
  } catch (...) {
  }
}

void EventLog::NoteAccepted(const std::string& path) {
  if (through_) return through_->NoteAccepted(path);
  std::lock_guard<std::recursive_mutex> guard(writing_);
  refused_.erase(std::remove_if(refused_.begin(), refused_.end(), [&](const auto& r) { return r.first == path; }),
                 refused_.end());
}

std::string EventLog::RefusedFiles() const {
  if (through_) return through_->RefusedFiles();
  std::lock_guard<std::recursive_mutex> guard(writing_);
  if (refused_.empty()) return "";
  const auto& [path, what] = refused_.front();
  return Utf8Path(NativePath(path).filename()) + " in the data folder is " + what;
}

}  // namespace orvana

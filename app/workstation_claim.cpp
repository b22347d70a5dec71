#include "app/workstation_claim.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "app/folders.h"
#include "app/plain_file.h"
#include "app/staging_names.h"

namespace orvana {
namespace {

std::string Trimmed(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
  return text.substr(a, b - a);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A name as this program writes it: printable, no line break, not empty,
// short. Text in a marker outside that was not written by a workstation.
bool IsShowableName(const std::string& name, std::size_t longest) {
  if (name.empty() || name.size() > longest) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// What a marker may carry of a name: control characters become '?', so the
// file stays one value per line whatever the machine or user is called.
std::string Writable(const std::string& name, std::size_t longest) {
  std::string out = name.substr(0, longest);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out.empty() ? "?" : out;
}

constexpr std::size_t kLongestName = 256;

}  // namespace

ExportingWorkstation ParseExportingWorkstation(const std::string& text, bool* known) {
  const std::string value = Lower(Trimmed(text));
  if (known) *known = true;
  if (value == "always") return ExportingWorkstation::Always;
  if (value == "never") return ExportingWorkstation::Never;
  if (value != "auto" && !value.empty() && known) *known = false;
  return ExportingWorkstation::Auto;
}

const char* ExportingWorkstationName(ExportingWorkstation mode) {
  switch (mode) {
    case ExportingWorkstation::Always: return "always";
    case ExportingWorkstation::Never: return "never";
    case ExportingWorkstation::Auto: break;
  }
  return "auto";
}

std::string ClaimTimeText(const DateTime& utc) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                utc.minute, utc.second);
  return buf;
}

long long ClaimSecondsBetween(const DateTime& from, const DateTime& to) {
  const auto seconds = [](const DateTime& t) {
    return DayNumber(t) * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
  };
  return seconds(to) - seconds(from);
}

std::string FormatClaimMarker(const ClaimMarker& m) {
  std::string text = "[OrvanaIF]\r\n";
  text += "machine=" + Writable(m.machine, kLongestName) + "\r\n";
  text += "user=" + Writable(m.user, kLongestName) + "\r\n";
  text += "version=" + Writable(m.version, 64) + "\r\n";
  text += "interval=" + std::to_string(std::max(0, m.intervalSeconds)) + "\r\n";
  text += "renewed=" + ClaimTimeText(m.renewedUtc) + "\r\n";
  return text;
}

std::optional<ClaimMarker> ParseClaimMarker(const std::string& text, std::string& why) {
  if (text.size() > kClaimFileLimit) {
    why = "it is larger than " + std::to_string(kClaimFileLimit) + " bytes";
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  bool section = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line == "[OrvanaIF]" && !section && values.empty()) {
      section = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!section || eq == std::string::npos) {
      why = "it is not the program's marker";
      return std::nullopt;
    }
    const std::string key = Lower(Trimmed(line.substr(0, eq)));
    if (!values.emplace(key, Trimmed(line.substr(eq + 1))).second) {
      why = "it names " + key + " twice";
      return std::nullopt;
    }
  }
  ClaimMarker m;
  m.machine = values["machine"];
  m.user = values["user"];
  m.version = values["version"];
  if (!section || !IsShowableName(m.machine, kLongestName)) {
    why = "it names no machine";
    return std::nullopt;
  }
  if (!m.user.empty() && !IsShowableName(m.user, kLongestName)) {
    why = "it names no user";
    return std::nullopt;
  }
  if (!m.version.empty() && !IsShowableName(m.version, 64)) {
    why = "it names no version";
    return std::nullopt;
  }
  const std::string& interval = values["interval"];
  if (!interval.empty()) {
    if (interval.size() > 6 || !std::all_of(interval.begin(), interval.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      why = "its interval is no number";
      return std::nullopt;
    }
    m.intervalSeconds = std::stoi(interval);
  }
  const std::string& renewed = values["renewed"];
  const auto t = renewed.size() == 20 && renewed[10] == 'T' && renewed[19] == 'Z'
                     ? ParseDateTime(renewed.substr(0, 19))
                     : std::nullopt;
  if (!t || t->year < 2000 || t->year > 2999) {
    why = "its renewal time cannot be read";
    return std::nullopt;
  }
  m.renewedUtc = *t;
  return m;
}

long long ClaimFreshSeconds(int ownIntervalSeconds, int holderIntervalSeconds) {
  if (ownIntervalSeconds <= 0) return kClaimFloorSeconds;
  const int holder = std::clamp(holderIntervalSeconds, 0, kClaimLongestHolderInterval);
  return 3LL * std::max(ownIntervalSeconds, holder);
}

ClaimJudgement JudgeClaim(const std::optional<std::string>& text, const std::string& ownMachine,
                          const DateTime& nowUtc, int ownIntervalSeconds) {
  ClaimJudgement j;
  if (!text) return j;
  auto marker = ParseClaimMarker(*text, j.why);
  if (!marker) {
    j.kind = ClaimJudgement::Untrusted;
    return j;
  }
  const long long age = ClaimSecondsBetween(marker->renewedUtc, nowUtc);
  if (age < -kClaimClockSkewSeconds) {
    j.kind = ClaimJudgement::Untrusted;
    j.why = "it names a renewal in the future (" + ClaimTimeText(marker->renewedUtc) + ")";
    return j;
  }
  j.marker = *marker;
  if (Lower(marker->machine) == Lower(ownMachine)) j.kind = ClaimJudgement::Own;
  else if (age <= ClaimFreshSeconds(ownIntervalSeconds, marker->intervalSeconds)) j.kind = ClaimJudgement::Fresh;
  else j.kind = ClaimJudgement::Stale;
  return j;
}

namespace {

// What one look at a marker's place found, to tell later whether a moved
// file was the very one judged.
struct Seen {
  claim_file::ReadResult result = claim_file::ReadResult::Absent;
  std::string text;
  std::string what;
  bool operator==(const Seen&) const = default;
};

Seen Look(const std::string& path) {
  Seen s;
  s.result = claim_file::Read(path, s.text, s.what);
  return s;
}

constexpr const char* kTakeoverSuffix = ".takeover";
// A take-over is a few file steps; a take-over file older than this was
// left by a workstation that ended in the middle of one.
constexpr long long kTakeoverSeconds = 60;

// The take-over file beside the marker, created without replace. One left
// behind (or planted: anything that is not a recent marker) is removed, and
// this request leaves the take-over to the next one.
bool TakeTakeover(const std::string& marker, const ClaimMarker& mine, const DateTime& nowUtc) {
  const std::string path = marker + kTakeoverSuffix;
  std::string error;
  if (claim_file::CreateExclusive(path, FormatClaimMarker(mine), error)) return true;
  if (error != "exists") return false;
  std::string text, what, why;
  const auto result = claim_file::Read(path, text, what);
  if (result == claim_file::ReadResult::Absent) return false;
  const auto other = result == claim_file::ReadResult::Read ? ParseClaimMarker(text, why) : std::nullopt;
  const long long age = other ? ClaimSecondsBetween(other->renewedUtc, nowUtc) : 0;
  if (!other || age > kTakeoverSeconds || age < -kClaimClockSkewSeconds) claim_file::Remove(path);
  return false;
}

}  // namespace

std::string claim_file::TemporaryBeside(const std::string& path) {
  return path + "." + StagingTag() + std::string(kClaimTemporarySuffix);
}

claim_file::ReadResult claim_file::Read(const std::string& path, std::string& text, std::string& what) {
  what.clear();
  if (!ReadPlainFile(path, kClaimFileLimit + 1, text, what)) {
    if (!what.empty()) return ReadResult::Refused;
    return OpenFoundNothing(what) ? ReadResult::Absent : ReadResult::Failed;
  }
  return text.size() > kClaimFileLimit ? ReadResult::TooLarge : ReadResult::Read;
}

ClaimOutcome WorkstationClaim::Take(const std::vector<std::string>& folders, ExportingWorkstation mode,
                                    const ClaimMarker& mine, const DateTime& nowUtc) {
  using claim_file::ReadResult;
  ClaimOutcome out;
  std::vector<std::string> held;
  const std::string text = FormatClaimMarker(mine);
  for (const std::string& folder : folders) {
    const std::string path = folder + kPathSepStr + kClaimFileName;
    bool done = false;
    // Each turn either settles the folder or follows a change another
    // workstation made at the same moment; a few are plenty.
    for (int turn = 0; turn < 4 && !done; ++turn) {
      const Seen seen = Look(path);
      if (seen.result == ReadResult::Failed) {
        out.kind = ClaimOutcome::Failed;
        out.error = "cannot read " + path + ": " + seen.what;
        held_ = held;
        return out;
      }
      std::optional<std::string> content;
      if (seen.result == ReadResult::Read) content = seen.text;
      ClaimJudgement j = JudgeClaim(content, mine.machine, nowUtc, mine.intervalSeconds);
      if (seen.result == ReadResult::TooLarge) {
        j.kind = ClaimJudgement::Untrusted;
        j.why = "it is larger than " + std::to_string(kClaimFileLimit) + " bytes";
      } else if (seen.result == ReadResult::Refused) {
        j.kind = ClaimJudgement::Untrusted;
        j.why = "it is " + seen.what;
        out.refused.emplace_back(path, seen.what);
      }
      std::string error;
      switch (j.kind) {
        case ClaimJudgement::Fresh:
          if (mode != ExportingWorkstation::Always) {
            out.kind = ClaimOutcome::Elsewhere;
            out.holder = j.marker;
            out.holderPath = path;
            held_ = held;
            return out;
          }
          [[fallthrough]];
        case ClaimJudgement::Own:
          if (!claim_file::Replace(path, text, error)) {
            out.kind = ClaimOutcome::Failed;
            out.error = error;
            held_ = held;
            return out;
          }
          done = true;
          break;
        case ClaimJudgement::Absent:
          if (claim_file::CreateExclusive(path, text, error)) {
            // Read back before believing it; whatever stands there instead
            // is judged at the next turn.
            std::string back, what;
            done = claim_file::Read(path, back, what) == ReadResult::Read && back == text;
          } else if (error != "exists") {
            out.kind = ClaimOutcome::Failed;
            out.error = error;
            held_ = held;
            return out;
          }
          break;
        case ClaimJudgement::Untrusted:
          out.ignored.emplace_back(path, j.why);
          [[fallthrough]];
        case ClaimJudgement::Stale: {
          // Only the one workstation holding the take-over file may move a
          // marker away; the others wait for the next request. Without it,
          // a second one that judged the same stale marker could move away
          // the fresh marker the first has just written.
          if (!TakeTakeover(path, mine, nowUtc)) {
            out.kind = ClaimOutcome::Busy;
            held_ = held;
            return out;
          }
          if (Look(path) == seen) {
            const std::string aside = claim_file::MoveAside(path);
            // A holder that renewed it meanwhile after all gets it back.
            if (!aside.empty() && (Look(aside) == seen || !claim_file::MoveBack(aside, path)))
              claim_file::Remove(aside);
          }
          claim_file::Remove(path + kTakeoverSuffix);
          break;
        }
      }
    }
    if (!done) {
      // Others kept changing it: whoever holds it now exports this time.
      out.kind = ClaimOutcome::Busy;
      held_ = held;
      return out;
    }
    held.push_back(path);
  }
  held_ = held;
  return out;
}

bool WorkstationClaim::Renew(const ClaimMarker& mine) {
  const std::string text = FormatClaimMarker(mine);
  bool all = true;
  for (auto it = held_.begin(); it != held_.end();) {
    std::string current, what, why;
    const bool read = claim_file::Read(*it, current, what) == claim_file::ReadResult::Read;
    const auto marker = read ? ParseClaimMarker(current, why) : std::nullopt;
    std::string error;
    if (marker && Lower(marker->machine) == Lower(mine.machine)) {
      (void)claim_file::Replace(*it, text, error);
      ++it;
    } else {
      // Another workstation took it (set to "always", or after a pause
      // longer than the fresh time): it is theirs now.
      all = false;
      it = held_.erase(it);
    }
  }
  return all;
}

void WorkstationClaim::Release(const std::string& machine) {
  for (const std::string& path : held_) {
    std::string current, what, why;
    if (claim_file::Read(path, current, what) != claim_file::ReadResult::Read) continue;
    const auto marker = ParseClaimMarker(current, why);
    if (marker && Lower(marker->machine) == Lower(machine)) claim_file::Remove(path);
  }
  held_.clear();
}

}  // namespace orvana

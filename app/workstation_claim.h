#pragma once
// Which workstation of a practice exports. Every workstation runs its own
// OrvanaIF with its own data folder, but they usually share the records and
// the link folder on the practice's server; each one exporting would fetch
// every PDF once per workstation and write every INI file and shortcut as
// often. So the one that exports keeps a small marker file in each shared
// folder and renews it while it runs; the others leave the exports to it
// until its marker has gone stale.
//
// A marker is judged by its age and the machine it names, never by a
// process id: the id of a process on another machine says nothing here.
// Whoever may write the shared folders may write the marker too, so it is
// read as untrusted text, never through a link, and never believed beyond
// what a run of this program could have written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/datetime.h"

namespace orvana {

// The machine-wide choice IT makes per workstation.
enum class ExportingWorkstation {
  Auto,    // exports while no other workstation's marker is fresh
  Always,  // takes the marker whatever it finds (the server, the reception PC)
  Never,   // shows the records and never exports
};

// HKLM value under kKeyFileSystem: "auto" (also when absent), "always", "never".
inline constexpr const char* kExportingWorkstationValue = "ExportingWorkstation";
// Case ignored and blanks around it; anything else reads as Auto, and
// `known` says so.
ExportingWorkstation ParseExportingWorkstation(const std::string& text, bool* known = nullptr);
const char* ExportingWorkstationName(ExportingWorkstation mode);

// The marker's name in the records folder and in the link folder.
inline constexpr const char* kClaimFileName = "OrvanaIF.exporter";
// A marker is a few lines; anything larger is not one.
inline constexpr std::size_t kClaimFileLimit = 4096;
// How long a marker stays fresh when this workstation has no interval of its
// own (automatic requests off): a workstation exporting every 60 s renews
// well within it.
inline constexpr long long kClaimFloorSeconds = 180;
// The longest interval a marker's holder may name for the judgement: the
// Settings page offers up to 60 s, so a planted marker cannot keep the
// exports away much longer than a real holder would.
inline constexpr int kClaimLongestHolderInterval = 300;
// Clocks of a practice's machines differ a little (domain time keeps them
// within seconds); a renewal further ahead than this was never written by a
// running workstation.
inline constexpr long long kClaimClockSkewSeconds = 120;

struct ClaimMarker {
  std::string machine;
  std::string user;
  std::string version;
  int intervalSeconds = 0;  // the holder's own request interval
  DateTime renewedUtc;
};

// The marker's text, INI-like key=value lines.
std::string FormatClaimMarker(const ClaimMarker& marker);
// nullopt with `why` set when the text is no marker this program writes.
std::optional<ClaimMarker> ParseClaimMarker(const std::string& text, std::string& why);

// Seconds a marker stays fresh: about three request intervals, the longer
// of this workstation's and the holder's (bounded), and kClaimFloorSeconds
// when this workstation has none.
long long ClaimFreshSeconds(int ownIntervalSeconds, int holderIntervalSeconds);

// What a marker's text means to this workstation.
struct ClaimJudgement {
  enum Kind {
    Absent,     // no marker
    Own,        // names this machine
    Fresh,      // another machine's, renewed within the fresh time
    Stale,      // another machine's, older
    Untrusted,  // does not parse, too large, or renewed in the future: counts as stale
  } kind = Absent;
  ClaimMarker marker;  // for Own, Fresh and Stale
  std::string why;     // for Untrusted
};
// `text` nullopt: nothing there. Machine names compare without case, as
// Windows names do.
ClaimJudgement JudgeClaim(const std::optional<std::string>& text, const std::string& ownMachine,
                          const DateTime& nowUtc, int ownIntervalSeconds);

// "2026-12-13T07:15:00Z"
std::string ClaimTimeText(const DateTime& utc);
// Seconds from `from` to `to`.
long long ClaimSecondsBetween(const DateTime& from, const DateTime& to);

// This machine's name (the host name; on Windows the computer name) and the
// signed-in user's name.
std::string ThisMachineName();
std::string ThisUserName();

// The marker is written under "OrvanaIF.exporter.<staging tag>.new" first
// (StagingTag: process, machine, random part), so a temporary left by a
// process killed before its rename is swept as staging files are.
inline constexpr std::string_view kClaimTemporaryPrefix = "OrvanaIF.exporter.";
inline constexpr std::string_view kClaimTemporarySuffix = ".new";

// The file steps of a claim, in one folder; `path` is the marker's.
namespace claim_file {

// A new name for the marker's temporary beside `path`.
std::string TemporaryBeside(const std::string& path);
// After a failed open: true when nothing stood at the path; otherwise
// `error` names the system's cause.
bool OpenFoundNothing(std::string& error);

enum class ReadResult { Read, Absent, TooLarge, Refused, Failed };
// Reads the marker without following a link; `what` names what stood there
// instead of a plain file (Refused) or the error (Failed).
ReadResult Read(const std::string& path, std::string& text, std::string& what);
// Writes `text` under a new unique name beside `path` and puts it in place
// only when nothing stands there (link(2) / rename without replace; on
// Windows MoveFileExW without MOVEFILE_REPLACE_EXISTING). False with
// `error` set otherwise ("exists" when something stood there).
bool CreateExclusive(const std::string& path, const std::string& text, std::string& error);
// The same, replacing what stands there (the renewal of one's own marker).
bool Replace(const std::string& path, const std::string& text, std::string& error);
// Moves what stands at `path` (whatever it is, never followed) to a new
// unique name beside it; that name, or "" when nothing could be moved.
std::string MoveAside(const std::string& path);
// Puts a moved marker back, only when nothing stands at `path` meanwhile.
bool MoveBack(const std::string& aside, const std::string& path);
// Removes the name (a link itself, never its target).
void Remove(const std::string& path);

}  // namespace claim_file

// What taking the claim came to.
struct ClaimOutcome {
  enum Kind {
    Held,       // this workstation holds every marker: it exports
    Elsewhere,  // another machine's marker is fresh: this one does not
    Failed,     // a marker could not be read or written (see error)
    Busy,       // another workstation is taking over at this moment: not this time
  } kind = Held;
  ClaimMarker holder;  // Elsewhere: whose marker, and its last renewal
  std::string holderPath;
  // Markers ignored as untrusted (path, why) and things that stood in a
  // marker's place and were not followed (path, what): for the log.
  std::vector<std::pair<std::string, std::string>> ignored;
  std::vector<std::pair<std::string, std::string>> refused;
  std::string error;
};

// The claim of one workstation on a list of folders. Used by one thread at a
// time (a request's worker, then its renewals, then the close).
class WorkstationClaim {
 public:
  // Takes or renews the marker in each folder in turn; stops at the first
  // folder another machine holds (with `mode` Always: takes it all the
  // same). Folders naming one place must be given once.
  ClaimOutcome Take(const std::vector<std::string>& folders, ExportingWorkstation mode, const ClaimMarker& mine,
                    const DateTime& nowUtc);
  // Renews every marker this workstation took that still names it; false
  // when one names another machine now (or is gone).
  bool Renew(const ClaimMarker& mine);
  // Removes the markers that still name this machine (the clean close).
  void Release(const std::string& machine);
  bool Holding() const { return !held_.empty(); }

 private:
  std::vector<std::string> held_;  // marker paths
};

}  // namespace orvana

#pragma once
// The lock that lets one process at a time fetch and export into a data
// folder. Several users signed in at one workstation each run the program,
// and all of them share the machine's data folder (database, log) and
// usually the records and link folders; without it each would download and
// write every new recording at the same moment as the others.
//
// It is an exclusive lock on a file in the data folder (flock on POSIX,
// LockFileEx on Windows), so it holds across sessions and users and the
// system lets go of it when its holder dies. Taking it never waits.
#include <cstdint>
#include <optional>
#include <string>

#include "app/datetime.h"

namespace orvana {

class ExportLock {
 public:
  enum class Outcome {
    Taken,          // this process holds it until Release() or its end
    HeldElsewhere,  // another process holds it
    Failed,         // the lock file could not be opened (see Error(), Refused())
  };

  ExportLock() = default;
  ~ExportLock() { Release(); }
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

  Outcome TryTake(const std::string& path);
  void Release();
  bool Held() const { return held_; }
  // True when the holder before us ended without releasing it (a crash or a
  // kill in the middle of an export): what it was staging is left behind.
  bool PreviousHolderVanished() const { return previousVanished_; }
  const std::string& Error() const { return error_; }
  // What stood in the lock file's place when the open refused it (a link,
  // a FIFO, a device, a file with another hard link: plain_file.h); "" when
  // the file was opened or failed for another reason. Nothing is followed,
  // emptied or written through it.
  const std::string& Refused() const { return refused_; }

 private:
  bool held_ = false;
  bool previousVanished_ = false;
  std::string error_;
  std::string refused_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The lock file's name in the data folder.
inline constexpr const char* kExportLockFileName = "Export.lock";

// Who holds the lock file at `path`, as far as can be told without taking
// it. A holder writes its process id into the file when it takes the lock,
// so the file's last change is when it took it. Anyone who may write the
// data folder may write these too: on Linux the kernel's list of locks
// names the holder when it can, and the caller bounds the time by what it
// saw itself.
struct ExportLockHolder {
  uint32_t pid = 0;                       // 0: not known
  std::optional<DateTime> takenAtUtc;     // only when the file names a holder
};
ExportLockHolder ReadExportLockHolder(const std::string& path);

// This process's id, and whether a process of that id runs on this machine
// (one that runs but belongs to someone else counts as running).
uint32_t CurrentProcessId();
bool ProcessIsRunning(uint32_t pid);

// The machine a process id belongs to, as far as this process can name it:
// the host name, with what else tells apart the places where the same id
// names different processes (the Windows and the POSIX build on one host,
// Linux process-id namespaces). Several workstations write into one share,
// and a process id says nothing about another machine's processes. Stable
// while the machine keeps its name; "" when nothing could be read.
std::string ProcessMachineName();

}  // namespace orvana

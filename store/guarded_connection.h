#pragma once
// Every SQLite connection of the program opens through here. data.db lies in
// a folder that every user of the workstation may write to, so its content
// is someone else's: a connection must never run code stored in it
// (triggers, views, functions named in the schema), never load a value of
// any size into memory, never hang on a statement, and never open the file
// through a link or when it is not a plain file.
#include <chrono>
#include <cstddef>
#include <string>

#include "app/close_request.h"

struct sqlite3;

namespace orvana {

// The longest text or blob a connection reads or writes, and so the largest
// row it can store. A service answer is at most 64 MiB; a recording's row
// in trecords holds its values as delivered, never more bytes than the
// answer had. Its row in tjson is the recording written out again as JSON,
// which grows where characters are escaped ("/" as "\/", other than ASCII as
// \uXXXX): twice the answer leaves room for an answer of any real text. A
// planted value above it is refused ("string or blob too big") instead of
// being loaded.
constexpr int kLongestValue = 128 << 20;

// Any statement running longer than this is ended. It is above the busy
// wait (5 s) a statement may spend on another connection's lock before it
// runs at all, and far above the slowest statement the program makes on a
// file of any size (the records page, milliseconds), so only an endless
// planted query reaches it.
constexpr std::chrono::milliseconds kStatementBudget{10000};

// The clock of one connection's running statement. It must outlive its
// connection; the owner keeps it beside the sqlite3 handle.
class StatementGuard {
 public:
  StatementGuard(const CloseRequest* closing, std::chrono::milliseconds budget) : closing_(closing), budget_(budget) {}
  StatementGuard(const StatementGuard&) = delete;
  StatementGuard& operator=(const StatementGuard&) = delete;

  void Started() { started_ = std::chrono::steady_clock::now(); }
  // True when the running statement is to end: it has run past its budget,
  // or a close was asked for and it is not one of the program's own short
  // statements (which finish, so the recording in hand keeps its row).
  bool ShouldStop() const;

 private:
  const CloseRequest* closing_;
  std::chrono::milliseconds budget_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// What stands at the database's path or at one of its journal files (-wal,
// -shm, -journal) that is not a plain file of one link, as
// "data.db-wal is a symbolic link"; "" when all are plain or absent.
std::string RefusedDatabaseFile(const std::string& path);

// The path SQLite is given: the folders above the file resolved, so that a
// link among them (a home folder reached through one) does not make
// SQLITE_OPEN_NOFOLLOW refuse a file that is itself plain.
std::string ResolvedDatabasePath(const std::string& path);

// Opens an existing database (flags: SQLITE_OPEN_READONLY or _READWRITE;
// never created) with SQLITE_OPEN_NOFOLLOW and the restrictions below.
// Returns the SQLite result; `db` is set even on failure when SQLite made a
// handle (the caller closes it). A file RefusedDatabaseFile names is not
// opened at all: SQLITE_CANTOPEN_SYMLINK, `refused` says what stood there.
int OpenGuarded(const std::string& path, int flags, StatementGuard& guard, sqlite3*& db, std::string& refused);

// Defensive mode, a schema that is not trusted, no triggers, no views, the
// length bound, and a progress handler that ends a statement past its
// guard's budget or when a close is asked for. Returns SQLITE_OK, or the
// failure of a setting the library would not take (then the connection
// must not be used).
int ApplyRestrictions(sqlite3* db, StatementGuard& guard);

}  // namespace orvana

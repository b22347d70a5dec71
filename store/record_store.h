#pragma once
// The local record store: the database file, its read and write connections
// and the record operations. Connections are members (not globals) so a test
// can hold several stores side by side.
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "formats/json_value.h"
#include "store/guarded_connection.h"
#include "store/statement_cache.h"

struct sqlite3;

namespace orvana {

// One page of the records view, as the store returns it.
struct RecordsPage {
  int32_t maxId = 0;                     // largest id in trecords; 0 when empty or unavailable
  int32_t page = 1;
  int32_t pageCount = 1;                 // rounding of maxId / 20 + 0.49, 1 when empty
  std::vector<std::string> columns;      // trecords columns in table order
  std::vector<std::vector<std::string>> rows;  // cell texts, falling id order
};

class RecordStore {
 public:
  explicit RecordStore(AppContext& app) : app_(app) {}
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  bool OpenReadConnection();
  bool OpenWriteConnection();
  bool CloseReadConnection();
  bool CloseWriteConnection();

  int32_t FindTorsoId(int32_t torsoid);
  int32_t GetMaxRecordId();
  std::string GetTsRequestById(int32_t id);
  std::string GetJsonByDbRefId(int32_t dbrefid);
  int32_t WriteSingleRecord(const DictionaryPtr& dbDict);
  // False when the copy was not stored (the failure is logged).
  bool WriteJsonRecord(const DictionaryPtr& dbDict, int32_t dbrefid);
  // Holds the next WriteSingleRecord and WriteJsonRecord in one transaction,
  // so a crash between the two never leaves a row without its JSON copy.
  // BeginRecordPair is false when the transaction could not start (a
  // refusal is logged); nothing may then be written. CommitRecordPair is
  // false when the pair was not stored (nothing is); RollbackRecordPair
  // drops what the pair has written so far.
  bool BeginRecordPair();
  bool CommitRecordPair();
  void RollbackRecordPair();

  // Between these two, FindTorsoId keeps its connection and statement open
  // instead of opening and closing them for every call (the export loop asks
  // once per recording): the write connection while it is open, else the
  // read connection, which is still checked against its file at every call.
  // EndLookups closes the read connection.
  void BeginLookups() { ++lookupHolds_; }
  void EndLookups();

  // The records view's query: opens and closes the read connection itself.
  RecordsPage QueryRecordsPage(int32_t page);
  // Rows of trecords; -1 when the database cannot be read. Opens and closes
  // the read connection around the query unless it is already open.
  int64_t CountRecords();

  // The open connections, nullptr while closed.
  sqlite3* ReadConnection() const { return readConnection_; }
  sqlite3* WriteConnection() const { return writeConnection_; }

  // Checks the file before the first connection of the process (and again
  // after the engine reported it damaged): a damaged file, one whose schema
  // is not the program's (a trigger, a view, other tables or columns), and a
  // link or anything else that is not a plain file in place of it or of its
  // journal files, is moved aside under a dated name and replaced by the
  // template, so the recordings are exported once more instead of on every
  // request; an older file gains the unique torsoid index.
  void PrepareDatabaseFile();
  // Remembers a failure that says the file is damaged.
  void NoteFailure(int code);
  // Why the last open failed (SQLite's words and the OS's cause); "" once
  // a connection opened again.
  const std::string& OpenFailureCause() const { return openFailure_; }

 private:
  AppContext& app_;
  // Each connection's statement clock; they outlive the connections.
  StatementGuard readGuard_{&app_.closing, kStatementBudget};
  StatementGuard writeGuard_{&app_.closing, kStatementBudget};
  sqlite3* readConnection_ = nullptr;
  sqlite3* writeConnection_ = nullptr;
  StatementCache readStatements_;
  StatementCache writeStatements_;
  int lookupHolds_ = 0;
  bool prepared_ = false;
  bool damaged_ = false;
  std::string openFailure_;  // the failure said last, "" while opens work

  struct OpenFailureText {
    std::string cause;  // for the log
    std::string box;    // the message box's text
  };
  bool OpenOne(bool readOnly);
  bool Opened(bool opened, const char* operation, const OpenFailureText& failure);
  void PrepareOnce();
  bool RecoverFromOpenFailure(int code);
  void ReplaceDamagedFile(const std::string& why);
};

// SQLite's quick check of a fresh copy of the template, before it takes the
// database's name: "" when sound, else why not.
std::string CheckDatabaseCopy(const std::string& path);

}  // namespace orvana

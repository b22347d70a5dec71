#include "store/schema_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "store/sql_statement.h"

namespace orvana {
namespace {

struct Column {
  const char* name;
  const char* type;
  bool notNull;
  const char* defaultValue;  // nullptr: none
  bool key;
};

// As schema.sql declares them, in table order.
constexpr Column kRecordColumns[] = {
    {"id", "INTEGER", false, nullptr, true},     {"torsoid", "INTEGER", false, nullptr, false},
    {"type", "", false, nullptr, false},         {"serial", "", false, nullptr, false},
    {"cycle", "", false, nullptr, false},        {"name", "", false, nullptr, false},
    {"program", "", false, nullptr, false},      {"outcome", "", false, nullptr, false},
    {"start", "", false, nullptr, false},        {"end", "", false, nullptr, false},
    {"duration", "", false, nullptr, false},     {"baseid", "", false, nullptr, false},
    {"process", "", false, nullptr, false},      {"release", "", false, nullptr, false},
    {"user", "", false, nullptr, false},         {"timestamp", "", false, nullptr, false},
    {"notes", "", false, nullptr, false},        {"usrflds", "TEXT", true, "''", false},
    {"inifile", "TEXT", false, nullptr, false},  {"lnkfile", "TEXT", false, nullptr, false},
    {"pdffile", "TEXT", false, nullptr, false},  {"ts_request", "TEXT", false, nullptr, false},
};

constexpr Column kJsonColumns[] = {
    {"dbrefid", "INTEGER", true, nullptr, false},
    {"json", "TEXT", false, nullptr, false},
};

// One sqlite_master row; an entry with NULL sql, such as an automatic index, reads as "" through
// ColumnText.
struct SchemaEntry {
  std::string type, name, table, sql;
};

// Constraints the program's tables never have; a column list alone does not
// show them.
constexpr std::array<const char*, 4> kForeignClauses = {"CHECK", "REFERENCES", "COLLATE", "GENERATED"};

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Matches anywhere in the uppercased CREATE text, column names and literals included.
bool HasForeignClause(const std::string& sql) {
  const std::string upper = Upper(sql);
  return std::any_of(kForeignClauses.begin(), kForeignClauses.end(),
                     [&](const char* word) { return upper.find(word) != std::string::npos; });
}

// A failing step raises SqlError through Step, and ForeignSchema lets it pass to its caller.
std::vector<SchemaEntry> ReadSchema(sqlite3* db) {
  std::vector<SchemaEntry> out;
  SqlStatement stmt(db, "SELECT type, name, tbl_name, sql FROM sqlite_master;");
  while (stmt.Step()) out.push_back({stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnText(2), stmt.ColumnText(3)});
  return out;
}

// Only the program's own table names are ever passed here (never a name
// read from the file), and only once each is known to be a plain table.
bool ColumnsAre(sqlite3* db, const char* table, const Column* expected, std::size_t count, bool checkTypes) {
  // table_xinfo also lists generated and virtual-table hidden columns, which table_info omits;
  // their non-zero hidden flag makes the comparison fail.
  SqlStatement stmt(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?);");
  stmt.BindText(1, table);
  std::size_t i = 0;
  while (stmt.Step()) {
    // A row beyond the expected list means an extra column.
    if (i == count) return false;
    const Column& c = expected[i++];
    if (stmt.ColumnText(0) != c.name || stmt.ColumnInt(5) != 0) return false;
    if (!checkTypes) {
      // trecords_duplicates: made by CREATE TABLE ... AS SELECT, which keeps
      // the names and drops every constraint.
      if (stmt.ColumnInt(2) != 0 || !stmt.ColumnIsNull(3) || stmt.ColumnInt(4) != 0) return false;
      continue;
    }
    // Declared types compare case-insensitively, so "integer" matches "INTEGER"; notnull and pk
    // compare only as flags.
    if (Upper(stmt.ColumnText(1)) != c.type || (stmt.ColumnInt(2) != 0) != c.notNull ||
        (stmt.ColumnInt(4) != 0) != c.key)
      return false;
    // With an expected default, the stored default text must match exactly, so usrflds needs ''
    // with its quotes; without one, the column must have no default at all.
    if (c.defaultValue ? stmt.ColumnIsNull(3) || stmt.ColumnText(3) != c.defaultValue : !stmt.ColumnIsNull(3))
      return false;
  }
  // Fewer rows than expected means a missing column.
  return i == count;
}

bool HasNoForeignKeys(sqlite3* db, const char* table) {
  SqlStatement stmt(db, "SELECT count(*) FROM pragma_foreign_key_list(?);");
  stmt.BindText(1, table);
  return stmt.Step() && stmt.ColumnInt(0) == 0;
}

// An index made by CREATE INDEX on exactly one column in plain ascending
// binary order: no expression, no WHERE part.
bool IndexIs(sqlite3* db, const char* table, const char* index, const char* column, bool mayBeUnique,
             bool mustBeUnique) {
  {
    // origin "c" marks an index made by CREATE INDEX rather than by a UNIQUE or PRIMARY KEY
    // constraint; a non-zero partial marks a WHERE clause.
    SqlStatement list(db, "SELECT \"unique\", origin, partial FROM pragma_index_list(?) WHERE name = ?;");
    list.BindText(1, table);
    list.BindText(2, index);
    if (!list.Step()) return false;
    const bool unique = list.ColumnInt(0) != 0;
    if ((unique && !mayBeUnique) || (!unique && mustBeUnique)) return false;
    if (list.ColumnText(1) != "c" || list.ColumnInt(2) != 0) return false;
  }
  // key = 1 drops the rowid entry that index_xinfo appends; a cid of -2 would mean an expression
  // and -1 the rowid.
  SqlStatement keys(db, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1;");
  keys.BindText(1, index);
  if (!keys.Step()) return false;
  if (keys.ColumnInt(0) < 0 || keys.ColumnText(1) != column || keys.ColumnInt(2) != 0 ||
      Upper(keys.ColumnText(3)) != "BINARY")
    return false;
  // A second key row would mean a multi-column index.
  return !keys.Step();
}

// The case-sensitive prefix test excludes CREATE VIRTUAL TABLE text.
bool IsPlainTable(const SchemaEntry& e) {
  return e.type == "table" && e.table == e.name && e.sql.rfind("CREATE TABLE ", 0) == 0;
}

}  // namespace

std::string ForeignSchema(sqlite3* db) {
  // First by name and kind alone, before any pragma looks into a table: a
  // virtual table would run its module's code on the first look.
  bool records = false, json = false, duplicates = false, recordIndex = false, jsonIndex = false;
  // Returns at the first offending entry, so the message names only one difference.
  for (const SchemaEntry& e : ReadSchema(db)) {
    if (e.type == "trigger") return "a trigger " + e.name;
    if (e.type == "view") return "a view " + e.name;
    if (e.type == "table") {
      if (!IsPlainTable(e)) return "a table " + e.name + " of another kind";
      if (e.name == "trecords") records = true;
      else if (e.name == "tjson") json = true;
      else if (e.name == "trecords_duplicates") duplicates = true;
      else if (e.name != "sqlite_sequence") return "a table " + e.name;
      if (HasForeignClause(e.sql)) return "constraints on table " + e.name;
      continue;
    }
    if (e.type == "index") {
      if (e.name == "trecords_torsoid" && e.table == "trecords") recordIndex = true;
      else if (e.name == "tjson_dbrefid" && e.table == "tjson") jsonIndex = true;
      else return "an index " + e.name;
      continue;
    }
    return "a schema entry " + e.name + " of type " + e.type;
  }
  if (!records) return "no table trecords";
  if (!json) return "no table tjson";
  // trecords_torsoid may or may not be unique, because an older file's index is not unique yet;
  // tjson_dbrefid must not be unique.
  if (!recordIndex || !IndexIs(db, "trecords", "trecords_torsoid", "torsoid", true, false))
    return "the torsoid index of trecords";
  if (!jsonIndex || !IndexIs(db, "tjson", "tjson_dbrefid", "dbrefid", false, false))
    return "the dbrefid index of tjson";
  constexpr std::size_t kRecordCount = sizeof kRecordColumns / sizeof kRecordColumns[0];
  if (!ColumnsAre(db, "trecords", kRecordColumns, kRecordCount, true) || !HasNoForeignKeys(db, "trecords"))
    return "the columns of trecords";
  if (!ColumnsAre(db, "tjson", kJsonColumns, sizeof kJsonColumns / sizeof kJsonColumns[0], true) ||
      !HasNoForeignKeys(db, "tjson"))
    return "the columns of tjson";
  // trecords_duplicates is optional; when present, only its column names and the absence of
  // constraints are checked, not its types.
  if (duplicates && !ColumnsAre(db, "trecords_duplicates", kRecordColumns, kRecordCount, false))
    return "the columns of trecords_duplicates";
  return {};
}

}  // namespace orvana

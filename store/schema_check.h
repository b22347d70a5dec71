#pragma once
// Whether a database file holds the schema the program ships (store/schema.sql)
// and nothing else: the tables trecords and tjson with their columns, their
// two indexes, SQLite's own sqlite_sequence, and trecords_duplicates, which
// the torsoid upgrade of an older file may have added. The torsoid index of
// an older file is not unique yet; that file is legitimate and upgraded.
#include <string>

struct sqlite3;

namespace orvana {

// "" when the schema is the program's; otherwise what differs, for the log
// ("a trigger trecords_ai", "the columns of trecords"). Reads only the
// schema table and the table_xinfo / index_list pragmas, so nothing stored
// in the file runs; the connection must already carry the restrictions of
// ApplyRestrictions. Raises SqlError when the schema cannot be read.
std::string ForeignSchema(sqlite3* db);

}  // namespace orvana

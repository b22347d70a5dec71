// Build-time tool: runs schema.sql into a fresh SQLite file, the template
// database that is installed beside the program.
//
//   make_empty_db <schema.sql> <output.db>
//
// The file is built under a temporary name and renamed into place, so an
// interrupted build never leaves a half-made template behind.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

bool Fail(sqlite3* db, const std::string& what) {
  std::cerr << "make_empty_db: " << what << ": " << (db ? sqlite3_errmsg(db) : "out of memory") << "\n";
  return false;
}

bool BuildDatabase(const std::string& schema, const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Fail(db, "cannot create " + file);
    sqlite3_close(db);
    return false;
  }
  char* err = nullptr;
  bool ok = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
  if (!ok) std::cerr << "make_empty_db: schema failed: " << (err ? err : "?") << "\n";
  sqlite3_free(err);
  // Closing the only connection checkpoints the WAL into the file; the
  // journal mode itself stays recorded in the file header.
  if (sqlite3_close(db) != SQLITE_OK) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_empty_db <schema.sql> <output.db>\n";
    return 2;
  }
  std::string schema;
  if (!ReadText(argv[1], schema)) {
    std::cerr << "make_empty_db: cannot read " << argv[1] << "\n";
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[2];
  const fs::path tmp = out.string() + ".tmp";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(tmp.string() + suffix, ec);
  if (!BuildDatabase(schema, tmp.string())) {
    fs::remove(tmp, ec);
    return 1;
  }
  fs::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "make_empty_db: cannot rename to " << out.string() << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}

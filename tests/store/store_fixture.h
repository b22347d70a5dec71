#pragma once
// A record store on a real SQLite file in a per-test folder: the template
// database copied to data.db, a pinned clock, and a window stand-in that
// records the message boxes it was asked to show.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/platform/null_platform.h"
#include "app/core_api.h"
#include "formats/json_value.h"
#include "store/record_store.h"
#include "support/test_env.h"

#ifndef ORVANA_TEMPLATE_DB
#error "ORVANA_TEMPLATE_DB must name the built template database"
#endif

namespace orvana::test {

namespace fs = std::filesystem;

class RecordingUi : public UiPort {
 public:
  void MessageBox(const std::string& text, MessageKind) override { boxes.push_back(text); }
  void ShellOpen(const std::string&) override {}
  std::vector<std::string> boxes;
};

// A platform whose program folder holds the built template.
class TemplatePlatform : public NullPlatform {
 public:
  std::string ProgramFolder() override { return fs::path(ORVANA_TEMPLATE_DB).parent_path().string(); }
};

// The first cell of the first row as text ("" when none or null).
inline std::string QueryText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return out;
  }
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

// A plain SQLite connection of the test itself, to arrange and inspect rows
// behind the store's back.
class SideConnection {
 public:
  explicit SideConnection(const fs::path& file) {
    if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) ADD_FAILURE() << "open";
    sqlite3_busy_timeout(db_, 5000);
  }
  ~SideConnection() { sqlite3_close_v2(db_); }
  SideConnection(const SideConnection&) = delete;
  SideConnection& operator=(const SideConnection&) = delete;

  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
    sqlite3_free(err);
  }
  std::string Text(const std::string& sql) { return QueryText(db_, sql); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    fs::create_directories(env.AppDataFolder());
    app.cfg.dataFolder = env.AppDataFolder().string();
    app.cfg.databaseFile = DbPath().string();
    fs::copy_file(TemplatePath(), DbPath());
  }

  static fs::path TemplatePath() { return ORVANA_TEMPLATE_DB; }
  fs::path DbPath() const { return env.AppDataFolder() / "data.db"; }
  std::string LogText() const { return ReadFile(app.log.Path()); }

  // A complete DB dictionary in the shape the export pipeline hands over.
  static DictionaryPtr Recording(int torsoid) {
    auto d = Dictionary::Create();
    d->Add("torsoid", Decimal::FromInt(torsoid));
    d->Add("type", "Thermodesinfektor");
    d->Add("serial", "0134");
    d->Add("cycle", Decimal::FromInt(812));
    d->Add("name", "RDG 1");
    d->Add("program", "Vario TD");
    d->Add("outcome", "ok");
    d->Add("start", "2020-11-18 06:00:00");
    d->Add("end", "2020-11-18 07:00:00");
    d->Add("duration", Decimal::Parse("60.50"));
    d->Add("baseid", "B" + std::to_string(torsoid));
    d->Add("process", "ok");
    d->Add("release", "yes");
    d->Add("user", "Anna");
    d->Add("timestamp", "2020-11-18 07:05:00");
    d->Add("notes", JsonValue::Null());
    d->Add("userfields", Collection::Create());
    d->Add("pdffile", "/pdf/B" + std::to_string(torsoid) + ".pdf");
    d->Add("inifile", "/link/B" + std::to_string(torsoid) + ".ini");
    d->Add("lnkfile", "");
    return d;
  }

  // Stores one recording through the store's own write path.
  int32_t Store(const DictionaryPtr& d) {
    EXPECT_TRUE(store.OpenWriteConnection());
    const int32_t id = store.WriteSingleRecord(d);
    if (id != 0) store.WriteJsonRecord(d, id);
    store.CloseWriteConnection();
    return id;
  }

  TestEnv env;
  NullPlatform os;
  FixedClock clock{DateTime{2020, 11, 18, 7, 5, 9}};
  RecordingUi ui;
  AppContext app{os, clock, ui};
  RecordStore store{app};
};

}  // namespace orvana::test

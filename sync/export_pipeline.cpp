#include "sync/export_pipeline.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/folders.h"
#include "export/export_values.h"
#include "export/file_names.h"
#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "sync/recording_mapping.h"

namespace orvana {

namespace {

constexpr const char* kLoopFailure = "Error, Failure when writing ini-File or db-data, Filename: ";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The torsoid as the 32-bit number the store looks up. Anything that is not a
// whole number in range (missing, empty, null, a word, too large) is refused.
int32_t ReadTorsoId(const JsonValue& value) {
  if (value.IsNumber()) return value.AsNumber().ToInt32();
  if (value.IsNull()) throw std::runtime_error("Invalid use of Null");
  if (value.IsText()) {
    if (const auto number = Decimal::TryParse(Trim(value.AsText()))) return number->ToInt32();
  }
  throw std::runtime_error("Type mismatch");
}

// Steps 8 and 9: the INI file and the shortcut, each only when its switch is
// on and the link folder is there.
void WriteLinkFiles(AppContext& app, const DictionaryPtr& dbDict, const std::string& pdfName) {
  if (CheckFolder(app.cfg.strLinkFolder) == "OK" && app.cfg.iEnabledIni == 1) {
    const std::string ini = WriteIniFile(app, dbDict);
    if (!ini.empty()) {
      dbDict->Set("inifile", JsonValue(ini));
      app.WriteLog("Created new Ini-File: " + ini);
    } else {
      app.WriteLog("Error in creating new Ini-File: " + pdfName);
    }
  }
  if (CheckFolder(app.cfg.strLinkFolder) == "OK" && app.cfg.iEnabledLnk == 1) {
    const std::string lnk = WriteLnkFile(app, dbDict);
    if (!lnk.empty()) {
      dbDict->Set("lnkfile", JsonValue(lnk));
      app.WriteLog("Created new Lnk-File: " + lnk);
    } else {
      app.WriteLog("Error in creating new Lnk-File: " + pdfName);
    }
  }
}

// The row and its JSON copy go to disk together: a crash in between would
// otherwise leave a stored recording that can never be written out again.
void StoreRows(AppContext& app, RecordStore& store, const DictionaryPtr& dbDict, const std::string& pdfName) {
  const bool paired = store.BeginRecordPair();
  const int32_t id = store.WriteSingleRecord(dbDict);
  if (id != 0) store.WriteJsonRecord(dbDict, id);
  if (paired && !store.CommitRecordPair() && id != 0) {
    app.WriteLog("Error in writing record to db: " + pdfName);
    return;
  }
  if (id == 0) app.WriteLog("Error in writing record to db: " + pdfName);
}

void ExportRecording(AppContext& app, RecordStore& store, ServiceClient& service, const JsonValue& element) {
  std::string pdfName;
  try {
    if (!element.IsDictionary()) throw std::runtime_error("not a recording object");
    const DictionaryPtr dbDict = GetDbDictionary(app, element);
    const std::string baseid = DictText(dbDict, "baseid");
    pdfName = baseid + ".pdf";
    const int32_t torsoid = ReadTorsoId(GetDictItem(JsonValue(dbDict), "torsoid"));
    // Already stored, or torsoid 0: nothing to do, nothing to say.
    if (store.FindTorsoId(torsoid) == torsoid) return;

    // The base id names files in two folders, so one that could name
    // anything else is never used: no request, no file, no row.
    std::string pdfPath;
    if (IsSafeBaseId(baseid)) {
      pdfPath = service.GetPDF(pdfName);
      if (app.ui) app.ui->DoEvents();
    }
    if (pdfPath.empty()) {
      app.WriteLog("Error in downloading PDF-File: " + pdfName);
      return;
    }
    dbDict->Set("pdffile", JsonValue(pdfPath));
    app.WriteLog("Downloaded PDF from Server: " + pdfPath);
    dbDict->Set("inifile", JsonValue(std::string()));
    dbDict->Set("lnkfile", JsonValue(std::string()));

    WriteLinkFiles(app, dbDict, pdfName);
    // Last, so the row names exactly the files that now exist.
    StoreRows(app, store, dbDict, pdfName);
  } catch (const std::exception& e) {
    app.WriteLog(kLoopFailure + pdfName + ", " + e.what());
  }
}

// Closes the write connection however the loop ends. The look-ups of the
// loop keep the read connection open meanwhile; it closes with the loop.
class WriteConnection {
 public:
  explicit WriteConnection(RecordStore& store) : store_(store) {
    store_.OpenConnWriteAC();
    store_.BeginLookups();
  }
  ~WriteConnection() {
    store_.EndLookups();
    store_.CloseConnWriteAC();
  }
  WriteConnection(const WriteConnection&) = delete;
  WriteConnection& operator=(const WriteConnection&) = delete;

 private:
  RecordStore& store_;
};

}  // namespace

void WriteIniAndDB(AppContext& app, RecordStore& store, ServiceClient& service, const CollectionPtr& recordings) {
  try {
    if (CheckFolder(app.cfg.strPdfFolder) != "OK") {
      app.WriteLog("WriteIniAndDB not executed, missing or wrong Pdf-Path: " + app.cfg.strPdfFolder);
      return;
    }
    WriteConnection connection(store);
    if (!recordings) return;
    // Walked by position, not by iterator: pending window events run between
    // the downloads, and the list is not copied (an answer may hold 100,000
    // recordings). The caller's reference keeps it alive.
    const Collection& list = *recordings;
    for (std::size_t k = 0; k < list.Count(); ++k) {
      const JsonValue element = list.Items()[k];
      ExportRecording(app, store, service, element);
    }
  } catch (const std::exception& e) {
    app.WriteLog(std::string(kLoopFailure) + ", " + e.what());
  }
}

}  // namespace orvana

/*
 * Builds the example recording from fixed JSON, points the configured link and PDF folders below
 * `base`, creates both, and writes the INI file and shortcut with the real writers, returning
 * their paths.
 */
#include "export_sample.h"

#include "app/folders.h"
#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/json.h"

namespace orvana::test {
namespace {

const char* kExampleDbJson = R"({
  "torsoid": 1001, "type": "Thermodesinfektor", "serial": "SN-42", "cycle": 1234,
  "name": "Thermo 1", "program": "Vario TD", "outcome": "ok",
  "start": "2020-11-18 07:05:09", "end": "2020-11-18 08:10:00", "duration": 65,
  "baseid": "4711", "process": "ok", "release": "yes", "user": "Schwester Anna",
  "timestamp": "2020-11-18T08:15:00", "notes": "Beladung gepr\u00fcft",
  "userfields": [[{"lbl": "Temperatur", "val": 134}], [{"lbl": "Charge", "val": "A7"}]]
})";

}  // namespace

ExportSample WriteExportSample(AppContext& app, const std::string& base) {
  // The separator joined here is the only byte the cross-build comparison lets differ.
  app.cfg.linkFolder = base + kPathSepStr + "links";
  app.cfg.pdfFolder = base + kPathSepStr + "pdf";
  CreateFolderRecursive(app.cfg.linkFolder);
  CreateFolderRecursive(app.cfg.pdfFolder);
  JsonValue v = ParseJson(kExampleDbJson);
  DictionaryPtr dict = v.AsDictionary();
  ExportSample out;
  // Each path stays empty when its writer wrote nothing; callers treat that as failure.
  out.iniFile = WriteIniFile(app, dict);
  out.lnkFile = WriteLnkFile(app, dict);
  return out;
}

}  // namespace orvana::test

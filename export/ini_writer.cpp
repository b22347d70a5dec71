/*
 * Builds the text of a recording's INI file from its database dictionary and writes it into the
 * link folder. BuildIniText runs a fixed list of sections through IniText, which ends every line
 * with CR LF and flattens line breaks in values, then adds one section per user field.
 * WriteIniFile checks the base id, converts the UTF-8 text to Windows-1252, writes it under a
 * staging name and moves it onto <baseid>.ini. TranslateOutcome and TranslateYesNo give the German
 * texts for the rating and release sections.
 */
#include "export/ini_writer.h"

#include <cctype>
#include <exception>

#include "app/folders.h"
#include "app/staging_names.h"
#include "export/export_values.h"
#include "export/file_io.h"
#include "export/file_names.h"
#include "formats/codepage.h"

namespace orvana {

namespace {

constexpr const char* kFailurePrefix = "Failure In WriteInfiFile: ";

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
  // values, which the standard leaves undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Matches "de", "DE", "De" and "dE" alike.
bool IsGerman(const std::string& language) { return Lower(language) == "de"; }

// A line break inside a value would start a line of its own, so text from
// the service could add sections or replace "Pdf=": every break (CR LF, CR
// or LF) becomes one blank.
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
      // A CR LF pair is skipped as one break, so "a\r\nb" gives "a b" and not "a  b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Collects the whole file text in order. The header of a Section is flattened like any value. Take
// moves the text out, so call it once, after the last line.
class IniText {
 public:
  void Line(const std::string& text) {
    text_ += text;
    text_ += "\r\n";
  }
  void Entry(const std::string& key, const std::string& value) { Line(key + "=" + OneLine(value)); }
  void Section(const std::string& header, const std::string& name, const std::string& value) {
    Line(OneLine(header));
    Entry("Name", name);
    Entry("Value", value);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// An absent value, a JSON null and an empty text all count as no value.
bool IsNothing(const JsonValue& v) {
  return v.IsEmpty() || v.IsNull() || (v.IsText() && v.AsText().empty());
}

// One section per field across all groups, numbered on from 2 (the notes
// are number 1). The number is appended to "0000" as it is, so the ninth
// field gives "UserField_000010": readers of these files expect exactly that.
void AddUserFields(IniText& ini, const JsonValue& userfields, std::string& contentError) {
  if (!userfields.IsCollection()) {
    // A recording without user fields is normal; anything else in their
    // place is malformed and reported.
    if (!IsNothing(userfields)) contentError = "user fields are not a list";
    return;
  }
  // Starts at 1 because each field increments n before its section is written, so the first field
  // gets 2.
  int n = 1;
  for (const JsonValue& group : userfields.AsCollection()->Items()) {
    if (!group.IsCollection()) {
      contentError = "user field group is not a list";
      // A bad group is skipped while the other groups are still written. A later error overwrites
      // an earlier one, so only the last is reported.
      continue;
    }
    for (const JsonValue& field : group.AsCollection()->Items()) {
      ++n;
      ini.Section("[UserField_0000" + std::to_string(n) + "]", GetDictItem(field, "lbl").ToText(),
                  GetDictItem(field, "val").ToText());
    }
  }
}

}  // namespace

std::string TranslateOutcome(const std::string& value, const std::string& language) {
  // With any other language the section's Value stays empty.
  if (!IsGerman(language)) return std::string();
  const std::string v = Lower(value);
  if (v == "ok" || v == "yes") return "In Ordnung";
  if (v == "not_ok" || v == "no") return "Nicht in Ordnung";
  // Any other value, including "", gives "Unbekannt". "OK" gives "In Ordnung" because the value is
  // lower-cased first.
  return "Unbekannt";
}

std::string TranslateYesNo(const std::string& value, const std::string& language) {
  if (!IsGerman(language)) return std::string();
  const std::string v = Lower(value);
  if (v == "yes") return "Ja";
  if (v == "no") return "Nein";
  return "Unbekannt";
}

std::string BuildIniText(const RuntimeConfig& cfg, const DictionaryPtr& dbDict, std::string& contentError) {
  // Wraps the pointer so GetDictItem can read the date and user field values, which DictText does
  // not turn into text.
  const JsonValue dict(dbDict);
  auto text = [&](const char* key) { return DictText(dbDict, key); };
  auto date = [&](const char* key) { return ExportDate(GetDictItem(dict, key), DateStyle::IniValue); };
  const std::string baseid = text("baseid");

  IniText ini;
  ini.Line("[Files]");
  // The same target that the shortcut writer builds from pdfFolder and the base id.
  ini.Entry("Pdf", cfg.pdfFolder + kPathSepStr + baseid + ".pdf");
  ini.Section("[sdiidType]", "Typ", text("type"));
  ini.Section("[sdiidDeviceId]", "Herstellernummer", text("serial"));
  ini.Section("[sdiidCycleCounter]", "Zykluszähler", text("cycle"));
  ini.Section("[sdiidDeviceName]", "Gerätename", text("name"));
  // This section is always written with an empty name and value.
  ini.Section("[sdiidCircuitId]", "", "");
  ini.Section("[spdidProgramName]", "Programm", text("program"));
  ini.Section("[spdidStage]", "Status", text("outcome"));
  ini.Section("[spdidStartDateTime]", "Beginn", date("start"));
  ini.Section("[spdidEndDateTime]", "Ende", date("end"));
  ini.Section("[spdidDuration]", "Dauer", text("duration"));
  ini.Section("[spdidChargenNumber]", "Chargen-Nr.", baseid);
  // The language is fixed, so both translated sections are always German.
  ini.Section("[sclrRating]", "Prozessbeurteilung", TranslateOutcome(text("process"), "DE"));
  ini.Section("[sclrPassed]", "Produktfreigabe", TranslateYesNo(text("release"), "DE"));
  ini.Section("[sclrReleasedBy]", "Freigegeben durch", text("user"));
  ini.Section("[sclrReleasedAt]", "Freigegeben am", date("timestamp"));
  ini.Section("[UserField_00001]", "Bemerkung", text("notes"));
  AddUserFields(ini, GetDictItem(dict, "userfields"), contentError);
  return ini.Take();
}

std::string WriteIniFile(AppContext& app, const DictionaryPtr& dbDict, WriteOutcome* outcome) {
  WriteOutcome ignored;
  // Binds to a local when no outcome is wanted, so the code below can set result unconditionally.
  WriteOutcome& result = outcome ? *outcome : ignored;
  // Stays Failed on every early return and when an exception is caught.
  result = WriteOutcome::Failed;
  try {
    const std::string baseid = DictText(dbDict, "baseid");
    // Checked before any path is built. NameRefused tells the caller that trying again cannot
    // help.
    if (!IsSafeBaseId(baseid) || !FitsInFileName(baseid + ".ini")) {
      result = WriteOutcome::NameRefused;
      LogWriterFailure(app, std::string(kFailurePrefix) + "base id is not a valid file name", dbDict);
      return std::string();
    }
    const std::string folder = app.cfg.linkFolder + kPathSepStr;
    // Another session may be writing the same file at this moment.
    const std::string tempPath = folder + StagingName("", baseid, kExportStagingSuffix);
    const std::string finalPath = folder + baseid + ".ini";

    std::string contentError;
    // Characters that Windows-1252 cannot hold reach the file as "?".
    const std::string bytes = Utf8ToCp1252(BuildIniText(app.cfg, dbDict, contentError));
    std::string error;
    // The path closes the line: the words before it stay as they were.
    if (!WriteNewFile(tempPath, bytes, error)) {
      LogWriterFailure(app, kFailurePrefix + error + ": " + finalPath, dbDict);
      return std::string();
    }
    // A content error is only logged. The file is still moved into place with the sections that
    // could be written.
    if (!contentError.empty()) LogWriterFailure(app, kFailurePrefix + contentError, dbDict);
    if (!MoveIntoPlace(tempPath, finalPath, error)) {
      app.WriteLog("Failure when writing Ini-File to disk: " + error + ": " + finalPath);
      // Removes the staging file after a failed move so it does not stay beside the INI files.
      RemoveQuietly(tempPath);
      return std::string();
    }
    result = WriteOutcome::Written;
    return finalPath;
  } catch (const std::exception& e) {
    LogWriterFailure(app, kFailurePrefix + std::string(e.what()), dbDict);
    return std::string();
  }
}

}  // namespace orvana

/*
 * Holds one stored recording's paths, folders, user fields and record id, and carries out the
 * recording dialog's button actions on them. Values arrive through Fill; while a DialogScreen is
 * attached, path texts are written to and read from its boxes, and Detach copies the boxes back so
 * edits outlast the window. Opening goes through the open rule against the configured folder and
 * the file's extension, with a log line and a message box for every refusal. Rewriting reads the
 * recording's JSON back from the RecordStore and hands it to the INI or shortcut writer.
 */
#include "forms/dialog_form.h"

#include <exception>

#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/decimal.h"
#include "forms/open_rule.h"
#include "service/service_client.h"
#include "store/record_store.h"

namespace orvana {

// Keeps references only: app and store must outlive the form.
DialogForm::DialogForm(AppContext& app, RecordStore& store) : app_(app), store_(store) {}

void DialogForm::Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
                      const std::string& userFields, const std::string& linkFolder, const std::string& pdfFolder,
                      const std::string& recordId) {
  // The INI file and the shortcut share the row's link folder; only the PDF has its own.
  SetPathText(ExportFile::Ini, iniFile);
  folders_[Index(ExportFile::Ini)] = linkFolder;
  SetPathText(ExportFile::Shortcut, lnkFile);
  folders_[Index(ExportFile::Shortcut)] = linkFolder;
  SetPathText(ExportFile::Pdf, pdfFile);
  folders_[Index(ExportFile::Pdf)] = pdfFolder;
  userFields_ = userFields;
  if (screen_) screen_->SetText(ControlId::UserFieldsBox, userFields_);
  recordId_ = recordId;
}

void DialogForm::Attach(DialogScreen& screen) {
  screen_ = &screen;
  // The title is the fixed caption from the control table, not anything from the row.
  screen.SetText(ControlId::RecordingDialog, ControlCaption(ControlId::RecordingDialog));
  for (ExportFile file : kExportFiles) screen.SetText(PathBoxOf(file), paths_[Index(file)]);
  screen.SetText(ControlId::UserFieldsBox, userFields_);
}

void DialogForm::Detach() {
  if (!screen_) return;
  // Reads the boxes before dropping the screen, so PathText after closing returns what the user
  // last left in them.
  for (ExportFile file : kExportFiles) paths_[Index(file)] = screen_->Text(PathBoxOf(file));
  screen_ = nullptr;
}

std::string DialogForm::PathText(ExportFile file) const {
  // While attached the box is what counts, since the user may have edited it; otherwise the copy
  // from Fill, Detach or SetPathText.
  return screen_ ? screen_->Text(PathBoxOf(file)) : paths_.at(Index(file));
}

void DialogForm::SetPathText(ExportFile file, const std::string& text) {
  paths_.at(Index(file)) = text;
  if (screen_) screen_->SetText(PathBoxOf(file), text);
}

void DialogForm::Press(ControlId button) {
  switch (button) {
    case ControlId::OpenIniFileButton: OpenIniFile(); break;
    case ControlId::OpenShortcutButton: OpenShortcut(); break;
    case ControlId::OpenPdfButton: OpenPdf(); break;
    case ControlId::OpenIniFolderButton: OpenIniFolder(); break;
    case ControlId::OpenShortcutFolderButton: OpenShortcutFolder(); break;
    case ControlId::OpenPdfFolderButton: OpenPdfFolder(); break;
    case ControlId::RewriteIniButton: WriteIniFileAgain(); break;
    case ControlId::RewriteShortcutButton: WriteShortcutAgain(); break;
    default: break;
  }
}

void DialogForm::OpenFile(ExportFile file) {
  try {
    const std::string path = PathText(file);
    // An empty path means the row has no such file: nothing happens, not even a message.
    if (path.empty()) return;
    const std::string& folder = ConfiguredFolderOf(file);
    const std::string extension = ExtensionOf(file);
    switch (CheckFileToOpen(path, folder, extension)) {
      case OpenVerdict::Allowed: OpenPath(path); break;
      case OpenVerdict::OutsideFolder: RefuseOutside(path, folder); break;
      case OpenVerdict::WrongExtension:
        app_.WriteLog("Dialog: not opened, the file does not end in " + extension + ": " + path);
        app_.ui->MessageBox("Die Datei hat nicht die Endung " + extension + " und wird nicht geöffnet: " + path,
                            MessageKind::Error);
        break;
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
}

void DialogForm::OpenFolder(ExportFile file) {
  try {
    // The folder opened is the row's folder from Fill, checked against the configured one; the
    // path box plays no part.
    const std::string& path = FolderOf(file);
    if (path.empty()) return;
    const std::string& folder = ConfiguredFolderOf(file);
    if (CheckFolderToOpen(path, folder) == OpenVerdict::Allowed) OpenPath(path);
    else RefuseOutside(path, folder);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
}

// The database is shared by every user of the data folder, so a row may
// name anything; only what lies in the folder the program writes into is
// handed to the shell.
const std::string& DialogForm::ConfiguredFolderOf(ExportFile file) const {
  // The INI file and the shortcut are both checked against the configured link folder.
  return file == ExportFile::Pdf ? app_.cfg.pdfFolder : app_.cfg.linkFolder;
}

std::string DialogForm::ExtensionOf(ExportFile file) {
  switch (file) {
    case ExportFile::Ini: return ".ini";
    case ExportFile::Shortcut: return ".lnk";
    case ExportFile::Pdf: break;
  }
  // Reached for the PDF and for any value outside the three cases.
  return ".pdf";
}

void DialogForm::RefuseOutside(const std::string& path, const std::string& folder) {
  app_.WriteLog("Dialog: not opened, the path is not inside the configured folder " + folder + ": " + path);
  app_.ui->MessageBox("Der Pfad liegt nicht im eingestellten Ordner und wird nicht geöffnet: " + path,
                      MessageKind::Error);
}

void DialogForm::OpenPath(const std::string& path) { app_.ui->ShellOpen(path); }

void DialogForm::WriteAgain(ExportFile file) {
  if (file == ExportFile::Pdf) return;  // the PDF is the service's, never written here
  try {
    const bool ini = file == ExportFile::Ini;
    const std::string result = WriteFromStoredJson(ini);
    if (!result.empty()) {
      app_.ui->MessageBox("File created: " + result, MessageKind::Information);
      // The writer's path goes into the path box, so the next Open acts on the file just written.
      SetPathText(file, result);
    } else {
      app_.ui->MessageBox(ini ? "Could not create ini file!" : "Could not create lnk file!", MessageKind::Error);
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
}

// The written file's path; "" when the recording or its JSON text is missing
// or the writer refused.
std::string DialogForm::WriteFromStoredJson(bool ini) {
  if (recordId_.empty()) return {};
  // The id is kept as text; it must parse as a Decimal, then goes through ToInt32 to become the
  // store's key.
  auto id = Decimal::TryParse(recordId_);
  if (!id) return {};
  try {
    int32_t dbrefid = id->ToInt32();
    // The read connection is opened just for this look-up and closed once the JSON text is in
    // hand.
    store_.OpenReadConnection();
    std::string json = store_.GetJsonByDbRefId(dbrefid);
    store_.CloseReadConnection();
    // Parsed as stored: quotes and apostrophes inside texts stay as they were.
    JsonValue tree = json.empty() ? JsonValue() : ParseAnswer(json);
    // Only a dictionary tree reaches a writer; an empty text gives a default JsonValue, and any
    // other tree falls through to "".
    if (tree.IsDictionary()) return ini ? WriteIniFile(app_, tree.AsDictionary()) : WriteLnkFile(app_, tree.AsDictionary());
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
  return {};
}

}  // namespace orvana

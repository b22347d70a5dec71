#pragma once
// Dialog without a toolkit: one stored recording's three export files, with
// the eight actions of its buttons (open a file, open its folder, write the
// INI file or the shortcut again from the JSON text kept in the database).
#include <array>
#include <string>

#include "app/app_context.h"
#include "forms/screen.h"

namespace orvana {

class RecordStore;

class DialogForm {
 public:
  DialogForm(AppContext& app, RecordStore& store);

  // The row's values, before the dialog is shown (or again while it is).
  void Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
            const std::string& userFields, const std::string& linkFolder, const std::string& pdfFolder,
            const std::string& recordId);

  // The skin's dialog window exists: the values go to its controls, and
  // from now on the path boxes are read from there (the user may edit them).
  void Attach(DialogScreen& screen);
  // The dialog window closes.
  void Detach();

  // The eight buttons. A file or folder is opened only when it lies in the
  // configured PDF or link folder (and a file has the extension the program
  // gives it); anything else gets a message box and a log line.
  void OpenIniFile() { OpenFile(ExportFile::Ini); }
  void OpenShortcut() { OpenFile(ExportFile::Shortcut); }
  void OpenPdf() { OpenFile(ExportFile::Pdf); }
  void OpenIniFolder() { OpenFolder(ExportFile::Ini); }
  void OpenShortcutFolder() { OpenFolder(ExportFile::Shortcut); }
  void OpenPdfFolder() { OpenFolder(ExportFile::Pdf); }
  void WriteIniFileAgain() { WriteAgain(ExportFile::Ini); }
  void WriteShortcutAgain() { WriteAgain(ExportFile::Shortcut); }
  // The action of a button, for skins that know their buttons by id; any
  // other control does nothing.
  void Press(ControlId button);

  // A file's path as its box shows it, and the folder it belongs in.
  std::string PathText(ExportFile file) const;
  const std::string& FolderOf(ExportFile file) const { return folders_.at(Index(file)); }
  // The database id of the recording shown.
  const std::string& RecordId() const { return recordId_; }
  const std::string& UserFields() const { return userFields_; }

 private:
  AppContext& app_;
  RecordStore& store_;
  DialogScreen* screen_ = nullptr;
  std::array<std::string, 3> paths_;
  std::array<std::string, 3> folders_;
  std::string userFields_;
  std::string recordId_;

  static std::size_t Index(ExportFile file) { return static_cast<std::size_t>(file); }
  void OpenFile(ExportFile file);
  void OpenFolder(ExportFile file);
  // Writes the INI file or the shortcut again from the JSON text the
  // database keeps of the recording.
  void WriteAgain(ExportFile file);
  std::string WriteFromStoredJson(bool ini);
  void SetPathText(ExportFile file, const std::string& text);
  const std::string& ConfiguredFolderOf(ExportFile file) const;
  static std::string ExtensionOf(ExportFile file);
  void RefuseOutside(const std::string& path, const std::string& folder);
  void OpenPath(const std::string& path);
};

}  // namespace orvana

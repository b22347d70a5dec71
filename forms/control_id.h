#pragma once
// The controls of the main window and of the recording dialog, each named for
// what it is. A skin maps each id to its own control; the forms only
// ever speak of controls through these ids.
#include <string>

#include "app/runtime_config.h"

namespace orvana {

enum class ControlId : int {
  // ---- main window
  MainWindow = 100,  // the window itself: its text is the caption
  PageTabs,         // tab control; its selection is the page (0, 1, 2)
  // "Data View"
  RecordsGrid,
  PageScrollBar,
  PageLabel,
  StatusLabel,
  CountdownCaption,
  CountdownLabel,
  // "Settings"
  UserNameBox,
  PasswordBox,
  ValidateButton,
  RecordsFolderBox,
  RecordsFolderButton,
  LinkFolderBox,
  LinkFolderButton,
  ExportNoneOption,
  ExportIniOption,
  ExportShortcutOption,
  ExportBothOption,
  AutostartBox,
  IntervalBox,
  // "Advanced"
  LogFileBox,
  OpenLogFileButton,
  WeekStartPicker,
  RequestButton,
  // the tray menu
  TrayShowItem,
  TrayCloseItem,
  // "Settings", read-only: whether this workstation exports (set by IT)
  ExportingWorkstationLabel,

  // ---- recording dialog
  RecordingDialog = 200,  // the dialog itself: its text is the title
  IniPathBox,
  ShortcutPathBox,
  PdfPathBox,
  UserFieldsBox,
  OpenIniFileButton,
  OpenShortcutButton,
  RewriteIniButton,
  RewriteShortcutButton,
  OpenIniFolderButton,
  OpenShortcutFolderButton,
  OpenPdfButton,
  OpenPdfFolderButton,
};

// The three files of one recording that the recording dialog shows.
enum class ExportFile { Ini = 0, Shortcut = 1, Pdf = 2 };
inline constexpr ExportFile kExportFiles[] = {ExportFile::Ini, ExportFile::Shortcut, ExportFile::Pdf};

// The option button of an export mode; the four lie in the modes' order.
constexpr ControlId ExportModeOption(ExportMode mode) {
  return static_cast<ControlId>(static_cast<int>(ControlId::ExportNoneOption) + static_cast<int>(mode));
}
// The dialog's path box of a file.
constexpr ControlId PathBoxOf(ExportFile file) {
  return static_cast<ControlId>(static_cast<int>(ControlId::IniPathBox) + static_cast<int>(file));
}
// The dialog's eight buttons in the order of their ids (0..7).
constexpr ControlId DialogButton(int i) {
  return static_cast<ControlId>(static_cast<int>(ControlId::OpenIniFileButton) + i);
}
inline constexpr int kDialogButtonCount = 8;

// The control's name ("ExportShortcutOption", "RequestButton"): Qt object names, test look-ups.
const char* ControlName(ControlId id);
// The fixed caption a skin gives the control when it builds it ("Start
// Request", "Change Path", the export-mode texts); "" for controls whose
// text the forms write.
const char* ControlCaption(ControlId id);
// The visible label before a box of the recording dialog ("INI-Datei:"); "" for others.
const char* DialogLabel(ControlId id);
// What a screen reader calls a button whose caption alone does not say what
// it acts on ("PDF-Ordner öffnen" for the PDF row's "OpenDirectory"); "" where
// the caption says it.
const char* AccessibleName(ControlId id);

}  // namespace orvana

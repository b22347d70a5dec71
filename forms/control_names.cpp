/*
 * Maps each ControlId to its object name and fixed caption through one table, and gives the
 * recording dialog's German labels and screen-reader names through switches. A look-up by id never
 * fails: an id absent from the table or a switch yields an empty string, which for a caption means
 * the forms write the control's text themselves.
 */
#include "forms/control_id.h"

namespace orvana {
namespace {

// One row of the table; caption is "" where the text comes from the forms at run time.
struct Entry {
  ControlId id;
  const char* name;
  const char* caption;
};

// Lists every ControlId once, main window first, then the recording dialog. A new id needs a row
// here, or its name and caption come out empty. Row order does not matter to Find;
// ExportModeOption relies on the enum order of the four export options, not on this table.
constexpr Entry kControls[] = {
    {ControlId::MainWindow, "MainWindow", ""},
    {ControlId::PageTabs, "PageTabs", ""},
    {ControlId::RecordsGrid, "RecordsGrid", ""},
    {ControlId::PageScrollBar, "PageScrollBar", ""},
    {ControlId::PageLabel, "PageLabel", ""},
    {ControlId::StatusLabel, "StatusLabel", ""},
    {ControlId::CountdownCaption, "CountdownCaption", "Next data request (seconds): "},
    {ControlId::CountdownLabel, "CountdownLabel", "- - -"},
    {ControlId::UserNameBox, "UserNameBox", ""},
    {ControlId::PasswordBox, "PasswordBox", ""},
    {ControlId::ValidateButton, "ValidateButton", "Validate"},
    {ControlId::RecordsFolderBox, "RecordsFolderBox", ""},
    {ControlId::RecordsFolderButton, "RecordsFolderButton", "Change Path"},
    {ControlId::LinkFolderBox, "LinkFolderBox", ""},
    {ControlId::LinkFolderButton, "LinkFolderButton", "Change Path"},
    {ControlId::ExportNoneOption, "ExportNoneOption", "no creation at all! Download Pdfs only"},
    {ControlId::ExportIniOption, "ExportIniOption", "Only create ini files and download pdfs (KuvoLink, PraxisDoc)"},
    {ControlId::ExportShortcutOption, "ExportShortcutOption", "Only create lnk files and download pdfs (DocuBrowser)"},
    {ControlId::ExportBothOption, "ExportBothOption", "Create both, even it is not neccessary at all!!!!! and download pdfs"},
    {ControlId::AutostartBox, "AutostartBox", "Enable Autostart"},
    {ControlId::IntervalBox, "IntervalBox", ""},
    {ControlId::LogFileBox, "LogFileBox", ""},
    {ControlId::OpenLogFileButton, "OpenLogFileButton", "Open Logfile"},
    {ControlId::WeekStartPicker, "WeekStartPicker", ""},
    {ControlId::RequestButton, "RequestButton", "Start Request"},
    {ControlId::TrayShowItem, "TrayShowItem", "Show"},
    {ControlId::TrayCloseItem, "TrayCloseItem", "Close"},
    {ControlId::ExportingWorkstationLabel, "ExportingWorkstationLabel", ""},
    {ControlId::RecordingDialog, "RecordingDialog", "Name des Dialogfeldes"},
    {ControlId::IniPathBox, "IniPathBox", ""},
    {ControlId::ShortcutPathBox, "ShortcutPathBox", ""},
    {ControlId::PdfPathBox, "PdfPathBox", ""},
    {ControlId::UserFieldsBox, "UserFieldsBox", ""},
    {ControlId::OpenIniFileButton, "OpenIniFileButton", "OpenFile"},
    {ControlId::OpenShortcutButton, "OpenShortcutButton", "OpenFile"},
    {ControlId::RewriteIniButton, "RewriteIniButton", "CreateIniFile"},
    {ControlId::RewriteShortcutButton, "RewriteShortcutButton", "CreateLnkFile"},
    {ControlId::OpenIniFolderButton, "OpenIniFolderButton", "OpenDirectory"},
    {ControlId::OpenShortcutFolderButton, "OpenShortcutFolderButton", "OpenDirectory"},
    {ControlId::OpenPdfButton, "OpenPdfButton", "OpenFile"},
    {ControlId::OpenPdfFolderButton, "OpenPdfFolderButton", "OpenDirectory"},
};

// Linear scan where the first match wins; nullptr when the id has no row, which both callers turn
// into "".
const Entry* Find(ControlId id) {
  for (const Entry& e : kControls)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

const char* ControlName(ControlId id) {
  const Entry* e = Find(id);
  return e ? e->name : "";
}

const char* ControlCaption(ControlId id) {
  const Entry* e = Find(id);
  return e ? e->caption : "";
}

// Only the four boxes of the recording dialog have a visible label; every other id, the dialog's
// buttons included, gets "".
const char* DialogLabel(ControlId id) {
  switch (id) {
    case ControlId::IniPathBox: return "INI-Datei:";
    case ControlId::ShortcutPathBox: return "Verknüpfung:";
    case ControlId::PdfPathBox: return "PDF-Datei:";
    case ControlId::UserFieldsBox: return "Benutzerfelder:";
    default: return "";
  }
}

// Only the eight dialog buttons get a name here, because their captions (OpenFile, OpenDirectory
// and the like) repeat across rows and say nothing about which file or folder they act on.
const char* AccessibleName(ControlId id) {
  switch (id) {
    case ControlId::OpenIniFileButton: return "INI-Datei öffnen";
    case ControlId::OpenShortcutButton: return "Verknüpfung öffnen";
    case ControlId::RewriteIniButton: return "INI-Datei neu erstellen";
    case ControlId::RewriteShortcutButton: return "Verknüpfung neu erstellen";
    case ControlId::OpenIniFolderButton: return "INI-Ordner öffnen";
    case ControlId::OpenShortcutFolderButton: return "Verknüpfungsordner öffnen";
    case ControlId::OpenPdfButton: return "PDF-Datei öffnen";
    case ControlId::OpenPdfFolderButton: return "PDF-Ordner öffnen";
    default: return "";
  }
}

}  // namespace orvana

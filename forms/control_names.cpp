#include "forms/control_id.h"

namespace orvana {
namespace {

struct Entry {
  ControlId id;
  const char* name;
  const char* caption;
};

constexpr Entry kControls[] = {
    {ControlId::frmMain, "frmMain", ""},
    {ControlId::SSTab1, "SSTab1", ""},
    {ControlId::fgView, "fgView", ""},
    {ControlId::HScroll1, "HScroll1", ""},
    {ControlId::lblscroll, "lblscroll", ""},
    {ControlId::lblStatus, "lblStatus", ""},
    {ControlId::lbl_timer_0, "lbl_timer_0", "Next data request (seconds): "},
    {ControlId::lbl_timer_1, "lbl_timer_1", "- - -"},
    {ControlId::txt_username, "txt_username", ""},
    {ControlId::txt_password, "txt_password", ""},
    {ControlId::cmd_validate, "cmd_validate", "Validate"},
    {ControlId::txtPathRecordsFolder, "txtPathRecordsFolder", ""},
    {ControlId::cmdPathRecordsFolder, "cmdPathRecordsFolder", "Change Path"},
    {ControlId::txtPathIniFolder, "txtPathIniFolder", ""},
    {ControlId::cmdPathIniFolder, "cmdPathIniFolder", "Change Path"},
    {ControlId::opt_file_0, "opt_file_0", "no creation at all! Download Pdfs only"},
    {ControlId::opt_file_1, "opt_file_1", "Only create ini files and download pdfs (KuvoLink, PraxisDoc)"},
    {ControlId::opt_file_2, "opt_file_2", "Only create lnk files and download pdfs (DocuBrowser)"},
    {ControlId::opt_file_3, "opt_file_3", "Create both, even it is not neccessary at all!!!!! and download pdfs"},
    {ControlId::chk_autostart, "chk_autostart", "Enable Autostart"},
    {ControlId::cb_request_timer_time, "cb_request_timer_time", ""},
    {ControlId::txtLogfile, "txtLogfile", ""},
    {ControlId::cmdLogfile, "cmdLogfile", "Open Logfile"},
    {ControlId::DTPicker1, "DTPicker1", ""},
    {ControlId::cmdRequest, "cmdRequest", "Start Request"},
    {ControlId::mnuShow, "mnuShow", "Show"},
    {ControlId::mnuClose, "mnuClose", "Close"},
    {ControlId::Dialog, "Dialog", "Name des Dialogfeldes"},
    {ControlId::txtfilepath_0, "txtfilepath_0", ""},
    {ControlId::txtfilepath_1, "txtfilepath_1", ""},
    {ControlId::txtfilepath_2, "txtfilepath_2", ""},
    {ControlId::txtusrflds, "txtusrflds", ""},
    {ControlId::cmdOpen_0, "cmdOpen_0", "OpenFile"},
    {ControlId::cmdOpen_1, "cmdOpen_1", "OpenFile"},
    {ControlId::cmdOpen_2, "cmdOpen_2", "CreateIniFile"},
    {ControlId::cmdOpen_3, "cmdOpen_3", "CreateLnkFile"},
    {ControlId::cmdOpen_4, "cmdOpen_4", "OpenDirectory"},
    {ControlId::cmdOpen_5, "cmdOpen_5", "OpenDirectory"},
    {ControlId::cmdOpen_6, "cmdOpen_6", "OpenFile"},
    {ControlId::cmdOpen_7, "cmdOpen_7", "OpenDirectory"},
};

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

}  // namespace orvana

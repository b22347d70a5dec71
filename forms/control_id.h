#pragma once
// The controls of the main window and of the recording dialog, named as the
// windows name them. A skin maps each id to its own control; the forms only
// ever speak of controls through these ids.
#include <string>

namespace orvana {

enum class ControlId : int {
  // ---- main window
  frmMain = 100,  // the window itself: its text is the caption
  SSTab1,         // tab control; its selection is the page (0, 1, 2)
  // "Data View"
  fgView,
  HScroll1,
  lblscroll,
  lblStatus,
  lbl_timer_0,
  lbl_timer_1,
  // "Settings"
  txt_username,
  txt_password,
  cmd_validate,
  txtPathRecordsFolder,
  cmdPathRecordsFolder,
  txtPathIniFolder,
  cmdPathIniFolder,
  opt_file_0,
  opt_file_1,
  opt_file_2,
  opt_file_3,
  chk_autostart,
  cb_request_timer_time,
  // "Advanced"
  txtLogfile,
  cmdLogfile,
  DTPicker1,
  cmdRequest,
  // tray menu mnu1000
  mnuShow,
  mnuClose,

  // ---- recording dialog
  Dialog = 200,  // the dialog itself: its text is the title
  txtfilepath_0,
  txtfilepath_1,
  txtfilepath_2,
  txtusrflds,
  cmdOpen_0,
  cmdOpen_1,
  cmdOpen_2,
  cmdOpen_3,
  cmdOpen_4,
  cmdOpen_5,
  cmdOpen_6,
  cmdOpen_7,
};

// Members of the control arrays by index.
constexpr ControlId opt_file(int i) { return static_cast<ControlId>(static_cast<int>(ControlId::opt_file_0) + i); }
constexpr ControlId lbl_timer(int i) { return static_cast<ControlId>(static_cast<int>(ControlId::lbl_timer_0) + i); }
constexpr ControlId txtfilepath(int i) {
  return static_cast<ControlId>(static_cast<int>(ControlId::txtfilepath_0) + i);
}
constexpr ControlId cmdOpen(int i) { return static_cast<ControlId>(static_cast<int>(ControlId::cmdOpen_0) + i); }

// The control's name ("opt_file_2", "cmdRequest"): Qt object names, test look-ups.
const char* ControlName(ControlId id);
// The fixed caption a skin gives the control when it builds it ("Start
// Request", "Change Path", the export-mode texts); "" for controls whose
// text the forms write.
const char* ControlCaption(ControlId id);

}  // namespace orvana

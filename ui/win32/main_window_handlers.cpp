// frmMain's load sequence, handlers and unload. The work behind each handler
// lives in the core (request cycle, credential check, settings actions).
#include <commctrl.h>
#include <shobjidl.h>

#include <exception>

#include "app/core_api.h"
#include "app/folders.h"
#include "app/platform/text_win.h"
#include "store/record_store.h"
#include "sync/credential_check.h"
#include "sync/settings_actions.h"
#include "ui/win32/diagnostics_dialog.h"
#include "ui/win32/folder_picker.h"
#include "ui/win32/main_window.h"
#include "ui/win32/resource.h"

namespace orvana::win {

// Each dot-separated part of kAppVersion goes through std::stoi and back to text, so leading zeros
// drop: "2.04.010" gives the title plus " V2.4.10". A part that is not a number makes std::stoi
// throw.
std::string WindowCaption() {
  std::string caption = std::string(kAppTitle) + " V";
  std::string version = kAppVersion;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = version.find('.', start);
    const std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    caption += std::to_string(std::stoi(part));
    if (dot == std::string::npos) break;
    caption += '.';
    start = dot + 1;
  }
  return caption;
}

// The window stays hidden while it is filled. FormLoading makes the settings and scroll handlers
// return early, so filling the controls writes nothing back to the configuration.
void MainWindow::Form_Load() {
  app_.WriteLog("OrvanaIF Starting Gui-Element");
  FormLoading = true;
  ShowWindow(hwnd_, SW_HIDE);
  SetText(IDC_STATUS, "");  // the static control wraps words by itself
  SetWindowTextW(hwnd_, to_wide(WindowCaption()).c_str());
  HWND combo = Control(IDC_INTERVAL);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // Each item's data holds its own number, so FillControlsFromConfig can find the selection by
  // value rather than by position.
  for (int v : {0, 10, 20, 30, 60}) {
    const int i = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(std::to_wstring(v).c_str())));
    SendMessageW(combo, CB_SETITEMDATA, i, v);
  }
  TabCtrl_SetCurSel(tab_, 0);
  ShowPage(0);
  FillControlsFromConfig();
  DecideVisibility();
  // The first records page sets the scroll range and position, which the page label then reads.
  ShowRecordsPage(1);
  SetPageLabel("Page " + std::to_string(ScrollValue()) + " of " + std::to_string(ScrollMax()));
  AddTrayIcon();
  // The request timer starts only after every control is filled.
  SetTimerEnabled(true);
  FormLoading = false;
}

// The combo must already hold its items. An interval that matches no item data leaves selected at
// -1, and CB_SETCURSEL with -1 clears the selection. For example, 15 shows an empty box while
// RequestCountdown still holds 15.
void MainWindow::FillControlsFromConfig() {
  const RuntimeConfig& c = app_.cfg;
  SetChecked(IDC_AUTOSTART, c.strAutostart == "1");
  cycle_.RequestCountdown = c.iRequestTimerTime;
  HWND combo = Control(IDC_INTERVAL);
  int selected = -1;
  const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n && selected < 0; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == cycle_.RequestCountdown) selected = i;
  SendMessageW(combo, CB_SETCURSEL, selected, 0);
  SetText(IDC_RECORDS_FOLDER, c.strRecordsFolder);
  SetText(IDC_LINK_FOLDER, c.strLinkFolder);
  // A file mode outside 0..3 leaves the radio buttons as they were.
  if (c.iFileMode >= 0 && c.iFileMode <= 3)
    CheckRadioButton(Page(1), IDC_FILE_MODE0, IDC_FILE_MODE3, IDC_FILE_MODE0 + c.iFileMode);
  SetText(IDC_USERNAME, c.strUsername);
  SetText(IDC_PASSWORD, c.strPassword);
  SetText(IDC_LOGFILE, c.strAppDataFolder + kPathSepStr + "Log.txt");
}

void MainWindow::DecideVisibility() {
  // Reads back what FillControlsFromConfig put in the boxes. Any empty folder, user or password
  // shows the window so the user can complete the settings.
  if (Text(IDC_RECORDS_FOLDER).empty() || Text(IDC_PASSWORD).empty() || Text(IDC_USERNAME).empty()) {
    ShowWindow(hwnd_, SW_SHOW);
    app_.WriteLog("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data.");
  } else {
    app_.WriteLog("OrvanaIF Starting Gui-Element HIDDEN");
  }
}

void MainWindow::AddTrayIcon() {
  // The tray callbacks capture this. Form_Unload removes the tray icon before the window is
  // destroyed.
  tray_.firstCaption = [this] { return IsWindowVisible(hwnd_) ? std::wstring(L"Hide") : std::wstring(L"Show"); };
  tray_.onCommand = [this](UINT cmd) {
    if (cmd == IDM_SHOW) mnuShow_Click();
    else if (cmd == IDM_CLOSE) mnuClose_Click();
  };
  tray_.activePopup = [this]() -> HWND {
    // Gives the tray the last active popup only when it is not the main window itself, so a tray
    // click raises an open dialog or box.
    HWND top = hwnd_ ? GetLastActivePopup(hwnd_) : nullptr;
    return top != hwnd_ ? top : nullptr;
  };
  wchar_t caption[128] = {};
  // The tip is the window caption, cut to 127 characters plus the terminator.
  GetWindowTextW(hwnd_, caption, 128);
  tray_.Add(instance_, caption);
}

// ---- requests -------------------------------------------------------------

void MainWindow::Timer1_Timer() {
  // After every request path, AfterRequest runs a close that was deferred while the gate was busy.
  cycle_.Timer1_Timer();
  AfterRequest();
}

void MainWindow::cmdRequest_Click() {
  cycle_.cmdRequest_Click();
  AfterRequest();
}

void MainWindow::cmd_validate_Click() {
  ValidateCredentials(app_, client_, *this, gate_, Text(IDC_USERNAME), Text(IDC_PASSWORD));
  AfterRequest();
}

// A close asked for while a request let events through waits for its end,
// so the request never works on an unloaded window.
void MainWindow::AfterRequest() {
  // Unload sets closePending_ when it is called while the gate is busy.
  if (closePending_ && !gate_.Busy()) Unload();
}

void MainWindow::cmdLogfile_Click() {
  try {
    // If opening the log file throws, nothing is logged or shown.
    ShellOpen(Text(IDC_LOGFILE));
  } catch (const std::exception&) {
  }
}

// ---- records view ---------------------------------------------------------

void MainWindow::HScroll1_Change() {
  // During Form_Load, ShowRecordsPage(1) and the label are set directly, so changes made by the
  // scroll bar then are ignored.
  if (FormLoading) return;
  SetPageLabel("Page " + std::to_string(ScrollValue()) + " of " + std::to_string(ScrollMax()));
  ShowRecordsPage(ScrollValue());
}

void MainWindow::SSTab1_Click(int page) {
  try {
    if (page == 2) {
      // If the core's timestamp does not parse, the date control keeps its previous value.
      if (auto t = ParseDateTime(GetUtcTimestamp(app_))) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(t->year);
        st.wMonth = static_cast<WORD>(t->month);
        st.wDay = static_cast<WORD>(t->day);
        st.wHour = static_cast<WORD>(t->hour);
        st.wMinute = static_cast<WORD>(t->minute);
        st.wSecond = static_cast<WORD>(t->second);
        SendMessageW(Control(IDC_DATE), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
      }
    } else if (page == 1) {
      // Reloads the configuration before showing it. ShowSettingsValues can run opt_file_Click
      // when the file mode differs.
      RefreshRuntimeConfig(app_);
      ShowSettingsValues(app_.cfg.strRecordsFolder, app_.cfg.strLinkFolder, app_.cfg.iFileMode);
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In SSTab1_Click: ") + e.what());
  }
}

void MainWindow::fgView_DblClick() {
  const int r = grid_.CurrentRow();
  const int k = grid_.ColumnCount();
  DiagnosticsDialog dialog(app_, store_, instance_);
  // Passes the last columns (k-4, k-3, k-2, k-5) and column 0 of the current row to the dialog,
  // together with the link and PDF folders.
  dialog.Fill(grid_.Cell(r, k - 4), grid_.Cell(r, k - 3), grid_.Cell(r, k - 2), grid_.Cell(r, k - 5),
              app_.cfg.strLinkFolder, app_.cfg.strPdfFolder, grid_.Cell(r, 0));
  // openDialog_ points to this stack object only while ShowModal runs, so Form_Unload can close it
  // and let ShowModal return.
  openDialog_ = &dialog;
  dialog.ShowModal(hwnd_);
  openDialog_ = nullptr;
}

// ---- settings -------------------------------------------------------------

std::string MainWindow::BrowseFolder() {
  // When set, browseFolderHook replaces the shell folder chooser.
  if (browseFolderHook) return browseFolderHook();
  return PickFolder(hwnd_, L"Bitte einen Ordner ausw\u00e4hlen");
}

void MainWindow::cmdPathRecordsFolder_Click() {
  const std::string path = BrowseFolder();
  if (!path.empty()) SetText(IDC_RECORDS_FOLDER, path);
  // Also when the chooser was cancelled: a path typed into the box applies.
  ApplyRecordsFolder(app_, Text(IDC_RECORDS_FOLDER));
}

void MainWindow::cmdPathIniFolder_Click() {
  const std::string path = BrowseFolder();
  if (!path.empty()) SetText(IDC_LINK_FOLDER, path);
  // As with the records folder, a cancelled chooser still applies whatever the box holds.
  ApplyLinkFolder(app_, Text(IDC_LINK_FOLDER));
}

void MainWindow::cb_request_timer_time_Click() {
  HWND combo = Control(IDC_INTERVAL);
  const int i = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // No selection or FormLoading: nothing is applied.
  if (FormLoading || i < 0) return;
  wchar_t text[16] = {};
  // An item text of 16 characters or more would not fit the buffer with its terminator, so it is
  // skipped.
  if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) >= 16) return;
  SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
  // The item text is applied to the configuration together with the countdown held by the cycle.
  ApplyRequestTimerTime(app_, to_utf8(text), cycle_.RequestCountdown);
}

void MainWindow::opt_file_Click(int index) {
  if (FormLoading) return;
  ApplyFileMode(app_, static_cast<int16_t>(index));
}

void MainWindow::chk_autostart_Click() {
  if (FormLoading) return;
  ApplyAutostart(app_, Checked(IDC_AUTOSTART));
}

// ---- tray and closing -----------------------------------------------------

void MainWindow::mnuShow_Click() {
  if (IsWindowVisible(hwnd_)) {
    ShowWindow(hwnd_, SW_HIDE);
  } else {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);  // in direct answer to the user's menu choice
  }
}

void MainWindow::mnuClose_Click() { Unload(); }

void MainWindow::Unload() {
  // Repeat calls do nothing. A busy gate only marks the close, which AfterRequest completes once
  // the request ends.
  if (unloaded_) return;
  if (gate_.Busy()) {
    closePending_ = true;
    return;
  }
  unloaded_ = true;
  unloading_ = true;
  // Timer and tray go first, then the log lines, then the window, and onUnloaded is called last.
  Form_Unload();
  Form_Terminate();
  if (hwnd_) DestroyWindow(hwnd_);
  if (onUnloaded) onUnloaded();
}

void MainWindow::Form_Unload() {
  SetTimerEnabled(false);
  tray_.Remove();
  // Closing an open dialog ends its modal loop in fdView_DblClick, which then clears openDialog_.
  if (openDialog_) openDialog_->Close();
}

void MainWindow::Form_Terminate() {
  app_.WriteLog("OrvanaIF Application closed manually");
  app_.WriteLog("################################################end");
}

}  // namespace orvana::win

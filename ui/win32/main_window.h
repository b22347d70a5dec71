#pragma once
// frmMain on Windows: the frame with its tab control, the three pages from
// the resource script, the timer and the tray icon. Win32 messages become
// calls of the window's handlers; the handlers do their work through the
// toolkit-free core.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"
#include "ui/win32/records_grid.h"
#include "ui/win32/tray_icon.h"
#include "ui/win32/win_handles.h"

#undef MessageBox

namespace orvana {
class RecordStore;
class ServiceClient;
}  // namespace orvana

namespace orvana::win {

inline constexpr wchar_t kMainWindowClass[] = L"OrvanaIF.frmMain";
inline constexpr UINT_PTR kTimer1 = 1;

class DiagnosticsDialog;

class MainWindow : public UiPort, public RequestView {
 public:
  MainWindow(AppContext& app, RecordStore& store, ServiceClient& client, HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the frame and its pages, hidden. False when Windows refused.
  bool Create();
  void Form_Load();
  // Tray icon gone, dialog closed, the two closing lines logged, frame
  // destroyed (which ends the message loop). Runs once; a request in
  // progress finishes first.
  void Unload();
  // GetMessage loop with dialog navigation; returns the WM_QUIT code.
  int RunMessageLoop();

  HWND Hwnd() const { return hwnd_; }
  HWND Page(int index) const { return pages_.at(index); }
  // A control of any page by its id.
  HWND Control(int id) const;
  const TrayIcon& Tray() const { return tray_; }
  RequestCycle& Cycle() { return cycle_; }
  bool Unloaded() const { return unloaded_; }

  // UiPort
  void MessageBox(const std::string& text) override;
  void DoEvents() override;
  void ShellOpen(const std::string& path) override;

  // RequestView
  void SetStatus(const std::string& text, StatusColour colour) override;
  void SetCountdownText(const std::string& text) override;
  void SetRequestCaption(const std::string& caption) override;
  void SetPageLabel(const std::string& text) override;
  void ShowRecordsPage(int32_t page) override;
  int32_t ScrollValue() override;
  int32_t ScrollMax() override;
  DateTime PickedDate() override;
  void ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                          int16_t fileMode) override;
  void SetTimerEnabled(bool enabled) override;

  // Event handlers, named as the window's event table names them.
  void Timer1_Timer();
  void cmdRequest_Click();
  void cmd_validate_Click();
  void cmdLogfile_Click();
  void HScroll1_Change();
  void SSTab1_Click(int page);
  void fgView_DblClick();
  void cmdPathRecordsFolder_Click();
  void cmdPathIniFolder_Click();
  void cb_request_timer_time_Click();
  void opt_file_Click(int index);
  void chk_autostart_Click();
  void mnuShow_Click();
  void mnuClose_Click();

  bool FormLoading = false;
  // Test seams: replace the folder chooser and the shell.
  std::function<std::string()> browseFolderHook;
  std::function<void(const std::string&)> shellOpenHook;
  // Called once the window has unloaded.
  std::function<void()> onUnloaded;

 private:
  AppContext& app_;
  RecordStore& store_;
  ServiceClient& client_;
  HINSTANCE instance_;
  RequestGate gate_;
  RequestCycle cycle_;
  HWND hwnd_ = nullptr;
  HWND tab_ = nullptr;
  std::array<HWND, 3> pages_{};
  RecordsGrid grid_;
  TrayIcon tray_;
  OwnedFont font_;
  OwnedIcon bigIcon_, smallIcon_;
  bool statusRed_ = false;
  bool unloading_ = false;
  bool unloaded_ = false;
  bool closePending_ = false;
  DiagnosticsDialog* openDialog_ = nullptr;

  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ComboKeyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
  LRESULT OnFrameMessage(UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnPageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int code);
  bool OnNotify(HWND page, NMHDR& hdr, LRESULT& result);
  void OnScroll(int code);

  void CreatePages();
  void Layout();
  void ApplyFont();
  void ShowPage(int index);
  void FillControlsFromConfig();
  void DecideVisibility();
  void AddTrayIcon();
  void AfterRequest();
  void Form_Unload();
  void Form_Terminate();
  std::string BrowseFolder();

  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void SetVisible(int id, bool on);
};

// "OrvanaIF V1.0.2": each number of the version without leading zeros.
std::string WindowCaption();

}  // namespace orvana::win

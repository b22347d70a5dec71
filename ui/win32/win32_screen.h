#pragma once
// The Windows skin of the forms' screen: the frame with its tab control, the
// three pages from the resource script, the timer, the tray icon and the
// recording dialog. Screen calls become Win32 calls; Win32 messages become
// calls of the MainForm's event handlers. Nothing here decides anything.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/main_form.h"
#include "forms/screen.h"
#include "ui/win32/records_grid.h"
#include "ui/win32/tray_icon.h"
#include "ui/win32/win_handles.h"
#include "ui/win32/window_class.h"

namespace orvana::win {

inline constexpr wchar_t kMainWindowClass[] = L"" ORVANA_MAIN_WINDOW_CLASS;
inline constexpr UINT_PTR kTickTimerId = 1;
// Posted by a request's worker: lParam owns a std::function<void()> that
// runs on the window thread.
inline constexpr UINT kRunOnWindowThread = WM_APP + 2;

class DialogWindow;

// The colour a tone is drawn in under the colour scheme in use.
COLORREF ToneColour(TextTone tone);

class Win32Screen : public Screen {
 public:
  explicit Win32Screen(HINSTANCE instance) : instance_(instance) {}
  ~Win32Screen() override;
  Win32Screen(const Win32Screen&) = delete;
  Win32Screen& operator=(const Win32Screen&) = delete;

  // The form whose handlers the window's events call.
  void SetForm(MainForm* form) { form_ = form; }
  // Creates the frame and its pages, hidden. False when Windows refused.
  bool Create();
  // GetMessage loop with dialog navigation; returns the WM_QUIT code.
  int RunMessageLoop();
  // One message as the loop handles it: the window's keys (dialog
  // navigation, mnemonics, the page keys) first, then translate and dispatch.
  void RouteMessage(MSG& m);
  // The DPI the window lays itself out for.
  UINT Dpi() const { return dpi_; }

  HWND Hwnd() const { return hwnd_; }
  HWND Page(int index) const { return pages_.at(index); }
  // A control of any page by its id (resource.h).
  HWND Control(int id) const;
  HWND Control(ControlId id) const { return Control(static_cast<int>(id)); }
  const TrayIcon& Tray() const { return tray_; }

  // Test seams: replace the folder chooser and the shell.
  std::function<std::string()> browseFolderHook;
  std::function<void(const std::string&)> shellOpenHook;

  // ---- Screen
  void SetText(ControlId id, const std::string& text) override;
  std::string Text(ControlId id) override;
  void SetTextTone(ControlId id, TextTone tone) override;
  void SetChecked(ControlId id, bool checked) override;
  bool Checked(ControlId id) override;
  void SetVisible(ControlId id, bool visible) override;
  void SetEnabled(ControlId id, bool enabled) override;
  bool HasFocus(ControlId id) override;
  bool IsModified(ControlId id) override;
  void SetItems(ControlId id, const std::vector<std::string>& items) override;
  void SetSelection(ControlId id, int index) override;
  int Selection(ControlId id) override;
  void SetGridColumns(ControlId id, const std::vector<std::string>& headers) override;
  void SetGridRows(ControlId id, const std::vector<std::vector<std::string>>& rows) override;
  void SetGridCurrentRow(ControlId id, int row) override;
  int GridCurrentRow(ControlId id) override;
  void SetScrollRange(ControlId id, int minimum, int maximum) override;
  void SetScrollValue(ControlId id, int value) override;
  int ScrollValue(ControlId id) override;
  void SetDateTime(ControlId id, const DateTime& value) override;
  DateTime GetDateTime(ControlId id) override;
  void ShowWindow() override;
  void HideWindow() override;
  void MinimizeWindow() override;
  bool WindowVisible() override;
  bool TrayAvailable() override;
  void AddTrayIcon(const std::string& tip) override;
  void RemoveTrayIcon() override;
  void SetTrayLook(TrayLook look, const std::string& tip) override;
  void ShowNotification(const std::string& title, const std::string& text, bool warning) override;
  TrayIcon& MutableTray() { return tray_; }
  void StartTimer(int intervalMs) override;
  void StopTimer() override;
  std::string BrowseFolder(const std::string& title) override;
  void MessageBox(const std::string& text, MessageKind kind, BoxSource source) override;
  void ShellOpen(const std::string& path) override;
  void RunOnWindowThread(std::function<void()> fn) override;
  void ShowDialog(DialogForm& dialog) override;
  void CloseDialog() override;
  void EndProgram() override;

 private:
  HINSTANCE instance_;
  MainForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  // The frame as other threads may post to it; cleared when it goes.
  std::atomic<HWND> postTarget_{nullptr};
  HWND tab_ = nullptr;
  std::array<HWND, 3> pages_{};
  RecordsGrid grid_;
  TrayIcon tray_;
  OwnedFont font_;
  OwnedIcon smallIcon_, bigIcon_;
  UINT dpi_ = 96;
  // Each page control's place as the page resource put it, with the dialog
  // base units it was placed in: layouts scale from there to the font in use.
  struct Placed {
    HWND hwnd;
    RECT rect;
  };
  std::array<std::vector<Placed>, 3> places_;
  SIZE templateUnits_{0, 0}, templatePage_{0, 0}, fontUnits_{0, 0};
  SIZE minFrame_{0, 0};
  HWND lastFocus_ = nullptr;
  std::map<int, TextTone> tones_;
  std::wstring trayShowCaption_ = L"Show", trayCloseCaption_ = L"Close";
  DialogWindow* dialog_ = nullptr;
  bool ending_ = false;

  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ComboKeyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
  LRESULT OnFrameMessage(UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnPageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int code);
  bool OnNotify(NMHDR& hdr, LRESULT& result);
  void OnScroll(int code);
  void CreatePages();
  // Font, icons, columns and sizes for dpi_, then the layout.
  void ApplyDpi();
  void ReloadIcons();
  // The pages' size at which nothing is cut and the grid shows a whole page.
  SIZE NaturalPageSize() const;
  int ScaleX(int v) const { return MulDiv(v, fontUnits_.cx, templateUnits_.cx ? templateUnits_.cx : 1); }
  int ScaleY(int v) const { return MulDiv(v, fontUnits_.cy, templateUnits_.cy ? templateUnits_.cy : 1); }
  // Tab control and pages to the client area.
  void Layout();
  void LayoutPage(int index, SIZE size);
  void ShowPage(int index);
  // A page chosen by the keyboard or the tab strip: shown and reported.
  void SwitchPage(int index);
  bool HandleWindowKeys(MSG& m);
  void OnNextControl(WPARAM wp, LPARAM lp);
  HWND NextTabStop(HWND from, bool previous) const;
  // Enter: the push button that has the focus is pressed.
  void PressFocusedButton();
  void SaveFocus();
  void RestoreFocus();
};

}  // namespace orvana::win

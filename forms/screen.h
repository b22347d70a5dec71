#pragma once
// What the forms need from a window toolkit. A skin (Qt, Win32, a test fake)
// implements these calls on its controls and turns the user's actions into
// plain calls on the form (MainForm::RequestChosenWeek(), OnExportModeChosen(i),
// Tick(), ...). The rules live in the forms; a skin decides nothing.
//
// A skin reports only what the user did: when the form itself sets a text,
// a check mark, a selection or a scroll value, the skin raises no event back.
// Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/ui_port.h"
#include "forms/control_id.h"

namespace orvana {

class DialogForm;

// Why the main window is asked to close.
enum class CloseReason {
  CloseBox,     // its close box or system menu: only hides the window
  Program,      // the program itself
  SessionEnd,   // the session ends (log-off, shutdown)
  TaskManager,  // the task manager or a termination signal
};

// What became of a close request: the skin lets its window go only when the
// program ends.
enum class CloseResult { WindowHidden, ProgramEnds };

// The pages of the main window, in the order of their tabs.
enum class Page { DataView = 0, Settings = 1, Advanced = 2 };

// The tray icon's image: the program's icon, or the same with a warning badge.
enum class TrayLook { Normal, Warning };

// Who raised a message box: the user's own action, or a timed request the
// user did not start.
enum class BoxSource { User, TimedRequest };

// What a text's colour says; the skin picks the colour from the colour scheme
// in use, so the text stays readable on a dark or high-contrast one.
enum class TextTone {
  Normal,   // the scheme's text colour
  Failure,  // a red that reads on the scheme's face (its own colours under high contrast)
};

// The controls of the recording dialog.
class DialogScreen {
 public:
  virtual ~DialogScreen() = default;
  virtual void SetText(ControlId id, const std::string& text) = 0;
  virtual std::string Text(ControlId id) = 0;
};

// The main window, its tray icon and the program-wide services it offers.
class Screen {
 public:
  virtual ~Screen() = default;

  // ---- any control
  // Label caption, box text, button caption, menu item caption; for MainWindow
  // the window caption.
  virtual void SetText(ControlId id, const std::string& text) = 0;
  virtual std::string Text(ControlId id) = 0;
  virtual void SetTextTone(ControlId id, TextTone tone) = 0;
  // Option buttons and the check box. Setting one option button does not
  // touch the others; the form sets each of them.
  virtual void SetChecked(ControlId id, bool checked) = 0;
  virtual bool Checked(ControlId id) = 0;
  virtual void SetVisible(ControlId id, bool visible) = 0;
  virtual void SetEnabled(ControlId id, bool enabled) = 0;
  // Whether the control has the keyboard focus.
  virtual bool HasFocus(ControlId id) = 0;
  // A text box: whether the user changed its text since the form last set it.
  virtual bool IsModified(ControlId id) = 0;

  // ---- lists: the interval box's entries; the selected index of the
  // interval box and of the tab control PageTabs (-1: none)
  virtual void SetItems(ControlId id, const std::vector<std::string>& items) = 0;
  virtual void SetSelection(ControlId id, int index) = 0;
  virtual int Selection(ControlId id) = 0;

  // ---- the records grid RecordsGrid: header row, data rows (row 0 is the first
  // data row), the current row, selected as a whole row (-1: none)
  virtual void SetGridColumns(ControlId id, const std::vector<std::string>& headers) = 0;
  virtual void SetGridRows(ControlId id, const std::vector<std::vector<std::string>>& rows) = 0;
  virtual void SetGridCurrentRow(ControlId id, int row) = 0;
  virtual int GridCurrentRow(ControlId id) = 0;

  // ---- the page scroll bar PageScrollBar
  virtual void SetScrollRange(ControlId id, int minimum, int maximum) = 0;
  virtual void SetScrollValue(ControlId id, int value) = 0;
  virtual int ScrollValue(ControlId id) = 0;

  // ---- the date picker WeekStartPicker: a UTC wall time, never converted
  // to or from local time. GetDateTime gives a value that is no valid date
  // and time (IsValidDateTime) when the picker holds none.
  virtual void SetDateTime(ControlId id, const DateTime& value) = 0;
  virtual DateTime GetDateTime(ControlId id) = 0;

  // ---- the window
  virtual void ShowWindow() = 0;  // shown, restored and brought to the front
  virtual void HideWindow() = 0;
  virtual void MinimizeWindow() = 0;
  virtual bool WindowVisible() = 0;

  // ---- the tray icon and its menu (TrayShowItem, TrayCloseItem; captions by SetText).
  // Before the menu opens the skin calls MainForm::OnTrayMenuOpening().
  virtual bool TrayAvailable() = 0;
  virtual void AddTrayIcon(const std::string& tip) = 0;
  virtual void RemoveTrayIcon() = 0;
  // The icon's image and tip; the tip may hold a second line ("\n").
  virtual void SetTrayLook(TrayLook look, const std::string& tip) = 0;
  // A notification from the tray icon (a balloon on Windows), a warning or
  // an information. A click on it
  // calls MainForm::OnNotificationClicked().
  virtual void ShowNotification(const std::string& title, const std::string& text, bool warning) = 0;

  // ---- the one-second timer: each tick calls MainForm::Tick()
  virtual void StartTimer(int intervalMs) = 0;
  virtual void StopTimer() = 0;

  // ---- services
  // Folder chooser with the given title; "" when cancelled.
  virtual std::string BrowseFolder(const std::string& title) = 0;
  // Modal box, OK button only, caption "OrvanaIF", with the kind's icon. A
  // box of a timed request shows without taking the focus from where the
  // user is typing.
  virtual void MessageBox(const std::string& text, MessageKind kind, BoxSource source) = 0;
  // The shell's "open" action on a file or folder.
  virtual void ShellOpen(const std::string& path) = 0;
  // Called from another thread (a request's worker): `fn` runs later on the
  // window thread, from its own event loop, in the order of the calls.
  virtual void RunOnWindowThread(std::function<void()> fn) = 0;
  // Shows the recording dialog modally, owned by the main window, and
  // returns when it closes. The skin builds the dialog window, calls
  // dialog.Attach(its DialogScreen) before showing it, routes its
  // buttons to the dialog's actions and calls dialog.Detach()
  // when it closes.
  virtual void ShowDialog(DialogForm& dialog) = 0;
  // Closes the open recording dialog, if any (the main window unloads).
  virtual void CloseDialog() = 0;
  // The window has unloaded and written its closing lines: the skin removes
  // it and leaves its event loop. The form calls it once.
  virtual void EndProgram() = 0;
};

}  // namespace orvana

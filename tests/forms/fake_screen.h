/*
 * Records every Screen and DialogScreen call a form makes in public members, so a test can check
 * what the form set and can also stage what the user did before it calls a handler. Controls live
 * in a map keyed by ControlId. operator[] and every override create a control on first use, so an
 * untouched control reads as FakeControl's defaults. Work the form posts to the window thread
 * waits in the window member until a test drains it. The on... hooks let a test act while a
 * dialog, folder chooser, message box or tray update is in progress. A name placed in broken makes
 * each call that checks that name throw before it changes any state.
 */
#pragma once
// A screen without a display: every call lands in plain members the tests
// read and write. Like a real skin it raises no events for the form's own
// calls; a test plays the user by setting a control and calling the handler.
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/dialog_form.h"
#include "forms/screen.h"
#include "support/window_queue.h"

namespace orvana::test {

// One record carries every property any kind of control can have, and each override touches only
// the fields that suit its control. A selection or currentRow of -1 means nothing is picked, which
// is what SetItems and SetGridRows fall back to.
struct FakeControl {
  std::string text;
  TextTone tone = TextTone::Normal;
  bool checked = false;
  bool visible = true;
  bool enabled = true;
  bool focused = false;
  bool modified = false;  // the user typed since the form set the text
  std::vector<std::string> items;
  int selection = -1;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  int currentRow = -1;
  // These three fields are the scroll bar's state. The scroll setters keep value inside [minimum,
  // maximum], but a test writing the fields directly is not clamped.
  int minimum = 0, maximum = 0, value = 0;
  DateTime dateTime;
};

// Gives a dialog form nothing but text storage keyed by control. Reading an id that was never set
// inserts it and returns an empty string.
class FakeDialogScreen : public DialogScreen {
 public:
  void SetText(ControlId id, const std::string& text) override { texts[id] = text; }
  std::string Text(ControlId id) override { return texts[id]; }
  std::map<ControlId, std::string> texts;
};

class FakeScreen : public Screen {
 public:
  // Creates the control with default values on first use, so a test can stage a control before the
  // form ever touches it.
  FakeControl& operator[](ControlId id) { return controls[id]; }

  void SetText(ControlId id, const std::string& text) override {
    // The check comes before the write, so a call that throws leaves the control exactly as it
    // was.
    Fail("SetText");
    controls[id].text = text;
    // Text set by the form counts as unmodified. A test sets modified itself to stand for typing.
    controls[id].modified = false;
  }
  std::string Text(ControlId id) override { return controls[id].text; }
  void SetTextTone(ControlId id, TextTone tone) override {
    Fail("SetTextTone");
    controls[id].tone = tone;
  }
  void SetChecked(ControlId id, bool checked) override { controls[id].checked = checked; }
  bool Checked(ControlId id) override { return controls[id].checked; }
  void SetVisible(ControlId id, bool visible) override { controls[id].visible = visible; }
  void SetEnabled(ControlId id, bool enabled) override { controls[id].enabled = enabled; }
  bool HasFocus(ControlId id) override { return controls[id].focused; }
  bool IsModified(ControlId id) override { return controls[id].modified; }
  void SetItems(ControlId id, const std::vector<std::string>& items) override {
    controls[id].items = items;
    // New items drop any earlier selection, so the form has to select again after every refill.
    controls[id].selection = -1;
  }
  void SetSelection(ControlId id, int index) override { controls[id].selection = index; }
  int Selection(ControlId id) override { return controls[id].selection; }
  void SetGridColumns(ControlId id, const std::vector<std::string>& headers) override {
    controls[id].columns = headers;
  }
  // A grid that is refilled forgets its cursor, as the widget grids do.
  void SetGridRows(ControlId id, const std::vector<std::vector<std::string>>& rows) override {
    Fail("SetGridRows");
    controls[id].rows = rows;
    controls[id].currentRow = -1;
  }
  void SetGridCurrentRow(ControlId id, int row) override { controls[id].currentRow = row; }
  int GridCurrentRow(ControlId id) override { return controls[id].currentRow; }
  void SetScrollRange(ControlId id, int minimum, int maximum) override {
    FakeControl& c = controls[id];
    c.minimum = minimum;
    c.maximum = maximum;
    // Narrowing the range pulls the current value into it. For example, value 5 with a new range
    // of 1..3 becomes min(max(5,1),3) = 3, and a value below the minimum rises to the minimum.
    c.value = std::min(std::max(c.value, minimum), maximum);
  }
  void SetScrollValue(ControlId id, int value) override {
    FakeControl& c = controls[id];
    // A test that scrolls to 7 on a 1..2 bar gets value 2, so ScrollValue never reports a page
    // outside the range.
    c.value = std::min(std::max(value, c.minimum), c.maximum);
  }
  int ScrollValue(ControlId id) override {
    Fail("ScrollValue");
    return controls[id].value;
  }
  void SetDateTime(ControlId id, const DateTime& value) override {
    Fail("SetDateTime");
    controls[id].dateTime = value;
  }
  DateTime GetDateTime(ControlId id) override {
    Fail("GetDateTime");
    return controls[id].dateTime;
  }

  void ShowWindow() override {
    windowVisible = true;
    // Showing also clears minimized, so minimized stays true only until the window is shown again.
    minimized = false;
  }
  void HideWindow() override {
    Fail("HideWindow");
    windowVisible = false;
  }
  void MinimizeWindow() override { minimized = true; }
  bool WindowVisible() override { return windowVisible; }

  bool TrayAvailable() override { return trayAvailable; }
  void AddTrayIcon(const std::string& tip) override {
    trayIcon = true;
    trayTip = tip;
  }
  void RemoveTrayIcon() override { trayIcon = false; }
  void SetTrayLook(TrayLook look, const std::string& tip) override {
    trayLook = look;
    trayTip = tip;
    // Every tip is appended, not only the latest, so a test can check the order in which tray
    // states were shown.
    trayTips.push_back(tip);
    // The hook runs after the new look and tip are stored, so it sees the updated tray.
    if (onTrayLook) onTrayLook();
  }
  void ShowNotification(const std::string& title, const std::string& text, bool warning) override {
    Fail("ShowNotification");
    notifications.push_back({title, text, warning});
  }

  void StartTimer(int intervalMs) override {
    timerActive = true;
    // The interval is kept so a test can check the rate the form asked for. StopTimer clears only
    // timerActive and leaves the interval as it was.
    timerInterval = intervalMs;
  }
  void StopTimer() override {
    Fail("StopTimer");
    timerActive = false;
  }

  std::string BrowseFolder(const std::string& title) override {
    browseTitles.push_back(title);
    if (onBrowseFolder) onBrowseFolder();
    // The same nextFolder answers every call until a test changes it.
    return nextFolder;
  }
  void MessageBox(const std::string& text, MessageKind kind, BoxSource source) override {
    Fail("MessageBox");
    boxes.push_back(text);
    // boxes and boxKinds grow together, so index i of one matches index i of the other.
    // onMessageBox sees the text only after both have been recorded.
    boxKinds.push_back({kind, source});
    if (onMessageBox) onMessageBox(text);
  }
  void ShellOpen(const std::string& path) override {
    Fail("ShellOpen");
    opened.push_back(path);
  }
  // Work is only queued here. It runs when a test drives window with RunOne or RunUntil, which
  // lets the test choose where window-thread work falls between its own steps.
  void RunOnWindowThread(std::function<void()> fn) override { window.Post(std::move(fn)); }
  // Runs the dialog synchronously, like a modal loop: the dialog is attached to a fresh
  // FakeDialogScreen, onDialog plays the user while it is open, and then the dialog is detached.
  void ShowDialog(DialogForm& dialog) override {
    Fail("ShowDialog");
    ++dialogsShown;
    // This screen lives only for the duration of the call, so its texts cannot be read once
    // ShowDialog returns.
    FakeDialogScreen ds;
    dialog.Attach(ds);
    if (onDialog) onDialog(dialog, ds);
    dialog.Detach();
  }
  // Only counts the call. ShowDialog still returns when onDialog does.
  void CloseDialog() override { ++dialogsClosed; }
  void EndProgram() override { ++programEnds; }

  std::map<ControlId, FakeControl> controls;
  bool windowVisible = false, minimized = false;
  // The tray starts out available, so a form gets one unless a test sets trayAvailable to false.
  bool trayAvailable = true, trayIcon = false;
  std::string trayTip;
  TrayLook trayLook = TrayLook::Normal;
  std::vector<std::string> trayTips;  // every tip set, in order
  struct Notification {
    std::string title, text;
    bool warning = true;
  };
  std::vector<Notification> notifications;
  bool timerActive = false;
  int timerInterval = 0;
  std::string nextFolder;
  std::vector<std::string> browseTitles, boxes, opened;
  std::vector<std::pair<MessageKind, BoxSource>> boxKinds;  // of each box, in order
  // Counters for dialogs shown and closed and for program ends. The close tests expect programEnds
  // to reach exactly 1, however many close paths ran.
  int dialogsShown = 0, dialogsClosed = 0, programEnds = 0;
  std::function<void(const std::string&)> onMessageBox;
  // Runs while the folder chooser is open.
  std::function<void()> onBrowseFolder;
  // Runs inside a tray update, where the Windows shell lets sent messages in.
  std::function<void()> onTrayLook;
  // Plays the user inside an open dialog. Without it, a dialog is attached and detached again at
  // once.
  std::function<void(DialogForm&, FakeDialogScreen&)> onDialog;
  WindowQueue window;
  // Calls named here throw, as a toolkit call that fails would.
  std::set<std::string> broken;

 private:
  void Fail(const char* call) const {
    // Every broken call throws the same message, which is why each expected failure line ends in
    // ": injected".
    if (broken.count(call)) throw std::runtime_error("injected");
  }
};

}  // namespace orvana::test

#pragma once
// MainWindow: the Qt skin of the main window. It builds the controls, carries
// out the form's Screen calls on them and hands every user action to the
// MainForm, which owns the rules.
#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "forms/main_form.h"
#include "forms/screen.h"

class QAction;
class QDateTimeEdit;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace orvana {

class RecordingDialog;

class MainWindow : public QMainWindow, public Screen {
  Q_OBJECT

 public:
  MainWindow(AppContext& app, RecordStore& store, ServiceClient& client, QWidget* parent = nullptr);
  ~MainWindow() override;

  MainForm& Form() { return form_; }
  // The control a form id names (widget, action or timer).
  QObject* Control(ControlId id) const;

  // Seams for tests and headless runs: when set, they replace the modal
  // box, the shell, the folder chooser and the modal dialog.
  std::function<void(const std::string&)> messageBoxHook;
  std::function<void(const std::string&)> shellOpenHook;
  std::function<std::string()> browseFolderHook;
  std::function<void(RecordingDialog&)> dialogHook;
  // Whether the desktop offers a tray.
  std::function<bool()> trayAvailable;
  // When set, receives each notification instead of the tray's message.
  std::function<void(const std::string& title, const std::string& text)> notificationHook;

  // Screen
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
  TrayLook CurrentTrayLook() const { return trayLook_; }
  void StartTimer(int intervalMs) override;
  void StopTimer() override;
  std::string BrowseFolder(const std::string& title) override;
  void MessageBox(const std::string& text, MessageKind kind, BoxSource source) override;
  void ShellOpen(const std::string& path) override;
  void RunOnWindowThread(std::function<void()> fn) override;
  void ShowDialog(DialogForm& dialog) override;
  void CloseDialog() override;
  void EndProgram() override;

 signals:
  // The form has unloaded: the program ends.
  void unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MainForm form_;
  std::map<ControlId, QObject*> controls_;
  std::map<ControlId, TextTone> tones_;  // drawn again when the palette changes
  QTimer* tickTimer_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  TrayLook trayLook_ = TrayLook::Normal;
  QMenu* trayMenu_ = nullptr;
  RecordingDialog* openDialog_ = nullptr;
  bool ending_ = false;

  template <typename W>
  W* Add(ControlId id, W* widget);
  template <typename W>
  W* Get(ControlId id) const;
  void BuildControls();
  QWidget* BuildDataViewPage();
  QWidget* BuildSettingsPage();
  QWidget* BuildLoginFrame();
  QWidget* BuildRegistryFrame();
  QWidget* BuildFileModeFrame();
  QWidget* BuildAdvancedPage();
  void GiveAccessKeysTheirControls();
  void BuildTrayMenu();
  void ConnectHandlers();
  void OpenCalendar(QDateTimeEdit& picker);
  void ShowTone(ControlId id, TextTone tone);
};

template <typename W>
W* MainWindow::Add(ControlId id, W* widget) {
  widget->setObjectName(QString::fromLatin1(ControlName(id)));
  controls_[id] = widget;
  return widget;
}

template <typename W>
W* MainWindow::Get(ControlId id) const {
  return qobject_cast<W*>(Control(id));
}

}  // namespace orvana

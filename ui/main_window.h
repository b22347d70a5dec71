#pragma once
// frmMain: the program's only main window. It lives in the tray, shows the
// stored recordings, the settings and the manual request, and is the
// program's message interface (UiPort) and the request cycle's view.
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSystemTrayIcon;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace orvana {

class RecordStore;
class ServiceClient;
class Dialog;
struct RecordsPage;

class frmMain : public QMainWindow, public UiPort, public RequestView {
  Q_OBJECT

 public:
  frmMain(AppContext& app, RecordStore& store, ServiceClient& client, QWidget* parent = nullptr);
  ~frmMain() override;

  void Form_Load();
  // Form_Unload and Form_Terminate: tray icon gone, other windows closed,
  // the two closing lines logged, then unloaded() is emitted. Runs once; a
  // request in progress finishes first.
  void Unload();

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
  // Brings the tray menu's first item up to date ("Hide" / "Show").
  void UpdateTrayMenu();

  RequestCycle& Cycle() { return cycle_; }
  bool FormLoading = false;

  // Seams for tests and headless runs: when set, they replace the modal
  // box, the shell, the folder chooser and the modal diagnostics dialog.
  std::function<void(const std::string&)> messageBoxHook;
  std::function<void(const std::string&)> shellOpenHook;
  std::function<std::string()> browseFolderHook;
  std::function<void(Dialog&)> dialogHook;
  // Whether the desktop offers a tray; asked at load and by the close box.
  std::function<bool()> trayAvailable;

 signals:
  void unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppContext& app_;
  RecordStore& store_;
  ServiceClient& client_;
  RequestGate gate_;
  RequestCycle cycle_;
  bool unloading_ = false;
  bool unloaded_ = false;
  bool closePending_ = false;
  Dialog* openDialog_ = nullptr;

  // Controls.
  QTabWidget* SSTab1 = nullptr;
  QTableWidget* fgView = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QLabel* lblscroll = nullptr;
  QLabel* lblStatus = nullptr;
  std::array<QLabel*, 2> lbl_timer{};
  QTimer* Timer1 = nullptr;
  QLineEdit* txtLogfile = nullptr;
  QPushButton* cmdLogfile = nullptr;
  QDateTimeEdit* DTPicker1 = nullptr;
  QPushButton* cmdRequest = nullptr;
  QLineEdit* txtPathRecordsFolder = nullptr;
  QPushButton* cmdPathRecordsFolder = nullptr;
  QLineEdit* txtPathIniFolder = nullptr;
  QPushButton* cmdPathIniFolder = nullptr;
  std::array<QRadioButton*, 4> opt_file{};
  QCheckBox* chk_autostart = nullptr;
  QComboBox* cb_request_timer_time = nullptr;
  QLineEdit* txt_username = nullptr;
  QLineEdit* txt_password = nullptr;
  QPushButton* cmd_validate = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* mnu1000 = nullptr;
  QAction* mnuShow = nullptr;
  QAction* mnuClose = nullptr;

  void BuildControls();
  QWidget* BuildDataViewPage();
  QWidget* BuildSettingsPage();
  QWidget* BuildLoginFrame();
  QWidget* BuildRegistryFrame();
  QWidget* BuildFileModeFrame();
  QWidget* BuildAdvancedPage();
  void ConnectHandlers();
  void FillControlsFromConfig();
  void DecideVisibility();
  void AddTrayIcon();
  void ShowWithoutTray();
  void FillGrid(const RecordsPage& page);
  std::string BrowseFolder();
  void AfterRequest();
  void Form_Unload();
  void Form_Terminate();
};

}  // namespace orvana

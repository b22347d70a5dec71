#pragma once
// MainWindow without a toolkit: the load sequence and its log lines, the
// visibility decision, the tray menu, the close and unload protocol, the
// records page, the settings handlers and the request cycle's view. It
// speaks to the window only through Screen; the skin calls the event
// handlers below when the user acts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/ui_port.h"
#include "app/watchdog.h"
#include "forms/export_health.h"
#include "forms/screen.h"
#include "sync/request_cycle.h"
#include "sync/request_view.h"

namespace orvana {

class RecordStore;
class ServiceClient;
class DialogForm;

// Whether this workstation exported at its last request.
enum class ExportsHere { NotYetKnown, Yes, No };
// The Settings page's line on which workstation exports, in the user's words.
std::string ExportingWorkstationText(ExportingWorkstation mode, ExportsHere here);

class MainForm : public UiPort, public RequestView {
 public:
  MainForm(AppContext& app, RecordStore& store, ServiceClient& client, Screen& screen);
  ~MainForm() override;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // ---- events the skin raises
  void Load();
  // Any attempt to close the window. The close box only hides it; every
  // other reason unloads the window and ends the program.
  CloseResult OnCloseRequested(CloseReason reason);
  // TearDownWindow and LogClosingLines, then the tray icon goes and
  // Screen::EndProgram. Runs once; a request in progress finishes first.
  void Unload();
  void Tick();
  void RequestChosenWeek();
  void ValidateLogin();
  void OpenLogFile();
  void OnPageScrolled();
  void OnPageChanged(Page page);
  void OpenSelectedRecording();
  void ChooseRecordsFolder();
  void ChooseLinkFolder();
  void OnIntervalChosen();
  void OnIntervalTyped();
  void OnExportModeChosen(ExportMode mode);
  void OnAutostartToggled();
  // The tray menu is about to open: its first item follows the window.
  void OnTrayMenuOpening();
  void ToggleWindowFromTray();
  void CloseFromTray();
  // The skin found no tray after all (it vanished, or never came up).
  void TrayLost();
  // The user clicked the notification: the window opens on the page that
  // fixes what it was about.
  void OnNotificationClicked();

  // ---- UiPort
  void MessageBox(const std::string& text, MessageKind kind) override;
  void ShellOpen(const std::string& path) override;
  void ShowExportProgress(std::size_t done, std::size_t total) override;
  void DatabaseUnavailable(const std::string& text) override;
  void DatabaseOpened() override;

  // ---- RequestView
  void SetStatus(const std::string& text, StatusColour colour) override;
  void SetCountdownText(const std::string& text) override;
  void SetRequestCaption(const std::string& caption) override;
  void SetPageLabel(const std::string& text) override;
  void ShowRecordsPage(int32_t page) override;
  int32_t ScrollValue() override;
  int32_t ScrollMax() override;
  DateTime PickedDate() override;
  void ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                          ExportMode exportMode) override;
  void SetTimerEnabled(bool enabled) override;
  void RunOnWindowThread(std::function<void()> fn) override;

  RequestCycle& Cycle() { return cycle_; }
  ExportHealth& Health() { return health_; }
  // Started by Load, stopped by Unload; its limit may be set before Load.
  Watchdog& WindowWatchdog() { return watchdog_; }
  bool loading = false;
  bool Unloaded() const { return unloaded_; }
  // The dialog being shown, if any.
  DialogForm* OpenDialog() const { return openDialog_; }

 private:
  AppContext& app_;
  RecordStore& store_;
  ServiceClient& client_;
  Screen& screen_;
  RequestGate gate_;
  RequestCycle cycle_;
  ExportHealth health_;
  // After health_, which it reports to: it ends first.
  Watchdog watchdog_;
  bool unloaded_ = false;
  bool closePending_ = false;
  // The database's box is out (or on its way) and the database has not
  // opened since.
  bool databaseBoxShown_ = false;
  int32_t scrollMax_ = 1;
  std::vector<std::string> intervals_;
  // The interval entry in force: the one shown at load or applied last.
  int appliedInterval_ = -1;
  std::vector<std::string> gridColumns_;
  std::vector<std::vector<std::string>> gridRows_;
  DialogForm* openDialog_ = nullptr;

  void FillControlsFromConfig();
  void ShowExportingWorkstation(ExportsHere here);
  void DecideVisibility();
  void AddTrayIcon();
  void ShowPageLabel();
  void SelectExportMode(ExportMode mode, bool runHandler);
  std::string GridCell(int row, int column) const;
  std::string BrowseFolder();
  void MarkSavedWhenApplied(ControlId box, const std::string& inForce);
  void AfterRequest();
  void TearDownWindow();
  void LogClosingLines();
};

// "OrvanaIF V1.0.2": each number of the version without leading zeros.
std::string WindowCaption();

}  // namespace orvana

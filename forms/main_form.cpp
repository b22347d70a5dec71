// The main window's life: the load sequence, the visibility decision, the
// tray menu and the close and unload protocol.
#include "forms/main_form.h"

#include <exception>
#include <iterator>

#include "app/folders.h"
#include "app/runtime_config.h"
#include "forms/dialog_form.h"

namespace orvana {
namespace {

constexpr int kTimerIntervalMs = 1000;
constexpr const char* kIntervals[] = {"0", "10", "20", "30", "60"};

}  // namespace

std::string WindowCaption() {
  std::string caption = std::string(kAppTitle) + " V";
  std::string version = kAppVersion;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t dot = version.find('.', start);
    std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!first) caption += '.';
    caption += std::to_string(std::stoi(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return caption;
}

MainForm::MainForm(AppContext& app, RecordStore& store, ServiceClient& client, Screen& screen)
    : app_(app),
      store_(store),
      client_(client),
      screen_(screen),
      cycle_(app, store, client, *this, gate_),
      health_(app, store, screen),
      watchdog_(app.clock) {
  watchdog_.onHang = [this](const std::string& state, long long silent) { health_.OnWindowHung(state, silent); };
  watchdog_.onAnswering = [this](long long silent) { health_.OnWindowAnswering(silent); };
  cycle_.onRequestDone = [this](const RequestOutcome& outcome) {
    health_.OnRequestDone(outcome);
    ShowExportingWorkstation(outcome.exportsElsewhere.empty() ? ExportsHere::Yes : ExportsHere::No);
  };
  cycle_.onRequestEnded = [this] { AfterRequest(); };
  // While a request runs, the buttons that would start another are greyed
  // out, so a press never goes unanswered.
  gate_.onChange = [this](bool busy) {
    if (unloaded_) return;
    screen_.SetEnabled(ControlId::RequestButton, !busy);
    screen_.SetEnabled(ControlId::ValidateButton, !busy);
  };
}

MainForm::~MainForm() = default;

// Every step runs even when one before it failed: a window that loads
// half is still a window the user can reach from the tray.
void MainForm::Load() {
  auto step = [this](const char* what, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In Form_Load (") + what + "): " + e.what());
    }
  };
  app_.WriteLog("OrvanaIF Starting Gui-Element");
  loading = true;
  step("hide", [&] { screen_.HideWindow(); });
  step("status", [&] { screen_.SetText(ControlId::StatusLabel, ""); });
  step("caption", [&] { screen_.SetText(ControlId::MainWindow, WindowCaption()); });
  step("intervals", [&] {
    intervals_.assign(std::begin(kIntervals), std::end(kIntervals));
    screen_.SetItems(ControlId::IntervalBox, intervals_);
  });
  step("page", [&] { screen_.SetSelection(ControlId::PageTabs, 0); });
  step("controls", [&] { FillControlsFromConfig(); });
  step("visibility", [&] { DecideVisibility(); });
  step("records", [&] { ShowRecordsPage(1); });
  step("page label", [&] { ShowPageLabel(); });
  step("tray", [&] { AddTrayIcon(); });
  step("health", [&] { health_.Start(); });
  step("timer", [&] { screen_.StartTimer(kTimerIntervalMs); });
  step("watchdog", [&] { watchdog_.Start(); });
  loading = false;
}

void MainForm::FillControlsFromConfig() {
  const RuntimeConfig& c = app_.cfg;
  screen_.SetChecked(ControlId::AutostartBox, c.autostart);
  cycle_.RestartCountdown();
  int selected = -1;
  for (size_t i = 0; i < intervals_.size() && selected < 0; ++i)
    if (std::to_string(cycle_.CountdownSeconds()) == intervals_[i]) selected = static_cast<int>(i);
  screen_.SetSelection(ControlId::IntervalBox, selected);
  appliedInterval_ = selected;
  screen_.SetText(ControlId::RecordsFolderBox, c.recordsFolder);
  screen_.SetText(ControlId::LinkFolderBox, c.linkFolder);
  SelectExportMode(c.exportMode, false);
  screen_.SetText(ControlId::UserNameBox, c.userName);
  screen_.SetText(ControlId::PasswordBox, c.password);
  screen_.SetText(ControlId::LogFileBox, c.dataFolder + kPathSepStr + "Log.txt");
  ShowExportingWorkstation(ExportsHere::NotYetKnown);
}

std::string ExportingWorkstationText(ExportingWorkstation mode, ExportsHere here) {
  switch (mode) {
    case ExportingWorkstation::Never: return "Export: nie (diese Arbeitsstation zeigt nur an)";
    case ExportingWorkstation::Always: return "Export: immer (diese Arbeitsstation exportiert)";
    case ExportingWorkstation::Auto: break;
  }
  if (here == ExportsHere::Yes) return "Export: automatisch (diese Arbeitsstation exportiert)";
  if (here == ExportsHere::No) return "Export: automatisch (eine andere Arbeitsstation exportiert)";
  return "Export: automatisch";
}

void MainForm::ShowExportingWorkstation(ExportsHere here) {
  try {
    screen_.SetText(ControlId::ExportingWorkstationLabel, ExportingWorkstationText(app_.cfg.exportingWorkstation, here));
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In showing the exporting workstation: ") + e.what());
  }
}

void MainForm::DecideVisibility() {
  if (screen_.Text(ControlId::RecordsFolderBox).empty() || screen_.Text(ControlId::PasswordBox).empty() ||
      screen_.Text(ControlId::UserNameBox).empty()) {
    screen_.ShowWindow();
    app_.WriteLog("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data.");
  } else {
    app_.WriteLog("OrvanaIF Starting Gui-Element HIDDEN");
  }
}

// Without a tray a hidden window could never be reached again, so it shows
// itself.
void MainForm::AddTrayIcon() {
  screen_.SetText(ControlId::TrayShowItem, "Show");
  screen_.SetText(ControlId::TrayCloseItem, "Close");
  screen_.AddTrayIcon(screen_.Text(ControlId::MainWindow));
  OnTrayMenuOpening();
  if (!screen_.TrayAvailable()) TrayLost();
}

void MainForm::TrayLost() {
  if (unloaded_ || screen_.WindowVisible()) return;
  app_.WriteLog("OrvanaIF no system tray available, showing the window.");
  screen_.ShowWindow();
  OnTrayMenuOpening();
}

void MainForm::OnTrayMenuOpening() {
  screen_.SetText(ControlId::TrayShowItem, screen_.WindowVisible() ? "Hide" : "Show");
}

void MainForm::ToggleWindowFromTray() {
  if (screen_.WindowVisible()) screen_.HideWindow();
  else screen_.ShowWindow();
  OnTrayMenuOpening();
}

void MainForm::CloseFromTray() { Unload(); }

void MainForm::OnNotificationClicked() {
  if (unloaded_) return;
  const Page page = health_.NoticePage();
  screen_.ShowWindow();
  screen_.SetSelection(ControlId::PageTabs, static_cast<int>(page));
  OnPageChanged(page);
  OnTrayMenuOpening();
}

void MainForm::OpenLogFile() {
  try {
    ShellOpen(screen_.Text(ControlId::LogFileBox));
  } catch (const std::exception&) {
  }
}

// ---- closing ---------------------------------------------------------------

CloseResult MainForm::OnCloseRequested(CloseReason reason) {
  if (unloaded_) return CloseResult::ProgramEnds;
  if (reason != CloseReason::CloseBox) {
    Unload();
    return CloseResult::ProgramEnds;
  }
  // The close box only hides the window; the program lives on in the tray.
  // Without a tray a hidden window could never be reached again, so it is
  // minimized instead.
  if (screen_.TrayAvailable()) screen_.HideWindow();
  else screen_.MinimizeWindow();
  OnTrayMenuOpening();
  return CloseResult::WindowHidden;
}

// A close that came while the window waited for the user inside a request
// (a message box of its end) unloads once that request has ended.
void MainForm::AfterRequest() {
  if (closePending_ && !gate_.Busy()) Unload();
}

void MainForm::Unload() {
  if (unloaded_) return;
  if (gate_.Busy()) {
    // The request's worker cuts its transfers and stops after the recording
    // in hand; its end is shown before the closing lines are written, so the
    // log and status.json say how far it came.
    app_.closing.Request();
    cycle_.WaitForRequest();
    if (unloaded_) return;
    if (gate_.Busy()) {
      closePending_ = true;
      return;
    }
  }
  unloaded_ = true;
  watchdog_.Stop();  // the timer stops now; its silence is no hang
  TearDownWindow();
  // No request runs any more: another workstation may take over at once.
  cycle_.ReleaseClaim();
  // Before the closing lines, which stay the last of the log.
  try {
    health_.Stop();
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In Form_Unload: ") + e.what());
  }
  LogClosingLines();
  // Last: the shell may take its time over the icon (seconds under Wine),
  // and a session end must find the closing lines written well before its
  // handler returns. Nothing is logged after them; the icon goes with the
  // process in any case.
  try {
    screen_.RemoveTrayIcon();
  } catch (...) {
  }
  screen_.EndProgram();
}

void MainForm::TearDownWindow() {
  auto step = [this](auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In Form_Unload: ") + e.what());
    }
  };
  step([&] { screen_.StopTimer(); });
  step([&] {
    if (openDialog_) screen_.CloseDialog();
  });
}

void MainForm::LogClosingLines() {
  app_.WriteLog("OrvanaIF Application closed manually");
  app_.WriteLog("################################################end");
}

}  // namespace orvana

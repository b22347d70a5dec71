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
    : app_(app), store_(store), client_(client), screen_(screen), cycle_(app, store, client, *this, gate_) {}

MainForm::~MainForm() = default;

// Every step runs even when one before it failed: a window that loads
// half is still a window the user can reach from the tray.
void MainForm::Form_Load() {
  auto step = [this](const char* what, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In Form_Load (") + what + "): " + e.what());
    }
  };
  app_.WriteLog("OrvanaIF Starting Gui-Element");
  FormLoading = true;
  step("hide", [&] { screen_.HideWindow(); });
  step("status", [&] { screen_.SetText(ControlId::lblStatus, ""); });
  step("caption", [&] { screen_.SetText(ControlId::frmMain, WindowCaption()); });
  step("intervals", [&] {
    intervals_.assign(std::begin(kIntervals), std::end(kIntervals));
    screen_.SetItems(ControlId::cb_request_timer_time, intervals_);
  });
  step("page", [&] { screen_.SetSelection(ControlId::SSTab1, 0); });
  step("controls", [&] { FillControlsFromConfig(); });
  step("visibility", [&] { DecideVisibility(); });
  step("records", [&] { ShowRecordsPage(1); });
  step("page label", [&] { ShowPageLabel(); });
  step("tray", [&] { AddTrayIcon(); });
  step("timer", [&] { screen_.StartTimer(kTimerIntervalMs); });
  FormLoading = false;
}

void MainForm::FillControlsFromConfig() {
  const RuntimeConfig& c = app_.cfg;
  screen_.SetChecked(ControlId::chk_autostart, c.strAutostart == "1");
  cycle_.RequestCountdown = c.iRequestTimerTime;
  int selected = -1;
  for (size_t i = 0; i < intervals_.size() && selected < 0; ++i)
    if (std::to_string(cycle_.RequestCountdown) == intervals_[i]) selected = static_cast<int>(i);
  screen_.SetSelection(ControlId::cb_request_timer_time, selected);
  screen_.SetText(ControlId::txtPathRecordsFolder, c.strRecordsFolder);
  screen_.SetText(ControlId::txtPathIniFolder, c.strLinkFolder);
  SelectFileMode(c.iFileMode, false);
  screen_.SetText(ControlId::txt_username, c.strUsername);
  screen_.SetText(ControlId::txt_password, c.strPassword);
  screen_.SetText(ControlId::txtLogfile, c.strAppDataFolder + kPathSepStr + "Log.txt");
}

void MainForm::DecideVisibility() {
  if (screen_.Text(ControlId::txtPathRecordsFolder).empty() || screen_.Text(ControlId::txt_password).empty() ||
      screen_.Text(ControlId::txt_username).empty()) {
    screen_.ShowWindow();
    app_.WriteLog("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data.");
  } else {
    app_.WriteLog("OrvanaIF Starting Gui-Element HIDDEN");
  }
}

// Without a tray a hidden window could never be reached again, so it shows
// itself.
void MainForm::AddTrayIcon() {
  screen_.SetText(ControlId::mnuShow, "Show");
  screen_.SetText(ControlId::mnuClose, "Close");
  screen_.AddTrayIcon(screen_.Text(ControlId::frmMain));
  mnu1000_Opening();
  if (!screen_.TrayAvailable()) TrayLost();
}

void MainForm::TrayLost() {
  if (unloaded_ || screen_.WindowVisible()) return;
  app_.WriteLog("OrvanaIF no system tray available, showing the window.");
  screen_.ShowWindow();
  mnu1000_Opening();
}

void MainForm::mnu1000_Opening() {
  screen_.SetText(ControlId::mnuShow, screen_.WindowVisible() ? "Hide" : "Show");
}

void MainForm::mnuShow_Click() {
  if (screen_.WindowVisible()) screen_.HideWindow();
  else screen_.ShowWindow();
  mnu1000_Opening();
}

void MainForm::mnuClose_Click() { Unload(); }

void MainForm::cmdLogfile_Click() {
  try {
    ShellOpen(screen_.Text(ControlId::txtLogfile));
  } catch (const std::exception&) {
  }
}

// ---- closing ---------------------------------------------------------------

bool MainForm::Form_QueryUnload(UnloadMode mode) {
  if (unloaded_) return false;
  if (mode != UnloadMode::FormControlMenu) {
    Unload();
    return false;
  }
  // The close box only hides the window; the program lives on in the tray.
  // Without a tray a hidden window could never be reached again, so it is
  // minimized instead.
  if (screen_.TrayAvailable()) screen_.HideWindow();
  else screen_.MinimizeWindow();
  mnu1000_Opening();
  return true;
}

// A close asked for while a request let events through waits for its end,
// so the request never works on an unloaded window.
void MainForm::AfterRequest() {
  if (closePending_ && !gate_.Busy()) Unload();
}

void MainForm::Unload() {
  if (unloaded_) return;
  if (gate_.Busy()) {
    closePending_ = true;
    return;
  }
  unloaded_ = true;
  Form_Unload();
  Form_Terminate();
  screen_.EndProgram();
}

void MainForm::Form_Unload() {
  auto step = [this](auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      app_.WriteLog(std::string("Failure In Form_Unload: ") + e.what());
    }
  };
  step([&] { screen_.StopTimer(); });
  step([&] { screen_.RemoveTrayIcon(); });
  step([&] {
    if (openDialog_) screen_.CloseDialog();
  });
}

void MainForm::Form_Terminate() {
  app_.WriteLog("OrvanaIF Application closed manually");
  app_.WriteLog("################################################end");
}

}  // namespace orvana

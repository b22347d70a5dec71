// The main form as the request cycle's view and as the program's message
// interface, and the handlers that start a request.
#include <exception>
#include <utility>

#include "forms/main_form.h"

namespace orvana {

// ---- UiPort

void MainForm::MessageBox(const std::string& text, MessageKind kind) {
  Watchdog::Activity doing(watchdog_, "showing a message box");
  screen_.MessageBox(text, kind, cycle_.AutomaticRunning() ? BoxSource::TimedRequest : BoxSource::User);
}
// A database that stays away is one stop, however many opens fail: one box
// until it opens again. The box comes on a turn of the window's own, never
// from inside what reported it, so while nobody answers it the request's end
// (and with it the next request, which may find the database back) goes on:
// an unattended reception PC must not stop exporting over one box.
void MainForm::DatabaseUnavailable(const std::string& text) {
  if (databaseBoxShown_ || unloaded_) return;
  databaseBoxShown_ = true;
  screen_.RunOnWindowThread([this, text] {
    if (!unloaded_) MessageBox(text, MessageKind::Error);
  });
}
void MainForm::DatabaseOpened() { databaseBoxShown_ = false; }
void MainForm::ShellOpen(const std::string& path) { screen_.ShellOpen(path); }
void MainForm::ShowExportProgress(std::size_t done, std::size_t total) { health_.ShowProgress(done, total); }

// ---- RequestView

void MainForm::SetStatus(const std::string& text, StatusColour colour) {
  screen_.SetText(ControlId::StatusLabel, text);
  screen_.SetTextTone(ControlId::StatusLabel, colour == StatusColour::Red ? TextTone::Failure : TextTone::Normal);
}

void MainForm::SetCountdownText(const std::string& text) { screen_.SetText(ControlId::CountdownLabel, text); }
void MainForm::SetRequestCaption(const std::string& caption) { screen_.SetText(ControlId::RequestButton, caption); }
void MainForm::SetPageLabel(const std::string& text) { screen_.SetText(ControlId::PageLabel, text); }
int32_t MainForm::ScrollValue() { return screen_.ScrollValue(ControlId::PageScrollBar); }
int32_t MainForm::ScrollMax() { return scrollMax_; }
DateTime MainForm::PickedDate() { return screen_.GetDateTime(ControlId::WeekStartPicker); }

// A box the user is typing a path into keeps it: the refresh would put the
// old path back, and "Change Path" would then apply that instead.
void MainForm::ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                                  ExportMode exportMode) {
  for (const auto& [box, path] : {std::pair{ControlId::RecordsFolderBox, &recordsFolder},
                                  std::pair{ControlId::LinkFolderBox, &linkFolder}})
    if (!screen_.HasFocus(box) && !screen_.IsModified(box)) screen_.SetText(box, *path);
  SelectExportMode(exportMode, true);
}

void MainForm::SetTimerEnabled(bool enabled) {
  if (enabled && !unloaded_) {
    screen_.StartTimer(1000);
    watchdog_.Resume();
  } else {
    // A manual request or the login check stops the timer on purpose.
    watchdog_.Pause();
    screen_.StopTimer();
  }
}

void MainForm::RunOnWindowThread(std::function<void()> fn) { screen_.RunOnWindowThread(std::move(fn)); }

// ---- handlers that run a request

void MainForm::Tick() {
  if (unloaded_) return;
  watchdog_.Beat(gate_.Busy());
  health_.Heartbeat();
  Watchdog::Activity doing(watchdog_, "handling its timer");
  cycle_.Tick();
}

void MainForm::RequestChosenWeek() {
  if (unloaded_) return;
  cycle_.RequestChosenWeek();
}

void MainForm::ValidateLogin() {
  if (unloaded_) return;
  cycle_.ValidateLogin(screen_.Text(ControlId::UserNameBox), screen_.Text(ControlId::PasswordBox));
}

}  // namespace orvana

// The main form as the request cycle's view and as the program's message
// interface, and the handlers that start a request.
#include <exception>

#include "forms/main_form.h"
#include "sync/credential_check.h"

namespace orvana {

// ---- UiPort

void MainForm::MessageBox(const std::string& text) { screen_.MessageBox(text); }
void MainForm::DoEvents() { screen_.DoEvents(); }
void MainForm::ShellOpen(const std::string& path) { screen_.ShellOpen(path); }

// ---- RequestView

void MainForm::SetStatus(const std::string& text, StatusColour colour) {
  screen_.SetText(ControlId::lblStatus, text);
  screen_.SetTextColour(ControlId::lblStatus, colour == StatusColour::Red ? 0xFF0000u : 0x000000u);
}

void MainForm::SetCountdownText(const std::string& text) { screen_.SetText(ControlId::lbl_timer_1, text); }
void MainForm::SetRequestCaption(const std::string& caption) { screen_.SetText(ControlId::cmdRequest, caption); }
void MainForm::SetPageLabel(const std::string& text) { screen_.SetText(ControlId::lblscroll, text); }
int32_t MainForm::ScrollValue() { return screen_.ScrollValue(ControlId::HScroll1); }
int32_t MainForm::ScrollMax() { return scrollMax_; }
DateTime MainForm::PickedDate() { return screen_.GetDateTime(ControlId::DTPicker1); }

void MainForm::ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                                  int16_t fileMode) {
  screen_.SetText(ControlId::txtPathRecordsFolder, recordsFolder);
  screen_.SetText(ControlId::txtPathIniFolder, linkFolder);
  SelectFileMode(fileMode, true);
}

void MainForm::SetTimerEnabled(bool enabled) {
  if (enabled && !unloaded_) screen_.StartTimer(1000);
  else screen_.StopTimer();
}

// ---- handlers that run a request

void MainForm::Timer1_Timer() {
  if (unloaded_) return;
  cycle_.Timer1_Timer();
  AfterRequest();
}

void MainForm::cmdRequest_Click() {
  if (unloaded_) return;
  cycle_.cmdRequest_Click();
  AfterRequest();
}

void MainForm::cmd_validate_Click() {
  if (unloaded_) return;
  ValidateCredentials(app_, client_, *this, gate_, screen_.Text(ControlId::txt_username),
                      screen_.Text(ControlId::txt_password));
  AfterRequest();
}

}  // namespace orvana

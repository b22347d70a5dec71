// The "Settings" page's handlers. The work itself lives in
// sync/settings_actions; here the controls are read and written.
#include "forms/main_form.h"
#include "sync/settings_actions.h"

namespace orvana {

std::string MainForm::BrowseFolder() { return screen_.BrowseFolder("Bitte einen Ordner auswählen"); }

void MainForm::cmdPathRecordsFolder_Click() {
  std::string path = BrowseFolder();
  if (!path.empty()) screen_.SetText(ControlId::txtPathRecordsFolder, path);
  // Also when the chooser was cancelled: a path typed into the box applies.
  ApplyRecordsFolder(app_, screen_.Text(ControlId::txtPathRecordsFolder));
}

void MainForm::cmdPathIniFolder_Click() {
  std::string path = BrowseFolder();
  if (!path.empty()) screen_.SetText(ControlId::txtPathIniFolder, path);
  ApplyLinkFolder(app_, screen_.Text(ControlId::txtPathIniFolder));
}

void MainForm::cb_request_timer_time_Click() {
  if (FormLoading) return;
  const int index = screen_.Selection(ControlId::cb_request_timer_time);
  if (index < 0 || index >= static_cast<int>(intervals_.size())) return;
  ApplyRequestTimerTime(app_, intervals_[index], cycle_.RequestCountdown);
}

// Choosing an entry with the keyboard applies it too.
void MainForm::cb_request_timer_time_KeyUp() { cb_request_timer_time_Click(); }

void MainForm::opt_file_Click(int index) {
  if (FormLoading || index < 0 || index > 3) return;
  ApplyFileMode(app_, static_cast<int16_t>(index));
}

void MainForm::chk_autostart_Click() {
  if (FormLoading) return;
  ApplyAutostart(app_, screen_.Checked(ControlId::chk_autostart));
}

// Presses the export-mode button of a mode. Outside the load, a change of
// the pressed button runs its handler as a click would, so the switches
// follow what the page shows.
void MainForm::SelectFileMode(int16_t mode, bool runHandler) {
  if (mode < 0 || mode > 3) return;
  const bool changed = !screen_.Checked(opt_file(mode));
  screen_.SetChecked(opt_file(mode), true);
  for (int i = 0; i < 4; ++i)
    if (i != mode) screen_.SetChecked(opt_file(i), false);
  if (runHandler && changed) opt_file_Click(mode);
}

}  // namespace orvana

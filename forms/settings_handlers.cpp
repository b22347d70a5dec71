// The "Settings" page's handlers. The work itself lives in
// sync/settings_actions; here the controls are read and written.
#include "forms/main_form.h"
#include "sync/settings_actions.h"

namespace orvana {

std::string MainForm::BrowseFolder() { return screen_.BrowseFolder("Bitte einen Ordner auswählen"); }

void MainForm::ChooseRecordsFolder() {
  std::string path = BrowseFolder();
  if (!path.empty()) screen_.SetText(ControlId::RecordsFolderBox, path);
  // Also when the chooser was cancelled: a path typed into the box applies.
  ApplyRecordsFolder(app_, screen_.Text(ControlId::RecordsFolderBox));
  MarkSavedWhenApplied(ControlId::RecordsFolderBox, app_.cfg.recordsFolder);
}

void MainForm::ChooseLinkFolder() {
  std::string path = BrowseFolder();
  if (!path.empty()) screen_.SetText(ControlId::LinkFolderBox, path);
  ApplyLinkFolder(app_, screen_.Text(ControlId::LinkFolderBox));
  MarkSavedWhenApplied(ControlId::LinkFolderBox, app_.cfg.linkFolder);
}

// A typed path now in force is no longer the user's unsaved text, so the
// refresh shows the settings' path there again; one refused stays as typed.
void MainForm::MarkSavedWhenApplied(ControlId box, const std::string& inForce) {
  const std::string typed = screen_.Text(box);
  if (typed == inForce) screen_.SetText(box, typed);
}

void MainForm::OnIntervalChosen() {
  if (loading) return;
  const int index = screen_.Selection(ControlId::IntervalBox);
  if (index < 0 || index >= static_cast<int>(intervals_.size())) return;
  // Focus, a key that moves nothing or the entry picked again: the interval
  // in force stays, with its countdown and without a log line.
  if (index == appliedInterval_) return;
  appliedInterval_ = index;
  if (ApplyRequestInterval(app_, intervals_[index])) cycle_.RestartCountdown();
}

// Choosing an entry with the keyboard applies it too; a key that leaves the
// entry as it was changes nothing.
void MainForm::OnIntervalTyped() { OnIntervalChosen(); }

void MainForm::OnExportModeChosen(ExportMode mode) {
  if (loading || !IsExportMode(mode)) return;
  ApplyExportMode(app_, mode);
}

void MainForm::OnAutostartToggled() {
  if (loading) return;
  ApplyAutostart(app_, screen_.Checked(ControlId::AutostartBox));
}

// Presses the export-mode button of a mode. Outside the load, a change of
// the pressed button runs its handler as a click would, so the switches
// follow what the page shows.
void MainForm::SelectExportMode(ExportMode mode, bool runHandler) {
  if (!IsExportMode(mode)) return;
  const bool changed = !screen_.Checked(ExportModeOption(mode));
  screen_.SetChecked(ExportModeOption(mode), true);
  for (ExportMode other : kExportModes)
    if (other != mode) screen_.SetChecked(ExportModeOption(other), false);
  if (runHandler && changed) OnExportModeChosen(mode);
}

}  // namespace orvana

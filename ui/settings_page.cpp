// The "Settings" page's handlers. The work itself lives in
// sync/settings_actions so it can be tested without a window.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>

#include "sync/settings_actions.h"
#include "ui/main_window.h"

namespace orvana {

std::string frmMain::BrowseFolder() {
  if (browseFolderHook) return browseFolderHook();
  QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Bitte einen Ordner auswählen"));
  return dir.isEmpty() ? std::string() : QDir::toNativeSeparators(dir).toStdString();
}

void frmMain::cmdPathRecordsFolder_Click() {
  std::string path = BrowseFolder();
  if (!path.empty()) txtPathRecordsFolder->setText(QString::fromStdString(path));
  // Also when the chooser was cancelled: a path typed into the box applies.
  ApplyRecordsFolder(app_, txtPathRecordsFolder->text().toStdString());
}

void frmMain::cmdPathIniFolder_Click() {
  std::string path = BrowseFolder();
  if (!path.empty()) txtPathIniFolder->setText(QString::fromStdString(path));
  ApplyLinkFolder(app_, txtPathIniFolder->text().toStdString());
}

void frmMain::cb_request_timer_time_Click() {
  if (FormLoading || cb_request_timer_time->currentIndex() < 0) return;
  ApplyRequestTimerTime(app_, cb_request_timer_time->currentText().toStdString(), cycle_.RequestCountdown);
}

void frmMain::opt_file_Click(int index) {
  if (FormLoading) return;
  ApplyFileMode(app_, static_cast<int16_t>(index));
}

void frmMain::chk_autostart_Click() {
  if (FormLoading) return;
  ApplyAutostart(app_, chk_autostart->isChecked());
}

}  // namespace orvana

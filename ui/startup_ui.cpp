/*
 * Qt versions of three startup-phase UI services: a modal message box with no icon, titled
 * kAppTitle, with one OK button; one pass over pending events; and opening a local path with the
 * desktop's default handler.
 */
#include "ui/startup_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/runtime_config.h"

namespace orvana {

void StartupUi::MessageBox(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.exec();
}

void StartupUi::DoEvents() { QCoreApplication::processEvents(); }

void StartupUi::ShellOpen(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace orvana

/*
 * Startup's dialogs and shell calls: messages go to a box with no parent, and a path opens as a
 * local file URL in the desktop's default handler.
 */
#include "ui/qt/startup_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "ui/qt/message_box.h"

namespace orvana {

void StartupUi::MessageBox(const std::string& text, MessageKind kind) {
  ShowMessageBox(text, nullptr, kind);
}


void StartupUi::ShellOpen(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace orvana

// The window's own visibility and the tray icon. Some desktops announce a
// tray and never show the icon; if it is not up after a grace period the
// form hears that the tray is lost and shows the window.
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/qt/main_window.h"

namespace orvana {
namespace {
constexpr int kTrayGraceMs = 5000;
}

void frmMain::ShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

void frmMain::HideWindow() { hide(); }
void frmMain::MinimizeWindow() { showMinimized(); }
bool frmMain::WindowVisible() { return isVisible(); }
bool frmMain::TrayAvailable() { return trayAvailable && trayAvailable(); }

void frmMain::AddTrayIcon(const std::string& tip) {
  QIcon icon(QStringLiteral(":/orvana/orvana.png"));
  setWindowIcon(icon);
  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("trayIcon"));
  tray_->setToolTip(QString::fromStdString(tip));
  tray_->setContextMenu(mnu1000);  // right button: the platform opens the menu
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {  // left button
      form_.mnu1000_Opening();
      mnu1000->popup(QCursor::pos());
    }
  });
  tray_->show();
  if (TrayAvailable()) {
    QTimer::singleShot(kTrayGraceMs, this, [this] {
      if (!TrayAvailable() || !tray_->isVisible()) form_.TrayLost();
    });
  }
}

void frmMain::RemoveTrayIcon() {
  if (tray_) tray_->hide();
}

}  // namespace orvana

// The window's own visibility and the tray icon. Some desktops announce a
// tray and never show the icon; if it is not up after a grace period the
// form hears that the tray is lost and shows the window.
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/qt/main_window.h"
#include "ui/qt/tray_look.h"

namespace orvana {
namespace {
constexpr int kTrayGraceMs = 5000;
}

void MainWindow::ShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::HideWindow() { hide(); }
void MainWindow::MinimizeWindow() { showMinimized(); }
bool MainWindow::WindowVisible() { return isVisible(); }
bool MainWindow::TrayAvailable() { return trayAvailable && trayAvailable(); }

void MainWindow::AddTrayIcon(const std::string& tip) {
  QIcon icon(QStringLiteral(":/orvana/orvana.png"));
  setWindowIcon(icon);
  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("trayIcon"));
  tray_->setToolTip(QString::fromStdString(tip));
  tray_->setContextMenu(trayMenu_);  // right button: the platform opens the menu
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {  // left button
      form_.OnTrayMenuOpening();
      trayMenu_->popup(QCursor::pos());
    }
  });
  // A click on a notification opens the window where the stop is fixed.
  connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { form_.OnNotificationClicked(); });
  tray_->show();
  if (TrayAvailable()) {
    QTimer::singleShot(kTrayGraceMs, this, [this] {
      if (!TrayAvailable() || !tray_->isVisible()) form_.TrayLost();
    });
  }
}

void MainWindow::RemoveTrayIcon() {
  if (tray_) tray_->hide();
}

void MainWindow::SetTrayLook(TrayLook look, const std::string& tip) {
  trayLook_ = look;
  if (!tray_) return;
  const QIcon normal(QStringLiteral(":/orvana/orvana.png"));
  tray_->setIcon(look == TrayLook::Warning ? WarningIcon(normal) : normal);
  tray_->setToolTip(QString::fromStdString(tip));
}

void MainWindow::ShowNotification(const std::string& title, const std::string& text, bool warning) {
  if (notificationHook) {
    notificationHook(title, text);
    return;
  }
  if (tray_ && QSystemTrayIcon::supportsMessages())
    tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                      warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

}  // namespace orvana

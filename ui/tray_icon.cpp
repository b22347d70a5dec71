// The tray icon and its two-item menu. Where the desktop offers no tray the
// window shows itself, since a hidden window without an icon could never be
// reached again.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/main_window.h"

namespace orvana {
namespace {
constexpr int kTrayGraceMs = 5000;
}

void frmMain::AddTrayIcon() {
  QIcon icon(QStringLiteral(":/orvana/orvana.png"));
  setWindowIcon(icon);
  mnu1000 = new QMenu(QStringLiteral("1000"), this);
  mnu1000->setObjectName(QStringLiteral("mnu1000"));
  mnuShow = mnu1000->addAction(QStringLiteral("Show"));
  mnuShow->setObjectName(QStringLiteral("mnuShow"));
  mnuClose = mnu1000->addAction(QStringLiteral("Close"));
  mnuClose->setObjectName(QStringLiteral("mnuClose"));
  connect(mnuShow, &QAction::triggered, this, &frmMain::mnuShow_Click);
  connect(mnuClose, &QAction::triggered, this, &frmMain::mnuClose_Click);
  connect(mnu1000, &QMenu::aboutToShow, this, &frmMain::UpdateTrayMenu);

  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("trayIcon"));
  tray_->setToolTip(windowTitle());
  tray_->setContextMenu(mnu1000);  // right button: the platform opens the menu
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {  // left button
      UpdateTrayMenu();
      mnu1000->popup(QCursor::pos());
    }
  });
  tray_->show();
  UpdateTrayMenu();

  if (!trayAvailable()) {
    ShowWithoutTray();
  } else {
    QTimer::singleShot(kTrayGraceMs, this, [this] {
      if (!unloaded_ && (!trayAvailable() || !tray_->isVisible())) ShowWithoutTray();
    });
  }
}

void frmMain::ShowWithoutTray() {
  if (isVisible()) return;
  app_.WriteLog("OrvanaIF no system tray available, showing the window.");
  show();
}

void frmMain::UpdateTrayMenu() {
  if (mnuShow) mnuShow->setText(isVisible() ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

void frmMain::mnuShow_Click() {
  if (isVisible()) {
    hide();
  } else {
    show();
    raise();
    activateWindow();
  }
  UpdateTrayMenu();
}

}  // namespace orvana

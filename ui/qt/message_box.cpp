/*
 * Shows a message in one of three ways: on standard error when the platform has no visible screen,
 * in a modal box that blocks until OK, or in a box that keeps its own event loop running until it
 * is closed without taking activation.
 */
#include "ui/qt/message_box.h"

#include <QGuiApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <cstdio>

#include "app/runtime_config.h"

namespace orvana {
namespace {

bool NobodyCanSeeIt() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

void ShowMessageBox(const std::string& text, QWidget* parent, MessageKind kind, bool keepFocus) {
  if (NobodyCanSeeIt()) {
    std::fprintf(stderr, "%s: %s\n", kAppTitle, text.c_str());
    std::fflush(stderr);
    return;
  }
  QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromLatin1(kAppTitle), QString::fromStdString(text), QMessageBox::Ok, parent);
  if (!keepFocus) {
    box.exec();
    return;
  }
  box.setWindowModality(Qt::NonModal);
  box.setAttribute(Qt::WA_ShowWithoutActivating);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  box.show();
  // The local loop ends only when the box emits finished, so the call still waits while other
  // windows go on taking input.
  loop.exec();
}

}  // namespace orvana

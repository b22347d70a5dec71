#include "ui/qt/message_box.h"

#include <QGuiApplication>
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

void ShowMessageBox(const std::string& text, QWidget* parent) {
  if (NobodyCanSeeIt()) {
    std::fprintf(stderr, "%s: %s\n", kAppTitle, text.c_str());
    std::fflush(stderr);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), QString::fromStdString(text),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace orvana

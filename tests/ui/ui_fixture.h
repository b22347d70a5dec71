#pragma once
// The Qt skin on a started core: the fixture of the sync tests (temporary
// home and registry, pinned clock, stand-in service) plus a QApplication on
// the offscreen platform. Message boxes, the shell, the folder chooser and
// the dialog are captured instead of shown. The rules are tested in
// tests/forms; these tests prove that widgets and form are wired together.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "sync/request_fixture.h"
#include "ui/qt/diagnostics_dialog.h"
#include "ui/qt/main_window.h"

namespace orvana::test {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "orvana-ui-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct WindowWorld : World {
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> boxes;
  std::string nextFolder;  // what the folder chooser answers
  std::function<void(RecordingDialog&)> onDialog;

  explicit WindowWorld(const std::string& interval = "60") : World(interval) { TestApp(); }
  ~WindowWorld() {
    app.ui = &ui;
    window.reset();
  }

  // With the program's client, or one of the test's own.
  MainWindow& Load(ServiceClient* with = nullptr) {
    window = std::make_unique<MainWindow>(app, store, with ? *with : client);
    window->messageBoxHook = [this](const std::string& text) { boxes.push_back(text); };
    window->shellOpenHook = [this](const std::string& path) { ui.opened.push_back(path); };
    window->browseFolderHook = [this] { return nextFolder; };
    window->dialogHook = [this](RecordingDialog& d) {
      if (onDialog) onDialog(d);
    };
    app.ui = &window->Form();
    window->Form().Load();
    window->findChild<QTimer*>("tickTimer")->stop();  // ticks come from the tests
    return *window;
  }

  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Text(const char* label) { return Find<QLabel>(label)->text(); }
};

}  // namespace orvana::test

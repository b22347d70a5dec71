// OrvanaIF: start-up, then the main window in the tray until "Close", the
// end of the desktop session, or SIGTERM / SIGINT.
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app/clock.h"
#include "app/core_api.h"
#include "app/platform/platform.h"
#include "app/watchdog.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "ui/qt/main_window.h"
#include "ui/qt/quit_signals.h"
#include "ui/qt/startup_ui.h"

namespace {

// For headless demos: ORVANA_EXIT_AFTER_REQUESTS=N closes the program like
// "Close" once N automatic requests have completed.
int ExitAfterRequests() {
  const char* v = std::getenv("ORVANA_EXIT_AFTER_REQUESTS");
  if (!v || !*v) return 0;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == '\0' && n > 0 && n < 1000000) ? static_cast<int>(n) : 0;
}

void WireClosing(QApplication& qapp, orvana::AppContext& app, orvana::MainWindow& window,
                 orvana::QuitSignals& quitSignals) {
  orvana::MainForm& form = window.Form();
  QObject::connect(&window, &orvana::MainWindow::unloaded, &qapp, &QCoreApplication::quit, Qt::QueuedConnection);
  QObject::connect(&quitSignals, &orvana::QuitSignals::quitRequested, &window,
                   [&form] { form.OnCloseRequested(orvana::CloseReason::TaskManager); });
  QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &window,
                   [&form](QSessionManager&) { form.OnCloseRequested(orvana::CloseReason::SessionEnd); });
  QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &window, [&form] { form.Unload(); });

  if (int limit = ExitAfterRequests(); limit > 0) {
    auto done = std::make_shared<int>(0);
    form.Cycle().onAutomaticDone = [&app, &window, &form, done, limit] {
      if (++*done != limit) return;
      // Asked for at once, so a timer tick that is already due when this
      // returns cannot start another request that the close would abort.
      app.closing.Request();
      QTimer::singleShot(0, &window, [&form] { form.Unload(); });
    };
  }
}

// For tests of the watchdog: while the file ORVANA_BLOCK_WINDOW_WHILE names
// exists, the window thread is held inside a timer of its own, as a stuck
// call would hold it.
void HoldWindowWhileFileExists(QObject* owner) {
  const char* v = std::getenv("ORVANA_BLOCK_WINDOW_WHILE");
  if (!v || !*v) return;
  const std::filesystem::path path(v);
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, owner, [path] {
    std::error_code ec;
    while (std::filesystem::exists(path, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  timer->start(1000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("OrvanaIF"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvana/orvana.png")));

  std::unique_ptr<orvana::Platform> platform = orvana::CreatePlatform();
  orvana::SystemClock clock;
  orvana::StartupUi startupUi;
  orvana::AppContext app(*platform, clock, startupUi);
  app.checkDatabaseCopy = orvana::CheckDatabaseCopy;
  orvana::RecordStore store(app);
  orvana::ServiceClient client(app);
  std::unique_ptr<orvana::QuitSignals> quitSignals;
  std::unique_ptr<orvana::MainWindow> window;

  orvana::StartupResult result = orvana::Main(app, [&] {
    window = std::make_unique<orvana::MainWindow>(app, store, client);
    app.ui = &window->Form();
    // Caught only once there is a window to close; before that the default
    // action ends the process (a start-up box must not make it immortal).
    quitSignals = std::make_unique<orvana::QuitSignals>(&app.closing);
    WireClosing(qapp, app, *window, *quitSignals);
    window->Form().WindowWatchdog().SetLimit(orvana::WatchdogLimitSetting());
    HoldWindowWhileFileExists(window.get());
    window->Form().Load();
  });
  if (result != orvana::StartupResult::Loaded || !window) return 1;
  int status = qapp.exec();
  window->Form().Unload();
  app.ui = &startupUi;
  return status;
}

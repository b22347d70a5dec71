// Pictures of the window for the documentation, taken in every test run
// (CTest starts the program under Xvfb through tests/ui/with_xvfb.sh). They
// go to <build>/screenshots, or to ORVANA_SCREENSHOT_DIR when set:
//   ORVANA_SCREENSHOT_DIR=$PWD/docs/screenshots tests/ui/with_xvfb.sh build/bin/ui_screenshots_test
#include <QDir>
#include <QPixmap>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

TEST(Screenshots, EachPageAndTheDialog) {
  QString dir = qEnvironmentVariable("ORVANA_SCREENSHOT_DIR");
  if (dir.isEmpty()) dir = QStringLiteral(ORVANA_SCREENSHOT_BUILD_DIR);
  ASSERT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
  WindowWorld w;
  for (const auto& r : Recordings(24)) w.server.AddRecording(r);
  MainWindow& win = w.Load();
  win.resize(980, 620);
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
  for (int i = 0; i < 17; ++i) win.Form().Tick();  // countdown shows 43
  auto* scroll = w.Find<QScrollBar>("PageScrollBar");
  scroll->setValue(2);  // the label follows the scroll bar
  scroll->setValue(1);
  win.show();
  auto* tab = w.Find<QTabWidget>("PageTabs");
  const char* names[] = {"data-view.png", "settings.png", "advanced.png"};
  for (int page = 0; page < 3; ++page) {
    tab->setCurrentIndex(page);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(win.grab().save(dir + "/" + names[page]));
  }
  tab->setCurrentIndex(0);
  w.onDialog = [&](RecordingDialog& d) {
    d.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(dir + "/diagnostics-dialog.png"));
  };
  win.Form().OpenSelectedRecording();
}

}  // namespace
}  // namespace orvana::test

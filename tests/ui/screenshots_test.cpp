// Pictures of the window for the documentation. Runs only when
// ORVANA_SCREENSHOT_DIR names the folder to write them to, normally under
// Xvfb:
//   ORVANA_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/ui_screenshots_test
#include <QPixmap>

#include "ui_fixture.h"

namespace orvana::test {
namespace {

TEST(Screenshots, EachPageAndTheDialog) {
  const QString dir = qEnvironmentVariable("ORVANA_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "ORVANA_SCREENSHOT_DIR not set";
  WindowWorld w;
  for (const auto& r : Recordings(24)) w.server.AddRecording(r);
  frmMain& win = w.Load();
  win.resize(980, 620);
  win.Form().Cycle().RequestCountdown = 1;
  win.Form().Timer1_Timer();
  for (int i = 0; i < 17; ++i) win.Form().Timer1_Timer();  // countdown shows 43
  auto* scroll = w.Find<QScrollBar>("HScroll1");
  scroll->setValue(2);  // the label follows the scroll bar
  scroll->setValue(1);
  win.show();
  auto* tab = w.Find<QTabWidget>("SSTab1");
  const char* names[] = {"data-view.png", "settings.png", "advanced.png"};
  for (int page = 0; page < 3; ++page) {
    tab->setCurrentIndex(page);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(win.grab().save(dir + "/" + names[page]));
  }
  tab->setCurrentIndex(0);
  w.onDialog = [&](Dialog& d) {
    d.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(dir + "/diagnostics-dialog.png"));
  };
  win.Form().fgView_DblClick();
}

}  // namespace
}  // namespace orvana::test

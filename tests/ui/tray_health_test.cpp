// The Qt skin draws what the form decides about a stop: the warning icon,
// the tip, the notifications (captured where the skin would show them) and
// a click on one that opens the window on the right page.
#include <QImage>
#include <QSystemTrayIcon>

#include "ui/qt/tray_look.h"
#include "ui_fixture.h"

namespace orvana::test {
namespace {

struct Notice {
  std::string title, text;
};

struct HealthWindow : WindowWorld {
  std::vector<Notice> notices;
  QSystemTrayIcon* tray = nullptr;

  HealthWindow() {
    Load();
    window->notificationHook = [this](const std::string& t, const std::string& x) { notices.push_back({t, x}); };
    tray = window->findChild<QSystemTrayIcon*>("trayIcon");
  }
  void Request() {
    window->Form().Cycle().RequestTicker();
    clock.AdvanceSeconds(600);
  }
};

// The badge's orange where it sits: the lower right corner of the icon.
bool HasBadge(const QIcon& icon, int size) {
  const QImage image = icon.pixmap(size, size).toImage();
  if (image.width() != size) return false;
  const QColor c = image.pixelColor(size * 13 / 16, size * 11 / 16);
  return c.red() > 180 && c.green() < 110 && c.blue() < 60;
}

TEST(QtTrayHealth, TheLoginRefusedTwiceWarnsOnceAndTheClickOpensTheSettings) {
  HealthWindow w;
  ASSERT_NE(w.tray, nullptr);
  EXPECT_EQ(w.tray->toolTip(), "OrvanaIF V1.0.2");
  EXPECT_FALSE(HasBadge(w.tray->icon(), 16));

  w.server.SetCredentials("someone", "else", standin::kDefaultApiKey);
  w.Request();
  EXPECT_EQ(w.window->CurrentTrayLook(), TrayLook::Warning);
  EXPECT_TRUE(HasBadge(w.tray->icon(), 16));
  EXPECT_EQ(w.tray->toolTip(), "OrvanaIF V1.0.2\nExporte angehalten seit 10.03.2021 12:00: Anmeldung abgelehnt");
  EXPECT_TRUE(w.notices.empty());

  w.Request();
  w.Request();
  ASSERT_EQ(w.notices.size(), 1u);
  EXPECT_EQ(w.notices[0].title, "OrvanaIF: Exporte angehalten");
  EXPECT_EQ(w.notices[0].text,
            "Anmeldung abgelehnt (the service refuses the login). Bitte die Anmeldung auf der Seite Settings prüfen.");

  w.window->hide();
  emit w.tray->messageClicked();
  EXPECT_TRUE(w.window->isVisible());
  EXPECT_EQ(qobject_cast<QTabWidget*>(w.window->Control(ControlId::PageTabs))->currentIndex(), 1);

  w.server.SetCredentials(standin::kDefaultUser, standin::kDefaultPassword, standin::kDefaultApiKey);
  w.server.AddGenerated({.count = 2});
  w.Request();
  ASSERT_EQ(w.notices.size(), 2u);
  EXPECT_EQ(w.notices[1].text, "Exporte laufen wieder; 2 Aufzeichnungen nachgeholt.");
  EXPECT_EQ(w.window->CurrentTrayLook(), TrayLook::Normal);
  EXPECT_FALSE(HasBadge(w.tray->icon(), 16));
  EXPECT_EQ(w.tray->toolTip(), "OrvanaIF V1.0.2");
}

TEST(QtTrayHealth, TheWarningIconHasItsBadgeAtEveryTraySize) {
  TestApp();
  const QIcon normal(QStringLiteral(":/orvana/orvana.png"));
  const QIcon warning = WarningIcon(normal);
  for (int size : {16, 20, 24, 32}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(warning.availableSizes().contains(QSize(size, size)));
    EXPECT_TRUE(HasBadge(warning, size));
    EXPECT_FALSE(HasBadge(normal, size));
    // The rim around the disc is light and its edge dark, so one of them
    // stands out on any taskbar.
    const QImage image = warning.pixmap(size, size).toImage();
    const int x = size - 1 - size * 5 / 16;  // the badge's bottom centre, on its rim
    int light = 0, dark = 0;
    for (int y = size - 1; y >= size - 4 && y >= 0; --y) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.lightness() > 200) ++light;
      if (c.alpha() > 128 && c.lightness() < 60) ++dark;
    }
    EXPECT_GT(light, 0);
    EXPECT_GT(dark, 0);
  }
}

}  // namespace
}  // namespace orvana::test

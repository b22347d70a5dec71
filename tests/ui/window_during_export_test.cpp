// The Qt window while a request's worker exports: the recording dialog and
// the folder chooser open the way a user opens them, each as a real modal
// window running its own event loop, and the PDFs and rows keep arriving
// while either is open.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <regex>

#include "support/pdf_holding_transport.h"
#include "ui_fixture.h"

namespace orvana::test {
namespace {

using namespace std::chrono_literals;

// Runs the window's events until `done` holds. The window wakes for each
// thing the worker hands it (every recording's progress, the request's end),
// so nothing here waits by the clock; the deadline only ends a hang.
bool RunWindowUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 120s) {
  bool late = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { late = true; });
  guard.start(deadline);
  while (!done() && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

// Runs `step` inside the next modal window's own loop: a modal window shows
// itself and then starts its loop, whose first event is the step. A window
// the step failed to close is closed after it, so a failure cannot leave the
// test waiting in that loop.
class WhenModalShows : public QObject {
 public:
  explicit WhenModalShows(std::function<void(QDialog&)> step) : step_(std::move(step)) {
    qApp->installEventFilter(this);
  }
  bool Ran() const { return ran_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && dialog && dialog->isModal() && !posted_) {
      posted_ = true;
      QTimer::singleShot(0, dialog, [this, dialog] {
        ran_ = true;
        step_(*dialog);
        if (dialog->isVisible()) dialog->reject();
      });
    }
    return false;
  }

 private:
  std::function<void(QDialog&)> step_;
  bool posted_ = false, ran_ = false;
};

struct ExportWindow : WindowWorld {
  std::shared_ptr<PdfHoldingTransport> transport = std::make_shared<PdfHoldingTransport>();
  ServiceClient holdingClient{app, transport};
  QPushButton* requestButton = nullptr;
  QPushButton* validateButton = nullptr;
  QSystemTrayIcon* tray = nullptr;

  MainWindow& Start() {
    MainWindow& win = Load(&holdingClient);
    // The real modal dialog and folder chooser, not the fixture's captures.
    win.dialogHook = nullptr;
    win.browseFolderHook = nullptr;
    requestButton = Find<QPushButton>("RequestButton");
    validateButton = Find<QPushButton>("ValidateButton");
    tray = win.findChild<QSystemTrayIcon*>("trayIcon");
    return win;
  }
  long Pdfs() {
    return std::count_if(fs::directory_iterator(app.cfg.pdfFolder), fs::directory_iterator(),
                         [](const fs::directory_entry& e) { return e.path().extension() == ".pdf"; });
  }
  long Rows() { return store.QueryRecordsPage(1).maxId; }
  bool RequestRuns() { return !requestButton->isEnabled() && !validateButton->isEnabled(); }
  // The recording the window shows in hand ("n von N Aufzeichnungen" in the
  // tray's tip), 0 for none: what the worker hands the window has run.
  long Shown() {
    static const std::regex progress(R"((\d+) von \d+ Aufzeichnungen)");
    const std::string tip = tray->toolTip().toStdString();
    std::smatch n;
    return std::regex_search(tip, n, progress) ? std::stol(n[1]) : 0;
  }

  // Window side, with a PDF held: lets it go and runs the window until
  // `count` more PDFs and their rows are stored and the window shows the
  // export that far, then holds the next PDF, so the export is still running
  // whatever the window does next.
  void LetPdfsArrive(long count) {
    ASSERT_TRUE(RequestRuns());
    ASSERT_NE(tray, nullptr);
    transport->WaitHeld();
    const long pdfs = Pdfs(), rows = Rows(), shown = Shown();
    transport->Release();
    EXPECT_TRUE(RunWindowUntil([&] {
      return (Pdfs() >= pdfs + count && Rows() >= rows + count && Shown() >= shown + count) || !RequestRuns();
    }));
    ASSERT_TRUE(RequestRuns()) << "the export ended before the window closed";
    transport->HoldNext();
    transport->WaitHeld();
  }
};

// A key as the user types it: to the window's focus, from where what the
// focus leaves goes up to the dialog.
void Type(QDialog& dialog, Qt::Key key) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && dialog.isAncestorOf(focus) ? focus : &dialog, key);
}

TEST(QtWindowDuringAnExport, TheDialogAndTheFolderChooserAreModalWhilePdfsAndRowsArrive) {
  ExportWindow w;
  for (const auto& r : Recordings(1)) w.server.AddRecording(r);
  MainWindow& win = w.Start();
  win.Form().Cycle().SetCountdownSeconds(1);
  win.Form().Tick();
  win.Form().Cycle().WaitForRequest();
  auto* grid = w.Find<QTableWidget>("RecordsGrid");
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(w.RequestRuns());

  // Forty more, each PDF slow to come.
  for (const auto& r : Recordings(40, 200001)) w.server.AddRecording(r);
  w.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Slow, .delayMs = 50});
  const fs::path newLink = w.env.MakeDir("chosen-during-export");
  const int outerLoop = QThread::currentThread()->loopLevel();

  win.Form().Cycle().SetCountdownSeconds(1);
  w.transport->HoldNext();
  win.Form().Tick();
  EXPECT_TRUE(w.RequestRuns()) << "Start Request and Validate are greyed out while a request runs";

  // The recording dialog, by a double-click on the grid's row.
  long pdfsWhileDialog = 0, rowsWhileDialog = 0;
  std::chrono::duration<double> dialogOpen{}, chooserOpen{};
  {
    WhenModalShows inDialog([&](QDialog& shown) {
      auto* dialog = qobject_cast<RecordingDialog*>(&shown);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(QApplication::activeModalWidget(), dialog);
      EXPECT_EQ(QThread::currentThread()->loopLevel(), outerLoop + 1) << "the dialog runs its own loop";
      const auto opened = std::chrono::steady_clock::now();
      w.transport->WaitHeld();
      const long pdfs = w.Pdfs(), rows = w.Rows();
      w.LetPdfsArrive(12);
      // Its message box shows at once, while the export still runs.
      const std::size_t boxes = w.boxes.size();
      QTest::mouseClick(dialog->Button(ControlId::RewriteIniButton), Qt::LeftButton);
      ASSERT_EQ(w.boxes.size(), boxes + 1);
      EXPECT_EQ(w.boxes.back().rfind("File created: ", 0), 0u) << w.boxes.back();
      EXPECT_TRUE(w.RequestRuns());
      pdfsWhileDialog = w.Pdfs() - pdfs;
      rowsWhileDialog = w.Rows() - rows;
      // Tab moves on inside the dialog, Esc closes it.
      QWidget* focus = QApplication::focusWidget();
      Type(*dialog, Qt::Key_Tab);
      EXPECT_NE(QApplication::focusWidget(), focus);
      EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
      Type(*dialog, Qt::Key_Escape);
      EXPECT_FALSE(dialog->isVisible()) << "Esc closes the dialog";
      dialogOpen = std::chrono::steady_clock::now() - opened;
    });
    // A double-click as the platform delivers it: press and release, then
    // the second press as a double-click (the dialog's loop runs inside it),
    // then its release.
    const QPoint row = grid->visualItemRect(grid->item(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    EXPECT_TRUE(inDialog.Ran()) << "the double-click opened a modal dialog";
  }
  EXPECT_TRUE(w.RequestRuns());
  std::cout << "PDFs stored while the recording dialog was open: " << pdfsWhileDialog << " (rows "
            << rowsWhileDialog << ") in " << dialogOpen.count() << " s\n";

  // The folder chooser, by the link folder's button on the Settings page.
  long pdfsWhileChooser = 0, rowsWhileChooser = 0;
  {
    WhenModalShows inChooser([&](QDialog& shown) {
      auto* chooser = qobject_cast<QFileDialog*>(&shown);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(QThread::currentThread()->loopLevel(), outerLoop + 1) << "the chooser runs its own loop";
      const auto opened = std::chrono::steady_clock::now();
      const long pdfs = w.Pdfs(), rows = w.Rows();
      w.LetPdfsArrive(8);
      pdfsWhileChooser = w.Pdfs() - pdfs;
      rowsWhileChooser = w.Rows() - rows;
      chooser->setDirectory(QString::fromStdString(newLink.string()));
      QTest::mouseClick(chooser->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open),
                        Qt::LeftButton);
      EXPECT_FALSE(chooser->isVisible());
      chooserOpen = std::chrono::steady_clock::now() - opened;
    });
    w.Find<QTabWidget>("PageTabs")->setCurrentIndex(1);
    QTest::mouseClick(w.Find<QPushButton>("LinkFolderButton"), Qt::LeftButton);
    EXPECT_TRUE(inChooser.Ran()) << "the button opened a modal folder chooser";
  }
  std::cout << "PDFs stored while the folder chooser was open: " << pdfsWhileChooser << " (rows "
            << rowsWhileChooser << ") in " << chooserOpen.count() << " s\n";
  EXPECT_TRUE(w.RequestRuns());
  w.transport->Release();
  win.Form().Cycle().WaitForRequest();

  EXPECT_GE(pdfsWhileDialog, 12);
  EXPECT_GE(rowsWhileDialog, 12);
  EXPECT_GE(pdfsWhileChooser, 8);
  EXPECT_GE(rowsWhileChooser, 8);
  EXPECT_FALSE(w.RequestRuns());
  EXPECT_EQ(w.Rows(), 41);
  // The folder chosen during the export is saved and in force for the next
  // request; the export kept the one it started with.
  EXPECT_EQ(fs::path(w.app.cfg.linkFolder), newLink);
  EXPECT_EQ(fs::path(w.Find<QLineEdit>("LinkFolderBox")->text().toStdString()), newLink);
  EXPECT_TRUE(fs::is_empty(newLink));
  EXPECT_EQ(std::count_if(fs::directory_iterator(w.link), fs::directory_iterator(),
                          [](const fs::directory_entry& e) { return e.path().extension() == ".ini"; }),
            41);
}

}  // namespace
}  // namespace orvana::test

#include "ui/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "ui/qt/diagnostics_dialog.h"
#include "ui/qt/message_box.h"
#include "ui/qt/records_grid.h"

namespace orvana {
namespace {

using C = ControlId;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

MainWindow::MainWindow(AppContext& app, RecordStore& store, ServiceClient& client, QWidget* parent)
    : QMainWindow(parent), form_(app, store, client, *this) {
  setObjectName(QStringLiteral("MainWindow"));
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  BuildControls();
  ConnectHandlers();
}

MainWindow::~MainWindow() = default;

QObject* MainWindow::Control(ControlId id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// Every user action becomes the form's handler of the same name. The
// skin's own writes are made with signals blocked, so only users raise them.
void MainWindow::ConnectHandlers() {
  MainForm* f = &form_;
  connect(tickTimer_, &QTimer::timeout, this, [f] { f->Tick(); });
  connect(Get<QPushButton>(C::RequestButton), &QPushButton::clicked, this, [f] { f->RequestChosenWeek(); });
  connect(Get<QPushButton>(C::ValidateButton), &QPushButton::clicked, this, [f] { f->ValidateLogin(); });
  connect(Get<QPushButton>(C::OpenLogFileButton), &QPushButton::clicked, this, [f] { f->OpenLogFile(); });
  connect(Get<QScrollBar>(C::PageScrollBar), &QScrollBar::valueChanged, this, [f] { f->OnPageScrolled(); });
  connect(Get<QTabWidget>(C::PageTabs), &QTabWidget::currentChanged, this, [f](int page) { f->OnPageChanged(static_cast<Page>(page)); });
  auto* grid = Get<RecordsGrid>(C::RecordsGrid);
  connect(grid, &QTableWidget::cellDoubleClicked, this, [f] { f->OpenSelectedRecording(); });
  connect(grid, &RecordsGrid::openRequested, this, [f] { f->OpenSelectedRecording(); });
  // Paged on from the grid, the cursor goes on too: to the first row of the
  // next page, the last row of the one before.
  connect(grid, &RecordsGrid::pageTurnRequested, this, [this, grid](int step) {
    auto* bar = Get<QScrollBar>(C::PageScrollBar);
    const int before = bar->value();
    const int column = std::max(grid->currentColumn(), 0);
    bar->setValue(before + step);  // its change event shows the page
    if (bar->value() != before && grid->rowCount() > 0)
      grid->setCurrentCell(step > 0 ? 0 : grid->rowCount() - 1, column);
  });
  connect(Get<QPushButton>(C::RecordsFolderButton), &QPushButton::clicked, this,
          [f] { f->ChooseRecordsFolder(); });
  connect(Get<QPushButton>(C::LinkFolderButton), &QPushButton::clicked, this, [f] { f->ChooseLinkFolder(); });
  auto* intervals = Get<QComboBox>(C::IntervalBox);
  connect(intervals, QOverload<int>::of(&QComboBox::activated), this, [f] { f->OnIntervalChosen(); });
  intervals->installEventFilter(this);  // key-up applies the choice too
  Get<QDateTimeEdit>(C::WeekStartPicker)->installEventFilter(this);  // the calendar's keys
  for (ExportMode mode : kExportModes) {
    connect(Get<QRadioButton>(ExportModeOption(mode)), &QRadioButton::toggled, this, [f, mode](bool on) {
      if (on) f->OnExportModeChosen(mode);
    });
  }
  connect(Get<QCheckBox>(C::AutostartBox), &QCheckBox::toggled, this, [f] { f->OnAutostartToggled(); });
  connect(Get<QAction>(C::TrayShowItem), &QAction::triggered, this, [f] { f->ToggleWindowFromTray(); });
  connect(Get<QAction>(C::TrayCloseItem), &QAction::triggered, this, [f] { f->CloseFromTray(); });
  connect(trayMenu_, &QMenu::aboutToShow, this, [f] { f->OnTrayMenuOpening(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Control(C::IntervalBox) && event->type() == QEvent::KeyRelease)
    form_.OnIntervalTyped();
  if (watched == Control(C::WeekStartPicker) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
        (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)) {
      OpenCalendar(*Get<QDateTimeEdit>(C::WeekStartPicker));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Alt+Down and F4 open the calendar, as on Windows. Qt opens it only from
// the mouse, so the keys press its arrow: the picker's own way in, which
// also gives the calendar the picker's date and range.
void MainWindow::OpenCalendar(QDateTimeEdit& picker) {
  if (!picker.calendarPopup() || picker.isReadOnly()) return;
  QStyleOptionComboBox option;
  option.initFrom(&picker);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QPointF arrow =
      QRectF(picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &picker)).center();
  QMouseEvent press(QEvent::MouseButtonPress, arrow, picker.mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&picker, &press);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (ending_ || form_.OnCloseRequested(CloseReason::CloseBox) == CloseResult::ProgramEnds) {
    event->accept();
    return;
  }
  event->ignore();
}

// Esc that no control took is the close box, as in a Windows dialog.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ---- timer and services

void MainWindow::StartTimer(int intervalMs) {
  tickTimer_->setInterval(intervalMs);
  tickTimer_->start();
}

void MainWindow::StopTimer() { tickTimer_->stop(); }

std::string MainWindow::BrowseFolder(const std::string& title) {
  if (browseFolderHook) return browseFolderHook();
  QString dir = QFileDialog::getExistingDirectory(this, Q(title));
  return dir.isEmpty() ? std::string() : QDir::toNativeSeparators(dir).toStdString();
}

void MainWindow::MessageBox(const std::string& text, MessageKind kind, BoxSource source) {
  if (messageBoxHook) messageBoxHook(text);
  // A timed request's box while the user works in the program (typing,
  // perhaps) must not take the keys meant for the box being typed in.
  else ShowMessageBox(text, isVisible() ? this : nullptr, kind,
                      source == BoxSource::TimedRequest && QApplication::activeWindow() != nullptr);
}

void MainWindow::ShellOpen(const std::string& path) {
  if (shellOpenHook) shellOpenHook(path);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}


// Queued to this window's thread; dropped if the window is gone by then.
void MainWindow::RunOnWindowThread(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void MainWindow::ShowDialog(DialogForm& form) {
  RecordingDialog dialog(form, this);
  form.Attach(dialog);
  openDialog_ = &dialog;
  if (dialogHook) dialogHook(dialog);
  else dialog.exec();
  openDialog_ = nullptr;
  form.Detach();
}

void MainWindow::CloseDialog() {
  if (openDialog_) openDialog_->reject();
}

void MainWindow::EndProgram() {
  ending_ = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible() && w->isWindow()) w->close();
  }
  close();
  emit unloaded();
}

}  // namespace orvana

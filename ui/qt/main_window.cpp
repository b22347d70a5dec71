#include "ui/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include "ui/qt/diagnostics_dialog.h"
#include "ui/qt/message_box.h"

namespace orvana {
namespace {

using C = ControlId;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

frmMain::frmMain(AppContext& app, RecordStore& store, ServiceClient& client, QWidget* parent)
    : QMainWindow(parent), form_(app, store, client, *this) {
  setObjectName(QStringLiteral("frmMain"));
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  BuildControls();
  ConnectHandlers();
}

frmMain::~frmMain() = default;

QObject* frmMain::Control(ControlId id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// Every user action becomes the form's handler of the same name. The
// skin's own writes are made with signals blocked, so only users raise them.
void frmMain::ConnectHandlers() {
  MainForm* f = &form_;
  connect(Timer1, &QTimer::timeout, this, [f] { f->Timer1_Timer(); });
  connect(Get<QPushButton>(C::cmdRequest), &QPushButton::clicked, this, [f] { f->cmdRequest_Click(); });
  connect(Get<QPushButton>(C::cmd_validate), &QPushButton::clicked, this, [f] { f->cmd_validate_Click(); });
  connect(Get<QPushButton>(C::cmdLogfile), &QPushButton::clicked, this, [f] { f->cmdLogfile_Click(); });
  connect(Get<QScrollBar>(C::HScroll1), &QScrollBar::valueChanged, this, [f] { f->HScroll1_Change(); });
  connect(Get<QTabWidget>(C::SSTab1), &QTabWidget::currentChanged, this, [f](int page) { f->SSTab1_Click(page); });
  connect(Get<QTableWidget>(C::fgView), &QTableWidget::cellDoubleClicked, this, [f] { f->fgView_DblClick(); });
  connect(Get<QPushButton>(C::cmdPathRecordsFolder), &QPushButton::clicked, this,
          [f] { f->cmdPathRecordsFolder_Click(); });
  connect(Get<QPushButton>(C::cmdPathIniFolder), &QPushButton::clicked, this, [f] { f->cmdPathIniFolder_Click(); });
  auto* intervals = Get<QComboBox>(C::cb_request_timer_time);
  connect(intervals, QOverload<int>::of(&QComboBox::activated), this, [f] { f->cb_request_timer_time_Click(); });
  intervals->installEventFilter(this);  // key-up applies the choice too
  for (int i = 0; i < 4; ++i) {
    connect(Get<QRadioButton>(opt_file(i)), &QRadioButton::toggled, this, [f, i](bool on) {
      if (on) f->opt_file_Click(i);
    });
  }
  connect(Get<QCheckBox>(C::chk_autostart), &QCheckBox::toggled, this, [f] { f->chk_autostart_Click(); });
  connect(Get<QAction>(C::mnuShow), &QAction::triggered, this, [f] { f->mnuShow_Click(); });
  connect(Get<QAction>(C::mnuClose), &QAction::triggered, this, [f] { f->mnuClose_Click(); });
  connect(mnu1000, &QMenu::aboutToShow, this, [f] { f->mnu1000_Opening(); });
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Control(C::cb_request_timer_time) && event->type() == QEvent::KeyRelease)
    form_.cb_request_timer_time_KeyUp();
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
  if (ending_ || !form_.Form_QueryUnload(UnloadMode::FormControlMenu)) {
    event->accept();
    return;
  }
  event->ignore();
}

// ---- timer and services

void frmMain::StartTimer(int intervalMs) {
  Timer1->setInterval(intervalMs);
  Timer1->start();
}

void frmMain::StopTimer() { Timer1->stop(); }

std::string frmMain::BrowseFolder(const std::string& title) {
  if (browseFolderHook) return browseFolderHook();
  QString dir = QFileDialog::getExistingDirectory(this, Q(title));
  return dir.isEmpty() ? std::string() : QDir::toNativeSeparators(dir).toStdString();
}

void frmMain::MessageBox(const std::string& text) {
  if (messageBoxHook) messageBoxHook(text);
  else ShowMessageBox(text, isVisible() ? this : nullptr);
}

void frmMain::ShellOpen(const std::string& path) {
  if (shellOpenHook) shellOpenHook(path);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

void frmMain::DoEvents() { QCoreApplication::processEvents(); }

void frmMain::ShowDialog(DialogForm& form) {
  Dialog dialog(form, this);
  form.Form_Load(dialog);
  openDialog_ = &dialog;
  if (dialogHook) dialogHook(dialog);
  else dialog.exec();
  openDialog_ = nullptr;
  form.Form_Unload();
}

void frmMain::CloseDialog() {
  if (openDialog_) openDialog_->reject();
}

void frmMain::EndProgram() {
  ending_ = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible() && w->isWindow()) w->close();
  }
  close();
  emit unloaded();
}

}  // namespace orvana

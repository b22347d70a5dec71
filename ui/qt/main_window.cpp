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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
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

// ---- texts, checks, visibility ----------------------------------------------

void frmMain::SetText(ControlId id, const std::string& text) {
  QObject* c = Control(id);
  if (c == this) setWindowTitle(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(c)) label->setText(Q(text));
  else if (auto* box = qobject_cast<QLineEdit*>(c)) box->setText(Q(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(c)) button->setText(Q(text));
  else if (auto* action = qobject_cast<QAction*>(c)) action->setText(Q(text));
}

std::string frmMain::Text(ControlId id) {
  QObject* c = Control(id);
  if (c == this) return windowTitle().toStdString();
  if (auto* label = qobject_cast<QLabel*>(c)) return label->text().toStdString();
  if (auto* box = qobject_cast<QLineEdit*>(c)) return box->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(c)) return button->text().toStdString();
  if (auto* action = qobject_cast<QAction*>(c)) return action->text().toStdString();
  return {};
}

void frmMain::SetTextColour(ControlId id, uint32_t rgb) {
  if (auto* w = Get<QWidget>(id))
    w->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(rgb >> 16).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF));
}

void frmMain::SetChecked(ControlId id, bool checked) {
  if (auto* button = Get<QAbstractButton>(id)) {
    QSignalBlocker quiet(button);
    button->setChecked(checked);
  }
}

bool frmMain::Checked(ControlId id) {
  auto* button = Get<QAbstractButton>(id);
  return button && button->isChecked();
}

void frmMain::SetVisible(ControlId id, bool visible) {
  if (auto* w = Get<QWidget>(id)) w->setVisible(visible);
}

void frmMain::SetEnabled(ControlId id, bool enabled) {
  if (auto* w = Get<QWidget>(id)) w->setEnabled(enabled);
  else if (auto* action = Get<QAction>(id)) action->setEnabled(enabled);
}

// ---- lists, grid, scroll bar, date ------------------------------------------

void frmMain::SetItems(ControlId id, const std::vector<std::string>& items) {
  if (auto* box = Get<QComboBox>(id)) {
    QSignalBlocker quiet(box);
    box->clear();
    for (const auto& item : items) box->addItem(Q(item));
    box->setCurrentIndex(-1);
  }
}

void frmMain::SetSelection(ControlId id, int index) {
  QObject* c = Control(id);
  QSignalBlocker quiet(c);
  if (auto* box = qobject_cast<QComboBox*>(c)) box->setCurrentIndex(index);
  else if (auto* tabs = qobject_cast<QTabWidget*>(c)) tabs->setCurrentIndex(index);
}

int frmMain::Selection(ControlId id) {
  QObject* c = Control(id);
  if (auto* box = qobject_cast<QComboBox*>(c)) return box->currentIndex();
  if (auto* tabs = qobject_cast<QTabWidget*>(c)) return tabs->currentIndex();
  return -1;
}

void frmMain::SetGridColumns(ControlId id, const std::vector<std::string>& headers) {
  auto* grid = Get<QTableWidget>(id);
  if (!grid) return;
  QStringList labels;
  for (const auto& h : headers) labels << Q(h);
  grid->setColumnCount(labels.size());
  grid->setHorizontalHeaderLabels(labels);
}

void frmMain::SetGridRows(ControlId id, const std::vector<std::vector<std::string>>& rows) {
  auto* grid = Get<QTableWidget>(id);
  if (!grid) return;
  QSignalBlocker quiet(grid);
  grid->clearContents();
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < static_cast<int>(rows[r].size()) && c < grid->columnCount(); ++c)
      grid->setItem(r, c, new QTableWidgetItem(Q(rows[r][c])));
}

void frmMain::SetGridCurrentRow(ControlId id, int row) {
  auto* grid = Get<QTableWidget>(id);
  if (!grid) return;
  QSignalBlocker quiet(grid);
  if (row < 0) {
    grid->clearSelection();
    return;
  }
  grid->setCurrentCell(row, 0);
  grid->selectRow(row);  // the whole row
}

int frmMain::GridCurrentRow(ControlId id) {
  auto* grid = Get<QTableWidget>(id);
  return grid ? grid->currentRow() : -1;
}

void frmMain::SetScrollRange(ControlId id, int minimum, int maximum) {
  if (auto* bar = Get<QScrollBar>(id)) {
    QSignalBlocker quiet(bar);
    bar->setRange(minimum, maximum);
  }
}

void frmMain::SetScrollValue(ControlId id, int value) {
  if (auto* bar = Get<QScrollBar>(id)) {
    QSignalBlocker quiet(bar);
    bar->setValue(value);
  }
}

int frmMain::ScrollValue(ControlId id) {
  auto* bar = Get<QScrollBar>(id);
  return bar ? bar->value() : 0;
}

void frmMain::SetDateTime(ControlId id, const DateTime& t) {
  if (auto* picker = Get<QDateTimeEdit>(id)) {
    QSignalBlocker quiet(picker);
    picker->setDateTime(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)));
  }
}

DateTime frmMain::GetDateTime(ControlId id) {
  DateTime d;
  if (auto* picker = Get<QDateTimeEdit>(id)) {
    const QDateTime t = picker->dateTime();
    d = DateTime{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                 t.time().second()};
  }
  return d;
}

// ---- timer and services -------------------------------------------------------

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

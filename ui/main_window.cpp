/*
 * Implements the main window, which serves both as the program's message interface and as the
 * request cycle's view. The constructor builds and connects the controls; Form_Load must run
 * afterwards to fill them from the configuration, decide whether the window starts hidden, add the
 * tray icon and start the one-second timer. Request work is handed to cycle_ or
 * ValidateCredentials, both sharing gate_. Closing goes through Unload, which waits while gate_ is
 * busy and is finished by AfterRequest once the running request ends. The close box only hides or
 * minimizes the window.
 */
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "app/folders.h"
#include "app/runtime_config.h"
#include "sync/credential_check.h"
#include "ui/diagnostics_dialog.h"
#include "ui/message_box.h"

namespace orvana {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "OrvanaIF V1.0.2": each number without leading zeros.
QString Caption() {
  // Each dot-separated part goes through toInt, so for example "1.00.02" becomes "1.0.2"; a part
  // that is not a number becomes 0.
  QString version = QString::fromLatin1(kAppVersion);
  QStringList parts;
  for (const QString& p : version.split(QLatin1Char('.'))) parts << QString::number(p.toInt());
  return QString::fromLatin1(kAppTitle) + QStringLiteral(" V") + parts.join(QLatin1Char('.'));
}

}  // namespace

frmMain::frmMain(AppContext& app, RecordStore& store, ServiceClient& client, QWidget* parent)
    : QMainWindow(parent), app_(app), store_(store), client_(client), cycle_(app, store, client, *this, gate_) {
  setObjectName(QStringLiteral("frmMain"));
  // Tests may replace this check after construction.
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  BuildControls();
  // Must follow BuildControls, since it connects signals of the controls built there.
  ConnectHandlers();
}

frmMain::~frmMain() = default;

void frmMain::ConnectHandlers() {
  connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
  connect(cmdRequest, &QPushButton::clicked, this, &frmMain::cmdRequest_Click);
  connect(cmd_validate, &QPushButton::clicked, this, &frmMain::cmd_validate_Click);
  connect(cmdLogfile, &QPushButton::clicked, this, &frmMain::cmdLogfile_Click);
  connect(HScroll1, &QScrollBar::valueChanged, this, &frmMain::HScroll1_Change);
  connect(SSTab1, &QTabWidget::currentChanged, this, &frmMain::SSTab1_Click);
  connect(fgView, &QTableWidget::cellDoubleClicked, this, &frmMain::fgView_DblClick);
  connect(cmdPathRecordsFolder, &QPushButton::clicked, this, &frmMain::cmdPathRecordsFolder_Click);
  connect(cmdPathIniFolder, &QPushButton::clicked, this, &frmMain::cmdPathIniFolder_Click);
  // activated fires only on a user's choice, not on the setCurrentIndex in FillControlsFromConfig.
  connect(cb_request_timer_time, QOverload<int>::of(&QComboBox::activated), this,
          &frmMain::cb_request_timer_time_Click);
  cb_request_timer_time->installEventFilter(this);  // key-up applies the choice too
  for (int i = 0; i < 4; ++i) {
    // toggled fires for the button turned off too; only the one turned on calls the handler. The
    // setChecked in FillControlsFromConfig also fires it, while FormLoading is true.
    connect(opt_file[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) opt_file_Click(i);
    });
  }
  connect(chk_autostart, &QCheckBox::toggled, this, &frmMain::chk_autostart_Click);
}

void frmMain::Form_Load() {
  app_.WriteLog("OrvanaIF Starting Gui-Element");
  // Handlers fired while the controls are filled run with FormLoading true.
  FormLoading = true;
  setVisible(false);
  lblStatus->setText(QString());
  lblStatus->setWordWrap(true);
  setWindowTitle(Caption());
  cb_request_timer_time->clear();
  // Each value is kept as item data, so findData can map a configured value to its index.
  for (int v : {0, 10, 20, 30, 60}) cb_request_timer_time->addItem(QString::number(v), v);
  SSTab1->setCurrentIndex(0);
  FillControlsFromConfig();
  DecideVisibility();
  ShowRecordsPage(1);
  // Uses the scroll bar's value and maximum as ShowRecordsPage left them.
  lblscroll->setText(QStringLiteral("Page %1 of %2").arg(HScroll1->value()).arg(HScroll1->maximum()));
  AddTrayIcon();
  Timer1->setInterval(1000);
  Timer1->start();
  FormLoading = false;
}

void frmMain::FillControlsFromConfig() {
  const RuntimeConfig& c = app_.cfg;
  chk_autostart->setChecked(c.strAutostart == "1");
  cycle_.RequestCountdown = c.iRequestTimerTime;
  // findData gives -1 for a value not in the list, e.g. 20 selects index 2, but 15 leaves no item
  // selected.
  cb_request_timer_time->setCurrentIndex(cb_request_timer_time->findData(static_cast<int>(cycle_.RequestCountdown)));
  txtPathRecordsFolder->setText(Q(c.strRecordsFolder));
  txtPathIniFolder->setText(Q(c.strLinkFolder));
  // A file mode outside 0 to 3 leaves every option unchecked.
  if (c.iFileMode >= 0 && c.iFileMode <= 3) opt_file[c.iFileMode]->setChecked(true);
  txt_username->setText(Q(c.strUsername));
  txt_password->setText(Q(c.strPassword));
  txtLogfile->setText(Q(c.strAppDataFolder + kPathSepStr + "Log.txt"));
}

void frmMain::DecideVisibility() {
  // Any one of the three fields being empty is enough to show the window.
  if (txtPathRecordsFolder->text().isEmpty() || txt_password->text().isEmpty() || txt_username->text().isEmpty()) {
    setVisible(true);
    app_.WriteLog("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data.");
  } else {
    app_.WriteLog("OrvanaIF Starting Gui-Element HIDDEN");
  }
}

// ---- UiPort ---------------------------------------------------------------

void frmMain::MessageBox(const std::string& text) {
  if (messageBoxHook) {
    messageBoxHook(text);
    return;
  }
  // With the window hidden, the box gets no parent.
  ShowMessageBox(text, isVisible() ? this : nullptr);
}

void frmMain::DoEvents() { QCoreApplication::processEvents(); }

void frmMain::ShellOpen(const std::string& path) {
  if (shellOpenHook) {
    shellOpenHook(path);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

// ---- RequestView ----------------------------------------------------------

void frmMain::SetStatus(const std::string& text, StatusColour colour) {
  lblStatus->setText(Q(text));
  // Every colour other than Red is shown as black.
  lblStatus->setStyleSheet(colour == StatusColour::Red ? QStringLiteral("color: rgb(255,0,0);")
                                                       : QStringLiteral("color: rgb(0,0,0);"));
}

void frmMain::SetCountdownText(const std::string& text) { lbl_timer[1]->setText(Q(text)); }
void frmMain::SetRequestCaption(const std::string& caption) { cmdRequest->setText(Q(caption)); }
void frmMain::SetPageLabel(const std::string& text) { lblscroll->setText(Q(text)); }
int32_t frmMain::ScrollValue() { return HScroll1->value(); }
int32_t frmMain::ScrollMax() { return HScroll1->maximum(); }

DateTime frmMain::PickedDate() {
  QDateTime t = DTPicker1->dateTime();
  DateTime d;
  d.year = t.date().year();
  d.month = t.date().month();
  d.day = t.date().day();
  d.hour = t.time().hour();
  d.minute = t.time().minute();
  d.second = t.time().second();
  return d;
}

void frmMain::ShowSettingsValues(const std::string& recordsFolder, const std::string& linkFolder,
                                 int16_t fileMode) {
  txtPathRecordsFolder->setText(Q(recordsFolder));
  txtPathIniFolder->setText(Q(linkFolder));
  if (fileMode >= 0 && fileMode <= 3) opt_file[fileMode]->setChecked(true);
}

void frmMain::SetTimerEnabled(bool enabled) {
  if (enabled) Timer1->start();
  else Timer1->stop();
}

// ---- request handlers -----------------------------------------------------

void frmMain::Timer1_Timer() {
  // Each request handler ends with AfterRequest, so a close asked for during the request is
  // carried out as soon as it returns.
  cycle_.Timer1_Timer();
  AfterRequest();
}

void frmMain::cmdRequest_Click() {
  cycle_.cmdRequest_Click();
  AfterRequest();
}

void frmMain::cmd_validate_Click() {
  ValidateCredentials(app_, client_, *this, gate_, txt_username->text().toStdString(),
                      txt_password->text().toStdString());
  AfterRequest();
}

// A close asked for while a request let events through waits for its end,
// so the request never works on an unloaded window.
void frmMain::AfterRequest() {
  if (closePending_ && !gate_.Busy()) Unload();
}

void frmMain::cmdLogfile_Click() {
  std::string path = txtLogfile->text().toStdString();
  try {
    // Any exception from opening the log file is swallowed.
    ShellOpen(path);
  } catch (const std::exception&) {
  }
}

// ---- closing --------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event) {
  // Only the close() that Unload itself makes is let through.
  if (unloading_) {
    event->accept();
    return;
  }
  // The close box only hides the window; the program lives on in the tray.
  // Without a tray a hidden window could never be reached again, so it is
  // minimized instead.
  event->ignore();
  // A null trayAvailable counts as no tray.
  if (trayAvailable && trayAvailable()) hide();
  else showMinimized();
}

void frmMain::mnuClose_Click() { Unload(); }

void frmMain::Unload() {
  // Runs at most once.
  if (unloaded_) return;
  if (gate_.Busy()) {
    // The request aborts its transfer and stops after the recording in hand.
    app_.closing.Request();
    // AfterRequest sees this flag and calls Unload again once gate_ is no longer busy.
    closePending_ = true;
    return;
  }
  unloaded_ = true;
  // Set before close() so closeEvent accepts it instead of hiding the window.
  unloading_ = true;
  Form_Unload();
  close();
  Form_Terminate();
  emit unloaded();
}

void frmMain::Form_Unload() {
  Timer1->stop();
  if (tray_) tray_->hide();
  // Ends a dialog that is still open before the window goes away.
  if (openDialog_) openDialog_->reject();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The main window is skipped here; Unload closes it next.
    if (w != this && w->isVisible() && w->isWindow()) w->close();
  }
}

void frmMain::Form_Terminate() {
  app_.WriteLog("OrvanaIF Application closed manually");
  app_.WriteLog("################################################end");
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // A key release applies the current choice, so keyboard changes take effect too; the event is
  // still passed on to the base class.
  if (watched == cb_request_timer_time && event->type() == QEvent::KeyRelease) cb_request_timer_time_Click();
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace orvana

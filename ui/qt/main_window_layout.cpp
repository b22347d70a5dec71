// The controls of MainWindow and where they sit; every control carries its
// program name as object name so tests and screenshots can find it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "ui/qt/main_window.h"
#include "ui/qt/records_grid.h"
#include "ui/qt/utc_picker.h"

namespace orvana {
namespace {

using C = ControlId;

QString Caption(ControlId id) { return QString::fromUtf8(ControlCaption(id)); }

// The caption with its access key (Alt+key) on the first `key`, the letter
// the Windows skin gives the same control.
QString WithAccessKey(QString caption, QChar key) {
  // Qt underlines the letter after '&' and makes it the Alt shortcut. The search is case-sensitive
  // and marks only the first match, so "Save All" with 'A' becomes "Save &All". With no match, the
  // caption comes back unchanged and has no access key.
  const qsizetype at = caption.indexOf(key);
  if (at >= 0) caption.insert(at, u'&');
  return caption;
}

// Names controls that have no ControlId; Add names the others and also registers them.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QGroupBox* Frame(const char* name, const char* caption) {
  return Named(new QGroupBox(QString::fromUtf8(caption)), name);
}

}  // namespace

// The window registers itself under C::MainWindow so Control and Get find it like any control.
// Tabs 0, 1 and 2 follow the addTab order, which the tab handler casts straight to Page.
// setCentralWidget must come before GiveAccessKeysTheirControls, because its findChild searches
// the window's children. tickTimer_ and the tray menu must exist before ConnectHandlers connects
// to them.
void MainWindow::BuildControls() {
  controls_[C::MainWindow] = this;
  auto* tabs = Add(C::PageTabs, new QTabWidget);
  tabs->addTab(BuildDataViewPage(), QStringLiteral("Data View"));
  tabs->addTab(BuildSettingsPage(), QStringLiteral("Settings"));
  tabs->addTab(BuildAdvancedPage(), QStringLiteral("Advanced"));
  setCentralWidget(tabs);
  tickTimer_ = Named(new QTimer(this), "tickTimer");
  GiveAccessKeysTheirControls();
  BuildTrayMenu();
  resize(760, 560);
}

QWidget* MainWindow::BuildDataViewPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  v->addWidget(Add(C::RecordsGrid, new RecordsGrid), 1);

  auto* scrollRow = new QHBoxLayout;
  auto* scroll = Add(C::PageScrollBar, new QScrollBar(Qt::Horizontal));
  // One page, counted from 1, until the range is widened. A page step of 1 means a page click
  // moves one page.
  scroll->setRange(1, 1);
  scroll->setPageStep(1);
  scroll->setFocusPolicy(Qt::StrongFocus);  // pages 2 and on by keyboard too
  auto* pageLabel = Add(C::PageLabel, new QLabel);
  pageLabel->setMinimumWidth(110);
  scrollRow->addWidget(scroll, 1);
  scrollRow->addWidget(pageLabel);
  v->addLayout(scrollRow);

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(Named(new QLabel(QStringLiteral("Status: ")), "statusCaption"), 0, Qt::AlignTop);
  auto* status = Add(C::StatusLabel, new QLabel);
  // Wrapping lets a long status run onto more lines beside the top-aligned caption.
  status->setWordWrap(true);
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusRow->addWidget(status, 1);
  v->addLayout(statusRow);

  auto* timerRow = new QHBoxLayout;
  // Both countdown labels take their first text from ControlCaption; the value label takes the
  // spare width.
  timerRow->addWidget(Add(C::CountdownCaption, new QLabel(Caption(C::CountdownCaption))));
  timerRow->addWidget(Add(C::CountdownLabel, new QLabel(Caption(C::CountdownLabel))), 1);
  v->addLayout(timerRow);
  return page;
}

QWidget* MainWindow::BuildSettingsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(BuildLoginFrame());
  v->addWidget(BuildRegistryFrame(), 1);
  return page;
}

QWidget* MainWindow::BuildLoginFrame() {
  auto* loginFrame = Frame("loginFrame", "Login-Settings");
  auto* form = new QGridLayout(loginFrame);
  auto* password = Add(C::PasswordBox, new QLineEdit);
  password->setEchoMode(QLineEdit::Password);
  // '&' marks each label's access key; the control it focuses is set later by
  // GiveAccessKeysTheirControls.
  form->addWidget(Named(new QLabel(QStringLiteral("System-&Username")), "userNameLabel"), 0, 0);
  form->addWidget(Add(C::UserNameBox, new QLineEdit), 0, 1);
  form->addWidget(Named(new QLabel(QStringLiteral("System-Pass&word")), "passwordLabel"), 1, 0);
  form->addWidget(password, 1, 1);
  form->addWidget(Add(C::ValidateButton, new QPushButton(Caption(C::ValidateButton))), 1, 2);
  return loginFrame;
}

QWidget* MainWindow::BuildRegistryFrame() {
  auto* registryFrame = Frame("registryFrame", "Registry-Settings");
  auto* g = new QGridLayout(registryFrame);
  // Traced: label 0, path box and button 1, note 2, link label 3, box and button 4, export modes
  // 5, autostart 6, workstation label 7, interval 8. The stretch on the empty row 9 keeps them all
  // at the top.
  int row = 0;
  g->addWidget(Named(new QLabel(QStringLiteral("&RecordsFolder in Registry:")), "recordsFolderLabel"), row++, 0, 1, 2);
  g->addWidget(Add(C::RecordsFolderBox, new QLineEdit), row, 0);
  g->addWidget(Add(C::RecordsFolderButton, new QPushButton(Caption(C::RecordsFolderButton))), row++, 1);
  auto* note = Named(new QLabel(QStringLiteral("The PDF files are stored in Orvana/PDF/ below the records folder.")),
                     "Label5");
  note->setWordWrap(true);
  g->addWidget(note, row++, 0, 1, 2);

  g->addWidget(Named(new QLabel(QStringLiteral("&LinkFolder (ini or lnk file path) in Registry:")), "linkFolderLabel"),
               row++, 0, 1, 2);
  g->addWidget(Add(C::LinkFolderBox, new QLineEdit), row, 0);
  g->addWidget(Add(C::LinkFolderButton, new QPushButton(Caption(C::LinkFolderButton))), row++, 1);

  g->addWidget(BuildFileModeFrame(), row++, 0, 1, 2);

  // This caption comes from ControlCaption rather than a literal with '&', so WithAccessKey adds
  // the key.
  g->addWidget(Add(C::AutostartBox, new QCheckBox(WithAccessKey(Caption(C::AutostartBox), u'A'))), row++, 0, 1, 2);
  g->addWidget(Add(C::ExportingWorkstationLabel, new QLabel), row++, 0, 1, 2);
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addWidget(Named(new QLabel(QStringLiteral("&Timer-Interval to request data")), "Label1"));
  intervalRow->addWidget(Add(C::IntervalBox, new QComboBox));
  intervalRow->addStretch(1);
  g->addLayout(intervalRow, row++, 0, 1, 2);
  g->setRowStretch(row, 1);
  return registryFrame;
}

QWidget* MainWindow::BuildFileModeFrame() {
  auto* exportModeFrame = Frame("exportModeFrame", "File creating settings");
  auto* v = new QVBoxLayout(exportModeFrame);
  // One radio button per kExportModes entry, in that order. Because they share one parent they are
  // auto-exclusive, so checking one unchecks the others. Only the newly checked one reaches
  // OnExportModeChosen, since that handler acts only when on is true.
  for (ExportMode mode : kExportModes)
    v->addWidget(Add(ExportModeOption(mode), new QRadioButton(Caption(ExportModeOption(mode)))));
  return exportModeFrame;
}

QWidget* MainWindow::BuildAdvancedPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* logFrame = Frame("logFileFrame", "Log-File");
  auto* logRow = new QHBoxLayout(logFrame);
  logRow->addWidget(Add(C::LogFileBox, new QLineEdit), 1);
  logRow->addWidget(Add(C::OpenLogFileButton, new QPushButton(Caption(C::OpenLogFileButton))));
  v->addWidget(logFrame);

  auto* requestFrame = Frame("requestFrame", "Advanced Data Request");
  auto* g = new QGridLayout(requestFrame);
  g->addWidget(Named(new QLabel(QStringLiteral("Request 7 days starting at: (&utc-time!)")), "requestLabel"), 0, 0);
  auto* picker = Add(C::WeekStartPicker, new QDateTimeEdit);
  picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Shown and edited as UTC, as the label says; see MainWindow::SetDateTime.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  picker->setTimeZone(QTimeZone::utc());
#else
  picker->setTimeSpec(Qt::UTC);
#endif
  // Sets the current date and time again as a value built by UtcDateTime, so the value held
  // matches the UTC setting above.
  picker->setDateTime(UtcDateTime(picker->date(), picker->time()));
  // A value the person picks is a value again.
  connect(picker, &QDateTimeEdit::dateTimeChanged, picker, [picker] { picker->setProperty(kPickerHoldsNoValue, false); });
  // OpenCalendar returns early unless the popup is on.
  picker->setCalendarPopup(true);
  g->addWidget(picker, 0, 1);
  g->addWidget(Add(C::RequestButton, new QPushButton(Caption(C::RequestButton))), 1, 1);
  v->addWidget(requestFrame);
  v->addStretch(1);
  return page;
}

// A label's access key takes the focus to the control it names (the letters
// are those of the Windows skin).
void MainWindow::GiveAccessKeysTheirControls() {
  // These label names must match those given by Named in the page builders, for example "Label1"
  // for the interval box.
  const std::pair<const char*, ControlId> named[] = {
      {"userNameLabel", C::UserNameBox},
      {"passwordLabel", C::PasswordBox},
      {"recordsFolderLabel", C::RecordsFolderBox},
      {"linkFolderLabel", C::LinkFolderBox},
      {"Label1", C::IntervalBox},
      {"requestLabel", C::WeekStartPicker},
  };
  // setBuddy makes the label's Alt key move focus to that control.
  for (const auto& [label, control] : named)
    findChild<QLabel*>(QString::fromLatin1(label))->setBuddy(Get<QWidget>(control));
}

void MainWindow::BuildTrayMenu() {
  // The menu is parented to the window and its actions to the menu. Add registers both actions so
  // that ConnectHandlers can reach them through Get<QAction>.
  trayMenu_ = Named(new QMenu(QStringLiteral("1000"), this), "trayMenu");
  trayMenu_->addAction(Add(C::TrayShowItem, new QAction(Caption(C::TrayShowItem), trayMenu_)));
  trayMenu_->addAction(Add(C::TrayCloseItem, new QAction(Caption(C::TrayCloseItem), trayMenu_)));
}

}  // namespace orvana

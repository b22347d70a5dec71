// The controls of frmMain and where they sit; every control carries its
// program name as object name so tests and screenshots can find it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt/main_window.h"

namespace orvana {
namespace {

using C = ControlId;

QString Caption(ControlId id) { return QString::fromUtf8(ControlCaption(id)); }

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QGroupBox* Frame(const char* name, const char* caption) {
  return Named(new QGroupBox(QString::fromUtf8(caption)), name);
}

}  // namespace

void frmMain::BuildControls() {
  controls_[C::frmMain] = this;
  auto* tabs = Add(C::SSTab1, new QTabWidget);
  tabs->addTab(BuildDataViewPage(), QStringLiteral("Data View"));
  tabs->addTab(BuildSettingsPage(), QStringLiteral("Settings"));
  tabs->addTab(BuildAdvancedPage(), QStringLiteral("Advanced"));
  setCentralWidget(tabs);
  Timer1 = Named(new QTimer(this), "Timer1");
  BuildTrayMenu();
  resize(760, 560);
}

QWidget* frmMain::BuildDataViewPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* grid = Add(C::fgView, new QTableWidget);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->setVisible(false);  // column 0 is the id, no row-header column
  grid->setAlternatingRowColors(true);
  v->addWidget(grid, 1);

  auto* scrollRow = new QHBoxLayout;
  auto* scroll = Add(C::HScroll1, new QScrollBar(Qt::Horizontal));
  scroll->setRange(1, 1);
  scroll->setPageStep(1);
  auto* pageLabel = Add(C::lblscroll, new QLabel);
  pageLabel->setMinimumWidth(110);
  scrollRow->addWidget(scroll, 1);
  scrollRow->addWidget(pageLabel);
  v->addLayout(scrollRow);

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(Named(new QLabel(QStringLiteral("Status: ")), "lblStatusCaption"), 0, Qt::AlignTop);
  auto* status = Add(C::lblStatus, new QLabel);
  status->setWordWrap(true);
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusRow->addWidget(status, 1);
  v->addLayout(statusRow);

  auto* timerRow = new QHBoxLayout;
  timerRow->addWidget(Add(C::lbl_timer_0, new QLabel(Caption(C::lbl_timer_0))));
  timerRow->addWidget(Add(C::lbl_timer_1, new QLabel(Caption(C::lbl_timer_1))), 1);
  v->addLayout(timerRow);
  return page;
}

QWidget* frmMain::BuildSettingsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(BuildLoginFrame());
  v->addWidget(BuildRegistryFrame(), 1);
  return page;
}

QWidget* frmMain::BuildLoginFrame() {
  auto* frm_company = Frame("frm_company", "Login-Settings");
  auto* form = new QGridLayout(frm_company);
  auto* password = Add(C::txt_password, new QLineEdit);
  password->setEchoMode(QLineEdit::Password);
  form->addWidget(Named(new QLabel(QStringLiteral("System-Username")), "lbl_username"), 0, 0);
  form->addWidget(Add(C::txt_username, new QLineEdit), 0, 1);
  form->addWidget(Named(new QLabel(QStringLiteral("System-Password")), "lbl_password"), 1, 0);
  form->addWidget(password, 1, 1);
  form->addWidget(Add(C::cmd_validate, new QPushButton(Caption(C::cmd_validate))), 1, 2);
  return frm_company;
}

QWidget* frmMain::BuildRegistryFrame() {
  auto* frmRegistry = Frame("frmRegistry", "Registry-Settings");
  auto* g = new QGridLayout(frmRegistry);
  int row = 0;
  g->addWidget(Named(new QLabel(QStringLiteral("RecordsFolder in Registry:")), "lblPathRecordsFolder"), row++, 0, 1, 2);
  g->addWidget(Add(C::txtPathRecordsFolder, new QLineEdit), row, 0);
  g->addWidget(Add(C::cmdPathRecordsFolder, new QPushButton(Caption(C::cmdPathRecordsFolder))), row++, 1);
  auto* note = Named(new QLabel(QStringLiteral("The PDF files are stored in Orvana/PDF/ below the records folder.")),
                     "Label5");
  note->setWordWrap(true);
  g->addWidget(note, row++, 0, 1, 2);

  g->addWidget(Named(new QLabel(QStringLiteral("LinkFolder (ini or lnk file path) in Registry:")), "lblPathIniFolder"),
               row++, 0, 1, 2);
  g->addWidget(Add(C::txtPathIniFolder, new QLineEdit), row, 0);
  g->addWidget(Add(C::cmdPathIniFolder, new QPushButton(Caption(C::cmdPathIniFolder))), row++, 1);

  g->addWidget(BuildFileModeFrame(), row++, 0, 1, 2);

  g->addWidget(Add(C::chk_autostart, new QCheckBox(Caption(C::chk_autostart))), row++, 0, 1, 2);
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addWidget(Named(new QLabel(QStringLiteral("Timer-Interval to request data")), "Label1"));
  intervalRow->addWidget(Add(C::cb_request_timer_time, new QComboBox));
  intervalRow->addStretch(1);
  g->addLayout(intervalRow, row++, 0, 1, 2);
  g->setRowStretch(row, 1);
  return frmRegistry;
}

QWidget* frmMain::BuildFileModeFrame() {
  auto* Frame3 = Frame("Frame3", "File creating settings");
  auto* v = new QVBoxLayout(Frame3);
  for (int i = 0; i < 4; ++i) v->addWidget(Add(opt_file(i), new QRadioButton(Caption(opt_file(i)))));
  return Frame3;
}

QWidget* frmMain::BuildAdvancedPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* logFrame = Frame("frmLogfile", "Log-File");
  auto* logRow = new QHBoxLayout(logFrame);
  logRow->addWidget(Add(C::txtLogfile, new QLineEdit), 1);
  logRow->addWidget(Add(C::cmdLogfile, new QPushButton(Caption(C::cmdLogfile))));
  v->addWidget(logFrame);

  auto* requestFrame = Frame("frmRequest", "Advanced Data Request");
  auto* g = new QGridLayout(requestFrame);
  g->addWidget(Named(new QLabel(QStringLiteral("Request 7 days starting at: (utc-time!)")), "lblRequest"), 0, 0);
  auto* picker = Add(C::DTPicker1, new QDateTimeEdit);
  picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  picker->setCalendarPopup(true);
  g->addWidget(picker, 0, 1);
  g->addWidget(Add(C::cmdRequest, new QPushButton(Caption(C::cmdRequest))), 1, 1);
  v->addWidget(requestFrame);
  v->addStretch(1);
  return page;
}

void frmMain::BuildTrayMenu() {
  mnu1000 = Named(new QMenu(QStringLiteral("1000"), this), "mnu1000");
  mnu1000->addAction(Add(C::mnuShow, new QAction(Caption(C::mnuShow), mnu1000)));
  mnu1000->addAction(Add(C::mnuClose, new QAction(Caption(C::mnuClose), mnu1000)));
}

}  // namespace orvana

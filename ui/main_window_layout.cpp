// The controls of frmMain and where they sit; every control carries its
// program name as object name so tests and screenshots can find it.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/main_window.h"

namespace orvana {
namespace {

// Sets the object name from a Latin-1 string and returns the same pointer, so a control can be
// created, named and placed in one expression. The template keeps the caller's type, so a
// QScrollBar stays a QScrollBar for the calls that follow.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A titled group box: the caption is read as UTF-8 and the object name as Latin-1. It is returned
// without a parent and gets one when the caller adds it to a page layout.
QGroupBox* Frame(const char* name, const char* caption) {
  return Named(new QGroupBox(QString::fromUtf8(caption)), name);
}

}  // namespace

// Pages are added in tab order, so indexes 0, 1 and 2 are Data View, Settings and Advanced.
// setCentralWidget hands the tab widget, and every page with it, to the window. The timer is
// parented to the window directly. The member pointers are assigned inside the Build methods, so
// they are set only after this has run.
void frmMain::BuildControls() {
  SSTab1 = Named(new QTabWidget, "SSTab1");
  SSTab1->addTab(BuildDataViewPage(), QStringLiteral("Data View"));
  SSTab1->addTab(BuildSettingsPage(), QStringLiteral("Settings"));
  SSTab1->addTab(BuildAdvancedPage(), QStringLiteral("Advanced"));
  setCentralWidget(SSTab1);
  Timer1 = Named(new QTimer(this), "Timer1");
  resize(760, 560);
}

QWidget* frmMain::BuildDataViewPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  // The grid is read-only: it has no edit triggers, and a click selects one whole row, so at most
  // one row is selected.
  fgView = Named(new QTableWidget, "fgView");
  fgView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fgView->setSelectionBehavior(QAbstractItemView::SelectRows);
  fgView->setSelectionMode(QAbstractItemView::SingleSelection);
  fgView->verticalHeader()->setVisible(false);  // column 0 is the id, no row-header column
  fgView->setAlternatingRowColors(true);
  v->addWidget(fgView, 1);

  auto* scrollRow = new QHBoxLayout;
  HScroll1 = Named(new QScrollBar(Qt::Horizontal), "HScroll1");
  // A range of 1 to 1 gives the bar a single position, counted from 1, until the range is widened.
  // A page step of 1 moves one position per page click.
  HScroll1->setRange(1, 1);
  HScroll1->setPageStep(1);
  lblscroll = Named(new QLabel, "lblscroll");
  lblscroll->setMinimumWidth(110);
  scrollRow->addWidget(HScroll1, 1);
  scrollRow->addWidget(lblscroll);
  v->addLayout(scrollRow);

  auto* statusRow = new QHBoxLayout;
  // Top-aligned so the caption stays level with the first line when the status text runs over
  // several lines.
  statusRow->addWidget(Named(new QLabel(QStringLiteral("Status: ")), "lblStatusCaption"), 0, Qt::AlignTop);
  lblStatus = Named(new QLabel, "lblStatus");
  lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusRow->addWidget(lblStatus, 1);
  v->addLayout(statusRow);

  auto* timerRow = new QHBoxLayout;
  // Slot 0 holds the fixed caption and slot 1 the value. The value starts as a placeholder and is
  // the only one to take the row's spare width.
  lbl_timer[0] = Named(new QLabel(QStringLiteral("Next data request (seconds): ")), "lbl_timer_0");
  lbl_timer[1] = Named(new QLabel(QStringLiteral("- - -")), "lbl_timer_1");
  timerRow->addWidget(lbl_timer[0]);
  timerRow->addWidget(lbl_timer[1], 1);
  v->addLayout(timerRow);
  return page;
}

QWidget* frmMain::BuildSettingsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  // The login frame keeps its natural height; the registry frame, with stretch 1, takes the rest
  // of the page.
  v->addWidget(BuildLoginFrame());
  v->addWidget(BuildRegistryFrame(), 1);
  return page;
}

QWidget* frmMain::BuildLoginFrame() {
  auto* frm_company = Frame("frm_company", "Login-Settings");
  // Each row holds a label and a box. The validate button sits in a third column on the password
  // row (row 1, column 2).
  auto* form = new QGridLayout(frm_company);
  txt_username = Named(new QLineEdit, "txt_username");
  txt_password = Named(new QLineEdit, "txt_password");
  txt_password->setEchoMode(QLineEdit::Password);
  cmd_validate = Named(new QPushButton(QStringLiteral("Validate")), "cmd_validate");
  form->addWidget(Named(new QLabel(QStringLiteral("System-Username")), "lbl_username"), 0, 0);
  form->addWidget(txt_username, 0, 1);
  form->addWidget(Named(new QLabel(QStringLiteral("System-Password")), "lbl_password"), 1, 0);
  form->addWidget(txt_password, 1, 1);
  form->addWidget(cmd_validate, 1, 2);
  return frm_company;
}

QWidget* frmMain::BuildRegistryFrame() {
  auto* frmRegistry = Frame("frmRegistry", "Registry-Settings");
  auto* g = new QGridLayout(frmRegistry);
  // Each item that ends a grid row uses row++, while a box and its button share a row by using row
  // and then row++. Traced: label 0, path box and button 1, note 2, link label 3, box and button
  // 4, file modes 5, autostart 6, interval 7. The stretch on the empty row 8 keeps them all at the
  // top.
  int row = 0;
  g->addWidget(Named(new QLabel(QStringLiteral("RecordsFolder in Registry:")), "lblPathRecordsFolder"), row++, 0, 1, 2);
  txtPathRecordsFolder = Named(new QLineEdit, "txtPathRecordsFolder");
  cmdPathRecordsFolder = Named(new QPushButton(QStringLiteral("Change Path")), "cmdPathRecordsFolder");
  g->addWidget(txtPathRecordsFolder, row, 0);
  g->addWidget(cmdPathRecordsFolder, row++, 1);
  auto* note = Named(new QLabel(QStringLiteral("The PDF files are stored in Orvana/PDF/ below the records folder.")),
                     "Label5");
  note->setWordWrap(true);
  g->addWidget(note, row++, 0, 1, 2);

  g->addWidget(Named(new QLabel(QStringLiteral("LinkFolder (ini or lnk file path) in Registry:")), "lblPathIniFolder"),
               row++, 0, 1, 2);
  txtPathIniFolder = Named(new QLineEdit, "txtPathIniFolder");
  cmdPathIniFolder = Named(new QPushButton(QStringLiteral("Change Path")), "cmdPathIniFolder");
  g->addWidget(txtPathIniFolder, row, 0);
  g->addWidget(cmdPathIniFolder, row++, 1);

  g->addWidget(BuildFileModeFrame(), row++, 0, 1, 2);

  chk_autostart = Named(new QCheckBox(QStringLiteral("Enable Autostart")), "chk_autostart");
  g->addWidget(chk_autostart, row++, 0, 1, 2);
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addWidget(Named(new QLabel(QStringLiteral("Timer-Interval to request data")), "Label1"));
  cb_request_timer_time = Named(new QComboBox, "cb_request_timer_time");
  intervalRow->addWidget(cb_request_timer_time);
  // The stretch keeps the combo box at its own width instead of filling the row.
  intervalRow->addStretch(1);
  g->addLayout(intervalRow, row++, 0, 1, 2);
  g->setRowStretch(row, 1);
  return frmRegistry;
}

QWidget* frmMain::BuildFileModeFrame() {
  static const char* const kCaptions[4] = {
      "no creation at all! Download Pdfs only",
      "Only create ini files and download pdfs (KuvoLink, PraxisDoc)",
      "Only create lnk files and download pdfs (DocuBrowser)",
      "Create both, even it is not neccessary at all!!!!! and download pdfs",
  };
  auto* Frame3 = Frame("Frame3", "File creating settings");
  auto* v = new QVBoxLayout(Frame3);
  // opt_file[i] pairs with kCaptions[i], and the bound 4 matches kCaptions. The radio buttons
  // appear in array order.
  for (int i = 0; i < 4; ++i) {
    // Names run from opt_file_0 to opt_file_3, matching the array slot.
    std::string name = "opt_file_" + std::to_string(i);
    opt_file[i] = Named(new QRadioButton(QString::fromUtf8(kCaptions[i])), name.c_str());
    v->addWidget(opt_file[i]);
  }
  return Frame3;
}

QWidget* frmMain::BuildAdvancedPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);

  auto* logFrame = Frame("frmLogfile", "Log-File");
  auto* logRow = new QHBoxLayout(logFrame);
  txtLogfile = Named(new QLineEdit, "txtLogfile");
  cmdLogfile = Named(new QPushButton(QStringLiteral("Open Logfile")), "cmdLogfile");
  logRow->addWidget(txtLogfile, 1);
  logRow->addWidget(cmdLogfile);
  v->addWidget(logFrame);

  auto* requestFrame = Frame("frmRequest", "Advanced Data Request");
  auto* g = new QGridLayout(requestFrame);
  g->addWidget(Named(new QLabel(QStringLiteral("Request 7 days starting at: (utc-time!)")), "lblRequest"), 0, 0);
  DTPicker1 = Named(new QDateTimeEdit, "DTPicker1");
  // The picker shows seconds and a 24-hour clock; the popup adds a drop-down calendar.
  DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  DTPicker1->setCalendarPopup(true);
  g->addWidget(DTPicker1, 0, 1);
  cmdRequest = Named(new QPushButton(QStringLiteral("Start Request")), "cmdRequest");
  g->addWidget(cmdRequest, 1, 1);
  v->addWidget(requestFrame);
  v->addStretch(1);
  return page;
}

}  // namespace orvana

// The "Data View" page: stored recordings twenty ids per page, newest first,
// and the refresh that runs when the user switches pages of the tab control.
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <exception>

#include "app/core_api.h"
#include "store/record_store.h"
#include "ui/diagnostics_dialog.h"
#include "ui/main_window.h"

namespace orvana {

// A failed query is logged and treated as an empty page, so the grid, scroll bar and label are
// hidden rather than showing stale rows.
void frmMain::ShowRecordsPage(int32_t page) {
  RecordsPage p;
  try {
    p = store_.QueryRecordsPage(page);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In ShowRecordsPage: ") + e.what());
    p = RecordsPage{};
  }
  HScroll1->setMinimum(1);
  // With no records the range collapses to 1..1; e.g. pageCount 3 gives 1..3.
  HScroll1->setMaximum(p.maxId != 0 ? p.pageCount : 1);
  HScroll1->setValue(page);
  const bool any = p.maxId != 0;
  if (any) FillGrid(p);
  fgView->setVisible(any);
  HScroll1->setVisible(any);
  lblscroll->setVisible(any);
}

void frmMain::FillGrid(const RecordsPage& p) {
  // clear() drops every item and header label, so each fill rebuilds the grid and puts the cursor
  // back on the first row.
  fgView->clear();
  fgView->setColumnCount(static_cast<int>(p.columns.size()));
  fgView->setRowCount(static_cast<int>(p.rows.size()));
  QStringList header;
  for (const auto& c : p.columns) header << QString::fromStdString(c);
  fgView->setHorizontalHeaderLabels(header);
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r) {
    const auto& row = p.rows[r];
    // Cells beyond the column count are dropped; a short row leaves its last cells without items.
    for (int c = 0; c < static_cast<int>(row.size()) && c < fgView->columnCount(); ++c)
      fgView->setItem(r, c, new QTableWidgetItem(QString::fromStdString(row[c])));
  }
  if (!p.rows.empty()) {
    fgView->setCurrentCell(0, 0);
    fgView->selectRow(0);  // the newest record of the page, as a whole row
  }
}

void frmMain::HScroll1_Change() {
  // While the form loads, changes to the bar run no query.
  if (FormLoading) return;
  lblscroll->setText(QStringLiteral("Page %1 of %2").arg(HScroll1->value()).arg(HScroll1->maximum()));
  ShowRecordsPage(HScroll1->value());
}

void frmMain::SSTab1_Click(int page) {
  try {
    if (page == 2) {
      auto t = ParseDateTime(GetUtcTimestamp(app_));
      if (t) DTPicker1->setDateTime(QDateTime(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second)));
    } else if (page == 1) {
      RefreshRuntimeConfig(app_);
      ShowSettingsValues(app_.cfg.strRecordsFolder, app_.cfg.strLinkFolder, app_.cfg.iFileMode);
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In SSTab1_Click: ") + e.what());
  }
}

void frmMain::fgView_DblClick() {
  const int r = fgView->currentRow();
  const int k = fgView->columnCount();
  auto cell = [&](int c) -> QString {
    // A missing row, a negative column or one past the end yields an empty text; e.g. with three
    // columns, cell(k-5) and cell(k-4) are empty.
    if (r < 0 || c < 0 || c >= k) return {};
    QTableWidgetItem* item = fgView->item(r, c);
    return item ? item->text() : QString();
  };
  Dialog dialog(app_, store_, this);
  dialog.Fill(cell(k - 4), cell(k - 3), cell(k - 2), cell(k - 5), QString::fromStdString(app_.cfg.strLinkFolder),
              QString::fromStdString(app_.cfg.strPdfFolder), cell(0));
  // openDialog_ points at this stack object only while it is shown and is cleared before the
  // object goes away.
  openDialog_ = &dialog;
  if (dialogHook) dialogHook(dialog);
  else dialog.exec();
  openDialog_ = nullptr;
}

}  // namespace orvana

// The "Data View" page: stored recordings twenty ids per page, newest first,
// the page scroll bar, the double-click that opens a recording, and the
// refresh that runs when the user switches pages of the tab control.
#include <algorithm>
#include <exception>

#include "app/core_api.h"
#include "forms/dialog_form.h"
#include "forms/main_form.h"
#include "store/record_store.h"

namespace orvana {

void MainForm::ShowRecordsPage(int32_t page) {
  Watchdog::Activity doing(watchdog_, "showing the records page");
  RecordsPage p;
  try {
    p = store_.QueryRecordsPage(page);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In ShowRecordsPage: ") + e.what());
    p = RecordsPage{};
  }
  const bool any = p.maxId != 0;
  const int32_t before = screen_.ScrollValue(ControlId::PageScrollBar);
  scrollMax_ = any ? p.pageCount : 1;
  screen_.SetScrollRange(ControlId::PageScrollBar, 1, scrollMax_);
  screen_.SetScrollValue(ControlId::PageScrollBar, page);
  if (any) {
    // The user's row survives a rebuild (a timed refresh must not take it
    // away); only a grid whose current row is the first or none selects the
    // newest record of the page. A row the new page no longer has becomes
    // its last row, as a grid keeps its cursor inside its rows.
    const int current = screen_.GridCurrentRow(ControlId::RecordsGrid);
    gridColumns_ = p.columns;
    gridRows_ = p.rows;
    screen_.SetGridColumns(ControlId::RecordsGrid, gridColumns_);
    screen_.SetGridRows(ControlId::RecordsGrid, gridRows_);
    const int rows = static_cast<int>(gridRows_.size());
    if (rows > 0) screen_.SetGridCurrentRow(ControlId::RecordsGrid, current <= 0 ? 0 : std::min(current, rows - 1));
  }
  screen_.SetVisible(ControlId::RecordsGrid, any);
  screen_.SetVisible(ControlId::PageScrollBar, any);
  screen_.SetVisible(ControlId::PageLabel, any);
  // Moving the scroll bar raises its change event, as a user's move would.
  if (!loading && before != page && screen_.ScrollValue(ControlId::PageScrollBar) == page) OnPageScrolled();
}

void MainForm::ShowPageLabel() {
  SetPageLabel("Page " + std::to_string(ScrollValue()) + " of " + std::to_string(ScrollMax()));
}

void MainForm::OnPageScrolled() {
  if (loading || unloaded_) return;
  try {
    ShowPageLabel();
    ShowRecordsPage(ScrollValue());
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In HScroll1_Change: ") + e.what());
  }
}

void MainForm::OnPageChanged(Page page) {
  if (unloaded_) return;
  try {
    if (page == Page::Advanced) {
      if (auto t = ParseDateTime(GetUtcTimestamp(app_))) screen_.SetDateTime(ControlId::WeekStartPicker, *t);
    } else if (page == Page::Settings) {
      RefreshRuntimeConfig(app_);
      ShowSettingsValues(app_.cfg.recordsFolder, app_.cfg.linkFolder, app_.cfg.exportMode);
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In SSTab1_Click: ") + e.what());
  }
}

std::string MainForm::GridCell(int row, int column) const {
  if (row < 0 || column < 0 || row >= static_cast<int>(gridRows_.size())) return {};
  const auto& cells = gridRows_[row];
  return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}

void MainForm::OpenSelectedRecording() {
  if (unloaded_ || openDialog_) return;
  const int r = screen_.GridCurrentRow(ControlId::RecordsGrid);
  const int k = static_cast<int>(gridColumns_.size());
  DialogForm dialog(app_, store_);
  dialog.Fill(GridCell(r, k - 4), GridCell(r, k - 3), GridCell(r, k - 2), GridCell(r, k - 5), app_.cfg.linkFolder,
              app_.cfg.pdfFolder, GridCell(r, 0));
  openDialog_ = &dialog;
  Watchdog::Activity doing(watchdog_, "showing a recording's dialog");
  try {
    screen_.ShowDialog(dialog);
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In fgView_DblClick: ") + e.what());
  }
  openDialog_ = nullptr;
}

}  // namespace orvana

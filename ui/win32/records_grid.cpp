/*
 * Drives an owner-data report list view. SetColumns rebuilds the columns only when the headers
 * change. SetRows converts a page into a row-major UTF-16 cell vector and sets the item count, and
 * the list view then asks OnGetDispInfo for each cell it paints. FitColumns measures the same
 * cells, while OnCustomDraw, SetCurrentRow and OnFocus keep the current row marked. SetColumns
 * must come before SetRows, because columns_ is the cell stride.
 */
#include "ui/win32/records_grid.h"

#include <algorithm>

#include "app/platform/text_win.h"
#include "ui/win32/dpi.h"

namespace orvana::win {

void RecordsGrid::Attach(HWND listView) {
  lv_ = listView;
  // Double buffering (common controls 6) keeps a refilled page from flickering.
  ListView_SetExtendedListViewStyle(lv_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
}

void RecordsGrid::SetColumns(const std::vector<std::string>& headers) {
  std::vector<std::wstring> wide;
  for (const auto& h : headers) wide.push_back(to_wide(h));
  // columns_ is updated even when the headers are unchanged and the list view is left as it is.
  columns_ = static_cast<int>(wide.size());
  if (wide == headers_) return;
  // Deletes column 0 until the call fails, that is, until no columns remain.
  while (ListView_DeleteColumn(lv_, 0)) {
  }
  for (std::size_t i = 0; i < wide.size(); ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = wide[i].data();
    c.cx = MinimumColumnWidth();
    c.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(lv_, static_cast<int>(i), &c);
  }
  headers_ = std::move(wide);
}

void RecordsGrid::SetRows(const std::vector<std::vector<std::string>>& rows) {
  rows_ = static_cast<int>(rows.size());
  // Short rows leave empty cells and extra cells are dropped: with 3 columns, a row of 2 gets an
  // empty third cell.
  cells_.assign(static_cast<std::size_t>(rows_) * columns_, std::wstring());
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_ && c < static_cast<int>(rows[r].size()); ++c)
      cells_[static_cast<std::size_t>(r) * columns_ + c] = to_wide(rows[r][c]);
  // Never insert rows: the count changes, the painting asks for the cells.
  ListView_SetItemCountEx(lv_, rows_, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  FitColumns();
  // LVSICF_NOINVALIDATEALL skips the full repaint, so the rows are redrawn here instead.
  if (rows_ > 0) ListView_RedrawItems(lv_, 0, rows_ - 1);
  UpdateWindow(lv_);
}

int RecordsGrid::MinimumColumnWidth() const { return Scale(48, dpi_); }

void RecordsGrid::FitColumns() {
  if (!lv_) return;
  // The string width leaves out the cell's own margins and the header's.
  const int margins = Scale(16, dpi_);
  // Redraw stays off while every width is set, so the columns do not repaint one by one.
  SendMessageW(lv_, WM_SETREDRAW, FALSE, 0);
  for (int c = 0; c < columns_; ++c) {
    int widest = c < static_cast<int>(headers_.size()) ? ListView_GetStringWidth(lv_, headers_[c].c_str()) : 0;
    for (int r = 0; r < rows_; ++r) {
      const std::wstring& text = cells_[static_cast<std::size_t>(r) * columns_ + c];
      if (!text.empty()) widest = std::max(widest, ListView_GetStringWidth(lv_, text.c_str()));
    }
    ListView_SetColumnWidth(lv_, c, std::max(widest + margins, MinimumColumnWidth()));
  }
  SendMessageW(lv_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(lv_, nullptr, TRUE);
}

LRESULT RecordsGrid::OnCustomDraw(NMLVCUSTOMDRAW& draw) const {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int row = static_cast<int>(draw.nmcd.dwItemSpec);
      // Rows that are focused or unselected use the default painting.
      if (GetFocus() == lv_ || !ListView_GetItemState(lv_, row, LVIS_SELECTED)) return CDRF_DODEFAULT;
      // Without the focus the list view would paint the row pale grey.
      draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
      draw.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
      draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

void RecordsGrid::SetCurrentRow(int row) {
  // An owner-data list keeps row indexes: the old selection goes first.
  ListView_SetItemState(lv_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0 && row < rows_) {
    ListView_SetItemState(lv_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(lv_, row, FALSE);
  }
}

void RecordsGrid::OnFocus() {
  // Acts only when the list has rows and no row carries the focus mark. Otherwise it keeps the
  // existing mark.
  if (!lv_ || rows_ <= 0 || ListView_GetNextItem(lv_, -1, LVNI_FOCUSED) >= 0) return;
  const int row = std::max(CurrentRow(), 0);
  ListView_SetItemState(lv_, row, LVIS_FOCUSED, LVIS_FOCUSED);
}

int RecordsGrid::CurrentRow() const {
  return lv_ ? ListView_GetNextItem(lv_, -1, LVNI_SELECTED) : -1;
}

void RecordsGrid::OnGetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  // Requests without text or without a buffer are left untouched.
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  const int r = item.iItem, c = item.iSubItem;
  if (r < 0 || r >= rows_ || c < 0 || c >= columns_) {
    item.pszText[0] = L'\0';
    return;
  }
  const std::wstring& text = cells_[static_cast<std::size_t>(r) * columns_ + c];
  // Cuts the cell to cchTextMax - 1 characters: a 300-character cell in a 260-character buffer
  // gives 259 characters and a NUL.
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  text.copy(item.pszText, n);
  item.pszText[n] = L'\0';
}

}  // namespace orvana::win

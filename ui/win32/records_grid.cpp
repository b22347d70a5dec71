#include "ui/win32/records_grid.h"

#include <algorithm>

#include "app/platform/text_win.h"

namespace orvana::win {

void RecordsGrid::Attach(HWND listView) {
  lv_ = listView;
  // Double buffering (common controls 6) is what keeps a refilled page from flickering.
  ListView_SetExtendedListViewStyle(lv_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
}

void RecordsGrid::SetColumns(const std::vector<std::string>& names) {
  std::vector<std::wstring> wide;
  for (const auto& n : names) wide.push_back(to_wide(n));
  if (wide == headers_) return;
  while (ListView_DeleteColumn(lv_, 0)) {
  }
  for (std::size_t i = 0; i < wide.size(); ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = wide[i].data();
    c.cx = 90;
    c.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(lv_, static_cast<int>(i), &c);
  }
  headers_ = std::move(wide);
}

void RecordsGrid::Fill(const RecordsPage& page) {
  const int before = CurrentRow();
  SetColumns(page.columns);
  columns_ = static_cast<int>(page.columns.size());
  rows_ = static_cast<int>(page.rows.size());
  cells_.assign(static_cast<std::size_t>(rows_) * columns_, std::wstring());
  for (int r = 0; r < rows_; ++r) {
    const auto& row = page.rows[r];
    for (int c = 0; c < columns_ && c < static_cast<int>(row.size()); ++c)
      cells_[static_cast<std::size_t>(r) * columns_ + c] = to_wide(row[c]);
  }
  ListView_SetItemCountEx(lv_, rows_, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  // An owner-data list keeps row indexes; a row past the new end is dropped,
  // and the newest row is selected when the user had nothing further down.
  if (before >= rows_) ListView_SetItemState(lv_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (rows_ > 0 && (before <= 0 || before >= rows_)) {
    ListView_SetItemState(lv_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  if (rows_ > 0) ListView_RedrawItems(lv_, 0, rows_ - 1);
  UpdateWindow(lv_);
}

void RecordsGrid::OnGetDispInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  const int r = item.iItem, c = item.iSubItem;
  if (r < 0 || r >= rows_ || c < 0 || c >= columns_) {
    item.pszText[0] = L'\0';
    return;
  }
  const std::wstring& text = cells_[static_cast<std::size_t>(r) * columns_ + c];
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  text.copy(item.pszText, n);
  item.pszText[n] = L'\0';
}

int RecordsGrid::CurrentRow() const {
  if (!lv_) return -1;
  return ListView_GetNextItem(lv_, -1, LVNI_SELECTED);
}

std::string RecordsGrid::Cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return {};
  return to_utf8(cells_[static_cast<std::size_t>(row) * columns_ + column]);
}

}  // namespace orvana::win

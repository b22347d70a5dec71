#pragma once
// The "Data View" grid: a virtual report list view. A page's cells are
// converted to UTF-16 once; the list view asks for them as it paints.
#include <windows.h>
#undef MessageBox  // names of the program's own methods
#undef RegDeleteValue
#include <commctrl.h>

#include <string>
#include <vector>

namespace orvana::win {

class RecordsGrid {
 public:
  void Attach(HWND listView);
  void SetColumns(const std::vector<std::string>& headers);
  void SetRows(const std::vector<std::vector<std::string>>& rows);
  // The current row, selected as a whole row (-1: none).
  void SetCurrentRow(int row);
  int CurrentRow() const;
  // The grid took the focus: the current row (else the first) carries the
  // focus mark, so the focus rectangle shows where the keys act.
  void OnFocus();
  void OnGetDispInfo(NMLVDISPINFOW& info) const;
  // Column widths follow the DPI (their minimum) and the font (the texts).
  void SetDpi(UINT dpi) { dpi_ = dpi; }
  // Each column as wide as its header and its widest cell on this page,
  // never narrower than the minimum.
  void FitColumns();
  // The narrowest a column gets, in pixels at the grid's DPI.
  int MinimumColumnWidth() const;
  // Paints the current row in the selection colours also while the grid
  // has no focus; the answer to the list view's custom-draw notification.
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw) const;

 private:
  HWND lv_ = nullptr;
  UINT dpi_ = 96;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::wstring> headers_;
  std::vector<std::wstring> cells_;  // row-major, rows_ x columns_
};

}  // namespace orvana::win

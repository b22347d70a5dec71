#pragma once
// The "Data View" grid: a virtual report list view. A page's cells are
// converted to UTF-16 once; the list view asks for them as it paints.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "store/record_store.h"

namespace orvana::win {

class RecordsGrid {
 public:
  void Attach(HWND listView);
  // Shows a page; selects the first row unless the user's row lies further down.
  void Fill(const RecordsPage& page);
  void OnGetDispInfo(NMLVDISPINFOW& info) const;
  int CurrentRow() const;
  int ColumnCount() const { return columns_; }
  std::string Cell(int row, int column) const;
  HWND Hwnd() const { return lv_; }

 private:
  HWND lv_ = nullptr;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::wstring> headers_;
  std::vector<std::wstring> cells_;  // row-major, rows_ x columns_

  void SetColumns(const std::vector<std::string>& names);
};

}  // namespace orvana::win

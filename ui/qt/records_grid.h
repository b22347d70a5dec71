#pragma once
// The "Data View" grid of the Qt skin. It behaves as one control of the
// window: Tab leaves it, the keys it has no use for go on to the window,
// Enter opens the current row, the paging keys go on to the next page, and
// the skin's refreshes neither move its cursor nor tell assistive technology
// that the focus moved.
#include <QTableWidget>
#include <string>
#include <vector>

namespace orvana {

class RecordsGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit RecordsGrid(QWidget* parent = nullptr);

  // Writes the page's cells into the items there are: the current cell, its
  // column and the scroll position stay as they were.
  void SetRows(const std::vector<std::vector<std::string>>& rows);
  // Makes the row current and selects it as a whole, in the column the
  // cursor is in; the current row again changes nothing.
  void SetCurrentRow(int row);

 signals:
  // Enter, Space or the menu key on a row: the keyboard's double-click.
  void openRequested();
  // Page Down on the page's last row (+1), Page Up on its first (-1).
  void pageTurnRequested(int step);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

}  // namespace orvana

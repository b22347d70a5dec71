#pragma once
// The "Data View" grid of the Qt skin. It behaves as one control of the
// window: Tab leaves it, the keys it has no use for go on to the window,
// Enter opens the current row, and the paging keys go on to the next page.
#include <QTableWidget>

namespace orvana {

class RecordsGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit RecordsGrid(QWidget* parent = nullptr);

 signals:
  // Enter, Space or the menu key on a row: the keyboard's double-click.
  void openRequested();
  // Page Down on the page's last row (+1), Page Up on its first (-1).
  void pageTurnRequested(int step);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace orvana

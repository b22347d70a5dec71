#pragma once
// The "Data View" grid of the Qt skin. It behaves as one control of the
// window: Tab leaves it, the keys it has no use for go on to the window, and
// Enter opens the current row.
#include <QTableWidget>

namespace orvana {

class RecordsGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit RecordsGrid(QWidget* parent = nullptr);

 signals:
  // Enter, Space or the menu key on a row: the keyboard's double-click.
  void openRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace orvana

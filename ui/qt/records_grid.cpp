#include "ui/qt/records_grid.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace orvana {

RecordsGrid::RecordsGrid(QWidget* parent) : QTableWidget(parent) {
  // Cells are walked with the arrows; Tab and Shift+Tab belong to the window.
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->setVisible(false);  // column 0 is the id, no row-header column
  setAlternatingRowColors(true);
}

void RecordsGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Keys the grid has no use for go on to the window: Esc, and Tab with
  // Ctrl (the pages), which the table would take as a cell move.
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace orvana

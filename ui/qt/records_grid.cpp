#include "ui/qt/records_grid.h"

#include <QContextMenuEvent>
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
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && currentRow() >= 0 &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Menu)) {
    emit openRequested();
    return;
  }
  // At the page's ends the paging keys go on to the neighbouring page; inside
  // it they move the cursor as in any grid.
  if (plain && currentRow() >= 0) {
    if (key == Qt::Key_PageDown && currentRow() == rowCount() - 1) {
      emit pageTurnRequested(1);
      return;
    }
    if (key == Qt::Key_PageUp && currentRow() == 0) {
      emit pageTurnRequested(-1);
      return;
    }
  }
  // Keys the grid has no use for go on to the window: Esc, and Tab with
  // Ctrl (the pages), which the table would take as a cell move.
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void RecordsGrid::contextMenuEvent(QContextMenuEvent* event) {
  // Shift+F10 and the like; a right-click opens nothing, as on Windows.
  if (event->reason() == QContextMenuEvent::Keyboard && currentRow() >= 0) emit openRequested();
}

}  // namespace orvana

#include "ui/qt/records_grid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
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

void RecordsGrid::SetRows(const std::vector<std::vector<std::string>>& rows) {
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rowCount(); ++r) {
    const auto& cells = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < columnCount(); ++c) {
      const QString text =
          c < static_cast<int>(cells.size()) ? QString::fromStdString(cells[static_cast<std::size_t>(c)]) : QString();
      if (QTableWidgetItem* cell = item(r, c)) {
        if (cell->text() != text) cell->setText(text);
      } else {
        setItem(r, c, new QTableWidgetItem(text));
      }
    }
  }
}

void RecordsGrid::SetCurrentRow(int row) {
  if (row < 0) {
    clearSelection();
    return;
  }
  if (row >= rowCount() || columnCount() == 0) return;
  QItemSelectionModel* selection = selectionModel();
  const QModelIndex current = currentIndex();
  if (current.row() != row)
    selection->setCurrentIndex(model()->index(row, current.isValid() ? current.column() : 0),
                               QItemSelectionModel::NoUpdate);
  const bool rowAlone =
      selection->isRowSelected(row, QModelIndex()) && selection->selectedIndexes().size() == columnCount();
  if (!rowAlone)
    selection->select(QItemSelection(model()->index(row, 0), model()->index(row, columnCount() - 1)),
                      QItemSelectionModel::ClearAndSelect);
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

// A table view reports each new current cell to assistive technology as the
// point of focus. A cell made current while the grid has no focus (a refresh
// while the user is elsewhere) is no such move, so that report is left out.
void RecordsGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (hasFocus()) QTableWidget::currentChanged(current, previous);
  else QAbstractItemView::currentChanged(current, previous);
}

}  // namespace orvana

#pragma once
// The "Data View" grid of the Qt skin. It behaves as one control of the
// window: Tab leaves it, and the keys it has no use for go on to the window.
#include <QTableWidget>

namespace orvana {

class RecordsGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit RecordsGrid(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvana

#include "ui/qt/tray_look.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvana {

QIcon WarningIcon(const QIcon& normal) {
  QIcon icon;
  for (int size : {16, 20, 24, 32}) {
    QPixmap pixmap = normal.pixmap(size, size);
    if (pixmap.isNull() || pixmap.width() != size) {
      pixmap = QPixmap(size, size);
      pixmap.fill(Qt::transparent);
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The badge takes the lower right 5/8 of the icon: big enough to read at 16 px.
    const qreal badge = size * 0.625;
    const QRectF circle(size - badge, size - badge, badge, badge);
    // Three discs: a dark edge (seen on a light taskbar), a white rim (seen
    // on a dark one) and the orange badge itself.
    const qreal band = qMax(1.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 32, 32));
    p.drawEllipse(circle);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(circle.adjusted(band, band, -band, -band));
    p.setBrush(QColor(216, 59, 1));
    p.drawEllipse(circle.adjusted(2 * band, 2 * band, -2 * band, -2 * band));
    // The "!" as two white shapes, so no font is needed at 16 px.
    p.setBrush(Qt::white);
    const qreal cx = circle.center().x();
    const qreal w = qMax(1.5, badge * 0.16);
    p.drawRect(QRectF(cx - w / 2, circle.top() + badge * 0.22, w, badge * 0.36));
    p.drawRect(QRectF(cx - w / 2, circle.top() + badge * 0.66, w, w));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace orvana

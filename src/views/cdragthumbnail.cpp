/*
 * Paints a picture in a small window of its own, and a badge over it while copying is on. The
 * setters store the state and ask for a repaint; paintEvent() draws whatever is stored.
 */
#include "views/cdragthumbnail.h"

#include <QPainter>

CDragThumbnail::CDragThumbnail() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The view under the thumbnail keeps receiving the mouse.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // badge() returns a reference to one static image, so this load fills it for later thumbnails
  // too.
  if (badge().isNull()) badge() = QImage(QStringLiteral(":/images/copy.png"));
}

CDragThumbnail::~CDragThumbnail() = default;

QImage& CDragThumbnail::badge() {
  static QImage image;
  return image;
}

void CDragThumbnail::setPixmap(const QPixmap& pixmap) {
  picture_ = std::make_unique<QPixmap>(pixmap);
  setGeometry(QRect(geometry().topLeft(), pixmap.size()));
  update();
}

void CDragThumbnail::setCopy(bool on) {
  if (on == copy_) return;
  copy_ = on;
  update();
}

void CDragThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(0.7);
  if (picture_) painter.drawPixmap(0, 0, *picture_);
  if (copy_) painter.drawImage(0, 0, badge());
}

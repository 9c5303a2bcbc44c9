// Dragging inside the list view. The view does not use the platform's drag
// and drop for it: it grabs the mouse, floats a thumbnail of the selection
// and hands the panels under the mouse drag events of its own making, so
// that every panel accepts, refuses and performs drops as it would a real
// one. Only when the mouse leaves the view does a platform drag take over,
// offering other applications a sample text.
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimerEvent>

#include <algorithm>

#include "appmodel/logcategory.h"
#include "views/cdragthumbnail.h"
#include "views/iconview.h"
#include "views/panelsupport.h"
#include "views/viewitems.h"

using panels::edges;

namespace {

constexpr int kAutoScrollInterval = 80;  // milliseconds
constexpr int kAutoScrollStep = 15;      // pixels per tick
constexpr int kAutoScrollBand = 20;      // rows at the top and bottom

// The text a drag out of the view carries: one line of capitals with
// straight, round and diagonal strokes, then three of lower case.
const char* const kSampleText = "BEDHIJKLMNPRTU\nAVWXYZCDGOQS\nbdfhijklmnrt\npqaceosuvxyz";

}  // namespace

// ---------------------------------------------------------- CTargetItemPanel

QPixmap CTargetItemPanel::dragPixmap(int count) {
  if (listViewMode != 0) return QPixmap();
  const int s = zoomed(80);
  const int d = zoomed(5);
  const int side = count > 1 ? s + d : s;
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  if (!target) return picture;
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // A grey square behind the sample stands for the other tiles.
  if (count > 1) painter.fillRect(edges(d, d, s - 1 + d, s - 1 + d), QColor(Qt::gray));
  painter.fillRect(edges(0, 0, s - 1, s - 1), Qt::white);
  if (!target->source.iconImage.isNull()) painter.drawPixmap(0, 0, target->source.iconImage);
  return picture;
}

// ------------------------------------------------------------------ CIconView

QMimeData* CIconView::newDragOutData() {
  auto* data = new QMimeData;
  data->setText(QString::fromLatin1(kSampleText));
  return data;
}

void CIconView::startInternalDrag(const QPoint& mousePos) {
  for (CViewItem* item : selection.items)
    if (!item->isDraggable()) return;
  const QPoint travelled = mousePos - pressPos;
  grabMouse();
  pressPos = mousePos;
  thumbnail = new CDragThumbnail;
  thumbnail->setPixmap(makeDragPixmap(dropAccepted));
  const QSize size = thumbnail->picture()->size();
  QPoint topLeft;
  if (selection.items.size() == 1) {
    // The picture's sample lies over the dragged tile, 5 pixels in.
    topLeft = selection.items.first()->rect.topLeft() - scrollOffset() + travelled + QPoint(-5, -5);
  } else {
    topLeft = mousePos - QPoint(size.width() / 2, size.height() / 2);
  }
  thumbnail->move(mapToGlobal(topLeft));
  thumbnail->show();
}

void CIconView::dragMove(QMouseEvent* event, CViewItem* item) {
  if (!thumbnail) return;
  const QPoint p = event->position().toPoint();
  const QPoint delta = p - pressPos;
  // A styling-group panel only ever takes a move, whatever the keys.
  thumbnail->setCopy(item && item->type != CViewItem::StylingGroup && (event->modifiers() & Qt::AltModifier));

  if (!rect().contains(p)) {
    if (dragTarget) {
      QDragLeaveEvent leave;
      dragTarget->dragLeaveEvent(&leave);
    }
    endInternalDrag();
    startPlatformDrag();
    return;
  }

  const QPoint c = contentPos(p);
  bool accepted = false;
  if (item && item == dragTarget) {
    QDragMoveEvent move(c, Qt::MoveAction, nullptr, event->buttons(), event->modifiers());
    move.ignore();
    item->dragMoveEvent(&move);
    accepted = move.isAccepted();
  } else {
    if (dragTarget) {
      QDragLeaveEvent leave;
      dragTarget->dragLeaveEvent(&leave);
    }
    dragTarget = item;
    if (item) {
      QDragEnterEvent enter(c, Qt::MoveAction, nullptr, event->buttons(), event->modifiers());
      enter.ignore();
      item->dragEnterEvent(&enter);
      accepted = enter.isAccepted();
    }
  }
  if (accepted != dropAccepted) {
    dropAccepted = accepted;
    thumbnail->setPixmap(makeDragPixmap(accepted));
  }
  thumbnail->move(thumbnail->pos() + delta);
  pressPos += delta;
  if (autoScrollTimer == 0) autoScrollTimer = startTimer(kAutoScrollInterval);
}

void CIconView::timerEvent(QTimerEvent* event) {
  if (autoScrollTimer == 0 || event->timerId() != autoScrollTimer) {
    QWidget::timerEvent(event);
    return;
  }
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (!rect().contains(p)) return;
  QScrollBar* bar = owner->vBar;
  if (p.y() > height() - kAutoScrollBand - 1)
    bar->setValue(bar->value() + kAutoScrollStep);
  else if (p.y() < kAutoScrollBand)
    bar->setValue(bar->value() - kAutoScrollStep);
  // The content moved under a still mouse: the drag target and the
  // thumbnail follow as after a move.
  QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(mapToGlobal(p)), Qt::LeftButton,
                   QApplication::mouseButtons(), QApplication::keyboardModifiers());
  dragMove(&move, itemAtViewPos(p));
}

void CIconView::endInternalDrag(QMouseEvent* release) {
  if (!thumbnail) return;
  if (autoScrollTimer != 0) {
    killTimer(autoScrollTimer);
    autoScrollTimer = 0;
  }
  delete thumbnail;
  thumbnail = nullptr;
  // Cleared before the drop: a drop that changes the model rebuilds the
  // view and frees the target's panel.
  CViewItem* target = dragTarget;
  dragTarget = nullptr;
  releaseMouse();
  if (target && release) {
    QDropEvent drop(QPointF(contentPos(release->position().toPoint())), Qt::MoveAction, nullptr, release->buttons(),
                    release->modifiers());
    target->dropEvent(&drop);
  }
}

void CIconView::startPlatformDrag() {
  auto* drag = new QDrag(this);
  drag->setMimeData(newDragOutData());
  qCDebug(lcApp) << "drag BEGIN";
  // The platform runs its own event loop until the drop; Qt deletes the
  // drag object afterwards.
  drag->exec(Qt::MoveAction);
  qCDebug(lcApp) << "drag END";
}

QList<CTargetItemPanel*> CIconView::draggedTiles(int* groups) const {
  QList<CTargetItemPanel*> tiles;
  QSet<CStylingGroupPanel*> boxes;
  for (CViewItem* item : selection.items)
    if (item->type == CViewItem::Target) {
      auto* tile = static_cast<CTargetItemPanel*>(item);
      tiles.append(tile);
      boxes.insert(tile->group);
    }
  if (groups) *groups = static_cast<int>(boxes.size());
  return tiles;
}

QStringList CIconView::dragCaption() const {
  int groups = 0;
  const qsizetype count = draggedTiles(&groups).size();
  if (count == 1) return {};
  return {tr("%1 targets").arg(count), QStringLiteral("in"), tr("%1 group(s)").arg(groups)};
}

QPixmap CIconView::makeDragPixmap(bool accepted) {
  const QList<CTargetItemPanel*> tiles = draggedTiles(nullptr);
  const int count = static_cast<int>(tiles.size());
  const QPixmap image = tiles.isEmpty() ? QPixmap() : tiles.first()->dragPixmap(count);
  const int w = image.width();
  const int h = image.height();

  int cw = w;
  int ch = h + 4;
  const QStringList lines = dragCaption();
  QRect boxes[3];
  if (!lines.isEmpty()) {
    const QFontMetrics fm = fontMetrics();
    const int lh = fm.height();
    for (const QString& line : lines) cw = std::max(cw, fm.horizontalAdvance(line));
    ch = h + 3 * lh + 9;
    // Each box starts on the bottom row of the one above it.
    int top = h + 9;
    for (int i = 0; i < 3; ++i) {
      boxes[i] = QRect(0, top, fm.horizontalAdvance(lines[i]), lh);
      boxes[i].moveCenter(QPoint((cw + 9) / 2, boxes[i].center().y()));
      top = boxes[i].bottom();
    }
  }

  QPixmap picture(cw + 10, ch + 6);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(1, 1, cw + 8, ch + 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(100, 100, 100));
  painter.drawRoundedRect(frame, 5, 5);
  painter.setOpacity(0.8);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(frame, 5, 5);
  painter.setOpacity(1);
  if (!image.isNull()) painter.drawPixmap(QRect(5, 5, w, h), image);
  if (!lines.isEmpty()) {
    QFont bold;
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    for (int i = 0; i < 3; ++i) painter.drawText(boxes[i], Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
  }
  if (!accepted) {
    const QImage stop(QStringLiteral(":/images/stop.png"));
    painter.drawImage(w + 4 - stop.width(), h + 4 - stop.height(), stop);
  }
  return picture;
}

// The paragraph block's caret and selection, its painting, and the hit
// tests that map owner points back to symbol positions and glyph records.
#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "model/glyph.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kuparagraphblock_p.h"
#include "workspace2/kupaintersurface.h"
#include "workspace2/kurenderparameters.h"

namespace {

int whole(double value) { return static_cast<int>(value); }

}  // namespace

double kuParagraphBlockPrivate::caretX(const kuGlyphData& record, int offset) const {
  const double s = record.clusterSize >= 2 ? offset * record.advanceX / record.clusterSize : 0;
  return record.direction == 1 ? record.x + record.advanceX - s : record.x + s;
}

void kuParagraphBlockPrivate::updateLocation() {
  selectionShape = QPainterPath();
  hasSelectionShape = false;
  blinkPhase = false;
  if (count < 1 || cursor == -1) {
    owner->update();
    return;
  }
  cursor = std::min(cursor, count);
  anchor = std::min(anchor, count);

  QList<SelectionBox> boxes;
  if (computeSelectionBoxes(boxes, formatMode == 2)) {
    selectionShape.setFillRule(Qt::OddEvenFill);
    for (const SelectionBox& box : boxes) {
      if (box.line >= visibleLines) continue;
      selectionShape.addRect(whole(box.left), margin + box.line * lineHeight, whole(box.right) - whole(box.left),
                             lineHeight);
    }
    hasSelectionShape = true;
  }

  int offset = 0;
  const kuGlyphData* record = getGlyphData(cursor, &offset);
  if (!record) return;
  cursorHeight = lineHeight;
  cursorY = margin + record->line * lineHeight;
  if (formatMode == 2) {
    cursorX = margin + record->column * cell;
    rightToLeftCaret = false;
  } else {
    cursorX = caretX(*record, offset);
    if (cursor == count) {
      cursorX += record->advanceX;
      cursorY += record->advanceY;
    }
    rightToLeftCaret = record->direction == 1;
  }
  blinkPhase = true;
  owner->update();
  owner->ensureVisible(whole(cursorX), whole(cursorY));
  owner->emit_selectedCharacter(cursor);
  if (record->glyph) owner->emit_glyphActivated(static_cast<int>(record->glyph->uniqueId));
}

bool kuParagraphBlockPrivate::computeSelectionBoxes(QList<SelectionBox>& boxes, bool grid) {
  if (cursor < 0 || anchor < 0 || cursor == anchor) return false;
  const int a = std::min(cursor, anchor);
  const int b = std::max(cursor, anchor);
  const double lineRight = grid ? columns * cell : width - margin;
  int previousLine = 0;
  bool previousRightToLeft = false;
  double previousRight = 0;
  for (int i = a; i <= b; ++i) {
    int offset = 0;
    const kuGlyphData* record = getGlyphData(i, &offset);
    if (!record) continue;
    double left = 0;
    double right = 0;
    double far = 0;
    const bool rightToLeft = !grid && record->direction == 1;
    if (grid) {
      left = margin + record->column * cell;
      right = far = left + cell;
    } else {
      const double p = caretX(*record, offset);
      const double w = std::ceil(record->advanceX / std::max(1, record->clusterSize));
      left = rightToLeft ? p - w : p;
      right = rightToLeft ? p : p + w;
      far = rightToLeft ? p - w : p + w;
    }
    if (i > a && record->line != previousLine) {
      const double end = previousRightToLeft ? margin : lineRight;
      addBox(boxes, {previousLine, std::min(previousRight, end), std::max(previousRight, end)});
    }
    if (i < b) addBox(boxes, {record->line, left, right});
    previousLine = record->line;
    if (!grid) previousRightToLeft = rightToLeft;
    previousRight = far;
  }
  return true;
}

void kuParagraphBlockPrivate::addBox(QList<SelectionBox>& boxes, const SelectionBox& box) {
  if (!boxes.isEmpty()) {
    SelectionBox& last = boxes.last();
    if (last.line == box.line && last.left <= box.right && box.left <= last.right) {
      last.left = std::min(last.left, box.left);
      last.right = std::max(last.right, box.right);
      return;
    }
  }
  boxes.append(box);
}

void kuParagraphBlockPrivate::paint(QPainter& painter) {
  painter.save();
  painter.setWorldTransform(effectiveTransform);
  if (hasSelectionShape) {
    painter.setPen(selectionPen);
    painter.setBrush(selectionBrush);
    painter.drawPath(selectionShape);
  }
  PainterSurface surface(&painter, drawer, static_cast<float>(ascent));

  // Only records whose generous box meets the viewport are painted.
  const QRect viewport = painter.viewport();
  const int m = whole(2 * lineHeight);
  QList<kuGlyphData> visible;
  QList<QRectF> boxes;
  for (const kuGlyphData& record : glyphs) {
    const int t = whole(record.y - lineHeight);
    const QRect area(QPoint(whole(record.x) - m, t - m),
                     QPoint(whole(record.x) + whole(record.advanceX) + m - 1, t + whole(lineHeight) + m - 1));
    if (!effectiveTransform.mapRect(area).intersects(viewport)) continue;
    visible.append(record);
    if (formatMode == 2)
      boxes.append(QRectF(margin + record.column * cell, margin + record.line * lineHeight, cell, lineHeight));
    else
      boxes.append(QRectF(record.x, margin + record.line * lineHeight, record.advanceX, lineHeight));
  }
  for (qsizetype i = 0; i < visible.size(); ++i) owner->prepaint(&painter, visible.at(i), boxes.at(i));
  surface.paintGlyphs(visible, owner, visibleLines - 1);
  for (qsizetype i = 0; i < visible.size(); ++i) owner->overlay(&painter, visible.at(i), boxes.at(i));

  if (formatMode == 2 && renderParameters && renderParameters->showGrid) {
    painter.save();
    painter.setPen(QColor(128, 128, 128, 40));
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int bottom = whole(margin + visibleLines * lineHeight - lineGap * 0.5);
    for (int c = 0; c <= columns; ++c) {
      const int x = whole(margin + c * cell);
      painter.drawLine(x, whole(margin), x, bottom);
    }
    const int right = whole(margin + columns * cell);
    for (int r = 0; r <= visibleLines; ++r) {
      const int y = r == 0 ? whole(margin) : whole(margin + r * lineHeight - lineGap * 0.5);
      painter.drawLine(whole(margin), y, right, y);
    }
    painter.restore();
  }
  drawCursor(painter);
  painter.restore();
}

void kuParagraphBlockPrivate::drawCursor(QPainter& painter) {
  if (!blinkPhase || !cursorVisible || cursor == -1) return;
  painter.save();
  QPen pen(QBrush(QColor(0, 0, 0, 128), Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setOpacity(1);
  painter.drawLine(QPointF(cursorX, cursorY), QPointF(cursorX, cursorY + cursorHeight));
  if (rightToLeftCaret)
    painter.drawLine(QPoint(whole(cursorX) - 2, whole(cursorY)), QPoint(whole(cursorX) - 1, whole(cursorY)));
  painter.restore();
}

void kuParagraphBlockPrivate::updateCursor() {
  if (cursor == -1) return;
  const QRect area(whole(rightToLeftCaret ? cursorX - 4 : cursorX - 2), whole(cursorY - 2), 6,
                   whole(cursorHeight + 6));
  owner->update(effectiveTransform.mapRect(area), false);
}

bool kuParagraphBlockPrivate::lineAt(const QPointF& point, int& line, double& x) const {
  if (lines.isEmpty()) return false;
  const QPointF p = inverseTransform.map(point);
  x = p.x();
  line = lineHeight > 0 ? whole((std::max(p.y(), margin) - margin) / lineHeight) : 0;
  line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
  return true;
}

int kuParagraphBlockPrivate::hitInLine(double x, int line, bool whole) const {
  if (line < 0 || line >= lines.size()) return -1;
  for (const kuGlyphData& record : glyphs) {
    if (record.line != line) continue;
    const int size = std::max(1, record.clusterSize);
    for (int k = 0; k < size; ++k) {
      double threshold = (k + 1) * record.advanceX / size;
      if (!whole) threshold /= 2;
      if (x < record.x + threshold) return record.symbolIndex + k + (record.direction == 1 ? 1 : 0);
    }
  }
  const kuLineData& data = lines.at(line);
  if (data.rightToLeft) return data.first;
  if (line == lines.size() - 1) return count + 1;
  return data.last;
}

bool kuParagraphBlockPrivate::hitTable(const QPointF& point, kuGlyphData& result) {
  if (formatMode != 2 || currentPackageId == 0 || packages.isEmpty() || count <= 0) return false;
  if (lineHeight <= 0 || cell <= 0) return false;
  const QPointF p = inverseTransform.map(point);
  const double line = std::floor((p.y() - margin) / lineHeight);
  const double column = std::floor((p.x() - margin) / cell);
  if (line < 0 || line >= lines.size() || column < 0) return false;
  const kuLineData& data = lines.at(static_cast<int>(line));
  if (column > data.last - data.first) return false;
  const kuGlyphData* record = getGlyphData(data.first + static_cast<int>(column));
  if (!record) return false;
  result = *record;
  return true;
}

// ---------------------------------------------------------------------------

void kuParagraphBlock::paint(QPainter& painter) { d_->paint(painter); }

void kuParagraphBlock::setCursorVisible(bool visible) {
  if (visible == d_->cursorVisible) return;
  d_->cursorVisible = visible;
  d_->updateCursor();
}

bool kuParagraphBlock::cursorVisible() const { return d_->cursorVisible; }

void kuParagraphBlock::blinkCursor() {
  // In the background (no window of ours has the focus) the caret rests.
  if (!QGuiApplication::focusWindow() && !QGuiApplication::modalWindow()) return;
  d_->blinkPhase = !d_->blinkPhase;
  if (d_->cursorVisible) d_->updateCursor();
}

bool kuParagraphBlock::hitTable(const QPointF& point, kuGlyphData& result) { return d_->hitTable(point, result); }

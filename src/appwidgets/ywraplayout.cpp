/*
 * Flows items into rows and works out the height they take. doLayout() does both jobs:
 * heightForWidth() calls it as a test that moves nothing, setGeometry() calls it to place the
 * widgets, so both follow the same breaking rules. In the placing pass it can also set the
 * parent's minimum height.
 */
#include "appwidgets/ywraplayout.h"

#include <algorithm>

YWrapSpacerItem::YWrapSpacerItem(int width, QWidget* parent) : QWidget(parent), width_(width) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize YWrapSpacerItem::sizeHint() const { return QSize(width_, 1); }

QSize YWrapSpacerItem::minimumSizeHint() const { return QSize(width_, 1); }

YWrapLayout::YWrapLayout(QWidget* parent) : QLayout(parent) {}

// QLayout leaves its items to the subclass. Deleting a widget's item does not delete the widget,
// which belongs to its parent.
YWrapLayout::~YWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void YWrapLayout::addSpacer(int width) { addWidget(new YWrapSpacerItem(width)); }

void YWrapLayout::setHorizontalSpacing(int spacing) {
  horizontalSpacing_ = spacing;
  invalidate();
}

void YWrapLayout::setVerticalSpacing(int spacing) {
  verticalSpacing_ = spacing;
  invalidate();
}

void YWrapLayout::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  invalidate();
}

void YWrapLayout::setResizeParent(bool on) {
  resizeParent_ = on;
  invalidate();
}

void YWrapLayout::setWrapMode(WrapMode mode) {
  wrapMode_ = mode;
  invalidate();
}

void YWrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

int YWrapLayout::count() const { return int(items_.size()); }

// Qt walks a layout until it gets null, so an index out of range must return null here and in
// takeAt().
QLayoutItem* YWrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* YWrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize YWrapLayout::sizeHint() const { return minimumSize(); }

// The largest single item plus the margins: the width may shrink until a row holds one item.
QSize YWrapLayout::minimumSize() const {
  QSize size(-1, -1);
  for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

Qt::Orientations YWrapLayout::expandingDirections() const { return {}; }

bool YWrapLayout::hasHeightForWidth() const { return true; }

int YWrapLayout::heightForWidth(int width) const {
  if (width == cachedWidth_) return cachedHeight_;
  cachedHeight_ = doLayout(QRect(0, 0, width, 0), true);
  cachedWidth_ = width;
  return cachedHeight_;
}

void YWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

int YWrapLayout::doLayout(const QRect& rect, bool test) const {
  QMargins m = contentsMargins();
  const int x0 = rect.left() + m.left();
  const int right = rect.right() - m.right();
  int y = rect.top() + m.top();
  int bottom = y;
  int x = x0;
  int lastSpacer = -1;
  for (int i = 0; i < items_.size(); ++i) {
    QLayoutItem* item = items_.at(i);
    QWidget* widget = item->widget();
    const bool spacer = qobject_cast<YWrapSpacerItem*>(widget) != nullptr;
    if (spacer && x == x0) continue;          // spacers never begin a line
    if (widget && widget->isHidden()) continue;  // takes no room, keeps its geometry
    QSize size = item->sizeHint();
    // Both sides are last pixels, hence the - 1: in columns 0 to 99, an item 30 wide at x = 70
    // ends at 99 and still fits.
    if (x + size.width() - 1 > right) {
      y = bottom + verticalSpacing_;
      x = x0;
      if (spacer) {
        lastSpacer = -1;  // the break takes the spacer's place
        continue;
      }
      // With 100 pixels, spacing 4 and items A 60, spacer 10, B 20, C 30, C would start at 98 and
      // overflow. The index goes back to the spacer, the loop steps on to B, and B and C land at 0
      // and 24 of the next row. Clearing lastSpacer stops a group wider than the row from going
      // back forever; it then breaks before the item that overflows.
      if (wrapMode_ == WrapAtSpacers && lastSpacer != -1) {
        i = lastSpacer;  // place the whole group after the spacer again
        lastSpacer = -1;
        continue;
      }
    }
    if (spacer) lastSpacer = i;
    if (widget && !test) widget->setGeometry(x, y, size.width(), size.height());
    // A spacer adds only its own width, but the item before it has already added the spacing: a
    // spacer of 10 makes a gap of 14.
    x += size.width() + (spacer ? 0 : horizontalSpacing_);
    bottom = std::max(bottom, y + size.height());
  }
  int height = bottom - rect.top() + m.bottom();
  if (!test && resizeParent_) {
    QWidget* parent = parentWidget();
    // Set only on a change, since a new minimum size asks for another layout pass.
    if (parent && parent->minimumHeight() != height) parent->setMinimumSize(0, height);
  }
  return height;
}

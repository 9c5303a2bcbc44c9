#include "appwidgets/yhtrimlayout.h"

#include <QVariant>

#include <algorithm>
#include <vector>

YHTrimSpacerItem::YHTrimSpacerItem(int width, QWidget* parent) : QWidget(parent), width_(width) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Only the hints carry the width: a zoom applied to the tree afterwards
  // scales minimum and maximum sizes, and the width is already zoomed.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize YHTrimSpacerItem::sizeHint() const { return QSize(width_, 1); }

QSize YHTrimSpacerItem::minimumSizeHint() const { return QSize(width_, 1); }

namespace {

// The width a widget needs at least, as box layouts see it: the minimum
// width its form sets (the tool bar's options block: 250), else its
// minimum size hint. Taken from the widget, not from its layout item, which
// reports 0 for a hidden widget: the pass ignores visibility.
int minimumWidthOf(const QWidget* widget) {
  return widget->minimumWidth() > 0 ? widget->minimumWidth() : widget->minimumSizeHint().width();
}

}  // namespace

YHTrimLayout::YHTrimLayout(QWidget* parent) : QHBoxLayout(parent) {}

void YHTrimLayout::addPriorityWidget(QWidget* widget, int priority, int width) {
  addWidget(widget);
  QLayoutItem* item = itemAt(count() - 1);
  priority_.insert(item, priority);
  width_.insert(item, width);
}

void YHTrimLayout::addPrioritySpacer(int width, int priority) {
  addPriorityWidget(new YHTrimSpacerItem(width), priority, -1);
}

QSize YHTrimLayout::minimumSize() const { return QSize(0, QHBoxLayout::minimumSize().height()); }

void YHTrimLayout::setGeometry(const QRect& rect) {
  QHBoxLayout::setGeometry(rect);
  QMargins m = contentsMargins();
  const int room = rect.width() - m.left() - m.right();
  const int gap = std::max(0, spacing());

  std::vector<YHTrimLayoutItem> records;
  for (int i = 0; i < count(); ++i) {
    QLayoutItem* item = itemAt(i);
    records.push_back({item, priority_.value(item, -1), width_.value(item, -1)});
  }
  std::stable_sort(records.begin(), records.end());

  int sum = 0;
  int cutoff = -1;
  bool afterWidget = false;
  for (const YHTrimLayoutItem& r : records) {
    QWidget* widget = r.item->widget();
    if (!widget) {
      sum += r.item->sizeHint().width();
      afterWidget = false;
      if (sum > room) cutoff = r.priority;
      continue;
    }
    if (cutoff >= 0) continue;
    if (afterWidget) sum += gap;
    QVariant compact = widget->property("compact");
    bool hasCompact = compact.isValid();
    bool wasCompact = hasCompact && compact.toBool();
    if (hasCompact) widget->setProperty("compact", false);
    sum += r.width >= 0 ? r.width : minimumWidthOf(widget);
    if (sum > room && hasCompact) {
      int wide = widget->minimumSizeHint().width();
      widget->setProperty("compact", true);
      sum += widget->minimumSizeHint().width() - wide;
    }
    if (hasCompact && widget->property("compact").toBool() != wasCompact) widget->updateGeometry();
    if (!qobject_cast<YHTrimSpacerItem*>(widget)) afterWidget = true;
    if (sum > room) cutoff = r.priority;
  }

  // Every widget is shown or hidden on every pass, whatever its state, so
  // that widgets hidden earlier (by a narrower pass or by other code) come
  // back when their priority fits.
  for (const YHTrimLayoutItem& r : records) {
    QWidget* widget = r.item->widget();
    if (!widget) continue;
    bool show = cutoff < 0 || r.priority < cutoff;
    if (widget->isHidden() == show) widget->setVisible(show);
  }
}

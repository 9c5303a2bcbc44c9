#pragma once

#include <QHBoxLayout>
#include <QHash>
#include <QWidget>

// A fixed gap of the trim layout. Being a widget, it can carry a priority and
// disappear with its group. It paints nothing and lets the mouse through.
class YHTrimSpacerItem : public QWidget {
  Q_OBJECT

 public:
  explicit YHTrimSpacerItem(int width, QWidget* parent = nullptr);

  int spacerWidth() const { return width_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int width_;
};

// One item of a pass: the layout item (not owned), its priority and its
// reserved width. Records compare by priority only; a stable sort keeps equal
// priorities in layout order.
struct YHTrimLayoutItem {
  QLayoutItem* item = nullptr;
  int priority = -1;
  int width = -1;
  bool operator<(const YHTrimLayoutItem& other) const { return priority < other.priority; }
};

// A horizontal box layout for bars that must survive any width. Registered
// widgets carry a priority (lower numbers are more important) and a reserved
// width (-1: the widget's minimum width, the one its form sets or else its
// minimum size hint). When the row does not fit, the
// first item whose width makes the running sum exceed the room fixes a
// cutoff, and every widget of that priority or a higher number is hidden,
// including the ones before it. A widget with a boolean property "compact"
// is first asked for its compact form.
class YHTrimLayout : public QHBoxLayout {
  Q_OBJECT

 public:
  explicit YHTrimLayout(QWidget* parent = nullptr);

  void addPriorityWidget(QWidget* widget, int priority, int width);
  void addPrioritySpacer(int width, int priority);

  // Width 0: the bar never forces a minimum width on its window.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QHash<QLayoutItem*, int> priority_;
  QHash<QLayoutItem*, int> width_;
};

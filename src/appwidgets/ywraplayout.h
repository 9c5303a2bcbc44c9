#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

// A gap of the wrap layout and the place where a line may break. It paints
// nothing and lets the mouse through.
class YWrapSpacerItem : public QWidget {
  Q_OBJECT

 public:
  explicit YWrapSpacerItem(int width, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int width_;
};

// A flow layout: items left to right, a new line when the next item does not
// fit. Spacer widgets mark the gaps and, in WrapAtSpacers mode, the places
// where a line breaks, so that the group after the last spacer of a line
// moves down as a whole. Spacers never begin a line and are dropped at a
// break. The parent can be made as tall as the content needs.
class YWrapLayout : public QLayout {
  Q_OBJECT
  Q_PROPERTY(int horizontalSpacing READ horizontalSpacing WRITE setHorizontalSpacing)
  Q_PROPERTY(int verticalSpacing READ verticalSpacing WRITE setVerticalSpacing)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(bool resizeParent READ resizeParent WRITE setResizeParent)
  Q_PROPERTY(WrapMode wrapMode READ wrapMode WRITE setWrapMode)

 public:
  enum WrapMode { WrapAnywhere = 0, WrapAtSpacers = 1 };
  Q_ENUM(WrapMode)

  explicit YWrapLayout(QWidget* parent = nullptr);
  ~YWrapLayout() override;

  void addSpacer(int width);

  int horizontalSpacing() const { return horizontalSpacing_; }
  int verticalSpacing() const { return verticalSpacing_; }
  // Stored and reported; placement always starts at the left edge.
  Qt::Alignment alignment() const { return alignment_; }
  bool resizeParent() const { return resizeParent_; }
  WrapMode wrapMode() const { return wrapMode_; }

  void setHorizontalSpacing(int spacing);
  void setVerticalSpacing(int spacing);
  void setAlignment(Qt::Alignment alignment);
  void setResizeParent(bool on);
  void setWrapMode(WrapMode mode);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  // Cached per width: the same width asked again runs no test pass.
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

  // Places the items in rect (only measures them on a test pass) and returns
  // the height used.
  int doLayout(const QRect& rect, bool test) const;

 private:
  QList<QLayoutItem*> items_;
  int horizontalSpacing_ = 4;
  int verticalSpacing_ = 4;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  bool resizeParent_ = true;
  WrapMode wrapMode_ = WrapAtSpacers;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

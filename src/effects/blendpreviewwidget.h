#pragma once

#include <QBasicTimer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "effectcore/blend.h"
#include "workspace2/kuparagraphblock.h"

class BlendPreviewWidget;
class QScrollBar;

// The blend row of the preview: repaints and mouse grabs go to the widget.
class BlendPreviewParagraph : public kuParagraphBlock {
 public:
  explicit BlendPreviewParagraph(BlendPreviewWidget* owner) : owner_(owner) {}

  void update() override;
  void update(const QRect& area, bool now) override;
  // The widget scrolls only through its scroll bar and the wheel.
  void ensureVisible(int /*x*/, int /*y*/) override {}
  void grabMouse() override;
  void releaseMouse() override;

 private:
  BlendPreviewWidget* owner_;
};

// The blend dialog's preview: one editable text in three rows, laid out in
// font A, font B and the current blend. Only the blend row is painted and
// takes input; the A and B rows tell which glyphs the blend must sample.
class BlendPreviewWidget : public QWidget {
  Q_OBJECT

 public:
  explicit BlendPreviewWidget(QWidget* parent = nullptr);
  ~BlendPreviewWidget() override;

  // Each row takes its font (null leaves it without one) and is laid out.
  void setPackages(const ku::Package* a, const ku::Package* b, const ku::Package* result);
  // The blend row shows the font, laid out again and repainted.
  void setResultPackage(const ku::Package* result);
  // The glyphs of the text in font A, distinct and in order of first
  // appearance, each with the first glyph of the same name in B's row;
  // glyphs without such a partner are not taken.
  effects::BlendPairs samplePairs() const;
  // Another text in all three rows, as if typed (previewTextChanged).
  void setText(const QString& text);
  // The blend row's text size in pixels (the UI zoom is not applied); its
  // scroll offset goes back to 0.
  void setPreviewSize(double pixels);
  void setScrollBar(QScrollBar* bar);

  kuParagraphBlock& resultRow() { return result_; }
  kuParagraphBlock& rowA() { return a_; }
  kuParagraphBlock& rowB() { return b_; }
  int scrollY() const { return scrollY_; }
  QSize textSize() const { return QSize(textWidth_, textHeight_); }

 signals:
  void previewTextChanged();

 public slots:
  void _textChanged(QString text);
  void _resized(QSize size);
  void _scrollY(int offset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void updateScrollBar();
  // The blend row's view follows the scroll offset (repainting when it moved).
  void applyScroll();

  QScrollBar* scrollBar_ = nullptr;
  QBasicTimer cursorTimer_;
  BlendPreviewParagraph result_;
  kuParagraphBlock b_;
  kuParagraphBlock a_;
  int textWidth_ = -1;
  int textHeight_ = -1;
  int scrollY_ = 0;
  int scrollX_ = 0;
};

/*
 * Shows editable sample text in the blended font and keeps the same text laid out in the two
 * source fonts. Only result_ is painted and receives mouse and key input; a_ and b_ exist so that
 * samplePairs can read which glyphs the text uses. Edits reach them through _textChanged. A new
 * layout size arrives in _resized and passes through updateScrollBar to applyScroll, which shifts
 * result_ by the scroll offset.
 */
#include "effects/blendpreviewwidget.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>

#include <algorithm>
#include <set>

#include "appmodel/logcategory.h"
#include "model/glyph.h"
#include "workspace2/kurenderparameters.h"

void BlendPreviewParagraph::update() {
  // The paragraph block is no widget itself, so repaints and mouse grabs are handed to the owner;
  // without one they do nothing.
  if (owner_) owner_->update();
}

void BlendPreviewParagraph::update(const QRect& area, bool /*now*/) {
  if (owner_) owner_->update(area);
}

void BlendPreviewParagraph::grabMouse() {
  if (owner_) owner_->grabMouse();
}

void BlendPreviewParagraph::releaseMouse() {
  if (owner_) owner_->releaseMouse();
}

BlendPreviewWidget::BlendPreviewWidget(QWidget* parent) : QWidget(parent), result_(this) {
  const kuSymbolList text(QSettings().value(QStringLiteral("previewTextShort")).toString(), false);
  connect(&result_, &kuParagraphBlock::textChanged, this, &BlendPreviewWidget::_textChanged);
  connect(&result_, &kuParagraphBlock::resized, this, &BlendPreviewWidget::_resized);
  const QList<QString> features = {"ccmp", "liga", "clig", "kern", "mark", "mkmk", "locl", "calt"};
  // A braced list in a range-based for needs a single element type, hence the cast.
  for (kuParagraphBlock* row : {static_cast<kuParagraphBlock*>(&result_), &b_, &a_}) {
    row->renderParameters()->setText();
    row->setFeatures(features);
    row->setFixedHeight(false);
    row->setIgnoreFontTables(true);
    row->setFormatMode(1);
    row->setCursorVisible(row == &result_);
    row->setTextEscapes(false);
    row->setList(text);
    row->setFontSize(72);
  }
  cursorTimer_.start(500, this);
  setFocusPolicy(Qt::StrongFocus);
}

BlendPreviewWidget::~BlendPreviewWidget() = default;

void BlendPreviewWidget::setPackages(const ku::Package* a, const ku::Package* b, const ku::Package* result) {
  a_.setPackage(a);
  a_.reformat();
  b_.setPackage(b);
  b_.reformat();
  // Comes last because it also schedules the repaint, once the source rows have their new fonts.
  setResultPackage(result);
}

void BlendPreviewWidget::setResultPackage(const ku::Package* result) {
  result_.setPackage(result);
  result_.reformat();
  update();
}

// Pairs the glyphs by name and not by position, since the two fonts may shape the same text
// differently. Each glyph of A is paired once, in order of first appearance: "noon" gives n and o
// if no ligature steps in. Glyphs without a namesake in B's row are left out. The pairs hold bare
// pointers and are good only while those glyphs live.
effects::BlendPairs BlendPreviewWidget::samplePairs() const {
  effects::BlendPairs pairs;
  std::set<const ku::Glyph*> taken;
  const QList<kuGlyphData>& inB = b_.getGlyphs();
  for (const kuGlyphData& record : a_.getGlyphs()) {
    const ku::Glyph* p = record.glyph;
    if (!p || taken.count(p)) continue;
    const auto partner = std::find_if(inB.begin(), inB.end(),
                                      [&](const kuGlyphData& other) { return other.glyph && other.glyph->name == p->name; });
    if (partner == inB.end()) continue;
    taken.insert(p);
    pairs.emplace_back(p, partner->glyph);
  }
  return pairs;
}

void BlendPreviewWidget::setText(const QString& text) {
  result_.setList(kuSymbolList(text, false));
  result_.reformat();
  // Called directly to bring the rows of A and B along with the new text.
  _textChanged(text);
}

void BlendPreviewWidget::setPreviewSize(double pixels) {
  // Drops the scroll shift before the new layout. applyScroll can restore it because it compares
  // against the block's actual transform. The rows of A and B keep their size, as only their
  // glyphs are read.
  result_.setTransform(QTransform(), false);
  result_.setFontSize(pixels);
  result_.reformat();
}

void BlendPreviewWidget::setScrollBar(QScrollBar* bar) {
  scrollBar_ = bar;
  updateScrollBar();
}

void BlendPreviewWidget::updateScrollBar() {
  if (!scrollBar_) return;
  // Text 500 pixels high in a widget of 300 gives an excess of 200, so an offset of 250 is pulled
  // back to 200. The range is set before the value because a scroll bar clamps values to its
  // range.
  const int excess = textHeight_ - height();
  scrollBar_->setVisible(excess > 0);
  if (excess > 0) {
    scrollBar_->setRange(0, excess);
    scrollY_ = std::min(scrollY_, excess);
    scrollBar_->setValue(scrollY_);
  } else {
    scrollBar_->setRange(0, 0);
    scrollY_ = 0;
  }
  applyScroll();
}

void BlendPreviewWidget::applyScroll() {
  const QTransform wanted = QTransform::fromTranslate(-scrollX_, -scrollY_);
  if (result_.transform() != wanted) result_.setTransform(wanted, true);
}

void BlendPreviewWidget::_textChanged(QString /*text*/) {
  // The rows of A and B follow the edited text, without its end mark.
  const kuSymbolList& list = result_.getList();
  // The list is read from the block, not from the signal's argument. Four symbols and the end mark
  // make five entries, of which four are kept; the lower bound of 0 covers an empty list.
  const kuSymbolList text = list.mid(0, std::max<qsizetype>(0, list.size() - 1));
  for (kuParagraphBlock* row : {&a_, &b_}) {
    row->setList(text);
    row->reformat();
  }
  emit previewTextChanged();
  update();
}

void BlendPreviewWidget::_resized(QSize size) {
  textWidth_ = size.width();
  textHeight_ = size.height();
  qCDebug(lcApp) << "resized blend: " << size;
  updateScrollBar();
}

void BlendPreviewWidget::_scrollY(int offset) {
  scrollY_ = offset;
  applyScroll();
}

void BlendPreviewWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // Transparent: the white frame behind shows through (clearing with the
  // source mode would punch through it to the window's black).
  result_.paint(painter);
}

void BlendPreviewWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (kuParagraphBlock* row : {static_cast<kuParagraphBlock*>(&b_), static_cast<kuParagraphBlock*>(&result_), &a_}) {
    row->setSize(width(), height());
    row->reformat();
  }
  // The widget's height enters the excess, so the bar needs refreshing even if the text's height
  // is unchanged.
  updateScrollBar();
}

void BlendPreviewWidget::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::OtherFocusReason);
  result_.mousePress(event->position().toPoint());
}

void BlendPreviewWidget::mouseMoveEvent(QMouseEvent* event) { result_.mouseMove(event->position().toPoint()); }

void BlendPreviewWidget::mouseReleaseEvent(QMouseEvent* /*event*/) { result_.mouseRelease(); }

// QWidget's own handler would treat a double click as another press; ignoring it passes it to the
// parent.
void BlendPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

void BlendPreviewWidget::keyPressEvent(QKeyEvent* event) {
  // Keys the paragraph does not use go on to the parent widget.
  if (!result_.keyPress(event)) event->ignore();
}

void BlendPreviewWidget::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void BlendPreviewWidget::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) return event->ignore();
  // Turning the wheel down gives a negative delta and so a larger offset: from 100, a delta of
  // -120 asks for 220, cut to 200 if that is the excess. For text shorter than the widget the
  // result is negative, and the bar's range of 0 to 0 absorbs it. Only the bar is set here, not
  // scrollY_.
  const int offset = std::min(textHeight_ - height(), std::max(0, scrollY_ - delta));
  if (offset != scrollY_ && scrollBar_) scrollBar_->setValue(offset);
}

void BlendPreviewWidget::timerEvent(QTimerEvent* event) {
  // Timers other than the cursor's belong to the base class.
  if (event->timerId() != cursorTimer_.timerId()) return QWidget::timerEvent(event);
  result_.blinkCursor();
}

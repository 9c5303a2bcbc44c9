/*
 * Drives an editable text paragraph inside a widget: input events are passed to the paragraph,
 * painting lets it draw itself, and its resized and textChanged signals come back to update the
 * scroll range and the stored text. The user's text is kept once in text_ and expanded into one
 * tagged copy per font when there are several, then folded back to one copy after an edit.
 * Scrolling is a translation of the paragraph by the stored offsets. Export borrows the same
 * paragraph, changing its transform, and for paged output its width, and puts them back
 * afterwards. Render parameters are shared between screen and export, so each drawing path sets
 * them up before painting and clears vectorOnly after it.
 */
#include "preview/fontpreviewwidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "appmodel/uizoom.h"
#include "model/glyph.h"
#include "workspace2/kurenderparameters.h"

namespace {

const char kDefaultText[] = "The quick brown fox jumps over the lazy dog";

}  // namespace

FontPreviewWidget::FontPreviewWidget(QWidget* parent) : QWidget(parent), paragraph_(this) {
  text_ = QString::fromLatin1(kDefaultText);
  paragraph_.metricsThreshold = 128;
  paragraph_.setList(kuSymbolList(text_, false));
  // The preview's own size: not scaled by the UI zoom.
  paragraph_.setFontSize(36);
  paragraph_.setFixedHeight(false);
  paragraph_.setSelectionBrush(QBrush(QColor(QStringLiteral("#b5d5ff"))));
  paragraph_.setTextEscapes(false);
  features_ = {"ccmp", "liga", "clig", "kern", "mark", "mkmk", "locl", "calt"};
  paragraph_.setFeatures(features_);
  // Runs for the life of the widget; timerEvent ignores the ticks while the text is not editable.
  blinkTimer_.start(500, this);
  paragraph_.setCursorVisible(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);

  auto makeAction = [this](const QString& text) { return new QAction(text, this); };
  exportAction_ = makeAction(tr("Export PDF..."));
  cutAction_ = makeAction(tr("Cut"));
  copyAction_ = makeAction(tr("Copy"));
  pasteAction_ = makeAction(tr("Paste"));
  deleteAction_ = makeAction(tr("Delete"));
  selectAllAction_ = makeAction(tr("Select All"));
  undoAction_ = makeAction(tr("Undo"));
  redoAction_ = makeAction(tr("Redo"));
  connect(exportAction_, &QAction::triggered, this, &FontPreviewWidget::exportPdfTriggered);
  // The paragraph's action methods take a flag: false here carries the action out, while
  // contextMenuActions passes true to learn whether it is possible.
  connect(cutAction_, &QAction::triggered, this, [this] { paragraph_.actionCut(false); });
  connect(copyAction_, &QAction::triggered, this, [this] { paragraph_.actionCopy(false); });
  connect(pasteAction_, &QAction::triggered, this, [this] { paragraph_.actionPaste(false); });
  connect(deleteAction_, &QAction::triggered, this, [this] { paragraph_.actionDelete(false); });
  connect(selectAllAction_, &QAction::triggered, this, [this] { paragraph_.actionSelectAll(false); });
  connect(undoAction_, &QAction::triggered, this, [this] { paragraph_.actionUndo(false); });
  connect(redoAction_, &QAction::triggered, this, [this] { paragraph_.actionRedo(false); });
  connect(&paragraph_, &kuParagraphBlock::resized, this, &FontPreviewWidget::resized);
  connect(&paragraph_, &kuParagraphBlock::textChanged, this, &FontPreviewWidget::on_textChanged);
}

FontPreviewWidget::~FontPreviewWidget() = default;

// ---------------------------------------------------------------------------
// Fonts and text

void FontPreviewWidget::setPackages(const QList<ku::Package>& packages) {
  // Must be stored before setText below, which reads the number of fonts to decide between a plain
  // list and one copy per font.
  packages_ = packages;
  QMap<unsigned, ku::Package> map;
  // Stays 0 when no font has a non-zero id. Where two fonts share an id, the map keeps the later
  // one.
  unsigned current = 0;
  for (const ku::Package& package : packages) {
    map.insert(package.id, package);
    if (current == 0 && package.id != 0) current = package.id;
  }
  // New fonts start from the top of the text; the transform has to follow, since the paragraph
  // knows the offset only through it.
  verticalOffset_ = 0;
  paragraph_.setTransform(QTransform::fromTranslate(-horizontalOffset_, 0), true);
  paragraph_.setPackages(current, map);
  setText(text_, true);
}

void FontPreviewWidget::setPackage(const ku::Package& package, bool reformat) {
  packages_ = {package};
  paragraph_.setPackage(&package);
  if (reformat) paragraph_.reformat();
}

void FontPreviewWidget::setIgnoreFontTables(bool ignore, bool reformat) {
  paragraph_.setIgnoreFontTables(ignore);
  if (reformat) paragraph_.reformat();
}

void FontPreviewWidget::setText(const QString& text, bool process) {
  text_ = text;
  // Without processing the text is only remembered; it reaches the paragraph with the next
  // processed setText, such as the one setPackages makes.
  if (!process) return;
  kuSymbolList list;
  if (packages_.size() < 2) {
    list = kuSymbolList(text, false);
  } else {
    // Each copy is tagged with its font's id and closed with a line feed, so every font starts on
    // its own line. With fonts 5 and 9 and the text "ab" the list is a, b (both 5), line feed, a,
    // b (both 9), line feed. on_textChanged relies on these tags to tell the copies apart.
    for (const ku::Package& package : packages_) {
      kuSymbolList copy(text, false);
      for (qsizetype i = 0; i < copy.size(); ++i) copy.setData(i, kuSymbol::kPackageId, package.id);
      list += copy;
      list.append(kuSymbol(10));
    }
  }
  paragraph_.setList(list);
  paragraph_.reformat();
}

// Keeps text_ in step with edits made in the paragraph. With a single font the signal's text is
// the user's text; with several it holds every copy, so one is picked out by package id.
void FontPreviewWidget::on_textChanged(QString text) {
  if (packages_.size() < 2) {
    text_ = text;
    return;
  }
  // Several fonts show copies of one text: the stored text is the copy the
  // edit went into, so that the next change of fonts shows it once per font.
  const kuSymbolList& list = paragraph_.getList();
  // The last symbol is the end sentinel and is left out of both loops.
  const int count = static_cast<int>(list.size()) - 1;
  unsigned id = 0;
  const int caret = paragraph_.cursor();
  // The symbol before the caret is tried first, because that is where a typed character lands; the
  // one after it serves when the caret stands at the start of a copy. If neither carries an id,
  // the paragraph's current font decides.
  for (int i : {caret - 1, caret}) {
    if (i >= 0 && i < count && list.at(i).hasData(kuSymbol::kPackageId)) {
      id = list.at(i).packageId();
      break;
    }
  }
  if (id == 0) id = paragraph_.currentPackageId();
  kuSymbolList copy;
  for (int i = 0; i < count; ++i)
    if (list.at(i).hasData(kuSymbol::kPackageId) && list.at(i).packageId() == id) copy.append(list.at(i));
  text_ = copy.makeText(false);
}

QString FontPreviewWidget::text(bool escapes) const {
  // Without the end sentinel, whatever form it takes in the escaped text.
  const kuSymbolList& list = const_cast<FontPreviewParagraph&>(paragraph_).getList();
  return list.mid(0, std::max<qsizetype>(0, list.size() - 1)).makeText(escapes);
}

// Ids come in order of first appearance, each once. Records without a glyph and glyphs with id 0
// are left out.
QList<uint> FontPreviewWidget::glyphIds() const {
  QList<uint> ids;
  std::set<uint> seen;
  for (const kuGlyphData& record : paragraph_.getGlyphs()) {
    if (!record.glyph || record.glyph->uniqueId == 0) continue;
    if (seen.insert(record.glyph->uniqueId).second) ids.append(record.glyph->uniqueId);
  }
  return ids;
}

// The limits apply before the UI zoom, so the paragraph's own size may exceed them: at zoom 1.5 a
// size of 36 is laid out at 54, and 1000 becomes 512 and then 768. fontSize() divides by the zoom
// again and rounds, which gives back 36 for the first.
void FontPreviewWidget::setFontSize(int size) {
  size = std::clamp(size, kMinFontSize, kMaxFontSize);
  paragraph_.setFontSize(size * uiZoom());
  paragraph_.reformat();
}

int FontPreviewWidget::fontSize() const { return static_cast<int>(std::lround(paragraph_.fontSize() / uiZoom())); }

void FontPreviewWidget::setTextColor(const QColor& color) {
  textColor_ = color;
  update();
}

void FontPreviewWidget::setList(const kuSymbolList& list) {
  paragraph_.setList(list);
  paragraph_.reformat();
}

kuSymbolList FontPreviewWidget::getList() { return paragraph_.getList(); }

void FontPreviewWidget::setFormatMode(int mode) {
  paragraph_.setFormatMode(mode);
  paragraph_.reformat();
}

void FontPreviewWidget::setEditable(bool editable) {
  editable_ = editable;
  // Turning editing off hides the cursor, and it stays hidden because the blink timer no longer
  // reaches the paragraph. Turning editing on leaves the cursor's visibility as it is.
  paragraph_.setCursorVisible(editable && paragraph_.cursorVisible());
}

void FontPreviewWidget::setPanicMessage(const QString& message) {
  panicMessage_ = message;
  update();
}

void FontPreviewWidget::setReading(bool reading) {
  if (reading == reading_) return;
  reading_ = reading;
  update();
  if (reading) return;
  // reading_ is already false here, otherwise keyPressEvent would put the replayed keys straight
  // back into the queue. The queue is moved out first so that the loop does not walk a vector that
  // handlers could change. The fonts must be set before reading ends, or the keys are dropped by
  // the check below.
  std::vector<std::unique_ptr<QKeyEvent>> held = std::move(heldKeys_);
  heldKeys_.clear();
  if (packages_.isEmpty()) return;
  for (const std::unique_ptr<QKeyEvent>& key : held) keyPressEvent(key.get());
}

void FontPreviewWidget::setDrawFocus(bool draw) {
  drawFocus_ = draw;
  update();
}

// ---------------------------------------------------------------------------
// Scrolling

void FontPreviewWidget::setScrollBar(QScrollBar* bar) {
  scrollBar_ = bar;
  updateScrollBar();
}

// Moves only the bar, and only when the clamped target differs from the current offset. The text
// itself moves when the bar's new value is delivered to scrollTo; this class does not make that
// connection.
void FontPreviewWidget::setScrollTo(int dy) {
  if (!scrollBar_) return;
  dy = std::clamp(dy, 0, std::max(0, scrollBar_->maximum()));
  if (dy != verticalOffset_) scrollBar_->setValue(dy);
}

// Takes the offset as given, with no clamping and without touching the bar.
void FontPreviewWidget::scrollTo(int offset) {
  verticalOffset_ = offset;
  paragraph_.setTransform(QTransform::fromTranslate(-horizontalOffset_, -verticalOffset_), true);
}

void FontPreviewWidget::resized(QSize size) {
  paragraphSize_ = size;
  updateScrollBar();
}

// Fits bar and offset to the paragraph's height and the widget's. A paragraph 900 high in a widget
// 300 high gives a range of 0 to 600, and an offset of 700 is pulled back to 600. When everything
// fits, the bar is hidden and the text returns to the top. Before the first resized signal the
// stored height is -1, which counts as fitting.
void FontPreviewWidget::updateScrollBar() {
  if (scrollBar_) {
    const int range = paragraphSize_.height() - height();
    scrollBar_->setVisible(range > 0);
    if (range > 0) {
      // The range goes before the value, since a scroll bar clamps its value to the range it has
      // at that moment.
      scrollBar_->setRange(0, range);
      verticalOffset_ = std::min(verticalOffset_, range);
      scrollBar_->setValue(verticalOffset_);
    } else {
      scrollBar_->setRange(0, 0);
      verticalOffset_ = 0;
    }
  }
  paragraph_.setTransform(QTransform::fromTranslate(-horizontalOffset_, -verticalOffset_), true);
}

// ---------------------------------------------------------------------------
// Painting and events

void FontPreviewWidget::applyTextColour() {
  KuRenderParameters* parameters = paragraph_.renderParameters();
  parameters->setText();
  parameters->showGrid = false;
  parameters->recolour = textColor_ != QColor(Qt::black);
  if (parameters->recolour) {
    parameters->vectorOnly = true;
    parameters->fillBrush = QBrush(textColor_, Qt::SolidPattern);
  }
}

void FontPreviewWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const double z = uiZoom();
  // The panic message wins over the reading notice, and either one replaces the text entirely.
  const QString message = !panicMessage_.isEmpty() ? panicMessage_ : reading_ ? tr("Reading the font…") : QString();
  if (!message.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(13 * z)));
    painter.setFont(font);
    painter.setPen(QColor(64, 64, 64));
    const int inset = static_cast<int>(12 * z);
    painter.drawText(rect().adjusted(inset, inset, -inset, -inset), Qt::AlignCenter | Qt::TextWordWrap, message);
    return;
  }
  applyTextColour();
  paragraph_.paint(painter);
  paragraph_.renderParameters()->vectorOnly = false;
  if (editable_ && hasFocus() && drawFocus_) {
    const int zi = static_cast<int>(z);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(56, 117, 215, 100), 3, Qt::SolidLine));
    // The corners are inclusive and drawRect outlines one pixel beyond the second. At zoom 1 and
    // width 200 the outline runs from x = 1 to x = 198, so the 3 pixel pen covers 0 to 2 and 197
    // to 199 and just touches both edges.
    painter.drawRect(QRect(QPoint(zi, zi), QPoint(width() - 1 - 2 * zi, height() - 1 - 2 * zi)));
  }
}

void FontPreviewWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  emit gotFocus(true);
}

void FontPreviewWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
  emit gotFocus(false);
}

void FontPreviewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  paragraph_.mousePress(event->position().toPoint());
}

void FontPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  paragraph_.mouseDoubleClick(event->position().toPoint());
}

void FontPreviewWidget::mouseMoveEvent(QMouseEvent* event) { paragraph_.mouseMove(event->position().toPoint()); }

void FontPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  paragraph_.mouseRelease();
}

void FontPreviewWidget::keyPressEvent(QKeyEvent* event) {
  if (editable_ && reading_) {
    // The event belongs to Qt and is gone after this handler, so a clone is kept for setReading to
    // replay. Accepting it stops the key from also acting on a parent widget.
    heldKeys_.emplace_back(event->clone());
    event->accept();
    return;
  }
  if (editable_ && paragraph_.keyPress(event)) return;
  // Keys the paragraph does not use, and all keys when the text is read-only, go on to the parent.
  event->ignore();
}

void FontPreviewWidget::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void FontPreviewWidget::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blinkTimer_.timerId()) return QWidget::timerEvent(event);
  if (editable_) paragraph_.blinkCursor();
}

void FontPreviewWidget::wheelEvent(QWheelEvent* event) {
  if (!scrollBar_) return QWidget::wheelEvent(event);
  const QPoint angle = event->angleDelta();
  // The vertical axis is preferred and the horizontal one used when it is 0. The angle is taken
  // directly as pixels: a notch of 120 upwards moves offset 300 to 180.
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  setScrollTo(verticalOffset_ - delta);
  event->accept();
}

void FontPreviewWidget::resizeEvent(QResizeEvent* event) {
  // Only a new width changes the line breaks, so a change of height alone skips the reformat and
  // just refits the scroll range.
  if (event->size().width() != event->oldSize().width()) {
    paragraph_.setSize(width(), height());
    paragraph_.reformat();
  }
  updateScrollBar();
}

// Refreshes the enabled state of the edit actions and lists those that suit the mode; read-only
// text gets no undo, redo, cut, paste or delete. The named actions live as long as the widget, but
// separators are created anew on each call, so a caller should delete them when done, as
// contextMenuEvent does.
QList<QAction*> FontPreviewWidget::contextMenuActions() {
  cutAction_->setEnabled(paragraph_.actionCut(true));
  copyAction_->setEnabled(paragraph_.actionCopy(true));
  pasteAction_->setEnabled(paragraph_.actionPaste(true));
  deleteAction_->setEnabled(paragraph_.actionDelete(true));
  selectAllAction_->setEnabled(paragraph_.actionSelectAll(true));
  undoAction_->setEnabled(paragraph_.actionUndo(true));
  redoAction_->setEnabled(paragraph_.actionRedo(true));
  QList<QAction*> actions;
  auto separator = [this] {
    auto* s = new QAction(this);
    s->setSeparator(true);
    return s;
  };
  if (editable_) actions << undoAction_ << redoAction_ << separator() << cutAction_;
  actions << copyAction_;
  if (editable_) actions << pasteAction_;
  actions << separator() << selectAllAction_ << separator() << exportAction_;
  return actions;
}

void FontPreviewWidget::contextMenuEvent(QContextMenuEvent* event) {
  setFocus(Qt::PopupFocusReason);
  if (packages_.isEmpty()) return;
  QMenu menu(this);
  const QList<QAction*> actions = contextMenuActions();
  menu.addActions(actions);
  menu.exec(event->globalPos());
  for (QAction* action : actions)
    if (action->isSeparator()) action->deleteLater();
}

// Empty when the point hits no glyph. Otherwise gives name, code points and rounded advance width,
// with at most two codes spelled out: a glyph with codes 0x41, 0x391 and 0x410 shows "U: 0041,
// 0391, ...". A glyph without code points has no U line.
QString FontPreviewWidget::toolTipAt(const QPoint& point) {
  kuGlyphData record;
  if (!paragraph_.hitTable(QPointF(point), record) || !record.glyph) return QString();
  const ku::Glyph& glyph = *record.glyph;
  QString text = QStringLiteral("N: %1").arg(QString::fromStdString(glyph.name));
  if (!glyph.unicodes.empty()) {
    text += QStringLiteral("\nU: %1").arg(FontPreviewParagraph::hexCode(glyph.unicodes[0]));
    if (glyph.unicodes.size() >= 2)
      text += QStringLiteral(", %1").arg(FontPreviewParagraph::hexCode(glyph.unicodes[1]));
    if (glyph.unicodes.size() >= 3) text += QStringLiteral(", ...");
  }
  text += QStringLiteral("\nW: %1").arg(static_cast<long long>(std::round(glyph.advance.x)));
  return text;
}

bool FontPreviewWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip || paragraph_.formatMode() != 2) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString text = toolTipAt(help->pos());
  if (!text.isEmpty()) {
    QToolTip::showText(help->globalPos(), text, this);
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Export

void FontPreviewWidget::exportPdfTriggered() { emit exportPfdRequested(); }

void FontPreviewWidget::stopPrint() { stopRequested_ = true; }

QString FontPreviewWidget::askSaveFileName(const QString& proposedPath) {
  return QFileDialog::getSaveFileName(this, tr("Export to PDF"), proposedPath, tr("PDF File (*.pdf)"));
}

void FontPreviewWidget::exportPdf(const QString& fileName, bool /*keepFrame*/) {
  if (packages_.isEmpty()) return;
  QSettings settings;
  const QString folder =
      settings.value(QStringLiteral("pdfFolder"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
          .toString();
  // Only the last component of the proposed name is used, placed in the folder remembered from the
  // previous export or else on the desktop.
  const QString path = askSaveFileName(folder + QLatin1Char('/') + QFileInfo(fileName).fileName());
  if (path.isEmpty()) return;
  const QString chosen = QFileInfo(path).absoluteDir().canonicalPath();
  // The canonical path is empty for a folder that does not exist, and then the remembered one is
  // kept.
  if (!chosen.isEmpty()) settings.setValue(QStringLiteral("pdfFolder"), chosen);
  savePDF(path, false, false);
}

void FontPreviewWidget::savePDF(const QString& fileName, bool svg, bool keepFrame) {
  if (fileName.isEmpty()) return;
  if (!svg) {
    // Written beside the chosen name and moved there once every page is
    // in: a stopped or failed export leaves nothing, and a file already
    // under that name stays as it was until then.
    const QString temporary = fileName + QStringLiteral(".tmp");
    // Clears a stop request left from an earlier export, which would otherwise end this one before
    // its first page.
    stopRequested_ = false;
    bool complete = false;
    {
      QPrinter printer(QPrinter::ScreenResolution);
      printer.setOutputFileName(temporary);
      complete = printPages(printer, keepFrame);
    }
    std::error_code ec;
    if (complete) std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                          QFile::encodeName(fileName).toStdString(), ec);
    if (!complete || ec) QFile::remove(temporary);
    return;
  }
  const double w = paragraph_.width();
  const double h = paragraph_.contentHeight();
  QSvgGenerator generator;
  generator.setFileName(fileName);
  generator.setSize(QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))));
  generator.setViewBox(QRectF(0, 0, w, h));
  // The whole text from its top, whatever the widget has scrolled to.
  const QTransform view = QTransform::fromTranslate(-horizontalOffset_, -verticalOffset_);
  paragraph_.setTransform(QTransform(), false);
  {
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    applyTextColour();
    paragraph_.renderParameters()->vectorOnly = true;
    paragraph_.paint(painter);
  }
  paragraph_.renderParameters()->vectorOnly = false;
  paragraph_.setTransform(view, false);
}

bool FontPreviewWidget::printPages(QPrinter& printer, bool keepFrame) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  // Paged output reflows the paragraph to the paper width, so the screen width is kept and
  // restored on both ways out.
  const int savedWidth = static_cast<int>(paragraph_.width());
  if (keepFrame) {
    printer.setPageMargins(QMarginsF(), QPageLayout::Point);
    printer.setPageSize(QPageSize(QSizeF(paragraph_.width(), paragraph_.contentHeight()), QPageSize::Point));
    printer.setFullPage(true);
  } else {
    printer.setPageSize(QPageSize(QPageSize::A4));
    paragraph_.setWidth(printer.pageRect(QPrinter::DevicePixel).width());
    paragraph_.reformat();
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    paragraph_.setWidth(savedWidth);
    paragraph_.reformat();
    return false;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // In glyph-map mode the font's full name heads the first page and the text is pushed down by its
  // height plus two margins: with a margin of 10 and a title 24 high, header is 44.
  const int margin = static_cast<int>(paragraph_.margin());
  int header = 0;
  if (paragraph_.formatMode() == 2) {
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    painter.drawText(QPoint(margin, margin), fullName);
    header = static_cast<int>(painter.fontMetrics().boundingRect(fullName).height() + 2 * margin);
  }
  const double pageHeight = printer.pageRect(QPrinter::DevicePixel).height();
  // The header takes up room like text does: a height of 2000 with a header of 44 on pages of 1000
  // needs ceil(2.044) = 3 pages.
  const int pages =
      keepFrame || pageHeight <= 0 ? 1 : static_cast<int>(std::ceil((paragraph_.height() + header) / pageHeight));
  applyTextColour();
  KuRenderParameters* parameters = paragraph_.renderParameters();
  parameters->vectorOnly = true;
  parameters->showGrid = false;
  printing_ = true;
  emit pdfExportBegin(pages);
  int printed = 0;
  // stopRequested_ is looked at before each page, so a stopPrint call from a slot of pdfExportPage
  // lets the current page finish and prevents the next.
  for (; printed < pages && !stopRequested_; ++printed) {
    emit pdfExportPage(printed);
    if (printed > 0) printer.newPage();
    // Every page paints the same layout, shifted up by one more page height. With a header of 44
    // and pages of 1000 the offsets are 44, -956 and -1956.
    paragraph_.setTransform(QTransform::fromTranslate(0, header - printed * pageHeight), false);
    paragraph_.paint(painter);
  }
  // end() stands first so that the painter is closed even when printing was stopped; savePDF keeps
  // the file only if this is true.
  const bool complete = painter.end() && printed == pages;
  emit pdfExportEnd();
  printing_ = false;
  parameters->vectorOnly = false;
  paragraph_.setWidth(savedWidth);
  paragraph_.reformat();
  paragraph_.setTransform(QTransform::fromTranslate(-horizontalOffset_, -verticalOffset_), true);
  return complete;
}

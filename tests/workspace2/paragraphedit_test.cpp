// The paragraph block as an editor and a painter: keys, caret moves, the
// undo steps, the clipboard, double clicks, selection boxes, hit tests, the
// paint order, the glyph-run painter's choice between cache and vectors,
// placeholders, composed characters and the blur.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paragraphfixture.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kupaintersurface.h"
#include "workspace2/kurenderparameters.h"
#include "workspace2/kuserver.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using fixtures::Laid;
using fixtures::TestFont;

bool press(kuParagraphBlock& block, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = QString()) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  return block.keyPress(&event);
}

bool press(kuParagraphBlock& block, QKeySequence::StandardKey standard) {
  const QKeyCombination combination = QKeySequence(standard)[0];
  return press(block, combination.key(), combination.keyboardModifiers());
}

void type(kuParagraphBlock& block, const QString& text) {
  for (QChar c : text) press(block, c.unicode(), Qt::NoModifier, QString(c));
}

// An empty editable block at 100 px in the test font.
struct Editor : Laid {
  Editor() : Laid(QString()) {}
};

TEST(ParagraphEditing, KeyScriptUndoAndRedo) {
  Editor e;
  type(e.block, "abc");
  EXPECT_EQ(e.block.reportedText(), "abc");
  EXPECT_EQ(e.block.cursor(), 3);
  press(e.block, Qt::Key_Left, Qt::ShiftModifier);
  press(e.block, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(e.block.anchor(), 3);
  EXPECT_EQ(e.block.cursor(), 1);
  EXPECT_TRUE(press(e.block, Qt::Key_Delete));
  EXPECT_EQ(e.block.reportedText(), "a");
  EXPECT_TRUE(press(e.block, QKeySequence::Undo));
  EXPECT_EQ(e.block.reportedText(), "abc");
  EXPECT_EQ(e.block.anchor(), 1);
  EXPECT_EQ(e.block.cursor(), 3);
  EXPECT_TRUE(press(e.block, QKeySequence::Redo));
  EXPECT_EQ(e.block.reportedText(), "a");
  e.block.actionUndo(false);

  // Backspace at 3 removes symbol 2; undo puts the caret before it.
  e.block.setCursor(3, 3);
  EXPECT_TRUE(press(e.block, Qt::Key_Backspace));
  EXPECT_EQ(e.block.reportedText(), "ab");
  e.block.actionUndo(false);
  EXPECT_EQ(e.block.reportedText(), "abc");
  EXPECT_EQ(e.block.cursor(), 2);
  EXPECT_EQ(e.block.anchor(), 2);

  // Start and end of the document, with and without selecting.
  EXPECT_TRUE(press(e.block, QKeySequence::MoveToEndOfDocument));
  EXPECT_EQ(e.block.cursor(), 3);
  EXPECT_TRUE(press(e.block, QKeySequence::SelectStartOfDocument));
  EXPECT_EQ(e.block.cursor(), 0);
  EXPECT_EQ(e.block.anchor(), 3);
}

TEST(ParagraphEditing, TypingOverASelectionKeepsTheFirstReplacedFont) {
  Laid e("abdefh");
  e.block.getList()[2].setData(kuSymbol::kPackageId, e.font.package.id);
  e.block.reformat();
  e.block.setCursor(5, 2);
  type(e.block, "x");
  EXPECT_EQ(e.block.reportedText(), "abxh");
  EXPECT_EQ(e.block.cursor(), 3);
  EXPECT_EQ(e.block.anchor(), 3);
  EXPECT_EQ(e.block.getList()[2].packageId(), e.font.package.id);
  // Undo brings the old text back, selected.
  e.block.actionUndo(false);
  EXPECT_EQ(e.block.reportedText(), "abdefh");
  EXPECT_EQ(e.block.anchor(), 2);
  EXPECT_EQ(e.block.cursor(), 5);
}

TEST(ParagraphEditing, KeysThatDoNothingStillCountAndPagingReachesTheOwner) {
  Laid e("ab\ndefh");
  e.block.setCursor(1, 1);
  EXPECT_TRUE(press(e.block, Qt::Key_Up));  // first line: no move, still used
  EXPECT_EQ(e.block.cursor(), 1);
  EXPECT_TRUE(press(e.block, Qt::Key_Down));
  EXPECT_EQ(e.block.cursor(), 4);
  EXPECT_TRUE(press(e.block, Qt::Key_Down));  // last line
  EXPECT_EQ(e.block.cursor(), 4);
  EXPECT_FALSE(press(e.block, Qt::Key_PageDown));
  EXPECT_FALSE(press(e.block, Qt::Key_PageUp));
  EXPECT_FALSE(press(e.block, Qt::Key_Shift));  // no text
  // Shift+Right from 4 selects symbol 4; a plain Right ends the selection at 6.
  EXPECT_TRUE(press(e.block, Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_EQ(e.block.anchor(), 4);
  EXPECT_EQ(e.block.cursor(), 5);
  press(e.block, Qt::Key_Right);
  EXPECT_EQ(e.block.cursor(), 6);
  EXPECT_EQ(e.block.anchor(), 6);
  // Line start and end on the last line.
  press(e.block, Qt::Key_Home);
  EXPECT_EQ(e.block.cursor(), 3);
  press(e.block, Qt::Key_End);
  EXPECT_EQ(e.block.cursor(), 7);
}

TEST(ParagraphEditing, RandomKeysKeepCaretAndTextConsistent) {
  Laid e(QString::fromUtf8("ab de\nfh \u05d0\u05d1 il\nor"), 1, 700);
  const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys = {
      {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Up, Qt::NoModifier},
      {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Home, Qt::NoModifier},   {Qt::Key_End, Qt::ShiftModifier},
      {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Z, Qt::ControlModifier},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_A, Qt::ControlModifier},
      {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Return, Qt::NoModifier}};
  const QString initial = e.block.reportedText();
  int edits = 0;
  QObject::connect(&e.block, &kuParagraphBlock::textChanged, [&edits] { ++edits; });
  std::uint32_t seed = 12345;
  for (int i = 0; i < 1500; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t pick = (seed >> 16) % (keys.size() + 3);
    if (pick >= keys.size()) {
      type(e.block, QString(QChar(u"a \u05d0"[pick - keys.size()])));
    } else {
      const QString text = keys[pick].first == Qt::Key_Return ? QString("\r") : QString();
      press(e.block, keys[pick].first, keys[pick].second, text);
    }
    ASSERT_LE(e.block.cursor(), e.block.count());
    ASSERT_LE(e.block.anchor(), e.block.count());
    ASSERT_EQ(e.block.count() + 1, e.block.getList().size());
    if (i % 100 == 0) {
      QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
      QPainter painter(&image);
      e.block.paint(painter);
    }
  }
  EXPECT_GT(edits, 100);
  EXPECT_NE(e.block.reportedText(), initial);
}

TEST(ParagraphEditing, CutWithoutSelectionRecordsAStepAndSetListForgetsSteps) {
  Laid e("abd");
  e.block.setCursor(1, 1);
  EXPECT_FALSE(e.block.actionCopy(true));
  EXPECT_FALSE(e.block.actionCopy(false));
  EXPECT_FALSE(e.block.canUndo());
  EXPECT_TRUE(e.block.actionCut(false));
  EXPECT_TRUE(e.block.canUndo());
  EXPECT_EQ(e.block.reportedText(), "abd");
  // A new list: old steps would point into the old text.
  e.block.setList(kuSymbolList("a", false));
  e.block.reformat();
  EXPECT_FALSE(e.block.canUndo());
  EXPECT_TRUE(e.block.actionUndo(false));
  EXPECT_EQ(e.block.reportedText(), "a");
}

TEST(ParagraphEditing, CopyAndPasteThroughTheClipboard) {
  Laid e("abd");
  e.block.setCursor(2, 0);
  ASSERT_TRUE(e.block.actionCopy(false));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), "ab");
  kuSymbolList expected("ab", false);
  for (qsizetype i = 0; i < expected.size(); ++i) expected.setData(i, kuSymbol::kPackageId, e.font.package.id);
  EXPECT_EQ(mime->data(kSymbolsMimeType), expected.toClipboardData());

  // Another block shows another font: glyph-id-only symbols go, the others
  // become plain characters or names of its own font.
  kuSymbolList foreign;
  kuSymbol bare(-1, QString(), 7);
  bare.setData(kuSymbol::kPackageId, 0xDEADu);
  kuSymbol letter(0x61, QString("a"), 7);
  letter.setData(kuSymbol::kPackageId, 0xDEADu);
  kuSymbol named(-1, QString("f"), 9);
  named.setData(kuSymbol::kPackageId, 0xDEADu);
  foreign.append(bare);
  foreign.append(letter);
  foreign.append(named);
  auto* data = new QMimeData;
  data->setData(kSymbolsMimeType, foreign.toClipboardData());
  QGuiApplication::clipboard()->setMimeData(data);
  Laid other(QString("d"));
  other.block.setCursor(1, 1);
  EXPECT_TRUE(other.block.actionPaste(true));
  ASSERT_TRUE(other.block.actionPaste(false));
  const kuSymbolList& list = other.block.getList();
  ASSERT_EQ(list.size(), 4);  // d, a, f and the sentinel
  EXPECT_EQ(list[1].unicode(), 0x61);
  EXPECT_EQ(list[1].gid, 0u);
  EXPECT_EQ(list[2].name(), "f");
  EXPECT_EQ(list[2].gid, 0u);
  EXPECT_FALSE(list[2].hasData(kuSymbol::kPackageId));

  // Plain text pastes as characters.
  QGuiApplication::clipboard()->setText("ho");
  other.block.setCursor(0, 0);
  ASSERT_TRUE(other.block.actionPaste(false));
  EXPECT_EQ(other.block.reportedText(), "hodaf");
}

TEST(ParagraphEditing, DoubleClickSelectsAWordWithoutItsSpace) {
  Laid e("hello world");
  const QTransform t = e.block.transform();
  auto clickAt = [&](int symbol) {
    const kuGlyphData* r = e.record(symbol);
    return t.map(QPointF(r->x + r->advanceX / 2, r->y - 10)).toPoint();
  };
  ASSERT_TRUE(e.block.mouseDoubleClick(clickAt(6)));
  EXPECT_EQ(e.block.anchor(), 6);
  EXPECT_EQ(e.block.cursor(), 11);
  ASSERT_TRUE(e.block.mouseDoubleClick(clickAt(2)));
  EXPECT_EQ(e.block.anchor(), 0);
  EXPECT_EQ(e.block.cursor(), 5);
  // A press and a drag select from the press to the drag point.
  e.block.mousePress(clickAt(0) - QPoint(20, 0));
  e.block.mouseMove(clickAt(3) - QPoint(20, 0));
  e.block.mouseRelease();
  EXPECT_EQ(e.block.anchor(), 0);
  EXPECT_EQ(e.block.cursor(), 3);
}

TEST(ParagraphCaret, HitTestsInLinesAndLigatures) {
  Laid e("ab\nde");
  kuParagraphBlockPrivate* d = e.d;
  // A wrapped-off last line: right of it is the end (count + 1, clamped by
  // callers); right of another line its last symbol.
  EXPECT_EQ(d->hitInLine(1e6, 1, false), d->count + 1);
  EXPECT_EQ(d->hitInLine(1e6, 0, false), 2);
  EXPECT_EQ(d->hitInLine(0, 5, false), -1);
  // A two-character cluster of advance 20 at x 100.
  kuGlyphData& first = d->glyphs[0];
  first.x = 100;
  first.advanceX = 20;
  first.clusterSize = 2;
  EXPECT_EQ(d->hitInLine(104, 0, false), 0);
  EXPECT_EQ(d->hitInLine(106, 0, false), 1);
  EXPECT_EQ(d->hitInLine(106, 0, true), 0);
}

TEST(ParagraphCaret, SelectionBoxesMergeAndStopAtVisibleLines) {
  Laid e("abdef");
  e.block.setCursor(5, 2);
  e.d->updateLocation();
  QList<SelectionBox> boxes;
  ASSERT_TRUE(e.d->computeSelectionBoxes(boxes, false));
  ASSERT_EQ(boxes.size(), 1);  // three glyphs, one box
  EXPECT_DOUBLE_EQ(boxes[0].left, e.record(2)->x);
  EXPECT_DOUBLE_EQ(boxes[0].right, e.record(4)->x + e.record(4)->advanceX);
  // The shape is one rectangle: the odd-even rule leaves no hole in it.
  const QRectF shape = e.d->selectionShape.boundingRect();
  EXPECT_TRUE(e.d->selectionShape.contains(QPointF(e.record(3)->x, shape.center().y())));

  // Over a line end the first line's box runs on to its right end.
  Laid wrapped("ab\nde");
  wrapped.block.setCursor(4, 1);
  wrapped.d->updateLocation();
  boxes.clear();
  wrapped.d->computeSelectionBoxes(boxes, false);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0].line, 0);
  EXPECT_DOUBLE_EQ(boxes[0].right, wrapped.d->width - wrapped.d->margin);
  EXPECT_EQ(boxes[1].line, 1);
  // Boxes on lines past the visible ones are not painted.
  wrapped.d->visibleLines = 1;
  wrapped.d->updateLocation();
  EXPECT_LT(wrapped.d->selectionShape.boundingRect().bottom(), wrapped.d->margin + wrapped.d->lineHeight + 1);

  // The caret after the last symbol stands at the sentinel.
  Laid end("ab");
  end.block.setCursor(2, 2);
  end.d->updateLocation();
  EXPECT_DOUBLE_EQ(end.d->cursorX, end.record(2)->x);
}

TEST(ParagraphCaret, BlinkingRestsWhileNoWindowIsActive) {
  Laid e("ab");
  e.block.setCursorVisible(true);
  e.block.setCursor(1, 1);
  e.d->updateLocation();
  ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
  const bool phase = e.d->blinkPhase;
  e.block.blinkCursor();
  EXPECT_EQ(e.d->blinkPhase, phase);
}

// A block that records the order of its owner hooks.
class Recorder : public kuParagraphBlock {
public:
  std::vector<std::string> calls;
  void prepaint(QPainter*, const kuGlyphData&, const QRectF&) override { calls.push_back("prepaint"); }
  void overlay(QPainter*, const kuGlyphData&, const QRectF&) override { calls.push_back("overlay"); }
};

TEST(ParagraphPainting, HooksAroundTheGlyphsAndOnlyVisibleRecords) {
  TestFont font(true, true);
  Recorder block;
  block.setPackage(&font.package);
  block.setFontSize(100);
  block.setSize(2000, 1000);
  block.setList(kuSymbolList("ab", false));
  block.reformat();
  block.renderParameters()->setText();
  QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    block.paint(painter);
  }
  // Two glyphs and the sentinel, each under and over.
  ASSERT_EQ(block.calls.size(), 6u);
  EXPECT_EQ(block.calls.front(), "prepaint");
  EXPECT_EQ(block.calls.back(), "overlay");
  // The glyph boxes are inked.
  const kuGlyphData& first = block.getGlyphs()[0];
  EXPECT_EQ(qGray(image.pixel(static_cast<int>(first.x) + 20, static_cast<int>(first.y) - 10)), 0);

  // Scrolled far away, nothing is visible.
  block.calls.clear();
  block.setTransform(QTransform::fromTranslate(0, -5000), false);
  QPainter painter(&image);
  block.paint(painter);
  EXPECT_TRUE(block.calls.empty());
}

TEST(GlyphRunPainter, CacheUpTo300PixelsVectorsBeyondAndWhenAsked) {
  TestFont font(true, true);
  struct Case {
    double size;
    bool vectorOnly;
    bool fromCache;
  };
  for (const Case& c : {Case{300, false, true}, Case{301, false, false}, Case{100, true, false}}) {
    kuParagraphBlock block;
    block.setPackage(&font.package);
    block.setFontSize(c.size);
    block.setSize(4000, 4000);
    block.setList(kuSymbolList("a", false));
    block.reformat();
    block.renderParameters()->setText();
    block.renderParameters()->vectorOnly = c.vectorOnly;
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    KuServer::resetLookups();
    {
      QPainter painter(&image);
      block.paint(painter);
    }
    EXPECT_EQ(KuServer::lookups() > 0, c.fromCache) << c.size;
    const kuGlyphData& record = block.getGlyphs()[0];
    EXPECT_EQ(qGray(image.pixel(static_cast<int>(record.x + c.size * 0.25), static_cast<int>(record.y - 10))), 0)
        << c.size;
  }
}

TEST(GlyphRunPainter, PlaceholdersAndComposedCharacters) {
  TestFont font(true, true);
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  auto inked = [&image](const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  QPainter painter(&image);
  PainterSurface surface(&painter, nullptr, 50);
  const kuSymbol letter(0x10400);  // above U+FFFF
  for (const auto& [width, drawn] : {std::pair{5.0, false}, std::pair{6.0, true}, std::pair{40.0, true}}) {
    image.fill(Qt::white);
    surface.drawMissingGlyph(&painter, QRectF(10, 10, width, 50), letter, false);
    EXPECT_EQ(inked(QRect(0, 0, 100, 100)), drawn) << width;
  }
  // A name reads upward along the right edge.
  image.fill(Qt::white);
  surface.drawMissingGlyph(&painter, QRectF(10, 10, 40, 150), kuSymbol(QString("notAGlyph")), true);
  EXPECT_TRUE(inked(QRect(40, 10, 10, 150)));
  EXPECT_FALSE(inked(QRect(10, 10, 25, 150)));
  painter.end();

  // é: the font lacks it but has e and the combining acute: the pieces
  // come out as a soft dark halo with their own area cut out of it.
  QList<kuGlyphData> pieces;
  double advance = 0;
  const auto shared = std::make_shared<ku::Package>(font.package);
  ASSERT_TRUE(findSymbolGlyphs(kuSymbol(0xE9), shared, pieces, advance, 100));
  ASSERT_EQ(pieces.size(), 2);
  KuRenderParameters parameters;
  parameters.setText();
  KuDrawer drawer;
  drawer.parameters = &parameters;
  image.fill(Qt::white);
  QPainter second(&image);
  PainterSurface composer(&second, &drawer, 50);
  composer.drawComposedGlyphs(pieces, QPointF(100, 150), QRectF(image.rect()), QTransform());
  second.end();
  EXPECT_EQ(qGray(image.pixel(125, 140)), 255);  // inside the e: cut out
  const int halo = qGray(image.pixel(103, 140));  // just left of it
  EXPECT_LT(halo, 250);
  EXPECT_GT(halo, 100);
  EXPECT_EQ(qGray(image.pixel(20, 20)), 255);
}

TEST(GlyphRunPainter, OutlineViewIgnoresTheClipAndLargeHalosAreStroked) {
  TestFont font(true, true);
  const auto shared = std::make_shared<ku::Package>(font.package);
  const kuGlyphData a(shared, font.package.font->findGlyph("a"), 100);
  KuRenderParameters parameters;
  KuDrawer drawer;
  drawer.parameters = &parameters;
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  for (bool outlines : {false, true}) {
    parameters.setText();
    parameters.showNodes = outlines;
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterSurface surface(&painter, &drawer, 50);
    // The clip misses the glyph: only the outline view draws it.
    surface.drawGlyphRecord(QTransform(), QRectF(0, 0, 1, 1), a, QPointF(100, 150), 0);
    painter.end();
    EXPECT_EQ(qGray(image.pixel(125, 140)) < 128, outlines);
  }

  // A composed character over 22 500 pixels: three stroked passes and a
  // white fill instead of a blurred pixmap.
  QList<kuGlyphData> pieces;
  double advance = 0;
  ASSERT_TRUE(findSymbolGlyphs(kuSymbol(0xE9), shared, pieces, advance, 400));
  parameters.setText();
  image.fill(QColor(200, 200, 200));
  QPainter painter(&image);
  PainterSurface surface(&painter, &drawer, 50);
  KuServer::resetLookups();
  surface.drawComposedGlyphs(pieces, QPointF(50, 350), QRectF(image.rect()), QTransform());
  painter.end();
  EXPECT_EQ(KuServer::lookups(), 0);
  EXPECT_EQ(image.pixel(150, 250), qRgb(255, 255, 255));  // inside the e
  EXPECT_LT(qGray(image.pixel(68, 250)), 200);             // the stroke just outside it
  EXPECT_FALSE(parameters.recolour);                        // the switches are back
}

TEST(Blur, WeightsAndKnockOut) {
  EXPECT_EQ(blurWeight(0), 16);
  EXPECT_EQ(blurWeight(1), 14);
  EXPECT_EQ(blurWeight(17), 2);
  EXPECT_EQ(blurWeight(18), 1);
  QImage source(9, 9, QImage::Format_ARGB32);
  source.fill(Qt::transparent);
  source.setPixel(4, 4, qRgba(0, 0, 0, 255));
  const QRect all(0, 0, 9, 9);
  // Weight 16 follows every pixel at once: nothing changes.
  EXPECT_EQ(blurImage(source, all, 0, true, false), source);
  const QImage soft = blurImage(source, all, 3, true, false);
  EXPECT_LT(qAlpha(soft.pixel(4, 4)), 255);
  EXPECT_GT(qAlpha(soft.pixel(5, 4)), 0);
  // Knock-out cuts the opaque source pixel out of the halo.
  const QImage halo = blurImage(source, all, 3, true, true);
  EXPECT_EQ(qAlpha(halo.pixel(4, 4)), 0);
  EXPECT_EQ(qAlpha(halo.pixel(5, 4)), qAlpha(soft.pixel(5, 4)));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// The preview widget: keys through QTest, several fonts, tool tips in
// glyph-map mode, the context menu, sizes, colours, scrolling, the
// glyph-map cells, and the PDF and SVG exports checked with pdfinfo and
// xmllint.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "opentype/sfnt_fixture.h"
#include "oracles.h"
#include "workspace2/kuserver.h"
#include "workspace2/kurenderparameters.h"
#include "workspace2/paragraphfixture.h"
#include "preview/fontpreviewwidget.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using fixtures::TestFont;

// Records the keys that reach it, as an owner of the preview does.
class Owner : public QWidget {
public:
  QList<int> keys;

protected:
  void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// A widget with the answers of the save dialog scripted.
class ScriptedPreview : public FontPreviewWidget {
public:
  using FontPreviewWidget::FontPreviewWidget;
  QStringList proposed;
  QString answer;

protected:
  QString askSaveFileName(const QString& proposedPath) override {
    proposed.append(proposedPath);
    return answer;
  }
};

struct Shown {
  TestFont font{true, true};
  Owner owner;
  ScriptedPreview* preview = new ScriptedPreview(&owner);

  explicit Shown(const QString& text = QString()) {
    owner.resize(800, 400);
    preview->setGeometry(0, 0, 800, 400);
    preview->setPackages({font.package});
    preview->setText(text);
    owner.show();
    owner.activateWindow();
    preview->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
  }
  kuParagraphBlock& block() { return preview->paragraph(); }
};

TEST(FontPreview, KeyScriptThroughTheWidget) {
  Shown s;
  QTest::keyClicks(s.preview, "abc");
  QTest::keyClick(s.preview, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(s.preview, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(s.preview, Qt::Key_Delete);
  EXPECT_EQ(s.preview->storedText(), "a");
  QTest::keySequence(s.preview, QKeySequence::Undo);
  EXPECT_EQ(s.block().anchor(), 1);
  EXPECT_EQ(s.block().cursor(), 3);
  EXPECT_EQ(s.preview->text(false), "abc");
  QTest::keySequence(s.preview, QKeySequence::Redo);
  EXPECT_EQ(s.preview->text(false), "a");
  // Up on the first line is used; Page Down goes on to the owner.
  QTest::keyClick(s.preview, Qt::Key_Up);
  QTest::keyClick(s.preview, Qt::Key_PageDown);
  EXPECT_TRUE(s.owner.keys.contains(Qt::Key_PageDown));
  EXPECT_FALSE(s.owner.keys.contains(Qt::Key_Up));
  EXPECT_FALSE(s.owner.keys.contains(Qt::Key_A));
  // The caret blinks while the window is active.
  s.preview->paragraph().setCursor(0, 0);
  s.preview->paragraph().d_func()->updateLocation();
  const bool phase = s.preview->paragraph().d_func()->blinkPhase;
  s.preview->paragraph().blinkCursor();
  EXPECT_NE(s.preview->paragraph().d_func()->blinkPhase, phase);
}

// Undo and redo by key reach the stored text, which the next change of
// fonts shows again.
TEST(FontPreview, UndoAndRedoReachTheStoredText) {
  Shown s;
  QTest::keyClicks(s.preview, "HelloXY");
  ASSERT_EQ(s.preview->storedText(), "HelloXY");
  QTest::keySequence(s.preview, QKeySequence::Undo);
  EXPECT_EQ(s.preview->storedText(), "HelloX");
  // Another font and back, as when another target is chosen.
  TestFont other(true, true);
  s.preview->setPackages({other.package});
  s.preview->setPackages({s.font.package});
  EXPECT_EQ(s.preview->text(false), "HelloX");
  // The new text starts a new history.
  QTest::keyClick(s.preview, Qt::Key_End);
  QTest::keyClicks(s.preview, "Z");
  ASSERT_EQ(s.preview->storedText(), "HelloXZ");
  QTest::keySequence(s.preview, QKeySequence::Undo);
  EXPECT_EQ(s.preview->storedText(), "HelloX");
  QTest::keySequence(s.preview, QKeySequence::Redo);
  EXPECT_EQ(s.preview->storedText(), "HelloXZ");
  // Past the first step there is nothing to undo: the text stays.
  for (int i = 0; i < 3; ++i) QTest::keySequence(s.preview, QKeySequence::Undo);
  EXPECT_EQ(s.preview->storedText(), "HelloX");
  EXPECT_EQ(s.preview->text(false), "HelloX");
}

// Before any click or typing the preview has no caret: the first movement
// key places it at the text's start, or at its end for the keys that move
// backwards, and the next key moves on from there.
TEST(FontPreview, FirstMovementKeyPlacesTheCaret) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* typed;  // "x" typed after the key, then the stored text
  } cases[] = {
      {"Right", Qt::Key_Right, Qt::NoModifier, "xabc"},
      {"Down", Qt::Key_Down, Qt::NoModifier, "xabc"},
      {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, "xabc"},
      {"Home", Qt::Key_Home, Qt::NoModifier, "xabc"},
      {"Left", Qt::Key_Left, Qt::NoModifier, "abcx"},
      {"Up", Qt::Key_Up, Qt::NoModifier, "abcx"},
      {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, "abcx"},
      {"End", Qt::Key_End, Qt::NoModifier, "abcx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shown s("abc");
    ASSERT_TRUE(s.preview->hasFocus());
    ASSERT_EQ(s.block().cursor(), -1);
    QTest::keyClick(s.preview, c.key, c.modifiers);
    EXPECT_GE(s.block().cursor(), 0);
    EXPECT_EQ(s.block().anchor(), s.block().cursor()) << "no selection yet";
    EXPECT_TRUE(s.block().d_func()->blinkPhase) << "the caret shows";
    QTest::keyClicks(s.preview, "x");
    EXPECT_EQ(s.preview->storedText(), c.typed);
  }
  // From the start the next Right moves on by one.
  Shown s("abc");
  QTest::keyClick(s.preview, Qt::Key_Right);
  QTest::keyClick(s.preview, Qt::Key_Right);
  EXPECT_EQ(s.block().cursor(), 1);
}

TEST(FontPreview, EditsSurviveFontChangesAndSeveralFontsKeepOneCopy) {
  Shown s("ab");
  s.preview->paragraph().setCursor(2, 2);
  QTest::keyClicks(s.preview, "d");
  EXPECT_EQ(s.preview->storedText(), "abd");  // no end sentinel in it
  EXPECT_EQ(s.preview->text(true), "abd");
  TestFont second(true, true);
  s.preview->setPackages({second.package});
  s.preview->paragraph().actionUndo(false);  // nothing to undo any more: no crash
  const kuSymbolList& list = s.preview->paragraph().getList();
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[2].unicode(), 'd');

  // Three fonts: one copy per font, each followed by a line break, and the
  // stored text stays the user's one copy through an edit.
  TestFont third(true, true);
  s.preview->setPackages({s.font.package, second.package, third.package});
  s.preview->setText("Ag");
  const kuSymbolList& three = s.preview->paragraph().getList();
  ASSERT_EQ(three.size(), 10);
  for (int copy = 0; copy < 3; ++copy) {
    EXPECT_EQ(three[copy * 3].unicode(), 'A');
    EXPECT_EQ(three[copy * 3 + 2].unicode(), 10);
    EXPECT_FALSE(three[copy * 3 + 2].hasData(kuSymbol::kPackageId));
  }
  EXPECT_EQ(three[3].packageId(), second.package.id);
  EXPECT_EQ(s.preview->paragraph().getLines().size(), 4);
  s.preview->paragraph().setCursor(5, 5);  // after the second copy's g
  QTest::keyClicks(s.preview, "e");
  EXPECT_EQ(s.preview->storedText(), "Age");
  s.preview->setPackages({s.font.package, second.package, third.package});
  EXPECT_EQ(s.preview->paragraph().getList().size(), 13);
}

TEST(FontPreview, ToolTipsInGlyphMapMode) {
  TestFont font(true, true);
  ku::Glyph* both = font.add("Aa", 0x41, 612.5);
  both->addUnicode(0x61);
  FontPreviewWidget preview;
  preview.resize(600, 300);
  preview.setPackages({font.package});
  preview.setFormatMode(2);
  preview.setList(kuSymbolList(QString("A"), false));
  const kuGlyphData& cell = preview.paragraph().getGlyphs()[0];
  const QPoint inside(static_cast<int>(cell.x + 5), static_cast<int>(cell.y - 5));
  EXPECT_EQ(preview.toolTipAt(inside), "N: Aa\nU: 0041, 0061\nW: 613");
  EXPECT_EQ(preview.toolTipAt(QPoint(1, 1)), "");
}

TEST(FontPreview, MenuSizesColoursAndScrolling) {
  FontPreviewWidget empty;
  // Delete is enabled but not shown; the first item is Undo while editable.
  const QList<QAction*> actions = empty.contextMenuActions();
  QStringList texts;
  for (QAction* action : actions) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, QStringList({"Undo", "Redo", "-", "Cut", "Copy", "Paste", "-", "Select All", "-", "Export PDF..."}));
  QSignalSpy requested(&empty, &FontPreviewWidget::exportPfdRequested);
  actions.last()->trigger();
  EXPECT_EQ(requested.count(), 1);
  empty.setEditable(false);
  texts.clear();
  for (QAction* action : empty.contextMenuActions()) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, QStringList({"Copy", "-", "Select All", "-", "Export PDF..."}));

  EXPECT_EQ(empty.fontSize(), 36);
  empty.setFontSize(0);
  EXPECT_EQ(empty.fontSize(), 6);
  empty.setFontSize(5000);
  EXPECT_EQ(empty.fontSize(), 512);

  // A text colour other than black draws outlines in that colour, never
  // from the image cache.
  TestFont font(true, true);
  FontPreviewWidget preview;
  preview.resize(600, 300);
  preview.setPackages({font.package});
  preview.setText("ab");
  preview.setTextColor(Qt::red);
  QImage image(600, 300, QImage::Format_ARGB32);
  image.fill(Qt::white);
  KuServer::resetLookups();
  preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(KuServer::lookups(), 0);
  const kuGlyphData& a = preview.paragraph().getGlyphs()[0];
  EXPECT_EQ(image.pixel(static_cast<int>(a.x + 9), static_cast<int>(a.y - 5)), qRgb(255, 0, 0));

  // The wheel scrolls 120 pixels a notch through the external bar.
  QScrollBar bar(Qt::Vertical);
  QObject::connect(&bar, &QScrollBar::valueChanged, &preview, &FontPreviewWidget::scrollTo);
  preview.setScrollBar(&bar);
  preview.setText(QString("a\n").repeated(40));
  ASSERT_GT(bar.maximum(), 200);
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(&preview, &down);
  EXPECT_EQ(preview.verticalOffset(), 120);
  EXPECT_EQ(preview.paragraph().transform().dy(), -120);
}

TEST(FontPreview, GlyphMapCellsKeepSelectedCellsUntinted) {
  TestFont font(true, true);
  FontPreviewWidget preview;
  preview.resize(600, 300);
  preview.setPackages({font.package});
  preview.setFormatMode(2);
  kuSymbolList list(QString("ab"), false);
  list.setData(0, 10, 120);
  list.setData(1, 10, 120);
  preview.setList(list);
  FontPreviewParagraph& paragraph = preview.paragraph();
  paragraph.setCursor(1, 0);  // symbol 0 selected
  const QRectF cell(0, 0, 50, 50);
  QImage image(50, 50, QImage::Format_ARGB32);
  for (int i = 0; i < 2; ++i) {
    image.fill(Qt::white);
    QPainter painter(&image);
    paragraph.prepaint(&painter, paragraph.getGlyphs()[i], cell);
    painter.end();
    EXPECT_EQ(image.pixel(25, 25) == qRgb(255, 255, 255), i == 0) << i;
  }
}

TEST(FontPreview, GlyphMapLabelsByCellSize) {
  TestFont font(true, true);
  font.package.font->findGlyph("a")->addUnicode(0x61);
  FontPreviewWidget preview;
  preview.resize(600, 300);
  preview.setPackages({font.package});
  preview.setFormatMode(2);
  preview.setList(kuSymbolList(QString("a "), false));
  struct Case {
    int size;
    bool code;
    bool name;
  };
  for (const Case& c : {Case{64, false, false}, Case{71, false, false}, Case{72, true, false}, Case{73, true, true}}) {
    preview.setFontSize(c.size);
    const kuGlyphData& record = preview.paragraph().getGlyphs()[0];
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    preview.paragraph().overlay(&painter, record, QRectF(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(qGray(image.pixel(50, 6)) > 200, c.code) << c.size;   // the code label's box
    EXPECT_EQ(qGray(image.pixel(50, 90)) > 200, c.name) << c.size;  // the name label's box
  }
  // A bodiless glyph shows its name turned upright below 72 pixels.
  preview.setFontSize(48);
  const kuGlyphData& space = preview.paragraph().getGlyphs()[1];
  ASSERT_NE(space.glyph, nullptr);
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  preview.paragraph().overlay(&painter, space, QRectF(0, 0, 100, 100));
  painter.end();
  int dark = 0;
  for (int y = 30; y < 70; ++y)
    for (int x = 40; x < 60; ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 5);
}

int pdfPages(const QString& path) {
  const auto [status, output] = sfnt_fixture::run("pdfinfo '" + path.toStdString() + "' 2>&1");
  std::smatch match;
  if (status != 0 || !std::regex_search(output, match, std::regex("Pages:\\s+(\\d+)"))) return -1;
  return std::stoi(match[1]);
}

TEST(FontPreview, PdfPagesStopAndRememberedFolderSvgIsWellFormed) {
  if (sfnt_fixture::run("command -v pdfinfo xmllint >/dev/null 2>&1").first != 0)
    KESTREL_MISSING("pdfinfo (poppler-utils) or xmllint");
  QTemporaryDir folder;
  QDir(folder.path()).mkdir("first");
  TestFont font(true, true);
  ScriptedPreview preview;
  preview.resize(600, 300);
  preview.show();
  preview.setPackages({font.package});
  preview.setText(QString("ab\n").repeated(300));
  const double width = preview.paragraph().width();

  int announced = -1;
  QList<int> pages;
  QObject::connect(&preview, &FontPreviewWidget::pdfExportBegin, [&](int n) { announced = n; });
  QObject::connect(&preview, &FontPreviewWidget::pdfExportPage, [&](int i) { pages.append(i); });
  preview.answer = folder.path() + "/first/long.pdf";
  KuServer::resetLookups();
  preview.exportPdf("Kestrel_Test.pdf");
  EXPECT_EQ(KuServer::lookups(), 0);  // printed as outlines only
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const double pageHeight = printer.pageRect(QPrinter::DevicePixel).height();
  const int expected = static_cast<int>(std::ceil(preview.paragraph().height() / pageHeight));
  EXPECT_GT(expected, 2);
  EXPECT_EQ(announced, expected);
  EXPECT_EQ(pages.size(), expected);
  EXPECT_EQ(pdfPages(preview.answer), expected);
  EXPECT_EQ(preview.paragraph().width(), width);  // restored
  EXPECT_EQ(QSettings().value("pdfFolder").toString(), QDir(folder.path() + "/first").canonicalPath());

  // Stopping after the first page leaves no file, nor one beside it; the
  // dialog proposes the folder of the export before.
  QObject::connect(&preview, &FontPreviewWidget::pdfExportPage, &preview, [&](int i) {
    if (i == 0) preview.stopPrint();
  });
  preview.answer = folder.path() + "/stopped.pdf";
  preview.exportPdf("/elsewhere/Kestrel_Test.pdf");
  ASSERT_EQ(preview.proposed.size(), 2);
  EXPECT_EQ(preview.proposed[1], QDir(folder.path() + "/first").canonicalPath() + "/Kestrel_Test.pdf");
  EXPECT_FALSE(QFileInfo::exists(preview.answer));
  EXPECT_FALSE(QFileInfo::exists(preview.answer + ".tmp"));

  const QString svg = folder.path() + "/preview.svg";
  preview.savePDF(svg, true);
  EXPECT_EQ(sfnt_fixture::run("xmllint --noout '" + svg.toStdString() + "' 2>&1").first, 0);
  EXPECT_EQ(preview.paragraph().transform(), QTransform());

  // Without fonts nothing is exported and no dialog shows.
  ScriptedPreview none;
  none.exportPdf("x.pdf");
  EXPECT_TRUE(none.proposed.isEmpty());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

#include <QAction>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>

#include "model/font.h"
#include "model/glyph.h"
#include "model/object.h"
#include "model/package.h"
#include "model/style.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "views/kusearches.h"
#include "workspace2/kuparagraphblock.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

ku::Package smallFont() {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  const std::pair<const char*, std::uint32_t> glyphs[] = {{".notdef", 0}, {"A", 0x41}, {"B", 0x42}, {"a", 0x61},
                                                          {"A.sc", 0}};
  for (auto [name, code] : glyphs) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    if (code) glyph->unicodes.push_back(code);
    glyph->advance = ku::Point(500, 0);
    font->glyphs.push_back(glyph);
  }
  font->rebuildGlyphMaps();
  return ku::Package(style.get(), font.get());
}

// Types the text as the user does (textEdited follows).
void type(GlyphMapWindow& window, const QString& text) {
  window.searchField->clear();
  QTest::keyClicks(window.searchField, text);
}

int indexOf(const GlyphMapWindow& window, const QString& category, const QString& title) {
  for (int i = 0; i < window.results().size(); ++i)
    if (window.results()[i]->category() == category && window.results()[i]->title() == title) return i;
  return -1;
}

TEST(GlyphMap, NoFontShowsTheNoteAndNoCount) {
  GlyphMapWindow window;
  window.setTarget(nullptr);
  EXPECT_EQ(window.package(), nullptr);
  EXPECT_TRUE(window.labelGlyphCount->text().isEmpty());
  EXPECT_TRUE(window.labelName->text().isEmpty());
  const QImage image = window.widgetMap->grab().toImage();
  EXPECT_FALSE(image.isNull());
}

// A batch disables the map with the rest of the window: its search
// results, a window above every other, must not cover the progress
// overlay's stop button.
TEST(GlyphMap, DisabledMapLetsItsSearchResultsGo) {
  GlyphMapWindow window;
  window.show();
  ku::Package package = smallFont();
  window.setPackage(&package, "Small Regular", "Small-Regular");
  type(window, "A");
  ASSERT_TRUE(window.popup().isVisible());
  window.setEnabled(false);
  EXPECT_FALSE(window.popup().isVisible());
}

// The search results are a window of their own: closing the map (as the
// window system's close button does) takes them away too.
TEST(GlyphMap, ClosedMapTakesItsSearchResultsAlong) {
  GlyphMapWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ku::Package package = smallFont();
  window.setPackage(&package, "Small Regular", "Small-Regular");
  type(window, "A");
  ASSERT_TRUE(window.popup().isVisible());
  ASSERT_TRUE(window.windowHandle()->close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.popup().isVisible());
}

TEST(GlyphMap, FilterNarrowsKeepsAndClears) {
  GlyphMapWindow window;
  window.show();
  {
    // The window keeps its own copy of the package.
    ku::Package package = smallFont();
    window.setPackage(&package, "Small Regular", "Small-Regular");
  }
  ASSERT_NE(window.package(), nullptr);
  EXPECT_EQ(window.labelName->text(), "Small Regular");
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 5/5");

  type(window, "A");
  EXPECT_TRUE(window.popup().isVisible());
  EXPECT_EQ(window.popup().searchTree->topLevelItemCount(), window.results().size());
  const int starts = indexOf(window, "Name", "Starts from A");
  ASSERT_GE(starts, 0);
  emit window.popup().searchSelected(starts);
  EXPECT_FALSE(window.popup().isVisible());
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 2/5");
  EXPECT_EQ(window.staticQueryContent->text(), "Glyph name starts from \"A\"");

  // The active search stays in force across font changes.
  ku::Package other = smallFont();
  window.setPackage(&other, "Other", "Other");
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 2/5");

  // Editing drops the search but leaves the map and status as they are.
  type(window, "Ag");
  EXPECT_EQ(window.activeSearch(), nullptr);
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 2/5");
  EXPECT_EQ(window.staticQueryContent->text(), "Glyph name starts from \"A\"");
  // The text search shows the typed characters, not the fitting glyphs.
  const int text = indexOf(window, "Text", "Matches \"Ag\"");
  ASSERT_GE(text, 0);
  window.searchSelected(text);
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 2/5");
  EXPECT_EQ(window.widgetMap->text(false), "Ag");
  // An out-of-date row number changes nothing.
  window.searchSelected(99);
  EXPECT_NE(window.activeSearch(), nullptr);

  // A text that offers nothing hides the popup.
  type(window, "zzz");
  EXPECT_TRUE(window.results().isEmpty());
  EXPECT_FALSE(window.popup().isVisible());
  // Clearing shows every glyph again and empties the status line.
  window.searchClear->click();
  EXPECT_TRUE(window.searchField->text().isEmpty());
  EXPECT_EQ(window.labelGlyphCount->text(), "Glyphs: 5/5");
  EXPECT_TRUE(window.staticQueryContent->text().isEmpty());
  // Blank text is no search.
  type(window, "A");
  type(window, "  ");
  EXPECT_FALSE(window.popup().isVisible());
  EXPECT_EQ(window.activeSearch(), nullptr);
}

TEST(GlyphMap, SizeMenuAndStoredSize) {
  QSettings settings;
  settings.remove("mapFontSize");
  {
    GlyphMapWindow window;
    EXPECT_EQ(window.mapSize(), 36);
    EXPECT_EQ(window.selectorPreviewSize->text(), "36");
    const QList<QAction*> actions = window.selectorPreviewSize->actions();
    QStringList texts;
    for (QAction* action : actions) texts << action->text();
    EXPECT_EQ(texts, QStringList({"18pt", "24pt", "36pt", "48pt", "64pt", "72pt", "96pt", "144pt"}));
    window.previewSizeSelected(actions.at(6));
    EXPECT_EQ(settings.value("mapFontSize").toInt(), 96);
    EXPECT_EQ(window.widgetMap->fontSize(), 96);
    // An action whose text is no number keeps the size.
    QAction bad("xpt");
    window.previewSizeSelected(&bad);
    EXPECT_EQ(window.mapSize(), 96);
    EXPECT_EQ(settings.value("mapFontSize").toInt(), 96);
  }
  {
    GlyphMapWindow window;
    EXPECT_EQ(window.selectorPreviewSize->text(), "96");
    EXPECT_EQ(window.widgetMap->fontSize(), 96);
  }
  struct Case {
    QVariant stored;
    int expected;
  } cases[] = {{0, 6}, {"x", 36}, {100000, 512}, {"48", 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    settings.setValue("mapFontSize", c.stored);
    GlyphMapWindow window;
    EXPECT_EQ(window.mapSize(), c.expected);
    EXPECT_EQ(window.widgetMap->fontSize(), c.expected);
  }
  settings.remove("mapFontSize");
}

TEST(GlyphMap, PdfNameAndExportSignals) {
  GlyphMapWindow window;
  ku::Package package = smallFont();
  window.setPackage(&package, "ABC Bold", "ABC-Bold");
  window.setMapSize(36);
  EXPECT_EQ(window.pdfFileName(), "Kestrel_ABC-Bold_GlyphMap_36pt.pdf");
  QSignalSpy begin(&window, &GlyphMapWindow::pdfExportBegin);
  QSignalSpy page(&window, &GlyphMapWindow::pdfExportPage);
  QSignalSpy end(&window, &GlyphMapWindow::pdfExportEnd);
  QTemporaryDir folder;
  window.widgetMap->savePDF(folder.filePath("map.pdf"), false);
  ASSERT_EQ(begin.count(), 1);
  EXPECT_EQ(page.count(), begin.first().at(0).toInt());
  EXPECT_EQ(end.count(), 1);
  // Stop pressed while the first page prints: no further pages.
  QObject::connect(&window, &GlyphMapWindow::pdfExportPage, &window, &GlyphMapWindow::stopPressed);
  window.setMapSize(512);
  begin.clear();
  page.clear();
  window.widgetMap->savePDF(folder.filePath("stopped.pdf"), false);
  ASSERT_EQ(begin.count(), 1);
  EXPECT_GT(begin.first().at(0).toInt(), 1);
  EXPECT_EQ(page.count(), 1);
}

}  // namespace

namespace {

std::string quote(const std::string& text) { return "'" + text + "'"; }

// What kestrel-gui-dev glyphmap prints, by leading word.
std::multimap<std::string, std::string> glyphMap(const std::string& arguments, int* status = nullptr,
                                                 const std::string& prefix = std::string()) {
  auto [code, output] = testsupport::run(prefix + KESTREL_GUI_DEV_PATH + std::string(" glyphmap ") + arguments);
  if (status) *status = code;
  else EXPECT_EQ(code, 0) << output;
  std::multimap<std::string, std::string> lines;
  for (const QString& line : QString::fromStdString(output).split('\n', Qt::SkipEmptyParts))
    lines.emplace(line.section('\t', 0, 0).toStdString(), line.section('\t', 1).toStdString());
  return lines;
}

int fontToolsGlyphCount(const std::string& font) {
  auto [status, count] = testsupport::run(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; print(len(TTFont(sys.argv[1]).getGlyphOrder()))\" " +
      quote(font));
  EXPECT_EQ(status, 0);
  return std::atoi(count.c_str());
}

TEST(GlyphMapOnNotoSans, CodePageCountPdfNameAndPages) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSans);
  const std::string font = testsupport::fonts::kNotoSans;
  QTemporaryDir folder;
  const std::string png = folder.filePath("latin1.png").toStdString();
  // The offers for "1" put the text search first, then the advance searches,
  // then the code pages in name order; "1252 Latin 1" is one of them.
  auto chosen = glyphMap(quote(font) + " --search 1 --choose-title '1252 Latin 1' -o " + quote(png));
  bool found = false;
  for (auto [it, end] = chosen.equal_range("offered"); it != end; ++it)
    found = found || it->second == "Codepage\t1252 Latin 1";
  ASSERT_TRUE(found);
  EXPECT_EQ(chosen.find("count")->second, "Glyphs: 224/" + std::to_string(fontToolsGlyphCount(font)));
  EXPECT_EQ(chosen.find("status")->second, "Codepage is \"1252 Latin 1\"");
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());

  const std::string pdf = folder.filePath("map.pdf").toStdString();
  auto exported = glyphMap(quote(font) + " --size 36 -o " + quote(pdf));
  EXPECT_EQ(exported.find("pdf-name")->second, "Kestrel_NotoSans-Regular_GlyphMap_36pt.pdf");
  auto [status, info] = testsupport::run("pdfinfo " + quote(pdf));
  ASSERT_EQ(status, 0) << info;
  const QString pages = QString::fromStdString(info).section("Pages:", 1).section('\n', 0, 0).trimmed();
  EXPECT_EQ(pages.toStdString(), exported.find("pages")->second);
  EXPECT_GT(pages.toInt(), 1);
}

// At 72 pt every cell of a mapped glyph carries its code label at its top;
// at 64 pt none does. The glyphs chosen have no ink near the top of a cell,
// so any dark pixel there is the label's.
TEST(GlyphMapOnNotoSans, CodeLabelsFromSeventyTwoPoints) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSans);
  QTemporaryDir folder;
  for (int size : {72, 64}) {
    SCOPED_TRACE(size);
    const std::string png = folder.filePath(QString("map%1.png").arg(size)).toStdString();
    auto lines = glyphMap(quote(testsupport::fonts::kNotoSans) + " --size " + std::to_string(size) +
                          " --search '._-,' --choose 0 --cells -o " + quote(png));
    ASSERT_EQ(lines.find("count")->second, "Glyphs: 4/" + std::to_string(fontToolsGlyphCount(testsupport::fonts::kNotoSans)));
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    int cells = 0;
    for (auto [it, end] = lines.equal_range("cell"); it != end; ++it) {
      const QStringList f = QString::fromStdString(it->second).split('\t');
      ASSERT_EQ(f.size(), 5);
      const QRectF cell(f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
      ASSERT_EQ(f[4].toInt(), 1);
      ++cells;
      int dark = 0;
      for (int y = int(cell.top() + 4); y < int(cell.top() + 14); ++y)
        for (int x = int(cell.center().x() - 20); x < int(cell.center().x() + 20); ++x)
          if (qGray(image.pixel(x, y)) < 160) ++dark;
      if (size == 72) EXPECT_GT(dark, 5) << "cell " << cells;
      else EXPECT_EQ(dark, 0) << "cell " << cells;
    }
    EXPECT_EQ(cells, 4);
  }
}

// On a real X server (Xvfb) the popup stands 8 pixels below the filter
// field's bottom-left and follows the field when the window moves.
TEST(GlyphMapOnNotoSans, PopupFollowsTheFieldUnderXvfb) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSans);
  if (testsupport::run("command -v xvfb-run >/dev/null 2>&1").first != 0) KESTREL_MISSING("xvfb-run (xvfb)");
  QTemporaryDir folder;
  // libxkbcommon-x11 reads past the end of its key map names (see the
  // preview's Xvfb test): the strict string check is off for this program.
  // No session bus: the xcb theme's connection to one is a leak whose
  // suppression costs the sanitizer a read of the debug information.
  const std::string prefix =
      "LANG=C.UTF-8 LC_ALL=C.UTF-8 ASAN_OPTIONS=\"$ASAN_OPTIONS:strict_string_checks=0\" QT_QPA_PLATFORM=xcb "
      "DBUS_SESSION_BUS_ADDRESS=disabled: '" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x1000x24 -- ";
  int status = 0;
  auto lines = glyphMap(quote(testsupport::fonts::kNotoSans) + " --search A --track -o " +
                            quote(folder.filePath("x.png").toStdString()) + " 2>&1",
                        &status, prefix);
  ASSERT_EQ(status, 0);
  for (const char* when : {"before", "after"}) {
    SCOPED_TRACE(when);
    auto it = lines.find(when);
    ASSERT_NE(it, lines.end());
    const QStringList f = QString::fromStdString(it->second).split('\t');
    ASSERT_EQ(f.size(), 8);
    EXPECT_EQ(f[7], "1");
    EXPECT_EQ(f[4].toInt(), f[1].toInt());
    EXPECT_EQ(f[5].toInt(), f[2].toInt() + 8);
  }
  EXPECT_NE(lines.find("before")->second, lines.find("after")->second);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

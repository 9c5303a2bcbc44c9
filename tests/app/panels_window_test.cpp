// The side of the window: showing and hiding the panels with the side's
// width, the splitter, the preview sizes, the sections, the sort order, the
// panel's message mode and texts, the overlay, About and what the window
// lets go of at the end.

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSettings>
#include <QSplitterHandle>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/dlgabout.h"
#include "appwidgets/progresswidget.h"
#include "testsupport.h"
#include "views/iconview.h"
#include "views/viewitems.h"
#include "windowsupport.h"
#include "workspace2/kuserver.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

class WindowPanelsTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    window->resize(1108, 590);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    listSortOrder = 1;
  }

  void read(const QStringList& paths) {
    windowsupport::ModalCloser closer;
    window->addSourcePaths(paths);
  }
  QList<int> sizes() const { return window->splitterVertical->sizes(); }
  int total() const { return sizes().value(0) + sizes().value(1); }
  void setSide(int side) {
    window->splitterVertical->setSizes({total() - side, side});
    ASSERT_EQ(sizes().value(1), side);
  }
  // Drags the splitter's handle by dx pixels, as the mouse would.
  void dragHandle(int dx) {
    QSplitterHandle* handle = window->splitterVertical->handle(1);
    const QPoint from(0, handle->height() / 2);
    const auto send = [handle](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
      QMouseEvent event(type, local, handle->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowPanelsTest, ShowingAPanelGivesTheSideItsWidth) {
  ASSERT_GE(total(), 800);
  // Hiding the preview remembers the side's width at that moment: 120.
  setSide(120);
  window->actionShow_Preview_Panel->trigger();
  EXPECT_TRUE(window->panelPreview->isHidden());
  EXPECT_FALSE(QSettings().value(QStringLiteral("showPreview")).toBool());

  // Shown again on a 150-pixel side: at least 200.
  setSide(150);
  const int before = total();
  window->actionShow_Preview_Panel->trigger();
  EXPECT_FALSE(window->panelPreview->isHidden());
  EXPECT_TRUE(QSettings().value(QStringLiteral("showPreview")).toBool());
  EXPECT_EQ(sizes().value(1), 200);
  EXPECT_EQ(total(), before);

  // A side of 200 or more is left as it is.
  window->actionShow_Font_Info_Panel->trigger();
  setSide(333);
  window->actionShow_Font_Info_Panel->trigger();
  EXPECT_EQ(sizes().value(1), 333);
  EXPECT_TRUE(QSettings().value(QStringLiteral("showFontInfo")).toBool());

  // The action's state that is already shown changes nothing.
  const QList<int> now = sizes();
  QSettings().remove(QStringLiteral("showFontInfo"));
  window->on_actionShow_Font_Info_Panel_triggered(true);
  EXPECT_EQ(sizes(), now);
  EXPECT_FALSE(QSettings().contains(QStringLiteral("showFontInfo")));
}

TEST_F(WindowPanelsTest, AWindowTooNarrowForTheRememberedSideKeepsTheList) {
  // 700 remembered while the window was wide...
  setSide(700);
  window->actionShow_Font_Info_Panel->trigger();
  // ...then the window narrows and the side is 150 when the panel comes back.
  window->resize(std::max(800, window->minimumSizeHint().width()), 590);
  QCoreApplication::processEvents();
  ASSERT_LT(total(), 700 + 200);
  setSide(150);
  window->actionShow_Font_Info_Panel->trigger();
  // The list gets 200 (or what its own widgets need, when more) and the side
  // the rest.
  const int list = std::max(200, window->panelFonts->minimumSizeHint().width());
  EXPECT_EQ(sizes().value(0), list);
  EXPECT_EQ(sizes().value(1), total() - list);
}

TEST_F(WindowPanelsTest, DraggingTheSideShutHidesBothPanelsAndOpenBringsThemBack) {
  ASSERT_TRUE(window->actionShow_Preview_Panel->isChecked());
  ASSERT_TRUE(window->actionShow_Font_Info_Panel->isChecked());
  // A drag that leaves the side open keeps its width.
  dragHandle(-40);
  const int side = sizes().value(1);
  EXPECT_GT(side, 0);
  EXPECT_EQ(QSettings().value(QStringLiteral("sidePanelWidth")).toInt(), side);

  dragHandle(total());
  EXPECT_EQ(sizes().value(1), 0);
  EXPECT_TRUE(window->panelPreview->isHidden());
  EXPECT_TRUE(window->panelFontInfo->isHidden());
  EXPECT_FALSE(window->actionShow_Preview_Panel->isChecked());
  EXPECT_FALSE(window->actionShow_Font_Info_Panel->isChecked());
  // The last open width on the way is kept, never the shut side.
  EXPECT_GT(QSettings().value(QStringLiteral("sidePanelWidth")).toInt(), 0);
  // Shut by dragging, not by choice: the panels' settings stay unwritten.
  EXPECT_FALSE(QSettings().contains(QStringLiteral("showPreview")));
  EXPECT_FALSE(QSettings().contains(QStringLiteral("showFontInfo")));

  // Dragged open again: the panels as the settings say.
  QSettings().setValue(QStringLiteral("showFontInfo"), false);
  dragHandle(-300);
  EXPECT_GT(sizes().value(1), 0);
  EXPECT_FALSE(window->panelPreview->isHidden());
  EXPECT_TRUE(window->actionShow_Preview_Panel->isChecked());
  EXPECT_TRUE(window->panelFontInfo->isHidden());
  EXPECT_EQ(QSettings().value(QStringLiteral("sidePanelWidth")).toInt(), sizes().value(1));
}

TEST_F(WindowPanelsTest, PreviewSizeEntries) {
  struct Case {
    const char* text;
    int stored;  // 0: nothing changes
  };
  const Case cases[] = {{"36pt", 36}, {"9pt", 9}, {"288pt", 288}, {"pt", 0}, {"7", 0}, {"", 0}, {"bigpt", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QSettings().setValue(QStringLiteral("previewFontSize"), 12);
    window->widgetPreview->setFontSize(12);
    QAction action(QString::fromLatin1(c.text));
    window->previewSizeSelected(&action);
    const int expected = c.stored ? c.stored : 12;
    EXPECT_EQ(QSettings().value(QStringLiteral("previewFontSize")).toInt(), expected);
    EXPECT_EQ(window->widgetPreview->fontSize(), expected);
  }
  // The selector's own entries reach the slot.
  const QList<QAction*> entries = window->selectorPreviewSize->actions();
  ASSERT_EQ(entries.size(), 14);
  EXPECT_EQ(entries[10]->text(), "72pt");
  emit window->selectorPreviewSize->actionActivated(entries[10]);
  EXPECT_EQ(QSettings().value(QStringLiteral("previewFontSize")).toInt(), 72);
  EXPECT_EQ(window->widgetPreview->fontSize(), 72);
}

TEST_F(WindowPanelsTest, SectionExpanders) {
  ASSERT_FALSE(window->contentNames->isHidden());
  ASSERT_TRUE(window->legendNames->isHidden());
  // The section's title folds it and unfolds it.
  emit window->labelNames->clicked();
  EXPECT_FALSE(window->expandButtonNames->isChecked());
  EXPECT_TRUE(window->contentNames->isHidden());
  EXPECT_FALSE(window->legendNames->isHidden());
  emit window->labelNames->clicked();
  EXPECT_TRUE(window->expandButtonNames->isChecked());
  EXPECT_FALSE(window->contentNames->isHidden());
  EXPECT_TRUE(window->legendNames->isHidden());

  QTest::mouseClick(window->expandButtonCredit, Qt::LeftButton);
  EXPECT_TRUE(window->contentCredit->isHidden());
  EXPECT_FALSE(window->legendCredit->isHidden());
  QTest::mouseClick(window->expandButtonCredit, Qt::LeftButton);
  EXPECT_FALSE(window->contentCredit->isHidden());
  EXPECT_TRUE(window->legendCredit->isHidden());

  window->expandButtonSource->setChecked(false);
  EXPECT_TRUE(window->buttonOpenWith->isHidden());
  EXPECT_TRUE(window->labelOpenWith->isHidden());
  EXPECT_FALSE(window->selectorSource->isHidden());
  window->expandButtonSource->setChecked(true);
  EXPECT_FALSE(window->buttonOpenWith->isHidden());
  EXPECT_FALSE(window->labelOpenWith->isHidden());
}

TEST_F(WindowPanelsTest, SortTogglesActOnlyOnARealChange) {
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans), QString::fromUtf8(testsupport::fonts::kCantarell)});
  window->actionListMode->trigger();
  // The sort entries are enabled in list view at the next refresh.
  window->updateActions();
  ASSERT_TRUE(window->actionSortTypographically->isEnabled());
  ASSERT_EQ(listSortOrder, 1);
  ASSERT_TRUE(window->actionSortAlphabetically->isChecked());
  ASSERT_FALSE(window->actionSortTypographically->isChecked());
  window->model.targetList[0]->selected = true;
  window->listFonts->restoreSelection();
  window->targetSelectionChanged();
  const auto families = [this] { return window->listFonts->view->root->families; };

  // Already by styling group: checking that entry again rebuilds nothing.
  QList<CFontFamilyPanel*> built = families();
  window->on_actionSortAlphabetically_triggered(true);
  EXPECT_EQ(families(), built);
  EXPECT_EQ(listSortOrder, 1);

  // Sort by Style: a real change, a rebuild, the other entry unchecked.
  window->actionSortTypographically->trigger();
  EXPECT_EQ(listSortOrder, 0);
  EXPECT_FALSE(window->actionSortAlphabetically->isChecked());
  EXPECT_TRUE(window->actionSortTypographically->isChecked());
  EXPECT_NE(families(), built);
  EXPECT_TRUE(window->model.targetList[0]->panel->isTileSelected());

  built = families();
  window->on_actionSortTypographically_triggered(true);
  EXPECT_EQ(families(), built);
  EXPECT_EQ(listSortOrder, 0);

  // A click on the checked entry is a choice of the other.
  window->actionSortTypographically->trigger();
  EXPECT_EQ(listSortOrder, 1);
  EXPECT_TRUE(window->actionSortAlphabetically->isChecked());
  EXPECT_FALSE(window->actionSortTypographically->isChecked());
}

TEST_F(WindowPanelsTest, TheOverlayFollowsTheWindowsSize) {
  window->showNormal();
  for (const QSize size : {QSize(900, 500), QSize(1200, 700)}) {
    window->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->progressWidget->geometry(), QRect(QPoint(0, 0), window->size()));
  }
}

TEST_F(WindowPanelsTest, MessageModeReplacesTheSections) {
  window->showPanelMessage(true, true, QStringLiteral("no font is selected"), QString());
  EXPECT_FALSE(window->labelPanic->isHidden());
  EXPECT_EQ(window->labelPanic->text(), "no font is selected");
  for (QWidget* section : {window->sectionNames, window->sectionCredit, window->sectionSource})
    EXPECT_TRUE(section->isHidden());
  EXPECT_EQ(window->spacerFontInfo->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(window->spacerFontInfo->sizeHint(), QSize(20, 0));
  EXPECT_EQ(window->widgetPreview->minimumHeight(), 20);

  // The detail, when given, is what the panel shows.
  window->showPanelMessage(false, true, QStringLiteral("short"), QStringLiteral("the longer detail"));
  EXPECT_EQ(window->labelPanic->text(), "the longer detail");

  window->showPanelMessage(false, false, QString(), QString());
  EXPECT_TRUE(window->labelPanic->isHidden());
  for (QWidget* section : {window->sectionNames, window->sectionCredit, window->sectionSource})
    EXPECT_FALSE(section->isHidden());
  EXPECT_EQ(window->spacerFontInfo->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// fontTools reads the name records the information panel shows.
QJsonObject nameRecords(const char* path) {
  QTemporaryDir dir;
  const std::string script = dir.filePath(QStringLiteral("names.py")).toStdString();
  std::ofstream(script) << "import json, sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont(sys.argv[1])\n"
                           "n = f['name']\n"
                           "out = {str(i): n.getDebugName(i) or '' for i in (0, 5, 7, 9, 10, 11, 12, 13, 14)}\n"
                           "out['vendor'] = f['OS/2'].achVendID.strip(' \\x00')\n"
                           "print(json.dumps(out))\n";
  const auto [status, text] = testsupport::run("/usr/bin/python3 '" + script + "' '" + path + "'");
  EXPECT_EQ(status, 0) << text;
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The name table of Roboto Condensed's web-font kit (fonts-roboto-fontface):
// Macintosh records of the family names only, empty or a DEL; the
// copyright, version and credits on Windows alone, whose family is "." and
// a DEL. The font is listed as "Untitled", and its credits still show.
TEST_F(WindowPanelsTest, FontInfoTextsOfAFontWhoseFamilyIsNotPrintable) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("Roboto-Condensed-Regular.ttf")).toStdString();
  const std::string script = dir.filePath(QStringLiteral("make.py")).toStdString();
  std::ofstream(script)
      << "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "fb = FontBuilder(2048, isTTF=True)\n"
         "fb.setupGlyphOrder(['.notdef', 'A'])\n"
         "fb.setupCharacterMap({0x41: 'A'})\n"
         "pen = TTGlyphPen(None)\n"
         "pen.moveTo((0, 0)); pen.lineTo((500, 1400)); pen.lineTo((1000, 0)); pen.closePath()\n"
         "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': pen.glyph()})\n"
         "fb.setupHorizontalMetrics({'.notdef': (1000, 0), 'A': (1000, 0)})\n"
         "fb.setupHorizontalHeader(ascent=1900, descent=-500)\n"
         "fb.setupNameTable({})\n"
         "fb.setupOS2()\n"
         "fb.setupPost()\n"
         "n = fb.font['name']\n"
         "n.names = []\n"
         "for i, t in ((1, ''), (2, '\\x7f'), (3, ''), (4, 'Roboto Condensed Regular Webfont'), (6, '\\x7f')):\n"
         "    n.setName(t, i, 1, 0, 0)\n"
         "for i, t in ((0, 'Font data copyright Google 2012'), (1, '.\\x7f'), (2, ''), (3, ''), (4, '.\\x7f'),\n"
         "             (5, 'Version 1.100141; 2013'), (6, '\\x7f'),\n"
         "             (7, 'Roboto Condensed is a trademark of Google.'), (9, 'Google'), (11, 'Google.com'),\n"
         "             (12, 'Christian Robertson'), (13, 'Licensed under the Apache License, Version 2.0'),\n"
         "             (14, 'http://www.apache.org/licenses/LICENSE-2.0'), (18, 'Roboto Condensed Regular'),\n"
         "             (200, 'Webfont 1.0'), (201, 'Thu Nov  7 15:30:08 2013')):\n"
         "    n.setName(t, i, 3, 1, 0x409)\n"
         "fb.save(sys.argv[1])\n";
  const auto [status, text] = testsupport::run("/usr/bin/python3 '" + script + "' '" + path + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  read({QString::fromStdString(path)});
  ASSERT_EQ(window->model.size(), 1);
  CTargetItem* target = window->model.targetList[0];
  EXPECT_EQ(target->tfn, "Untitled");
  QStringList texts;
  window->fontInfoTexts(texts, target);
  ASSERT_EQ(texts.size(), 20);
  EXPECT_EQ(texts[7], "Google");
  EXPECT_EQ(texts[11], "Font data copyright Google 2012");
  EXPECT_EQ(texts[14], "Roboto Condensed is a trademark of Google.");
  EXPECT_EQ(texts[19], "Version 1.100141; 2013");
}

TEST_F(WindowPanelsTest, FontInfoTextsOfATarget) {
  const char* path = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
  read({QString::fromUtf8(path)});
  ASSERT_EQ(window->model.size(), 1);
  CTargetItem* target = window->model.targetList[0];
  QStringList texts;
  window->fontInfoTexts(texts, target);
  ASSERT_EQ(texts.size(), 20);

  const QJsonObject names = nameRecords(path);
  ASSERT_FALSE(names.isEmpty());
  const std::pair<int, QString> expected[] = {
      {0, target->tfn},
      {1, target->tsn},
      {2, target->sgn},
      {3, QStringLiteral("Bold")},
      {4, target->weightName},
      {5, target->widthName},
      {6, target->slopeName},
      {7, names[QStringLiteral("9")].toString()},    // designer
      {8, names[QStringLiteral("12")].toString()},   // designer URL
      {9, names[QStringLiteral("vendor")].toString()},
      {10, names[QStringLiteral("11")].toString()},  // vendor URL
      {11, names[QStringLiteral("0")].toString()},   // copyright
      {12, names[QStringLiteral("13")].toString()},  // licence
      {13, names[QStringLiteral("14")].toString()},  // licence URL
      {14, names[QStringLiteral("7")].toString()},   // trademark
      {15, names[QStringLiteral("10")].toString()},  // description
      {16, QString::fromUtf8(path)},
      {17, target->fullName},
      {18, target->postScriptName},
      {19, names[QStringLiteral("5")].toString()},  // version
  };
  for (const auto& [index, text] : expected) {
    SCOPED_TRACE(index);
    EXPECT_EQ(texts[index], text);
  }
  EXPECT_EQ(texts[0], "Noto Sans");
  EXPECT_EQ(texts[7], "Monotype Design Team");
  EXPECT_EQ(texts[18], "NotoSans-Bold");

  // A target without font: its names, no credits.
  CTargetItem placeholder(nullptr, &window->importOptions, QStringLiteral("Empty"), QString(), QString(), QString(),
                          QString(), QString(), QString(), 3);
  window->fontInfoTexts(texts, &placeholder);
  ASSERT_EQ(texts.size(), 20);
  EXPECT_EQ(texts[0], "Empty");
  EXPECT_EQ(texts[3], "Bold Italic");
  for (int index = 7; index <= 16; ++index) EXPECT_TRUE(texts[index].isEmpty()) << index;
}

TEST_F(WindowPanelsTest, AboutIsModalWithoutParent) {
  bool seen = false;
  QTimer::singleShot(0, [&seen] {
    auto* about = qobject_cast<DlgAbout*>(QApplication::activeModalWidget());
    ASSERT_TRUE(about);
    seen = true;
    EXPECT_EQ(about->parentWidget(), nullptr);
    QTest::keyClick(about, Qt::Key_Escape);
    if (about->isVisible()) {
      ADD_FAILURE() << "the About box ignored Escape";
      about->reject();
    }
  });
  window->actionAbout->trigger();
  EXPECT_TRUE(seen);
}

TEST_F(WindowPanelsTest, TheWindowLetsGoOfPicturesAndFonts) {
  // The cache is the process's: earlier tests' sources may have left fonts in
  // it. None of this window's may stay.
  const QList<unsigned> before = CTargetSource::packageCache().keys();
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans), QString::fromUtf8(testsupport::fonts::kCantarell)});
  window->listFonts->selectAll();
  window->targetSelectionChanged();
  window->widgetPreview->repaint();
  QList<unsigned> added = CTargetSource::packageCache().keys();
  added.removeIf([&before](unsigned id) { return before.contains(id); });
  ASSERT_FALSE(added.isEmpty());
  window.reset();
  EXPECT_EQ(KuServer::count(), 0);
  for (unsigned id : added) EXPECT_FALSE(CTargetSource::packageCache().contains(id)) << id;
  for (unsigned id : CTargetSource::packageCache().keys()) EXPECT_TRUE(before.contains(id)) << id;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

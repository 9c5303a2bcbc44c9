// The main window as built at start-up: identity, locale, settings, the
// form's actions and menus, resources, the banner and the enabling rules.

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/enginesetup.h"
#include "app/kestrelapplication.h"
#include "app/mainwindow.h"
#include "appwidgets/thetoolbar.h"
#include "model/nametable.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using windowsupport::freshSettings;

// Each test starts with fresh settings and a window of its own. The window's members are set and
// read directly, and updateActions() is called by hand where a test needs the refreshed state at a
// known moment.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the window, whose constructor writes the missing defaults and takes its
    // modes from them.
    freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  // Adds the fonts and keeps the messages that came up. Each call replaces dialogs, so a check on
  // it speaks for the last read alone.
  void read(const QStringList& paths) { dialogs = windowsupport::readSources(*window, paths); }
  // Selects the first n targets; select(0) clears the selection.
  void select(int n) { windowsupport::selectFirst(*window, n); }
  // A failing ASSERT leaves just this helper: the failure is recorded, but the calling test goes
  // on.
  void activate() { ASSERT_TRUE(windowsupport::activate(window.get())); }

  std::unique_ptr<MainWindow> window;
  QStringList dialogs;
};

// Looks at the application object the suite runs in, not at a window of the fixture.
TEST(Startup, IdentityAndLocale) {
  EXPECT_EQ(QCoreApplication::organizationName(), "Marwick");
  EXPECT_EQ(QCoreApplication::applicationName(), "Kestrel4");
  EXPECT_EQ(QCoreApplication::applicationVersion(), "4.0.1");
  // Qt set every category from LC_ALL; numbers are the C library's again.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // With a decimal comma, as in German, strtod would stop at the point and return 1.
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
  // The character type category can be compared only when the suite runs in this locale; otherwise
  // the gap is noted and the test goes on.
  if (qgetenv("LC_ALL") == "de_DE.UTF-8") {
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
  } else {
    testsupport::noteMissing("the de_DE.UTF-8 locale");
  }
  // The cast holds because the suite's application object is a KestrelApplication; its window
  // exists beside those the fixture makes.
  auto* app = static_cast<KestrelApplication*>(QCoreApplication::instance());
  ASSERT_NE(app->window(), nullptr);
  EXPECT_TRUE(app->window()->isVisible());
  EXPECT_EQ(engineToolId(), "KS4-4.0.1.5099");
}

// The cut is at the first point of the file name, so "Font.Bold.otf" leaves "Font". Points in
// folder names do not count: "/a.b/Font.otf" keeps "/a.b". A name without a point is returned
// unchanged.
TEST(StripExtension, UpToTheFirstPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/Font.Bold.otf", "/a/b/Font"},
      {"/a/Font.Bold.otf", "/a/Font"},
      {"/a/b/Font", "/a/b/Font"},
      {"/a.b/Font.otf", "/a.b/Font"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(stripExtension(QString::fromUtf8(path)), expected) << path;
}

TEST_F(WindowTest, WritesOnlyTheMissingDefaults) {
  // The constructor makes the window it builds the global one, although the application has a
  // window of its own.
  EXPECT_EQ(theMainWindow, window.get());
  EXPECT_EQ(window->windowTitle(), "Kestrel 4");
  QSettings settings;
  const char* const keys[] = {"previewTextLong", "previewTextShort", "iconTextIcon",         "iconTextList",
                              "defaultProfile",  "defaultDestination", "defaultOrganize", "overwriteDestination"};
  for (const char* key : keys) EXPECT_TRUE(settings.contains(QLatin1String(key))) << key;
  // No default is written for this key, so its absence can still be told from a stored answer.
  EXPECT_FALSE(settings.contains(QStringLiteral("checkUpdates")));
  EXPECT_EQ(settings.value(QStringLiteral("iconTextList")).toString(), "AzCdQg");
  EXPECT_EQ(settings.value(QStringLiteral("defaultProfile")).toInt(), 1);
  EXPECT_EQ(settings.value(QStringLiteral("defaultOrganize")).toInt(), 1);
  // A word with an umlaut shows that the text survived its encoding on the way into the settings.
  EXPECT_TRUE(settings.value(QStringLiteral("previewTextLong")).toString().contains(QStringLiteral("zwölf")));
  // The mode follows from the defaultOrganize value just checked.
  EXPECT_EQ(window->organizeMode, 1);

  // A stored value stays.
  settings.setValue(QStringLiteral("defaultProfile"), 3);
  settings.remove(QStringLiteral("iconTextIcon"));
  MainWindow::writeDefaultSettings();
  EXPECT_EQ(settings.value(QStringLiteral("defaultProfile")).toInt(), 3);
  EXPECT_EQ(settings.value(QStringLiteral("iconTextIcon")).toString(), "Ag");
}

TEST_F(WindowTest, FormActionsAndMenus) {
  struct Row {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  // Actions are found by object name, which the captions do not always follow:
  // actionSortAlphabetically reads "Sort by Styling Group". The comparison is exact, so an
  // ellipsis character and three points are different captions.
  const Row rows[] = {
      {"actionAdd_Font_Files", "Add Font Files…", "Ctrl+O"},
      {"actionAdd_Folder", "Add Folder…", "Ctrl+Shift+O"},
      {"actionAdd_System_Font", "Add Installed…", "Ctrl+Alt+O"},
      {"actionNew_Family", "New Family", "Ctrl+N"},
      {"actionBackspace", "Delete", "Backspace"},
      {"actionDelete", "Delete", "Del"},
      {"actionSelect_Styling_Group", "Select Styling Group", "Ctrl+Shift+A"},
      {"actionEnterFullScreen", "Enter Full Screen", "Ctrl+Shift+F"},
      {"actionShow_Glyph_Map_Window", "Show Glyph Map Window", "Ctrl+Alt+G"},
      {"actionSave_to_SVG", "Save to SVG", "Meta+Ctrl+Alt+P"},
      {"actionSortAlphabetically", "Sort by Styling Group", ""},
      {"actionDestinationSelectFolder", "Select folder...", ""},
      {"actionSeparate_Families", "Separate Families", "Ctrl+Alt+K"},
      {"actionBuild_Style_Names", "Build Style Names", "Ctrl+B"},
      {"actionFilterTransform", "Width…", ""},
      {"actionFilterShadow", "Shadow…", ""},
      {"actionMerge_Fonts", "Merge Fonts...", ""},
      {"actionGenerate_Styles", "Fake Styling", ""},
  };
  for (const Row& row : rows) {
    auto* action = window->findChild<QAction*>(QLatin1String(row.name));
    ASSERT_NE(action, nullptr) << row.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(row.caption)) << row.name;
    // An empty string gives an empty key sequence, so those rows check that the action has no
    // shortcut.
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(row.shortcut))) << row.name;
  }
  EXPECT_TRUE(window->actionShow_Preview_Panel->isChecked());
  EXPECT_TRUE(window->actionSortAlphabetically->isChecked());
  EXPECT_FALSE(window->actionFilterShadow->isEnabled());

  QStringList titles;
  // The qualified call goes to QMainWindow's own accessor, whatever menuBar means in MainWindow.
  for (QAction* menu : window->QMainWindow::menuBar()->actions()) titles.append(menu->text());
  EXPECT_EQ(titles, QStringList({"File", "Edit", "View", "Organize", "Effect", "Window", "Help"}));
  // The window puts Undo and Redo in front of Cut.
  const QList<QAction*> edit = window->menuEdit->actions();
  // Guards the four fixed positions read below.
  ASSERT_GE(edit.size(), 4);
  EXPECT_EQ(edit[0], window->undoAction);
  EXPECT_EQ(edit[1], window->redoAction);
  EXPECT_TRUE(edit[2]->isSeparator());
  EXPECT_EQ(edit[3], window->actionCut);
  QStringList file;
  // Separators are written as "-", so the grouping is compared along with the order.
  for (QAction* a : window->menuFile->actions()) file.append(a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(file, QStringList({"Add Font Files…", "Add Folder…", "Add Installed…", "Add Recent Font Files", "-",
                               "Reveal Source", "Reveal Results", "Export PDF...", "-", "Convert All", "Preferences", "About"}));

  // The glyph map is a dock of the window, not a widget of its form.
  EXPECT_EQ(window->glyphMapWindow->parentWidget(), window.get());
  EXPECT_EQ(window->dockWidgetArea(window->glyphMapWindow), Qt::RightDockWidgetArea);
  EXPECT_FALSE(window->glyphMapWindow->isVisible());
  // The list and the preview are the real widgets.
  EXPECT_STREQ(window->listFonts->metaObject()->className(), "CIconViewWidget");
  // The meta object tells the class of the object itself, where the pointer's type would tell only
  // how it was declared.
  EXPECT_STREQ(window->widgetPreview->metaObject()->className(), "FontPreviewWidget");
}

TEST_F(WindowTest, NameFieldsRefuseOtherCharacters) {
  for (QLineEdit* edit : {window->editNamesTFN, window->editNamesTSN, window->editNamesSGN}) {
    ASSERT_NE(edit->validator(), nullptr);
    edit->clear();
    edit->setFocus();
    // Typed key by key, so the validator judges each character in turn: letters, digits, space,
    // hyphen and underscore stay, while "/.!" at the end is dropped.
    QTest::keyClicks(edit, QStringLiteral("Sans-Serif_2 Bold/.!"));
    EXPECT_EQ(edit->text(), "Sans-Serif_2 Bold") << edit->objectName().toStdString();
    // Asked of the validator directly, which takes both arguments by reference and so needs
    // variables. Invalid, unlike Intermediate, means that no further typing could make the text
    // acceptable.
    QString accented = QStringLiteral("Caf\u00e9");
    int at = 0;
    EXPECT_EQ(edit->validator()->validate(accented, at), QValidator::Invalid);
  }
}

TEST_F(WindowTest, ResourcesLoaded) {
  // From the tree: the build's resource folder, whose data files are the
  // source tree's.
  EXPECT_EQ(window->resourceFolder, MainWindow::resourceFolderPath());
  // The contents are compared and not the paths, since the two folders may differ.
  for (const char* file : {"/kpairs.txt", "/standard.nam"})
    EXPECT_EQ(testsupport::readFile(window->resourceFolder.toStdString() + file),
              testsupport::readFile(std::string(KESTREL_RESOURCES_DIR) + file))
        << file;
  // Every "KPX" line of the shipped list is one pair.
  std::ifstream in(std::string(KESTREL_RESOURCES_DIR) + "/kpairs.txt");
  // Counted here without the program's own reader, so the two results check each other.
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("KPX ", 0) == 0) ++lines;
  // Makes the next comparison mean something: two empty lists would be equal as well.
  EXPECT_GT(lines, 2000u);
  EXPECT_EQ(window->kernPairs.size(), lines);
  EXPECT_EQ(window->kernPairs.front().left, "A");
  // The global name table has been filled by the time a window exists.
  EXPECT_FALSE(ku::Nametable::global().empty());
}

TEST_F(WindowTest, EmptyList) {
  // Called directly, so the checks do not depend on when the window refreshes itself.
  window->updateActions();
  EXPECT_FALSE(window->actionConvert_Fonts->isEnabled());
  EXPECT_EQ(window->actionConvert_Fonts->text(), "Convert All");
  EXPECT_FALSE(window->actionSelect_All->isEnabled());
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/0");
  EXPECT_EQ(window->labelFilter->text(), "Filtered: 0/0");
  EXPECT_FALSE(window->undoAction->isEnabled());
  EXPECT_FALSE(window->actionPaste->isEnabled());
  EXPECT_FALSE(window->actionNew_Styling_Group->isEnabled());
}

// One window is taken through all the steps, so their order matters: three fonts are loaded, then
// the selection, a placeholder, a filter and the keyboard focus are varied in turn. Each step puts
// back what it changed in the model before the next begins.
TEST_F(WindowTest, EnablingRules) {
  // Two fonts, as the command line hands them over: one batch, one step.
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans),
        QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf")});
  ASSERT_EQ(window->model.size(), 2);
  // Two files read in one call make a single undo step.
  EXPECT_EQ(window->undoStack.count(), 1);
  window->updateActions();
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/2");
  EXPECT_EQ(window->actionConvert_Fonts->text(), "Convert All");
  EXPECT_TRUE(window->actionConvert_Fonts->isEnabled());

  read({QString::fromUtf8(testsupport::fonts::kCantarell)});
  ASSERT_EQ(window->model.size(), 3);
  // Speaks for the third font, since read() replaced the messages of the first two.
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(',').toStdString();
  window->updateActions();
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/3");
  EXPECT_EQ(window->labelFilter->text(), "Filtered: 3/3");
  EXPECT_TRUE(window->actionConvert_Fonts->isEnabled());
  EXPECT_EQ(window->actionConvert_Fonts->text(), "Convert All");
  EXPECT_EQ(window->undoAction->text(), "Undo Add Sources");

  // Merging families or fonts needs at least two targets, while blending is allowed for exactly
  // two: the row for three turns it off again. The caption of the convert action changes between
  // one target and several.
  struct Case {
    int selected;
    const char* convert;
    bool mergeFamilies;
    bool blend;  // by the table; effects also need their slot
    bool mergeFonts;
  } cases[] = {
      {1, "Convert Font", false, false, false},
      {2, "Convert Selected", true, true, true},
      {3, "Convert Selected", true, false, true},
  };
  // indexOfSlot returns -1 for a slot the window lacks, so what is expected follows the slots that
  // are there. The signature has to match exactly, with its empty parentheses.
  const bool blendSlot = window->metaObject()->indexOfSlot("on_actionBlend_Fonts_triggered()") >= 0;
  const bool mergeSlot = window->metaObject()->indexOfSlot("on_actionMerge_Fonts_triggered()") >= 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    select(c.selected);
    // The rest of the row would mean nothing with another number selected.
    ASSERT_EQ(window->selection.size(), c.selected);
    EXPECT_EQ(window->labelCount->text(), QStringLiteral("Selected: %1/3").arg(c.selected));
    EXPECT_EQ(window->actionConvert_Fonts->text(), c.convert);
    EXPECT_EQ(window->actionMerge_Families->isEnabled(), c.mergeFamilies);
    EXPECT_TRUE(window->actionOptimal_Styling->isEnabled());
    EXPECT_TRUE(window->actionCopy->isEnabled());
    EXPECT_TRUE(window->actionNew_Styling_Group->isEnabled());
    EXPECT_EQ(window->actionBlend_Fonts->isEnabled(), c.blend && blendSlot);
    EXPECT_EQ(window->actionMerge_Fonts->isEnabled(), c.mergeFonts && mergeSlot);
    // Pairs are loaded, yet kerning waits for its slot.
    EXPECT_EQ(window->actionAuto_Kerning->isEnabled(),
              window->metaObject()->indexOfSlot("on_actionAuto_Kerning_triggered()") >= 0);
  }

  // The glyph map and the preview follow the selection.
  select(2);
  // With two targets selected the map still has one package, while the preview holds both.
  ASSERT_NE(window->glyphMapWindow->package(), nullptr);
  EXPECT_EQ(window->widgetPreview->packages().size(), 2);
  select(0);
  EXPECT_EQ(window->glyphMapWindow->package(), nullptr);
  EXPECT_TRUE(window->widgetPreview->packages().isEmpty());

  // A placeholder keeps an empty group visible but is no target to count.
  auto* placeholder = new CTargetItem(nullptr, nullptr, QStringLiteral("Empty Family"), QString(), QString(),
                                      QString(), QString(), QString(), QString(), 0);
  // The list now has four entries, yet the label has to go on saying "0/3".
  placeholder->placeholder = true;
  window->model.targetList.append(placeholder);
  // The model's list was changed behind the view's back, so the view has to be told before
  // anything is counted.
  window->listFonts->updateModel();
  window->updateActions();
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/3");
  // Taken out before it is deleted, because the list holds plain pointers; the view is then
  // brought up to date again.
  window->model.targetList.removeOne(placeholder);
  delete placeholder;
  window->listFonts->updateModel();

  // A filter that hides every target.
  select(0);
  // The label gives the targets that pass the filter against all of them, here "0/3". Convert is
  // off with nothing in view, while Select All stays on.
  window->model.filter = QStringLiteral("no such family");
  window->listFonts->updateModel();
  window->updateActions();
  EXPECT_FALSE(window->actionConvert_Fonts->isEnabled());
  EXPECT_TRUE(window->actionSelect_All->isEnabled());
  EXPECT_EQ(window->labelFilter->text(), "Filtered: 0/3");
  // Without this the steps below would find no target in the list.
  window->model.filter.clear();
  window->listFonts->updateModel();

  // Keyboard focus in the glyph map, then in the preview.
  activate();
  // Gives the glyph map a font to show and so something to export.
  select(1);
  window->glyphMapWindow->show();
  window->glyphMapWindow->widgetMap->setFocus();
  // Lets the pending events of showing and focusing run before the focus is checked.
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->glyphMapWindow->isVisible());
  // With ASSERT, since the enabling rules below depend on which widget has the keyboard; the
  // message names the one that has it instead.
  ASSERT_EQ(QApplication::focusWidget(), window->glyphMapWindow->widgetMap)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  ASSERT_TRUE(window->glyphMapWindow->mapHasFocus());
  window->updateActions();
  EXPECT_EQ(window->actionExport_PDF->text(), "Export Glyph Map as PDF...");
  EXPECT_TRUE(window->actionExport_PDF->isEnabled());
  // The additions can still be undone, but not while the map has the focus: the action is off and
  // its text drops from "Undo Add Sources" to "Undo".
  EXPECT_FALSE(window->undoAction->isEnabled());
  EXPECT_EQ(window->undoAction->text(), "Undo");
  EXPECT_FALSE(window->actionSelect_Family->isEnabled());

  // The map may float in a window of its own: the main window takes the
  // keyboard back first.
  window->widgetPreview->setFocus();
  activate();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), window->widgetPreview)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
      << window->widgetPreview->isVisible() << window->widgetPreview->focusPolicy();
  window->updateActions();
  EXPECT_EQ(window->actionExport_PDF->text(), "Export Preview as PDF...");
  EXPECT_TRUE(window->actionExport_PDF->isEnabled());
  // Unlike Select Family with the map focused, Select All is available from the preview.
  EXPECT_TRUE(window->actionSelect_All->isEnabled());

  window->listFonts->setFocus();
  QCoreApplication::processEvents();
  window->updateActions();
  // With the focus in the list there is neither a map nor a preview to export, so the caption is
  // the general one and the action is off.
  EXPECT_EQ(window->actionExport_PDF->text(), "Export PDF...");
  EXPECT_FALSE(window->actionExport_PDF->isEnabled());
}

TEST_F(WindowTest, GlyphMapVisibilityIsStored) {
  // An active window matters here, because updateActions() may skip its work while the program is
  // in the background.
  activate();
  window->updateActions();
  window->glyphMapWindow->show();
  // The refresh carries the dock's visibility to the check mark and to the stored setting.
  window->updateActions();
  EXPECT_TRUE(window->actionShow_Glyph_Map_Window->isChecked());
  // A temporary QSettings sees the value at once, since objects for the same settings share their
  // data within the process.
  EXPECT_TRUE(QSettings().value(QStringLiteral("showMap")).toBool());
  // Its own close button.
  window->glyphMapWindow->close();
  window->updateActions();
  EXPECT_FALSE(window->actionShow_Glyph_Map_Window->isChecked());
  EXPECT_FALSE(QSettings().value(QStringLiteral("showMap")).toBool());
  // While the window closes nothing is stored.
  window->glyphMapWindow->show();
  // Closed with no refresh after show(), so the stored value is still false; the refresh that
  // follows must not turn it to true.
  window->close();
  window->updateActions();
  EXPECT_FALSE(QSettings().value(QStringLiteral("showMap")).toBool());
  // The geometry and the state of the docks are stored by closing the window.
  EXPECT_TRUE(QSettings().contains(QStringLiteral("geometry")));
  EXPECT_TRUE(QSettings().contains(QStringLiteral("windowState")));
}

// Closed with its own button (the refresh of the actions may wait for a
// change then), the glyph map puts the tool bar's button out at once: the
// next click on the button shows the map again.
TEST_F(WindowTest, GlyphMapClosedWithItsButtonPutsTheToolBarButtonOut) {
  // The clicks below go to real widgets, so the window has to be on the screen.
  window->show();
  activate();
  QToolButton* button = window->toolbar->buttonShowMap;
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(window->glyphMapWindow->isVisible());
  EXPECT_TRUE(button->isChecked());
  // Qt's own object name for the close button in a dock's title bar.
  auto* close = window->glyphMapWindow->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  // No updateActions() is called after the click, so the button and the setting have to follow
  // from the closing itself.
  EXPECT_FALSE(window->glyphMapWindow->isVisible());
  EXPECT_FALSE(button->isChecked());
  EXPECT_FALSE(QSettings().value(QStringLiteral("showMap")).toBool());
  // Had the button stayed checked, this click would only have switched it off and left the map
  // hidden.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(window->glyphMapWindow->isVisible());
  EXPECT_TRUE(button->isChecked());
}

// A banner longer than the status bar ends with an ellipsis in the room
// there is, and is shown whole as its tip: the list keeps its width.
TEST_F(WindowTest, ALongBannerDoesNotWidenTheList) {
  window->resize(1000, 700);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Measured after the window is exposed, when its layout has been applied.
  const int before = window->listFonts->width();
  const QString text = QStringLiteral("Stopped: 72 of 2150 fonts converted, 3 written without all their colour "
                                      "companions, and a good deal more to say than the bar holds: ");
  // A condition of the test: a text narrower than the list could not widen it, and the comparison
  // of widths would pass without proving anything.
  ASSERT_GT(window->labelInfo->fontMetrics().horizontalAdvance(text), before);
  window->showBanner(text, Qt::black, 10, 2);
  QCoreApplication::processEvents();
  // A picture for the eye, saved in the working folder; whether that succeeds is not checked.
  window->frameStatusBar->grab().save(QStringLiteral("long-banner.png"));
  EXPECT_EQ(window->listFonts->width(), before);
  EXPECT_EQ(window->labelInfo->toolTip(), text);
}

TEST_F(WindowTest, PanelsFollowTheSettings) {
  // Set after the window was built, so restorePanels() has to read the settings afresh.
  QSettings().setValue(QStringLiteral("showPreview"), false);
  window->restorePanels();
  // The window is not shown here, so isVisible() would be false for each panel. isVisibleTo() asks
  // whether the panel would appear if the window did.
  EXPECT_FALSE(window->panelPreview->isVisibleTo(window.get()));
  EXPECT_FALSE(window->actionShow_Preview_Panel->isChecked());
  // Nothing was stored for this panel, so it stays visible.
  EXPECT_TRUE(window->panelFontInfo->isVisibleTo(window.get()));
  EXPECT_TRUE(window->actionShow_Font_Info_Panel->isChecked());
}

TEST_F(WindowTest, BannerHoldsThenFades) {
  // The last two numbers are seconds, the hold and then the fade: 10 becomes a timer of 10000 ms
  // and 2 an animation of 2000 ms.
  window->showBanner(QStringLiteral("2 fonts converted"), Qt::black, 10, 2);
  EXPECT_EQ(window->labelInfo->text(), "2 fonts converted");
  EXPECT_EQ(window->labelInfo->styleSheet(), "QLabel {color: rgba(0, 0, 0, 255);}");
  EXPECT_TRUE(window->bannerTimer.isActive());
  EXPECT_EQ(window->bannerTimer.interval(), 10000);
  EXPECT_EQ(window->bannerAnimation->duration(), 2000);
  EXPECT_EQ(window->bannerAnimation->easingCurve().type(), QEasingCurve::OutSine);

  // Called by hand in place of waiting out the ten seconds; it ends the hold and starts the fade.
  window->beginExpirationHide();
  EXPECT_FALSE(window->bannerTimer.isActive());
  EXPECT_EQ(window->bannerAnimation->state(), QAbstractAnimation::Running);
  // The value becomes the alpha of the banner's colour, 0 to 255, and reaches the results link
  // beside the text as well.
  window->setExpirationOpacity(100);
  EXPECT_EQ(window->selectorResults->styleSheet(), "QLabel {color: rgba(0, 0, 0, 100);}");

  // A second banner stops the fade and holds again at full strength.
  window->showBanner(QStringLiteral("again"), QColor(200, 0, 0), 3, 1);
  EXPECT_EQ(window->bannerAnimation->state(), QAbstractAnimation::Stopped);
  EXPECT_TRUE(window->bannerTimer.isActive());
  EXPECT_EQ(window->labelInfo->styleSheet(), "QLabel {color: rgba(200, 0, 0, 255);}");
}

}  // namespace

namespace {

TEST_F(WindowTest, ViewChangesAreOneStepEach) {
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans)});
  ASSERT_EQ(window->model.size(), 1);
  // The view announces a change with its code, makes it, then reports it.
  emit window->listFonts->modelChanging(4);
  // Has to lie between the two signals: the state to go back to is the one from before
  // modelChanging, the state to redo the one at modelChanged.
  window->model.targetList[0]->tfn = QStringLiteral("Renamed Family");
  emit window->listFonts->modelChanged();
  // One step for adding the font and one for the new name.
  ASSERT_EQ(window->undoStack.count(), 2);
  // The step takes its text from the code sent with modelChanging, not from a comparison of the
  // targets.
  EXPECT_EQ(window->undoStack.undoText(), "Change Family Name");
  window->triggeredUndo();
  // The target is looked up in the list again after each step, so no pointer is kept across an
  // undo.
  EXPECT_EQ(window->model.targetList[0]->tfn, "DejaVu Sans");
  window->triggeredRedo();
  EXPECT_EQ(window->model.targetList[0]->tfn, "Renamed Family");
}

}  // namespace

namespace {

TEST_F(WindowTest, InBackgroundOneRefreshThenNoneUntilAChange) {
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans)});
  // Nothing of the program is active: no window, focus, modal or popup.
  for (QWidget* w : QApplication::topLevelWidgets()) w->clearFocus();
  QApplication::setActiveWindow(nullptr);
  // Some platforms do not let the active window be taken away; the background state cannot be
  // reached there, so the test is skipped.
  if (QApplication::activeWindow() || QApplication::focusWidget()) GTEST_SKIP() << "the platform keeps a window active";
  // Allows exactly one refresh in the background: the next updateActions() does the work and sets
  // the flag again.
  window->idleRefreshed = false;
  window->updateActions();
  EXPECT_TRUE(window->idleRefreshed);
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/1");
  // A refresh in the background changes nothing...
  window->labelCount->setText(QStringLiteral("stale"));
  window->updateActions();
  EXPECT_EQ(window->labelCount->text(), "stale");
  // ...until the list or the selection changes.
  window->targetSelectionChanged();
  window->updateActions();
  EXPECT_EQ(window->labelCount->text(), "Selected: 0/1");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

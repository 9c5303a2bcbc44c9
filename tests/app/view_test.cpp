// How the window shows things: icon and list view, the filter bar, the
// window's size, the glyph map, preferences and the user manual.

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/dlgpreferences.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "views/iconview.h"
#include "views/viewitems.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Catches what the window hands to the desktop, so that no viewer starts.
// The handler is called by method name; a text browser's anchorClicked(QUrl)
// signal serves as that method, which spares this file a meta-object of its
// own.
class UrlCatcher {
 public:
  QList<QUrl> urls;
  UrlCatcher() {
    QObject::connect(&receiver_, &QTextBrowser::anchorClicked, [this](const QUrl& url) { urls.append(url); });
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver_, "anchorClicked");
  }
  ~UrlCatcher() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

 private:
  QTextBrowser receiver_;
};

class WindowViewTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  void read(const QStringList& paths) {
    windowsupport::ModalCloser closer;
    window->addSourcePaths(paths);
  }
  // Twelve Type 1 fonts in three families: more than the list shows at once.
  // Their PFB copies have no AFM beside them, whose kerning would cost more
  // to prepare than the rest of a test.
  void readUrw() {
    QStringList paths;
    const QString folder = QFileInfo(QString::fromUtf8(testsupport::fonts::kNimbusSansPfb)).path();
    for (const char* family : {"C059", "NimbusMonoPS", "NimbusRoman"})
      for (const QString& name : QDir(folder).entryList({QString::fromLatin1(family) + QStringLiteral("-*.pfb")}))
        paths.append(folder + QLatin1Char('/') + name);
    ASSERT_EQ(paths.size(), 12);
    read(paths);
    ASSERT_EQ(window->model.size(), 12);
  }
  CIconView* view() const { return window->listFonts->view; }
  QRect visibleContent() const { return QRect(view()->scrollOffset(), view()->size()); }
  QRect tileRect(CTargetItem* target) const {
    auto* tile = dynamic_cast<CTargetItemPanel*>(target->panel);
    return tile ? tile->rect : QRect();
  }
  QStringList familyNames() const {
    QStringList names;
    for (CFontFamilyPanel* f : view()->root->families) names.append(f->familyName);
    return names;
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowViewTest, ClickingTheCheckedViewSwitchesAndKeepsTheSelectionInSight) {
  readUrw();
  window->resize(900, 500);
  QCoreApplication::processEvents();
  ASSERT_EQ(window->viewMode, 0);
  ASSERT_TRUE(window->actionIconMode->isChecked());
  EXPECT_TRUE(window->buttonNew->isHidden());

  // The last target in display order, scrolled out of sight first.
  CTargetItem* target = window->model.displayOrder.last();
  target->selected = true;
  window->listFonts->restoreSelection();
  window->targetSelectionChanged();
  window->listFonts->vBar->setValue(0);
  ASSERT_FALSE(visibleContent().intersects(tileRect(target))) << "the list shows everything at once";

  // Icon View clicked while checked: list view.
  window->actionIconMode->trigger();
  EXPECT_EQ(window->viewMode, 1);
  EXPECT_EQ(listViewMode, 1);
  EXPECT_FALSE(window->actionIconMode->isChecked());
  EXPECT_TRUE(window->actionListMode->isChecked());
  EXPECT_FALSE(window->buttonNew->isHidden());
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultViewMode")).toInt(), 1);
  EXPECT_TRUE(target->selected);
  ASSERT_TRUE(target->panel);
  EXPECT_TRUE(target->panel->isTileSelected());
  {
    const QRect t = tileRect(target), v = visibleContent();
    // Scrolled in from below, the row ends on the view's bottom edge (its
    // last pixel line just past it, as the view's scrolling rule has it).
    EXPECT_TRUE(v.adjusted(0, 0, 0, 1).contains(t)) << "tile " << t.x() << "," << t.y() << " " << t.width() << "x" << t.height() << " view "
                               << v.x() << "," << v.y() << " " << v.width() << "x" << v.height();
  }
  window->updateActions();
  EXPECT_TRUE(window->actionSortTypographically->isEnabled());

  // And back, through the other entry.
  window->listFonts->vBar->setValue(0);
  window->actionListMode->trigger();
  EXPECT_EQ(window->viewMode, 0);
  EXPECT_TRUE(window->actionIconMode->isChecked());
  EXPECT_TRUE(window->buttonNew->isHidden());
  EXPECT_EQ(QSettings().value(QStringLiteral("defaultViewMode")).toInt(), 0);
  EXPECT_TRUE(visibleContent().intersects(tileRect(target)));

  // Nothing selected: the list starts at its origin.
  window->listFonts->deselect();
  window->targetSelectionChanged();
  window->listFonts->vBar->setValue(window->listFonts->vBar->maximum());
  window->actionListMode->trigger();
  EXPECT_EQ(window->viewMode, 1);
  EXPECT_EQ(window->listFonts->vBar->value(), 0);
  window->actionIconMode->trigger();
  // Asking for the view that is shown changes nothing.
  window->on_actionIconMode_triggered(true);
  EXPECT_EQ(window->viewMode, 0);
  EXPECT_EQ(listViewMode, 0);
}

TEST_F(WindowViewTest, FilterNarrowsPerKeystrokeAndItsClearButtonRestores) {
  readUrw();
  const QStringList all = familyNames();
  ASSERT_EQ(all.size(), 3);
  ASSERT_TRUE(window->frameFilter->isHidden());
  window->actionFind->trigger();
  EXPECT_FALSE(window->frameFilter->isHidden());

  // Each keystroke narrows at once; "-" leaves a family out.
  struct Step {
    const char* key;
    QStringList families;
  };
  const Step steps[] = {
      {"N", {QStringLiteral("Nimbus Mono PS"), QStringLiteral("Nimbus Roman")}},
      {"i", {QStringLiteral("Nimbus Mono PS"), QStringLiteral("Nimbus Roman")}},
      {" ", {QStringLiteral("Nimbus Mono PS"), QStringLiteral("Nimbus Roman")}},
      {"R", {QStringLiteral("Nimbus Roman")}},
      {"x", {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    QTest::keyClicks(window->searchField, QString::fromLatin1(step.key));
    EXPECT_EQ(familyNames(), step.families);
    EXPECT_EQ(window->model.filter, window->searchField->text());
  }
  window->searchField->setText(QStringLiteral("-c059"));
  EXPECT_EQ(familyNames(), (QStringList{QStringLiteral("Nimbus Mono PS"), QStringLiteral("Nimbus Roman")}));

  // A selection in a family that stays shown stays selected.
  window->searchField->setText(QStringLiteral("roman"));
  window->listFonts->selectAll();
  window->targetSelectionChanged();
  ASSERT_EQ(window->selection.size(), 4);
  window->searchField->setText(QStringLiteral("rom"));
  EXPECT_EQ(window->selection.size(), 4);

  QTest::mouseClick(window->searchClear, Qt::LeftButton);
  EXPECT_TRUE(window->searchField->text().isEmpty());
  EXPECT_TRUE(window->model.filter.isEmpty());
  EXPECT_TRUE(window->frameFilter->isHidden());
  EXPECT_EQ(familyNames(), all);
  EXPECT_EQ(window->selection.size(), 4);
}

TEST_F(WindowViewTest, FullScreenAndBackRestoresTheExactRectangle) {
  window->showNormal();
  window->setGeometry(QRect(37, 41, 903, 517));
  QCoreApplication::processEvents();
  const QRect before = window->geometry();
  EXPECT_EQ(window->actionEnterFullScreen->text(), "Enter Full Screen");

  window->actionEnterFullScreen->trigger();
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_EQ(window->actionEnterFullScreen->text(), "Exit Full Screen");
  EXPECT_EQ(window->normalGeometry, before);

  window->actionEnterFullScreen->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->actionEnterFullScreen->text(), "Enter Full Screen");
  EXPECT_EQ(window->geometry(), before);

  window->actionMaximize->trigger();
  EXPECT_TRUE(window->isMaximized());
  window->actionMinimize->trigger();
  EXPECT_TRUE(window->isMinimized());
  window->showNormal();
}

TEST_F(WindowViewTest, GlyphMapToggleStoresOnlyARealChange) {
  ASSERT_FALSE(window->glyphMapWindow->isVisible());
  window->actionShow_Glyph_Map_Window->trigger();
  EXPECT_TRUE(window->glyphMapWindow->isVisible());
  EXPECT_TRUE(QSettings().value(QStringLiteral("showMap")).toBool());

  // Checked again while the map is shown: nothing is stored.
  QSettings().remove(QStringLiteral("showMap"));
  window->on_actionShow_Glyph_Map_Window_triggered(true);
  EXPECT_FALSE(QSettings().contains(QStringLiteral("showMap")));
  EXPECT_TRUE(window->glyphMapWindow->isVisible());

  window->on_actionShow_Glyph_Map_Window_triggered(false);
  EXPECT_FALSE(window->glyphMapWindow->isVisible());
  EXPECT_FALSE(QSettings().value(QStringLiteral("showMap"), true).toBool());
}

TEST_F(WindowViewTest, PreferencesApplyOnlyWhenAccepted) {
  read({QString::fromUtf8(testsupport::fonts::kDejaVuSans)});
  window->model.targetList[0]->selected = true;
  window->listFonts->restoreSelection();
  window->targetSelectionChanged();
  ASSERT_EQ(window->selection.size(), 1);

  // The dialog is edited and then accepted (or cancelled) from a timer, as
  // a user would while it runs.
  const auto run = [this](bool accept) {
    QTimer::singleShot(0, [this, accept] {
      auto* dialog = qobject_cast<DlgPreferences*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->parentWidget(), window.get());
      dialog->textSingleFont->setPlainText(QStringLiteral("Sphinx of black quartz"));
      dialog->textIcon->setText(QStringLiteral("Qx"));
      for (QAction* action : dialog->selectorConflict->actions())
        if (action->data().toInt() == 2) {
          action->setChecked(true);
          emit dialog->selectorConflict->actionActivated(action);
        }
      if (accept) {
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
      } else {
        dialog->buttonBox->button(QDialogButtonBox::Cancel)->click();
      }
    });
    window->actionPreferences->trigger();
  };
  const QString iconText = CTargetSource::iconText();
  run(false);
  EXPECT_EQ(window->overwriteMode, 0);
  EXPECT_NE(window->widgetPreview->storedText(), "Sphinx of black quartz");
  EXPECT_EQ(CTargetSource::iconText(), iconText);

  run(true);
  EXPECT_EQ(window->overwriteMode, 2);
  EXPECT_EQ(window->widgetPreview->storedText(), "Sphinx of black quartz");
  // The tiles were drawn again with the new sample.
  EXPECT_EQ(CTargetSource::iconText(), "Qx");
  CTargetSource::forgetSampleTexts();
}

// Where the desktop has no viewer to start, Help says so in the window and
// names the manual's file.
TEST_F(WindowViewTest, WithoutAViewerTheManualIsNamedInAMessage) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const testsupport::NoBrowser noBrowser;
  windowsupport::MessageAnswer answer(QStringLiteral(".no-viewer.png"));
  ASSERT_TRUE(windowsupport::chooseFromMenu(*window, QStringLiteral("Help"), window->actionKestrel_Help));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 5000));
  EXPECT_TRUE(
      answer.said.endsWith(QLatin1Char('\n') + MainWindow::resourceFolderPath() + QStringLiteral("/kestrel4.pdf")))
      << answer.said.toStdString();
}

TEST_F(WindowViewTest, TheManualIsTheResourceFoldersPdf) {
  UrlCatcher catcher;
  window->actionKestrel_Help->trigger();
  ASSERT_EQ(catcher.urls.size(), 1);
  const QUrl& url = catcher.urls[0];
  EXPECT_TRUE(url.isLocalFile());
  const QString path = url.toLocalFile();
  EXPECT_EQ(path, MainWindow::resourceFolderPath() + QStringLiteral("/kestrel4.pdf"));
  EXPECT_EQ(QFileInfo(path).canonicalFilePath(), path);
  // The manual beside the other data files the window read at start.
  EXPECT_TRUE(QFileInfo::exists(window->resourceFolder + QStringLiteral("/standard.nam")));

  const auto [status, info] = testsupport::run("pdfinfo '" + path.toStdString() + "' 2>&1");
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find("Title:           Kestrel 4 User Manual"), std::string::npos) << info;
  EXPECT_NE(info.find("A4"), std::string::npos) << info;
  const auto [textStatus, text] = testsupport::run("pdftotext '" + path.toStdString() + "' - 2>&1");
  ASSERT_EQ(textStatus, 0);
  for (const char* words : {"Getting started", "Icon View", "Preferences", "OpenType PS"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

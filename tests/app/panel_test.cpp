// The property panel: common values across the selection, the name editors
// with their colours and limits, and the style-link and parameter menus,
// each edit one undo step.

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/mainwindow.h"
#include "testsupport.h"
#include "views/viewitems.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The trailing slash matters: readCantarell() appends the file name directly to this string.
const QString kCantarellFolder = QStringLiteral("/usr/share/fonts/opentype/cantarell/");
const QString kDejaVuSans = QString::fromUtf8(testsupport::fonts::kDejaVuSans);

// Each test gets its own window and drives it the way a user would, by key clicks or by emitting a
// widget's signal, then compares the widgets, the target list and the undo stack. No test calls an
// edit method of the model itself.
class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings are reset before the window is constructed, so it does not start from what an
    // earlier test left.
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  void read(const QStringList& paths) { windowsupport::readSources(*window, paths); }
  // Takes the file name suffixes: "Bold" reads Cantarell-Bold.otf from the folder above. The count
  // is compared with the whole model, so call this on an empty window. A failed ASSERT here leaves
  // only this helper, not the calling test.
  void readCantarell(const QStringList& weights) {
    QStringList paths;
    for (const QString& w : weights) paths.append(kCantarellFolder + QStringLiteral("Cantarell-%1.otf").arg(w));
    read(paths);
    ASSERT_EQ(window->model.size(), weights.size());
  }
  QString undoText() {
    // Brings the action up to date first, so the text read does not depend on whether the edit
    // already refreshed it.
    window->updateActions();
    return window->undoAction->text();
  }
  // Names the Active group explicitly, so the colour read does not depend on whether the window
  // has the focus.
  static QColor textColour(QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Text); }
  // Types into a name editor and ends the edit with Return.
  static void type(QLineEdit* edit, const QString& text) {
    // With everything selected, the first key replaces the old text instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(PanelTest, OneTargetShowsEveryField) {
  read({kDejaVuSans});
  windowsupport::selectAllTargets(*window);
  MainWindow& w = *window;
  // isVisibleTo() tells whether the widget would show if the window were shown, so these checks
  // need no window on screen.
  EXPECT_FALSE(w.labelPanic->isVisibleTo(&w));
  EXPECT_TRUE(w.sectionNames->isVisibleTo(&w));
  for (QLineEdit* edit : {w.editNamesTFN, w.editNamesTSN, w.editNamesSGN, w.editNamesFFN, w.editNamesPSN}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_NE(edit->text(), "---");
  }
  EXPECT_EQ(w.editNamesTFN->text(), "DejaVu Sans");
  EXPECT_EQ(w.editNamesPSN->text(), w.selection.first()->postScriptName);
  EXPECT_EQ(w.legendNames->text(), w.editNamesTFN->text() + " " + w.editNamesTSN->text());
  EXPECT_TRUE(w.labelTFN->isEnabled());
  EXPECT_TRUE(w.styleWeight->isEnabled());
  // DejaVu names its vendor's and its licence's addresses, not its
  // designer's.
  EXPECT_TRUE(w.buttonCreditVendorURL->isEnabled());
  EXPECT_EQ(w.buttonCreditVendorURL->toolTip(), "http://dejavu.sourceforge.net");
  EXPECT_TRUE(w.buttonCreditLicenseURL->isEnabled());
  EXPECT_FALSE(w.buttonCreditDesignerURL->isEnabled());
  // A missing address leaves the button disabled with "---" as its tip, the same text the editors
  // use for mixed values.
  EXPECT_EQ(w.buttonCreditDesignerURL->toolTip(), "---");
  EXPECT_TRUE(w.editCreditCopyright->toPlainText().contains("Bitstream"));
  EXPECT_NE(w.editVersion->text(), "-");
  // The source section.
  EXPECT_EQ(w.selectorSource->text(), "DejaVuSans.ttf");
  // The action's data holds the canonical path, with symbolic links resolved, so the expected path
  // is resolved as well.
  EXPECT_EQ(w.actionReveal_Source->data().toString(), QFileInfo(kDejaVuSans).canonicalFilePath());
  EXPECT_TRUE(w.actionReveal_Source->isEnabled());
}

TEST_F(PanelTest, TwoStylesOfOneFamilyShareOnlyTheFamily) {
  readCantarell({"Regular", "Bold"});
  windowsupport::selectAllTargets(*window);
  MainWindow& w = *window;
  ASSERT_EQ(w.selection.size(), 2);
  EXPECT_TRUE(w.editNamesTFN->isEnabled());
  EXPECT_EQ(w.editNamesTFN->text(), "Cantarell");
  EXPECT_FALSE(w.editNamesTSN->isEnabled());
  EXPECT_EQ(w.editNamesTSN->text(), "---");
  EXPECT_FALSE(w.labelTSN->isEnabled());
  EXPECT_FALSE(w.styleWeight->isEnabled());
  EXPECT_EQ(w.styleWeight->text(), "---");
  EXPECT_EQ(w.legendNames->text(), "multiple fonts selected");
  // The weight menu ticks Regular for a mixed weight.
  ASSERT_NE(CTargetItemPanel::weightGroup->checkedAction(), nullptr);
  EXPECT_EQ(CTargetItemPanel::weightGroup->checkedAction()->data().toInt(), 400);
  EXPECT_EQ(w.selectorSource->text(), "multiple fonts selected");
  EXPECT_FALSE(w.selectorSource->isEnabled());
  EXPECT_FALSE(w.actionReveal_Source->isEnabled());
  EXPECT_FALSE(w.buttonOpenWith->isEnabled());
}

TEST_F(PanelTest, NoSelectionHidesTheSections) {
  read({kDejaVuSans});
  windowsupport::selectAllTargets(*window);
  // Selecting the target first and then nothing tests the change from shown to hidden sections,
  // not just the state of a new window.
  windowsupport::selectTargets(*window, [](CTargetItem*) { return false; });
  MainWindow& w = *window;
  EXPECT_TRUE(w.labelPanic->isVisibleTo(&w));
  EXPECT_EQ(w.labelPanic->text(), "no font is selected");
  // The casts give the braced list a single element type, which the loop must be able to deduce.
  for (QWidget* section : {static_cast<QWidget*>(w.sectionNames), static_cast<QWidget*>(w.sectionCredit),
                           static_cast<QWidget*>(w.sectionSource)})
    EXPECT_FALSE(section->isVisibleTo(&w));
  EXPECT_FALSE(w.actionReveal_Source->isEnabled());
}

TEST_F(PanelTest, NameEditorsWarnAndCut) {
  read({kDejaVuSans});
  windowsupport::selectAllTargets(*window);
  MainWindow& w = *window;
  // Later counts are relative to this one, because reading the font may have pushed steps of its
  // own.
  const int steps = w.undoStack.count();

  // 26 characters: dark red while typed, kept whole.
  const QString family26 = QStringLiteral("Abcdefghij Klmnopqrst Uvwx");
  ASSERT_EQ(family26.size(), 26);
  // Typed by hand instead of through type(), since the warning colour has to be read before Return
  // commits the name.
  w.editNamesTFN->selectAll();
  QTest::keyClicks(w.editNamesTFN, family26);
  EXPECT_EQ(textColour(w.editNamesTFN), QColor(Qt::darkRed));
  QTest::keyClick(w.editNamesTFN, Qt::Key_Return);
  EXPECT_EQ(w.model.targetList.first()->tfn, family26);
  EXPECT_EQ(w.undoStack.count(), steps + 1);
  EXPECT_EQ(undoText(), "Undo Change Family Name");
  // Leaving the field after the commit is no second change.
  emit w.editNamesTFN->editingFinished();
  EXPECT_EQ(w.undoStack.count(), steps + 1);

  // 40 characters are cut to 31.
  const QString family40 = QStringLiteral("Abcdefghij Klmnopqrst Uvwxyzabcd Efghijk");
  // 10 + 1 + 10 + 1 + 10 + 1 + 7 characters; the first 31 end in "Uvwxyzabc".
  ASSERT_EQ(family40.size(), 40);
  type(w.editNamesTFN, family40);
  EXPECT_EQ(w.model.targetList.first()->tfn, family40.left(31));
  EXPECT_EQ(w.editNamesTFN->text(), family40.left(31));
  EXPECT_EQ(w.undoStack.count(), steps + 2);

  // The style editor turns red from 32 characters and cuts to 31.
  const QString style31 = QString(31, QLatin1Char('b'));
  w.editNamesTSN->selectAll();
  QTest::keyClicks(w.editNamesTSN, style31);
  EXPECT_EQ(textColour(w.editNamesTSN), QColor(Qt::black));
  // Goes in at the cursor, after the 31 characters already typed, making 32. The cut on Return
  // drops just this "c", so the committed style equals style31 again.
  QTest::keyClicks(w.editNamesTSN, "c");
  EXPECT_EQ(textColour(w.editNamesTSN), QColor(Qt::red));
  QTest::keyClick(w.editNamesTSN, Qt::Key_Return);
  EXPECT_EQ(w.model.targetList.first()->tsn, style31);
  EXPECT_EQ(undoText(), "Undo Change Style Name");

  type(w.editNamesSGN, "Group Name");
  EXPECT_EQ(w.model.targetList.first()->sgn, "Group Name");
  EXPECT_EQ(undoText(), "Undo Change Group Name");
  // Four commits make four steps: the family twice, the style and the group.
  EXPECT_EQ(w.undoStack.count(), steps + 4);
}

TEST_F(PanelTest, StyleLinkAboveThreeIsIgnored) {
  read({kDejaVuSans});
  windowsupport::selectAllTargets(*window);
  MainWindow& w = *window;
  const int steps = w.undoStack.count();
  const QString name = w.model.targetList.first()->fullName;
  // This action belongs to no menu. It carries 4, one above the highest accepted link, so the
  // handler must refuse it by its value; the null action below must be ignored too.
  QAction four(QStringLiteral("Four"));
  four.setData(4);
  emit w.editNamesSLN->actionActivated(&four);
  emit w.editNamesSLN->actionActivated(nullptr);
  EXPECT_EQ(w.undoStack.count(), steps);
  EXPECT_EQ(w.model.targetList.first()->slv, 0);
  EXPECT_EQ(w.model.targetList.first()->fullName, name);

  const QList<QAction*> links = w.editNamesSLN->actions();
  // Guards the index below. The third entry, at index 2, sets the link to 2, which the panel shows
  // as "Bold".
  ASSERT_EQ(links.size(), 4);
  emit w.editNamesSLN->actionActivated(links.at(2));
  EXPECT_EQ(w.model.targetList.first()->slv, 2);
  EXPECT_EQ(w.editNamesSLN->text(), "Bold");
  EXPECT_EQ(undoText(), "Undo Change Style Code");
}

TEST_F(PanelTest, ParameterMenusChangeEverySelectedTarget) {
  readCantarell({"Regular", "Bold"});
  windowsupport::selectAllTargets(*window);
  MainWindow& w = *window;
  const int steps = w.undoStack.count();
  QStringList before;
  // One string per target, in list order, used twice: to see that the names changed and, after the
  // undos, that they came back.
  for (CTargetItem* t : w.model.targetList) before << t->tsn + "|" + t->fullName + "|" + t->postScriptName;

  QAction* condensed = nullptr;
  // The menu entry carries -3, while the targets end up with width 3, so the sign differs between
  // menu data and model.
  for (QAction* a : CTargetItemPanel::widthGroup->actions())
    if (a->data().toInt() == -3) condensed = a;
  ASSERT_NE(condensed, nullptr);
  // Emitting the signal by hand does not tick the entry as a click would, so it is ticked first.
  condensed->setChecked(true);
  emit w.styleWidth->actionActivated(condensed);
  ASSERT_EQ(w.undoStack.count(), steps + 1);
  EXPECT_EQ(undoText(), "Undo Change Width");
  ASSERT_EQ(w.model.targetList.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const CTargetItem* t = w.model.targetList.at(i);
    SCOPED_TRACE(t->fullName.toStdString());
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->widthName, "Condensed");
    EXPECT_TRUE(t->tsn.contains("Condensed"));
    EXPECT_TRUE(t->fullName.contains("Condensed"));
    EXPECT_TRUE(t->postScriptName.contains("Cond"));
    // The combined names must match neither target's old ones.
    EXPECT_FALSE(before.contains(t->tsn + "|" + t->fullName + "|" + t->postScriptName));
  }
  // The panel shows the common width and the menu ticks it.
  EXPECT_EQ(w.styleWidth->text(), "Condensed");
  EXPECT_TRUE(condensed->isChecked());

  QAction* bold = CTargetItemPanel::weightAction(700);
  bold->setChecked(true);
  emit w.styleWeight->actionActivated(bold);
  EXPECT_EQ(undoText(), "Undo Change Weight");
  for (const CTargetItem* t : w.model.targetList) EXPECT_EQ(t->weight, 700);

  QAction* italic = CTargetItemPanel::slopeAction("Italic");
  italic->setChecked(true);
  emit w.styleSlope->actionActivated(italic);
  EXPECT_EQ(undoText(), "Undo Change Slope");
  for (const CTargetItem* t : w.model.targetList) EXPECT_EQ(t->slopeName, "Italic");
  // One step for each menu choice, not for each target: three edits of two targets give three
  // steps, not six.
  EXPECT_EQ(w.undoStack.count(), steps + 3);

  // Takes back the slope, then the weight, then the width.
  w.triggeredUndo();
  w.triggeredUndo();
  w.triggeredUndo();
  QStringList after;
  for (CTargetItem* t : w.model.targetList) after << t->tsn + "|" + t->fullName + "|" + t->postScriptName;
  // The comparison includes the order, so undo must restore each target's place in the list as
  // well as its names.
  EXPECT_EQ(after, before);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

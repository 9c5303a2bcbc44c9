// The organising actions: each rule on a small list of named targets (one
// undo step with its text), new families and styling groups, and undo and
// redo of a rename and a split on real fonts without reading them again.

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <utility>

#include "app/mainwindow.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The cases name a family and leave the rest out: a constructor fills in
// the defaults without a missing-field warning for each short case.
struct Named {
  Named(QString family = {}, double weight = 400, QString slope = QStringLiteral("Plain"), QString postScript = {})
      : tfn(std::move(family)), weight(weight), slopeName(std::move(slope)), postScriptName(std::move(postScript)) {}
  QString tfn;
  double weight;
  QString slopeName;
  QString postScriptName;  // empty: derived
};

struct Expected {
  QString tfn;
  QString tsn;
  int slv = -1;  // -1: not checked
};

class OrganizeTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  // Targets named as given, made from samples of distinct DejaVu fonts (the
  // view selects only targets with a font; the names are what counts, and a
  // whole DejaVu font costs much to read under the sanitizers), all selected.
  void add(const QList<Named>& targets) {
    static const char* const files[] = {testsupport::fonts::kDejaVuSans, testsupport::fonts::kDejaVuSerif,
                                        testsupport::fonts::kDejaVuSansMono};
    ASSERT_LE(targets.size(), qsizetype(std::size(files)));
    QList<int> known;
    for (const CTargetItem* t : window->model.targetList) known << t->id;
    QStringList paths;
    for (qsizetype i = 0; i < targets.size(); ++i) {
      paths << windowsupport::sampleOf(files[i]);
      ASSERT_FALSE(paths.last().isEmpty()) << files[i];
    }
    windowsupport::readSources(*window, paths);
    QList<CTargetItem*> made;
    for (CTargetItem* t : window->model.targetList)
      if (!known.contains(t->id)) made << t;
    ASSERT_EQ(made.size(), targets.size());
    window->storeUndo(0);
    for (qsizetype i = 0; i < targets.size(); ++i) {
      const Named& n = targets.at(i);
      CTargetItem* t = made.at(i);
      t->tfn = n.tfn;
      t->setWidthAndWeight(5, n.weight);
      t->slopeName = n.slopeName;
      t->otherWords.clear();
      t->buildTSN();
      t->rebuildNames();
      t->buildSGN();
      t->deriveStyleLink();
      if (!n.postScriptName.isEmpty()) t->setPostScriptName(n.postScriptName);
    }
    window->targetModelChanged(true, true, true);
    windowsupport::selectTargets(*window, [](CTargetItem* t) { return !t->placeholder; });
  }
  QString undoText() {
    window->updateActions();
    return window->undoAction->text();
  }
  // Each target's family, style and link, in list order.
  QStringList names() const {
    QStringList out;
    for (const CTargetItem* t : window->model.targetList)
      out << t->tfn + " / " + t->tsn + " / " + t->sgn + " / " + QString::number(t->slv);
    return out;
  }

  std::unique_ptr<MainWindow> window;
};

TEST_F(OrganizeTest, Rules) {
  struct Case {
    const char* name;
    QList<Named> targets;
    void (MainWindow::*action)();
    const char* undo;
    QList<Expected> expected;
  };
  const Case cases[] = {
      {"merge by common words",
       {{"Alpha Sans"}, {"Alpha Serif"}},
       &MainWindow::on_actionMerge_Families_triggered,
       "Undo Merge Families",
       {{"Alpha", "Sans"}, {"Alpha", "Serif"}}},
      {"merge without a common first word",
       {{"Alpha Sans"}, {"Beta Serif"}},
       &MainWindow::on_actionMerge_Families_triggered,
       "Undo Merge Families",
       {{"Untitled", "Alpha Sans"}, {"Untitled", "Beta Serif"}}},
      {"families from PostScript names",
       {{"One", 400, "Plain", "Alpha-BoldItalic"}, {"Two", 400, "Plain", "Gamma"}},
       &MainWindow::on_actionFamilies_from_PostScript_triggered,
       "Undo Families from PostScript",
       {{"Alpha", "BoldItalic"}, {"Gamma", "Regular"}}},
      {"italic styling only",
       {{"Delta", 700, "Italic"}, {"Delta", 700, "Plain"}},
       &MainWindow::on_actionItalic_Styling_Only_triggered,
       "Undo Italic Styling Only",
       {{"Delta", "", 1}, {"Delta", "", 0}}},
      {"separate families",
       {{"Epsilon", 700, "Plain"}},
       &MainWindow::on_actionSeparate_Families_triggered,
       "Undo Separate Families",
       {{"Epsilon Bold", "Regular", 0}}},
      {"families from styling",
       {{"Zeta", 700, "Italic"}},
       &MainWindow::on_actionFamilies_from_Styling_triggered,
       "Undo Families from Styling",
       {{"Zeta", "Bold Italic", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    add(c.targets);
    const int steps = window->undoStack.count();
    (window.get()->*c.action)();
    EXPECT_EQ(window->undoStack.count(), steps + 1);
    EXPECT_EQ(undoText(), c.undo);
    // The list is sorted after organizing: look the targets up by style.
    ASSERT_EQ(window->model.targetList.size(), c.expected.size()) << names().join('\n').toStdString();
    for (const Expected& e : c.expected) {
      bool found = false;
      for (const CTargetItem* t : window->model.targetList) {
        if (t->tfn != e.tfn || (!e.tsn.isEmpty() && t->tsn != e.tsn) || (e.slv >= 0 && t->slv != e.slv)) continue;
        found = true;
      }
      EXPECT_TRUE(found) << (e.tfn + " / " + e.tsn + " / " + QString::number(e.slv)).toStdString() << " in\n"
                         << names().join('\n').toStdString();
    }
    // Undo gives the names as they were.
    window->triggeredUndo();
    for (const Named& n : c.targets) {
      bool found = false;
      for (const CTargetItem* t : window->model.targetList) found = found || t->tfn == n.tfn;
      EXPECT_TRUE(found) << n.tfn.toStdString();
    }
    TearDown();
  }
}

TEST_F(OrganizeTest, NewFamiliesAndGroups) {
  window->on_actionNew_Family_triggered();
  EXPECT_EQ(undoText(), "Undo New Family");
  window->on_actionNew_Family_triggered();
  QStringList families;
  for (const CTargetItem* t : window->model.targetList) {
    EXPECT_TRUE(t->placeholder);
    families << t->tfn;
  }
  families.sort();
  EXPECT_EQ(families, QStringList({"Untitled", "Untitled 2"}));
  EXPECT_EQ(window->model.size(), 0);

  // With nothing selected a group goes into a family without groups; with
  // a selection into the first selected target's family.
  add({{"Alpha"}});
  const int before = window->model.targetList.size();
  window->on_actionNew_Styling_Group_triggered();
  EXPECT_EQ(undoText(), "Undo New Styling Group");
  ASSERT_EQ(window->model.targetList.size(), before + 1);
  const QStringList groups = window->model.stylingGroupNames("Alpha");
  EXPECT_EQ(groups.size(), 2) << groups.join(',').toStdString() << "\n" << names().join('\n').toStdString();

  // A placeholder goes at the next commit once a real target of its group
  // is in its family.
  auto placeholders = [&] {
    int n = 0;
    for (const CTargetItem* t : window->model.targetList) n += t->placeholder && t->tfn == "Untitled";
    return n;
  };
  windowsupport::selectTargets(*window, [](CTargetItem* t) { return !t->placeholder && t->tfn == "Alpha"; });
  ASSERT_EQ(window->selection.size(), 1);
  window->editNamesTFN->setText("Untitled");
  window->editNamesTFN->setModified(true);
  window->valueChangedTFN();
  EXPECT_EQ(placeholders(), 1);
  window->on_actionBuild_Styling_Group_Names_triggered();
  EXPECT_EQ(placeholders(), 0);
}

TEST_F(OrganizeTest, RenameAndSeparateUndoWithoutReading) {
  QStringList paths;
  for (const char* w : {"Thin", "Light", "Regular", "Bold", "ExtraBold"})
    paths << QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-%1.otf").arg(QLatin1String(w));
  windowsupport::readSources(*window, paths);
  ASSERT_EQ(window->model.size(), 5);
  const QStringList added = names();
  windowsupport::CountingReader reads;
  windowsupport::selectAllTargets(*window);
  ASSERT_EQ(window->selection.size(), 5);

  window->editNamesTFN->selectAll();
  QTest::keyClicks(window->editNamesTFN, "Canta Text");
  QTest::keyClick(window->editNamesTFN, Qt::Key_Return);
  for (const CTargetItem* t : window->model.targetList) EXPECT_EQ(t->tfn, "Canta Text");
  window->on_actionSeparate_Families_triggered();
  const QStringList separated = names();
  QStringList families;
  for (const CTargetItem* t : window->model.targetList) families << t->tfn;
  families.removeDuplicates();
  EXPECT_EQ(families.size(), 5) << separated.join('\n').toStdString();

  window->triggeredUndo();
  window->triggeredUndo();
  EXPECT_EQ(names(), added);
  window->triggeredRedo();
  window->triggeredRedo();
  EXPECT_EQ(names(), separated);
  EXPECT_EQ(reads.reads, 0);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "viewsupport.h"

using viewsupport::add;
using viewsupport::Modes;

namespace {

void click(CIconView& view, CViewItem* item, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint p = item->rect.topLeft() + QPoint(3, 3) - QPoint(view.hScroll, view.vScroll);
  QTest::mouseClick(&view, Qt::LeftButton, mods, p);
}

QList<CTargetItem*> selectedTargets(const CModel& model) { return model.selectedTargets(); }

}  // namespace

TEST(ViewSelection, SetAddRemoveKeepTheFlagsAndTheListTogether) {
  Modes modes(0, 1);
  CModel model;
  add(model, "Fam", "Regular", "Grp", 0);
  add(model, "Fam", "Bold", "Grp", 2, 700);
  CIconView view(&model);
  view.resize(600, 400);
  view.rebuild();
  CStylingGroupPanel* g = view.root->families.first()->groups.first();
  CTargetItemPanel* reg = g->tiles.at(0);
  CTargetItemPanel* empty = g->tiles.at(1);
  // A group adds its tiles that show targets.
  view.selection.set(g);
  EXPECT_EQ(view.selection.items.size(), 3);
  EXPECT_TRUE(reg->selected);
  EXPECT_FALSE(empty->selected);
  EXPECT_TRUE(view.selection.selectedTiles().isEmpty());
  EXPECT_EQ(view.selection.selectedGroups().size(), 1);
  // A tile deselected directly leaves the list and takes its box along.
  reg->setSelected(false);
  EXPECT_FALSE(g->selected);
  EXPECT_EQ(view.selection.items.size(), 1);
  for (CViewItem* i : view.selection.items) EXPECT_TRUE(i->selected);
  // Non-selectable items and duplicates change nothing.
  view.selection.set(empty);
  EXPECT_TRUE(view.selection.items.isEmpty());
  view.selection.add(reg).add(reg);
  EXPECT_EQ(view.selection.items.size(), 1);
  view.selection.remove(empty);
  EXPECT_EQ(view.selection.items.size(), 1);
  EXPECT_EQ(view.selection.at(0), reg);
  EXPECT_EQ(view.selection.at(1), nullptr);
  EXPECT_EQ(view.selection.at(-1), nullptr);
  view.selection.set(nullptr);
  EXPECT_TRUE(view.selection.items.isEmpty());
  EXPECT_FALSE(reg->selected);
  // An item not laid out is never hit.
  CViewItem loose(CViewItem::Target, nullptr);
  EXPECT_EQ(loose.itemAt(QPoint(0, 0)), nullptr);
  EXPECT_EQ(loose.itemAt(QPoint(-1, -1)), nullptr);
}

TEST(ViewSelection, PlainCtrlAndShiftClicksInBothModes) {
  for (int mode : {0, 1}) {
    Modes modes(mode, 1);
    CModel model;
    for (int s = 0; s < 4; ++s) add(model, "Fam", QString("S%1").arg(s), "Grp", s, 400 + 300 * (s / 2));
    CIconView view(&model);
    view.resize(600, 400);
    view.rebuild();
    QList<CTargetItemPanel*> tiles;
    for (CTargetItem* t : model.displayOrder) tiles.append(dynamic_cast<CTargetItemPanel*>(t->panel));
    ASSERT_EQ(tiles.size(), 4);
    click(view, tiles[1]);
    EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({tiles[1]->target})) << mode;
    click(view, tiles[3], Qt::ControlModifier);
    EXPECT_EQ(selectedTargets(model).size(), 2) << mode;
    click(view, tiles[3], Qt::ControlModifier);
    EXPECT_EQ(selectedTargets(model).size(), 1) << mode;
    click(view, tiles[0]);
    click(view, tiles[2], Qt::ShiftModifier);
    EXPECT_EQ(selectedTargets(model).size(), 3) << mode;
    // A click on the name row selects the whole family.
    CFamilyNamePanel* row = view.root->families.first()->nameRow;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, row->rect.center());
    EXPECT_EQ(selectedTargets(model).size(), 4) << mode;
  }
}

TEST(ViewRebuild, CollapsedStaysOnlyWhileTheCountIsUnchanged) {
  Modes modes(0, 1);
  CModel model;
  add(model, "Fam", "Regular", "Grp", 0);
  add(model, "Other", "Regular", "Other", 0);
  CIconView view(&model);
  view.resize(600, 400);
  view.rebuild();
  CFontFamilyPanel* fam = view.root->findFamilyPanel("Fam");
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, fam->nameRow->rect.topLeft() + QPoint(5, 5));
  EXPECT_TRUE(fam->collapsed);
  EXPECT_EQ(fam->rect.height(), 33);
  view.rebuild();
  EXPECT_TRUE(view.root->findFamilyPanel("Fam")->collapsed);
  add(model, "Fam", "Bold", "Grp", 2, 700);
  view.rebuild();
  EXPECT_FALSE(view.root->findFamilyPanel("Fam")->collapsed);
}

// Rebuilds through undo and redo, with targets added, removed and moved:
// the sanitizers catch any freed panel or target read on the way.
TEST(ViewRebuild, HundredRebuildsThroughUndoAndRedo) {
  Modes modes(0, 1);
  viewsupport::Harness h;
  h.view->resize(600, 400);
  for (int i = 0; i < 4; ++i) add(h.model, "Fam", QString("S%1").arg(i), QString("G%1").arg(i), 0);
  h.model.organize(false, false);
  h.view->rebuild();
  for (int step = 0; step < 100; ++step) {
    h.storeUndo(step % 3 == 0 ? 2 : 1);
    switch (step % 3) {
      case 0:
        h.model.addCopy(*h.model.targetList.at(step % h.model.targetList.size()));
        break;
      case 1: {
        CTargetItem* t = h.model.targetList.at(step % h.model.targetList.size());
        t->selected = true;
        h.model.removeSelected();
        break;
      }
      default:
        h.model.moveToFamily(h.model.targetList.at(step % h.model.targetList.size()),
                             step % 2 ? "Fam" : "Moved");
    }
    if (h.model.targetList.isEmpty()) add(h.model, "Fam", "Again", "G", 0);
    h.targetModelChanged(false, false);
    h.view->rebuild();
    h.view->selection.set(h.view->root->firstChild() ? h.view->root->firstChild()->firstTarget() : nullptr);
    h.undoStack.undo();
    h.undoStack.redo();
    // Every target the model holds points at a live tile of the new tree or
    // at none.
    for (CTargetItem* t : h.model.targetList)
      if (auto* tile = dynamic_cast<CTargetItemPanel*>(t->panel)) {
        EXPECT_EQ(tile->target, t);
      }
  }
}

TEST(ViewPictures, GrabbedIconAndListViewsAndSvg) {
  for (int mode : {0, 1}) {
    Modes modes(mode, 1);
    CModel model;
    for (int s = 0; s < 3; ++s) add(model, "Sans", QString("Style %1").arg(s), "Sans", s, 400 + 300 * (s / 2));
    add(model, "Sans", "Condensed", "Sans Condensed", 0);
    add(model, "Serif", "Regular", "Serif", 0);
    add(model, "Empty", "", "", 0)->placeholder = true;
    CIconView view(&model);
    view.resize(640, 900);
    view.rebuild();
    const QString dir = QDir::currentPath();
    const QString png = dir + QString("/views_mode%1.png").arg(mode);
    ASSERT_TRUE(view.grab().save(png));
    if (mode == 0) {
      // The group boxes are the grey of the group colour.
      const QImage image = view.grab().toImage();
      const QRect box = view.root->families.first()->groups.first()->rect;
      EXPECT_EQ(image.pixelColor(box.left() + 4, box.top() + 20), QColor(100, 100, 100));
      const QString svg = dir + "/views.svg";
      view.root->saveToSVG(svg);
      QFile f(svg);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray bytes = f.readAll();
      EXPECT_FALSE(bytes.contains(".Lucida Grande UI"));
      for (const char* name : {"Sans", "Serif", "Empty"}) EXPECT_TRUE(bytes.contains(name)) << name;
    }
  }
  // The empty view shows the invitation filling it.
  CModel model;
  CIconView view(&model);
  view.resize(400, 300);
  view.rebuild();
  EXPECT_EQ(view.root->rect, QRect(0, 0, 400, 300));
  ASSERT_TRUE(view.grab().save(QDir::currentPath() + "/views_empty.png"));
}

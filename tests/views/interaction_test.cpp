/*
 * Drives the icon view with synthetic mouse, key, wheel and focus events, then checks the
 * selection, scroll offset, layout and menu state that result. Most tests fix the display mode,
 * fill a CModel, lay it out in a view of known pixel size and read the outcome back. Two records
 * of the selection are compared: the view's list of panels and the flags on the model's targets,
 * which can differ for a target without a font. Rebuilding the view replaces its panels, so a test
 * that rebuilds must fetch them again from the root or from a target's panel pointer.
 */
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "viewsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using viewsupport::add;
using viewsupport::Modes;

namespace {

// Item rectangles are in content coordinates, so the scroll offsets are subtracted to get the
// widget position that QTest expects. The item must be laid out, and the point 3 pixels inside its
// top-left corner must lie in the visible area.
void click(CIconView& view, CViewItem* item, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPoint p = item->rect.topLeft() + QPoint(3, 3) - QPoint(view.hScroll, view.vScroll);
  QTest::mouseClick(&view, Qt::LeftButton, mods, p);
}

// Reads the model's side of the selection, not the view's list. The tests compare the result as a
// QList, so the order of the targets counts too.
QList<CTargetItem*> selectedTargets(const CModel& model) { return model.selectedTargets(); }

}  // namespace

// Slots 0 and 2 of the box are filled, so its tile 1 exists but shows no target and can't be
// selected.
TEST(ViewSelection, SetAddRemoveKeepTheFlagsAndTheListTogether) {
  Modes modes(0, 1);
  CModel model;
  add(model, "Fam", "Regular", "Grp", 0);
  add(model, "Fam", "Bold", "Grp", 2, 700);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  CStylingGroupPanel* g = view.root->families.first()->groups.first();
  CTargetItemPanel* reg = g->tiles.at(0);
  CTargetItemPanel* empty = g->tiles.at(1);
  // A group adds its tiles that show targets.
  view.selection.set(g);
  // The box and its two filled tiles make three entries. With the box selected, selectedTiles()
  // leaves its tiles out and selectedGroups() stands for them.
  EXPECT_EQ(view.selection.items.size(), 3);
  EXPECT_TRUE(reg->selected);
  EXPECT_FALSE(empty->selected);
  EXPECT_TRUE(view.selection.selectedTiles().isEmpty());
  EXPECT_EQ(view.selection.selectedGroups().size(), 1);
  // A tile deselected directly leaves the list and takes its box along.
  reg->setSelected(false);
  EXPECT_FALSE(g->selected);
  // Of the three entries, the deselected tile and its box are gone, which leaves the Bold tile.
  EXPECT_EQ(view.selection.items.size(), 1);
  for (CViewItem* i : view.selection.items) EXPECT_TRUE(i->selected);
  // Non-selectable items and duplicates change nothing.
  view.selection.set(empty);
  EXPECT_TRUE(view.selection.items.isEmpty());
  view.selection.add(reg).add(reg);
  EXPECT_EQ(view.selection.items.size(), 1);
  view.selection.remove(empty);
  EXPECT_EQ(view.selection.items.size(), 1);
  // Unlike QList::at(), this lookup accepts an index outside the list, on either side, and answers
  // null.
  EXPECT_EQ(view.selection.at(0), reg);
  EXPECT_EQ(view.selection.at(1), nullptr);
  EXPECT_EQ(view.selection.at(-1), nullptr);
  view.selection.set(nullptr);
  EXPECT_TRUE(view.selection.items.isEmpty());
  EXPECT_FALSE(reg->selected);
  // An item not laid out is never hit.
  CViewItem loose(CViewItem::Target, nullptr);
  // An empty QRect has its corners at (0, 0) and (-1, -1), so these two points are the likeliest
  // to be taken for a hit by mistake.
  EXPECT_EQ(loose.itemAt(QPoint(0, 0)), nullptr);
  EXPECT_EQ(loose.itemAt(QPoint(-1, -1)), nullptr);
}

// Runs one click sequence in both modes; the steps build on each other, so the selection left by
// one click is the starting point of the next.
TEST(ViewSelection, PlainCtrlAndShiftClicksInBothModes) {
  // Icon mode acts on modifier clicks at the release and toggles; list mode
  // acts at the press, Shift selecting the range from the first selected.
  struct Case {
    int mode;
    // Number of targets selected after a plain click on tile 0 and a Shift click on tile 2:
    // toggling gives tiles 0 and 2, the range gives 0, 1 and 2.
    int afterShift;
  } cases[] = {{0, 2}, {1, 3}};
  for (const Case& c : cases) {
    Modes modes(c.mode, 1);
    CModel model;
    // The integer division gives weights 400, 400, 700, 700 for slots 0 to 3, which fills the four
    // tiles of one box.
    for (int s = 0; s < 4; ++s) add(model, "Fam", QString("S%1").arg(s), "Grp", s, 400 + 300 * (s / 2));
    viewsupport::ListView shown(model, 600, 400);
    CIconView& view = shown.view;
    QList<CTargetItemPanel*> tiles;
    // Going through displayOrder makes the index in tiles the display position, which the Shift
    // range depends on.
    for (CTargetItem* t : model.displayOrder) tiles.append(dynamic_cast<CTargetItemPanel*>(t->panel));
    ASSERT_EQ(tiles.size(), 4);
    click(view, tiles[1]);
    EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({tiles[1]->target})) << c.mode;
    click(view, tiles[3], Qt::ControlModifier);
    EXPECT_EQ(selectedTargets(model).size(), 2) << c.mode;
    // A plain click on a tile of a multi-selection leaves it alone selected.
    click(view, tiles[3]);
    EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({tiles[3]->target})) << c.mode;
    click(view, tiles[1], Qt::ControlModifier);
    click(view, tiles[3], Qt::ControlModifier);
    // Tile 3 was selected alone. The first Ctrl click adds tile 1, the second takes tile 3 out
    // again, so only tile 1 remains.
    EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({tiles[1]->target})) << c.mode;
    click(view, tiles[0]);
    click(view, tiles[2], Qt::ShiftModifier);
    EXPECT_EQ(selectedTargets(model).size(), c.afterShift) << c.mode;
    // A click on the name row selects the whole family.
    CFamilyNamePanel* row = view.root->families.first()->nameRow;
    // The row's rectangle is used without the scroll offsets, which is right only while the view
    // stands at its origin.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, row->rect.center());
    EXPECT_EQ(selectedTargets(model).size(), 4) << c.mode;
    // Empty space: a modifier keeps the selection, a plain press clears it.
    const QPoint below(5, view.root->rect.bottom() + 20);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, below);
    EXPECT_EQ(selectedTargets(model).size(), 4) << c.mode;
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_TRUE(selectedTargets(model).isEmpty()) << c.mode;
  }
}

// The drag runs upwards, from row 3 to row 1, so the range has to work against the display order.
TEST(ViewSelection, ListDragSelectsTheRangeFromThePressedRow) {
  Modes modes(1, 1);
  CModel model;
  for (int s = 0; s < 4; ++s) add(model, "Fam", QString("S%1").arg(s), "Grp", s, 400 + 300 * (s / 2));
  add(model, "Other", "Regular", "Other", 0);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  ASSERT_EQ(model.displayOrder.size(), 5);
  // Looks the panel up at the time of the call and gives the centre of its row, unscrolled.
  auto at = [&](int i) { return dynamic_cast<CTargetItemPanel*>(model.displayOrder.at(i)->panel)->rect.center(); };
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at(3));
  // A move event names no changed button; the held left button goes in the second button argument,
  // and this marks the move as a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(at(1)), view.mapToGlobal(QPointF(at(1))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  // Looked at between the move and the release, so this is the state during the drag.
  EXPECT_FALSE(view.pressSelects);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at(1));
  // The targets come in display order although the drag ran from 3 to 1. Row 0 and the other
  // family's row 4 stay out.
  EXPECT_EQ(selectedTargets(model),
            QList<CTargetItem*>({model.displayOrder.at(1), model.displayOrder.at(2), model.displayOrder.at(3)}));
}

// Display positions 0 to 3 belong to Alpha, 4 and 5 to Beta; the expected numbers below are such
// positions.
TEST(ViewKeys, NextPreviousAndPageKeysFromAnEmptySelection) {
  Modes modes(0, 1);
  CModel model;
  for (int s = 0; s < 4; ++s) add(model, "Alpha", QString("S%1").arg(s), "Alpha", s, 400 + 300 * (s / 2));
  add(model, "Beta", "Regular", "Beta", 0);
  add(model, "Beta", "Bold", "Beta", 2, 700);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  const QList<CTargetItem*> order = model.displayOrder;
  ASSERT_EQ(order.size(), 6);
  struct Case {
    Qt::Key key;
    // With nothing selected, forward keys step on from the first target (0 to 1) and backward keys
    // back from the last (5 to 4). Page Down takes the first family's first target, and Page Up
    // that of the last family, 4.
    int expected;
  } cases[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 1}, {Qt::Key_Left, 4}, {Qt::Key_Up, 4},
               {Qt::Key_PageDown, 0}, {Qt::Key_PageUp, 4}};
  for (const Case& c : cases) {
    // Without this, a key would start from the selection the case before it left.
    shown.widget.deselect();
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(c.expected)})) << c.key;
  }
  // From a selection: next family, back, and the ends.
  shown.widget.deselect();
  QTest::keyClick(&view, Qt::Key_PageDown);
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(4)}));
  // Beta is the last family, so a further Page Down stays on its first target instead of wrapping
  // round or moving to 5.
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(4)}));
  QTest::keyClick(&view, Qt::Key_PageUp);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(0)}));
  // Shift extends the selection from target 0 to targets 0 and 1.
  QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(selectedTargets(model).size(), 2);
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(5)}));
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(5)}));
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(selectedTargets(model), QList<CTargetItem*>({order.at(0)}));
  int deletes = 0;
  QObject::connect(&shown.widget, &CIconViewWidget::deleteClicked, [&] { ++deletes; });
  QTest::keyClick(&view, Qt::Key_Delete);
  // The key is reported as one signal; the listener decides what to delete.
  EXPECT_EQ(deletes, 1);

  // A single target: neither key moves.
  CModel one;
  add(one, "Solo", "Regular", "Solo", 0);
  viewsupport::ListView single(one, 600, 400);
  // Stepping on from the only target would need position 1, stepping back position -1. Neither
  // exists, so the selection stays empty.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
    QTest::keyClick(&single.view, key);
    EXPECT_TRUE(selectedTargets(one).isEmpty()) << key;
  }
}

TEST(ViewScrolling, WheelBarsAndEnsureVisible) {
  Modes modes(0, 1);
  CModel model;
  for (int f = 0; f < 6; ++f) add(model, QString("Family %1").arg(f), "Regular", QString("G%1").arg(f), 0);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  QScrollBar* v = shown.widget.vBar;
  const int content = view.root->rect.height();
  // The bar checks that follow make sense only if the content is taller than the 400 pixel view.
  ASSERT_GT(content, 400);
  EXPECT_FALSE(v->isHidden());
  EXPECT_EQ(v->maximum(), content - 400);
  EXPECT_EQ(v->pageStep(), 400);
  EXPECT_TRUE(shown.widget.hBar->isHidden());
  // One notch scrolls 30 pixels, also a sideways one.
  for (QPoint angle : {QPoint(0, -120), QPoint(-120, 0), QPoint(0, 120)}) {
    const int before = v->value();
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    // One of the two angle parts is zero, so their sum gives the direction: -120 scrolls forward
    // by 30, 120 back by 30. The upward notch comes last because at value 0 it would have no room.
    EXPECT_EQ(v->value() - before, angle.y() + angle.x() < 0 ? 30 : -30);
    EXPECT_EQ(view.vScroll, v->value());
  }
  // A tile above the visible area comes back with its box below the margin.
  CFontFamilyPanel* last = view.root->families.last();
  auto* tile = dynamic_cast<CTargetItemPanel*>(last->firstTarget());
  ASSERT_NE(tile, nullptr);
  view.ensureItemVisible(tile);
  // A tile below the visible area is brought up just until its bottom meets the view's lower edge,
  // as far as the bar's range allows.
  EXPECT_EQ(v->value(), std::min(v->maximum(), tile->rect.bottom() - 400));
  auto* first = dynamic_cast<CTargetItemPanel*>(view.root->families.first()->firstTarget());
  v->setValue(v->maximum());
  view.ensureItemVisible(first);
  // Scrolling back aligns to the top of the tile's box, not of the tile, and is held at 0 for a
  // box near the start.
  EXPECT_EQ(v->value(), std::max(0, first->group->rect.top() - 37));
  // A target the view does not show (a second Regular in a box): its box.
  v->setValue(0);
  CTargetItem* extra = add(model, last->familyName, "Extra", last->groups.first()->name, 0);
  shown.widget.updateModel();
  // The update has built new panels, so the box is fetched again; the panel pointers taken before
  // it must not be used any more.
  CStylingGroupPanel* box = view.root->families.last()->groups.first();
  // Two targets now claim slot 0 and one tile can show only one of them. Whichever has no panel is
  // picked, so the test doesn't depend on which one won.
  CTargetItem* unshown = extra->panel ? model.targets(box->family->familyName, QString()).first() : extra;
  ASSERT_EQ(unshown->panel, nullptr);
  shown.widget.ensureVisible(unshown);
  EXPECT_EQ(v->value(), std::min(v->maximum(), box->rect.bottom() - 400));
  // A null target scrolls back to the top.
  shown.widget.ensureVisible(nullptr);
  EXPECT_EQ(v->value(), 0);
  // Narrower than one column of boxes: the bar scrolls the difference.
  view.resize(200, 400);
  view.updateLayout();
  EXPECT_FALSE(shown.widget.hBar->isHidden());
  // A range of 34 over a 200 pixel view means that the narrowest layout is 234 pixels wide.
  EXPECT_EQ(shown.widget.hBar->maximum(), 34);
  EXPECT_EQ(shown.widget.hBar->pageStep(), 200);
  view.resize(600, 400);
  view.updateLayout();
  EXPECT_TRUE(shown.widget.hBar->isHidden());
  // The range must return to 0 as well, or a hidden bar could keep the content shifted.
  EXPECT_EQ(shown.widget.hBar->maximum(), 0);
}

TEST(ViewWidget, StoredSelectionFocusAndLookups) {
  Modes modes(0, 1);
  CModel model;
  CTargetItem* a = add(model, "Fam", "Regular", "Grp", 0);
  // The last argument leaves this target without a font.
  CTargetItem* b = add(model, "Fam", "Bold", "Grp", 2, 700, false);
  CTargetItem* placeholder = add(model, "Empty", "", "", 0, 400, false);
  placeholder->placeholder = true;
  placeholder->sgn.clear();
  viewsupport::ListView shown(model, 600, 400);
  CIconViewWidget& w = shown.widget;
  EXPECT_EQ(w.firstSelectedItem(), nullptr);
  // The fontless target's tile is selected, but its target never flagged.
  w.selectAll();
  // Three entries are the Grp box and its two tiles; the placeholder adds none.
  EXPECT_EQ(shown.view.selection.items.size(), 3);
  EXPECT_TRUE(a->selected);
  EXPECT_FALSE(b->selected);
  // The box is in the list too, but the first selected item reported is a tile.
  EXPECT_EQ(w.firstSelectedItem(), dynamic_cast<CViewItem*>(a->panel));
  // The flags survive a rebuild and select the tiles again.
  w.updateModel();
  EXPECT_TRUE(shown.view.selection.items.isEmpty());
  w.restoreSelection();
  // Only the flagged target comes back. The fontless tile and the box had no flag on a target to
  // be restored from.
  EXPECT_EQ(shown.view.selection.items, QList<CViewItem*>({dynamic_cast<CViewItem*>(a->panel)}));
  w.loadSelectionFromItems();
  EXPECT_EQ(shown.view.selection.items.size(), 1);
  // The family Empty is laid out first, so Fam has index 1. The lookup is case-sensitive, as the
  // null for "fam" shows.
  EXPECT_EQ(w.findFamilyPanel("Fam"), w.view->root->families.at(1));
  EXPECT_EQ(w.findFamilyPanel(""), w.view->root->findFamilyPanel("Empty"));
  EXPECT_EQ(w.findFamilyPanel("fam"), nullptr);
  // No panel has this name; both calls have to return without touching one.
  w.editTFN("Nobody");
  w.editSGN("Nobody", a);
  // Focus and the context menu are reported, not handled.
  QList<bool> focus;
  QObject::connect(&w, &CIconViewWidget::gotFocus, [&](bool on) { focus.append(on); });
  // Sending the events directly makes the check independent of whether the platform activates
  // windows.
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  QApplication::sendEvent(&shown.view, &in);
  QApplication::sendEvent(&shown.view, &out);
  EXPECT_EQ(focus, QList<bool>({true, false}));
  QPoint menuAt;
  QObject::connect(&w, &CIconViewWidget::contextMenuRequested, [&](const QPoint& p) { menuAt = p; });
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 205));
  QApplication::sendEvent(&shown.view, &menu);
  // The signal carries the global position, the event's third argument, not the local (5, 5).
  EXPECT_EQ(menuAt, QPoint(105, 205));
  // A tool tip over a tile is the tile's; the event is taken either way.
  auto* tileA = dynamic_cast<CViewItem*>(a->panel);
  ASSERT_NE(tileA, nullptr);
  QHelpEvent tip(QEvent::ToolTip, tileA->rect.center(), shown.view.mapToGlobal(tileA->rect.center()));
  EXPECT_TRUE(QApplication::sendEvent(&shown.view, &tip));
  QHelpEvent none(QEvent::ToolTip, QPoint(5, 390), shown.view.mapToGlobal(QPoint(5, 390)));
  // sendEvent() returns the handler's answer, so true over the empty area near the lower edge
  // means that the event goes no further.
  EXPECT_TRUE(QApplication::sendEvent(&shown.view, &none));
}

TEST(ViewWidget, FocusedViewPaintsItsFrame) {
  Modes modes(0, 1);
  CModel model;
  add(model, "Fam", "Regular", "Grp", 0);
  // Declared after the model and therefore destroyed before it, so the widget never outlives the
  // model it points to.
  CIconViewWidget w;
  w.setModel(&model);
  w.resize(400, 300);
  w.show();
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) GTEST_SKIP() << "this platform activates no window";
  w.view->setFocus();
  ASSERT_TRUE(w.view->hasFocus());
  const QImage focused = w.view->grab().toImage();
  // The translucent blue frame over the dark family background.
  const QColor c = focused.pixelColor(1, 150);
  // The plain background has equal red and blue, so a lead of more than 40 for blue can come only
  // from the frame. The same pixel is read again without focus.
  EXPECT_GT(c.blue(), c.red() + 40);
  w.view->clearFocus();
  const QColor plain = w.view->grab().toImage().pixelColor(1, 150);
  EXPECT_EQ(plain, QColor(60, 60, 60));
}

TEST(ViewRebuild, CollapsedStaysOnlyWhileTheCountIsUnchanged) {
  Modes modes(0, 1);
  CModel model;
  add(model, "Fam", "Regular", "Grp", 0);
  add(model, "Other", "Regular", "Other", 0);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  CFontFamilyPanel* fam = view.root->findFamilyPanel("Fam");
  // A click near the left end of the name row collapses the family, while one on the row's centre
  // selects it.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, fam->nameRow->rect.topLeft() + QPoint(5, 5));
  EXPECT_TRUE(fam->collapsed);
  EXPECT_EQ(fam->rect.height(), 33);
  shown.widget.storeSnapshot();
  view.updateModel();
  // The rebuild makes a new panel, so the family is looked up by name again; the old pointer is no
  // longer valid.
  EXPECT_TRUE(view.root->findFamilyPanel("Fam")->collapsed);
  // A second rebuild without a new snapshot must keep the state as well.
  view.updateModel();
  EXPECT_TRUE(view.root->findFamilyPanel("Fam")->collapsed);
  // The family's count goes from 1 to 2, which opens it again so that the new target is seen.
  add(model, "Fam", "Bold", "Grp", 2, 700);
  view.updateModel();
  EXPECT_FALSE(view.root->findFamilyPanel("Fam")->collapsed);
}

TEST(ParametersMenu, EntriesLookupsAndIcons) {
  // The menu and its action groups are static members; they have to be created before the lookups
  // below can return entries.
  CTargetItemPanel::createParametersMenu();
  QMenu* menu = CTargetItemPanel::parametersMenu;
  ASSERT_NE(menu, nullptr);
  // Three slopes, a separator, thirteen weights, a separator, the widths.
  const QList<QAction*> items = menu->actions();
  // By index: slopes 0 to 2, separator 3, weights 4 to 16, separator 17, and the Width submenu at
  // 18, which makes 19.
  ASSERT_EQ(items.size(), 3 + 1 + 13 + 1 + 1);
  EXPECT_TRUE(items.at(3)->isSeparator());
  EXPECT_TRUE(items.at(17)->isSeparator());
  ASSERT_NE(items.at(18)->menu(), nullptr);
  EXPECT_EQ(items.at(18)->text(), "Width");
  EXPECT_EQ(items.at(18)->menu()->actions().size(), 9);
  struct Weight {
    double weight;
    const char* label;
  } weights[] = {{0, "Thin"},      {150, "Thin"},         {151, "Extra Light"}, {425, "Regular"},
                 {425.5, "News"},  {412.7, "Regular"},    {925, "Black"},       {926, "Extra Black"},
                 {940, "Extra Black"}, {2000, "Extra Black"}};
  for (const Weight& w : weights) EXPECT_EQ(CTargetItemPanel::weightAction(w.weight)->text(), w.label) << w.weight;
  EXPECT_EQ(CTargetItemPanel::widthAction(3.7)->text(), "Condensed");
  // The fraction is cut off, not rounded: 3.7 gives 3, and the action stores it negated as -3. In
  // the same way 0.5 becomes 0, which has no entry.
  EXPECT_EQ(CTargetItemPanel::widthAction(3.7)->data().toInt(), -3);
  EXPECT_EQ(CTargetItemPanel::widthAction(9)->data().toInt(), -9);
  EXPECT_EQ(CTargetItemPanel::widthAction(400), nullptr);
  EXPECT_EQ(CTargetItemPanel::widthAction(0.5), nullptr);
  // Slope names match regardless of case; an unknown name gives null rather than a default.
  EXPECT_EQ(CTargetItemPanel::slopeAction("italic")->text(), "Italic");
  EXPECT_EQ(CTargetItemPanel::slopeAction("OBLIQUE")->text(), "Oblique");
  EXPECT_EQ(CTargetItemPanel::slopeAction("Kursiv"), nullptr);
  // A slope without an entry keeps the check it had.
  CTargetItemPanel::checkParameters("Oblique", 950, 3);
  CTargetItemPanel::checkParameters("Kursiv", 400, 400);
  EXPECT_EQ(CTargetItemPanel::slopeGroup->checkedAction()->text(), "Oblique");
  // Width 400 has no entry either, so Condensed stays from the first call. Weight 400 has one, so
  // that check moves on to Regular.
  EXPECT_EQ(CTargetItemPanel::widthGroup->checkedAction()->text(), "Condensed");
  EXPECT_EQ(CTargetItemPanel::weightGroup->checkedAction()->text(), "Regular");
  // Every entry has its picture.
  for (QActionGroup* g :
       {CTargetItemPanel::slopeGroup, CTargetItemPanel::weightGroup, CTargetItemPanel::widthGroup})
    for (QAction* a : g->actions()) {
      EXPECT_TRUE(a->isCheckable());
      EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->text().toStdString();
    }
}

// Rebuilds through undo and redo, with targets added, removed and moved:
// the sanitizers catch any freed panel or target read on the way.
TEST(ViewRebuild, HundredRebuildsThroughUndoAndRedo) {
  // Steps cycle through copying, removing and moving a target. Each stores its undo state before
  // changing the model, so that undo() has the earlier state to return to.
  Modes modes(0, 1);
  viewsupport::Harness h;
  h.view->resize(600, 400);
  // The four targets share slot 0 but have a group each, so none competes with another for a tile.
  for (int i = 0; i < 4; ++i) add(h.model, "Fam", QString("S%1").arg(i), QString("G%1").arg(i), 0);
  h.model.organize(false, false);
  h.widget->updateModel();
  for (int step = 0; step < 100; ++step) {
    h.storeUndo(step % 3 == 0 ? 2 : 1);
    switch (step % 3) {
      case 0:
        // The remainder keeps the index inside a list that grows and shrinks from step to step.
        h.model.addCopy(*h.model.targetList.at(step % h.model.targetList.size()));
        break;
      case 1: {
        CTargetItem* t = h.model.targetList.at(step % h.model.targetList.size());
        t->selected = true;
        h.model.removeSelected();
        break;
      }
      default:
        // Even steps move to "Moved" and odd ones to "Fam": step 2 moves out, step 5 back, step 8
        // out again.
        h.model.moveToFamily(h.model.targetList.at(step % h.model.targetList.size()),
                             step % 2 ? "Fam" : "Moved");
    }
    // The next step takes its index modulo the list's size, so an empty list would mean a division
    // by zero.
    if (h.model.targetList.isEmpty()) add(h.model, "Fam", "Again", "G", 0);
    h.targetModelChanged(false, false);
    h.widget->updateModel();
    // Leaves a panel of the current tree in the selection just before undo and redo rebuild the
    // view, when a stale pointer would show.
    h.view->selection.set(h.view->root->firstChild() ? h.view->root->firstChild()->firstTarget() : nullptr);
    h.undoStack.undo();
    h.undoStack.redo();
    // Every target the model holds points at a live tile of the new tree or
    // at none.
    for (CTargetItem* t : h.model.targetList)
      if (auto* tile = dynamic_cast<CTargetItemPanel*>(t->panel)) {
        // The link must hold both ways: the tile a target points to has to show that same target.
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
    // The flag is set before the view is created, so the first layout already sees a placeholder.
    add(model, "Empty", "", "", 0)->placeholder = true;
    viewsupport::ListView shown(model, 640, 900);
    CIconView& view = shown.view;
    const QString dir = QDir::currentPath();
    // The pictures go to the working directory, one per mode, and stay there after the test to be
    // looked at.
    const QString png = dir + QString("/views_mode%1.png").arg(mode);
    ASSERT_TRUE(view.picture().save(png));
    if (mode == 0) {
      // The group boxes are the grey of the group colour.
      const QImage image = view.picture();
      const QRect box = view.root->families.first()->groups.first()->rect;
      EXPECT_EQ(image.pixelColor(box.left() + 4, box.top() + 20), QColor(100, 100, 100));
      const QString svg = dir + "/views.svg";
      view.root->saveToSVG(svg);
      QFile f(svg);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray bytes = f.readAll();
      // A font name with a leading dot is private to its system and would not resolve where the
      // SVG is opened elsewhere.
      EXPECT_FALSE(bytes.contains(".Lucida Grande UI"));
      // The family names must occur as readable text in the file, the placeholder's included.
      for (const char* name : {"Sans", "Serif", "Empty"}) EXPECT_TRUE(bytes.contains(name)) << name;
    }
  }
  // The empty view shows the invitation filling it.
  CModel model;
  viewsupport::ListView shown(model, 500, 400);
  CIconView& view = shown.view;
  // With targets the root is as high as its content; without them it takes the view's full size.
  EXPECT_EQ(view.root->rect, QRect(0, 0, 500, 400));
  ASSERT_TRUE(view.picture().save(QDir::currentPath() + "/views_empty.png"));
}

}}  // namespace KESTREL_UNITY_ID

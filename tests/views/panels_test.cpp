/*
 * Checks in pixels where the view puts families, group boxes, tiles, list rows and drop zones,
 * together with a few texts and counts. Each case sets the modes, fills a CModel through add() and
 * then builds a ListView over it; the results are read from view.root down through families,
 * groups and tiles. After a change of size or sort order the layout or the model is updated before
 * anything is read again, and list rows are painted before their flags are looked at.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "viewsupport.h"

// GoogleTest finds a printer of a Qt type only beside the type, in the
// global namespace.
void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(t " << r.top() << ", l " << r.left() << ", b " << r.bottom() << ", r " << r.right() << ")";
}

namespace { namespace KESTREL_UNITY_ID {

using viewsupport::add;
using viewsupport::Modes;

namespace {

// Both corners are inclusive, as QRect takes them from two points: edges(0, 0, 802, 599) is 600
// wide and 803 high.
QRect edges(int t, int l, int b, int r) { return QRect(QPoint(l, t), QPoint(r, b)); }

}  // namespace

namespace {

// A family of `groups` styling groups of one Regular target each.
void addFamily(CModel& model, const QString& family, int groups) {
  // Each target has a group name of its own (G0, G1, ...), so `groups` targets make as many boxes.
  for (int g = 0; g < groups; ++g) add(model, family, QString("S%1").arg(g), QString("G%1").arg(g), 0);
}

// Paints the view into an image, which also sets the list rows' flags.
QImage paintView(CIconView& view) { return view.picture(); }

}  // namespace

TEST(PanelGeometry, BoxesTilesAndFamilyHeightAtZoomOneAndTwo) {
  struct Case {
    double zoom;
    // Tile offsets are taken from the box's corner, band0 from the tile's top. Zoom two does not
    // simply double zoom one: band0 goes from 68 to 137, not 136.
    int boxW, boxH, regX, regY, biX, biY, band0;
  } cases[] = {{1.0, 194, 230, 11, 27, 103, 130, 68}, {2.0, 388, 460, 22, 54, 206, 260, 137}};
  for (const Case& c : cases) {
    Modes modes(0, 1, c.zoom);
    CModel model;
    // Integer division gives slots 0 and 1 weight 400 and slots 2 and 3 weight 700, so one group
    // fills all four tiles.
    for (int s = 0; s < 4; ++s) add(model, "Fam", QString("Style%1").arg(s), "Grp", s, 400 + 300 * (s / 2));
    viewsupport::ListView shown(model, 600, 800);
    CIconView& view = shown.view;
    ASSERT_EQ(view.root->families.size(), 1);
    CStylingGroupPanel* g = view.root->families.first()->groups.value(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rect.size(), QSize(c.boxW, c.boxH)) << c.zoom;
    const QPoint o = g->rect.topLeft();
    EXPECT_EQ(g->tiles.at(0)->rect.topLeft() - o, QPoint(c.regX, c.regY)) << c.zoom;
    EXPECT_EQ(g->tiles.at(3)->rect.topLeft() - o, QPoint(c.biX, c.biY)) << c.zoom;
    const QRect band = g->tiles.at(0)->weightRect();
    EXPECT_EQ(band.top() - g->tiles.at(0)->rect.top(), c.band0) << c.zoom;
    EXPECT_EQ(band.height(), static_cast<int>(10 * c.zoom));
    // Display order is the slot order of the box.
    ASSERT_EQ(model.displayOrder.size(), 4);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(model.displayOrder.at(s)->slv, s);
  }
}

TEST(PanelGeometry, FamilyHeightsColumnsAndRoot) {
  Modes modes(0, 1);
  CModel model;
  addFamily(model, "Alpha", 5);
  addFamily(model, "Beta", 1);
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  CFontFamilyPanel* a = view.root->families.at(0);
  CFontFamilyPanel* b = view.root->families.at(1);
  EXPECT_EQ(a->columns(600), 2);
  // Five groups in two columns need three rows of 250 pixels: 33 + 20 + 3 × 250 = 803.
  EXPECT_EQ(a->heightForWidth(600), 803);
  const int h0 = a->heightForWidth(600);
  const int h1 = b->heightForWidth(600);
  EXPECT_EQ(a->rect, edges(0, 0, h0 - 1, 599));
  // Neighbouring families share a pixel row: Alpha covers rows 0 to 802, and Beta, 303 high, runs
  // from 802 to 1104.
  EXPECT_EQ(b->rect, edges(h0 - 1, 0, h0 + h1 - 2, 599));
  EXPECT_EQ(view.root->rect.height(), h0 + h1 - 2);
  // Below the last family nothing is hit, never the root.
  EXPECT_EQ(view.root->itemAt(QPoint(10, h0 + h1 + 5)), nullptr);
  // A view too narrow for one column puts every group in one row.
  view.resize(100, 400);
  view.updateLayout();
  EXPECT_EQ(a->columns(100), 0);
  EXPECT_EQ(a->heightForWidth(100), 33 + 20 + 250);
  // With no column fitting, the boxes keep their step of 214 and run out of the view: 20, 234,
  // 448, 662, 876.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->groups.at(i)->rect.left(), 20 + i * 214);
}

TEST(PanelGeometry, DropZonesOfTwoRowsAndOfAnEmptyFamily) {
  Modes modes(0, 1);
  CModel model;
  addFamily(model, "Fam", 3);
  // A placeholder alone keeps a family without styling groups visible.
  CTargetItem* ph = add(model, "Empty", "", "", 0);
  // The target is changed before the ListView is built, so the first layout already meets a family
  // without groups.
  ph->placeholder = true;
  ph->sgn.clear();
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  CFontFamilyPanel* fam = view.root->findFamilyPanel("Fam");
  ASSERT_NE(fam, nullptr);
  // Two columns: groups 0 and 1 on row 0, group 2 on the last row.
  const int t0 = fam->rect.top() + 32 + 20, t1 = t0 + 250;
  // The step from l0 to l1 is a 194-pixel box and a gap of 20. Right edges are inclusive, hence
  // 193: the boxes cover columns 20 to 213 and 234 to 427.
  const int l0 = 20, l1 = 234, e0 = l0 + 193, e1 = l1 + 193;
  // An index below 3 means the place before that group, and 3, the number of groups, the place
  // after the last. The marker is a narrower bar inside the zone's rect.
  struct Zone {
    int index;
    QRect rect, marker;
  };
  // Zones are compared by position, so their order counts: above a box, then left of it, with
  // extra zones where a row ends. Index 2 comes three times: right of group 1, then above and left
  // of group 2 on the next row.
  const std::vector<Zone> expected = {
      {0, edges(t0 - 20, l0, t0 - 1, e0), edges(t0 - 15, l0, t0 - 6, e0)},
      {0, edges(t0 - 20, 0, t0 + 229, l0 - 1), edges(t0, 5, t0 + 229, 14)},
      {1, edges(t0 - 20, l1, t0 - 1, e1), edges(t0 - 15, l1, t0 - 6, e1)},
      {1, edges(t0 - 20, l1 - 20, t0 + 229, l1 - 1), edges(t0, l1 - 15, t0 + 229, l1 - 6)},
      {2, edges(t0 - 20, e1, t0 + 229, 598), edges(t0, e1 + 5, t0 + 229, e1 + 15)},
      {2, edges(t1 - 20, l0, t1 - 1, e0), edges(t1 - 15, l0, t1 - 6, e0)},
      {2, edges(t1 - 20, 0, t1 + 249, l0 - 1), edges(t1, 5, t1 + 229, 14)},
      {3, edges(t1 + 229, l0, t1 + 248, e0), edges(t1 + 234, l0, t1 + 243, e0)},
      {3, edges(t1 - 20, e0, t1 + 249, 598), edges(t1, e0 + 5, t1 + 229, e0 + 15)},
  };
  ASSERT_EQ(fam->dropZones.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const CFontFamilyDropTarget* z = fam->dropZones.at(static_cast<qsizetype>(i));
    EXPECT_EQ(z->index, expected[i].index) << i;
    EXPECT_EQ(z->rect, expected[i].rect) << i;
    EXPECT_EQ(z->marker, expected[i].marker) << i;
  }
  // A box wins over the zone pixels it overlaps.
  const QPoint corner(l1 - 1 + 1, t0 + 100);
  EXPECT_EQ(fam->itemAt(corner)->type, CViewItem::StylingGroup);
  EXPECT_EQ(fam->itemAt(QPoint(l1 - 5, t0 + 100))->type, CViewItem::DropZone);

  // The lookup key is not the name shown: this panel is found under an empty string while its
  // familyName is still "Empty".
  CFontFamilyPanel* empty = view.root->findFamilyPanel("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->familyName, "Empty");
  EXPECT_EQ(empty->heightForWidth(600), 33 + 20 + 25);
  ASSERT_EQ(empty->dropZones.size(), 1);
  const QRect r = empty->rect;
  EXPECT_EQ(empty->dropZones.first()->rect, edges(r.top() + 32 + 3, 20, r.bottom() - 5, 579));
  EXPECT_EQ(empty->nameRow->fontCount, 0);
}

TEST(PanelGeometry, CountTextsSkipPlaceholders) {
  EXPECT_EQ(CFamilyNamePanel::countText(0), "(no fonts)");
  EXPECT_EQ(CFamilyNamePanel::countText(1), "(one font)");
  EXPECT_EQ(CFamilyNamePanel::countText(7), "(7 fonts)");
  Modes modes(0, 1);
  CModel model;
  // Seven fonts fall into G0 with slots 0 to 3 and G1 with slots 0 to 2; the placeholder after
  // them is the eighth target and must not be counted.
  for (int i = 0; i < 7; ++i) add(model, "Fam", QString("S%1").arg(i), QString("G%1").arg(i / 4), i % 4);
  add(model, "Fam", "", "G9", 0)->placeholder = true;
  viewsupport::ListView shown(model, 600, 400);
  CIconView& view = shown.view;
  EXPECT_EQ(view.root->families.first()->nameRow->fontCount, 7);
}

TEST(PanelGeometry, ListRowsAtThreeAndSixHundredPixels) {
  Modes modes(1, 1);
  CModel model;
  add(model, "Fam", "Regular", "Fam", 0);
  add(model, "Fam", "Bold", "Fam", 2, 700);
  add(model, "Fam", "Wide", "Fam Wide", 0);
  viewsupport::ListView shown(model, 300, 200);
  CIconView& view = shown.view;
  CFontFamilyPanel* fam = view.root->families.first();
  ASSERT_EQ(fam->groups.size(), 2);
  CTargetItemPanel* row = fam->groups.first()->tiles.first();
  // Without this paint the three flags below would not yet be set for the 300-pixel width; the
  // resize further down needs a new one for the same reason.
  paintView(view);
  EXPECT_EQ(row->rect.width(), 300);
  EXPECT_FALSE(row->buttonsShown);
  EXPECT_FALSE(row->iconsShown);
  EXPECT_FALSE(row->twoColumns);
  EXPECT_EQ(row->textStart(), 144);
  EXPECT_EQ(row->styleNameColumn().right(), 292);
  view.resize(600, 200);
  view.updateLayout();
  paintView(view);
  EXPECT_TRUE(row->buttonsShown);
  EXPECT_TRUE(row->iconsShown);
  EXPECT_TRUE(row->twoColumns);
  // The right margin is the same at both widths: 292 is 7 short of the last column 299, and 592 is
  // 7 short of 599.
  EXPECT_EQ(row->buttonRect(3).right(), 599 - 6 - 1);
  // Groups alternate white and light blue-grey, starting with white.
  const QImage image = paintView(view);
  const QRect g0 = fam->groups.at(0)->rect;
  const QRect g1 = fam->groups.at(1)->rect;
  EXPECT_EQ(image.pixelColor(5, g0.top() + 3), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(5, g1.top() + 3), QColor(240, 243, 245));
  // Typographic sorting puts the whole family in one list.
  listSortOrder = 0;
  // The sort order is a global that the view takes up here. Panels are looked up from view.root
  // again afterwards, not through `fam` or `row`, which were fetched under the old order.
  view.updateModel();
  ASSERT_EQ(view.root->families.first()->groups.size(), 1);
  EXPECT_TRUE(view.root->families.first()->groups.first()->name.isEmpty());
  EXPECT_EQ(view.root->families.first()->groups.first()->tiles.size(), 3);
  EXPECT_TRUE(view.root->families.first()->dropZones.isEmpty());
}

TEST(PanelGeometry, ToolTipAndWeightNumber) {
  Modes modes(0, 1);
  CModel model;
  CTargetItem* t = add(model, "Fam", "Book", "Grp", 0, 412.7);
  t->weightName = "Book";
  t->widthName = "Normal";
  t->slopeName = "Plain";
  viewsupport::ListView shown(model, 600, 400);
  auto* tile = dynamic_cast<CTargetItemPanel*>(t->panel);
  ASSERT_NE(tile, nullptr);
  // The weight is cut, not rounded: 412.7 reads 412. The S line takes "Regular" from slot 0, not
  // from the style name "Book".
  EXPECT_EQ(tile->toolTip(tile->rect.center()), "T: Fam, Book\nS: Grp, Regular\nP: Book (412); Normal; Plain; ");
}

}}  // namespace KESTREL_UNITY_ID

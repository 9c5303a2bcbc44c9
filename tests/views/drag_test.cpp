// Dragging inside the list view, driven with QTest presses, moves and
// releases on the offscreen platform: the drop through the view's own drag
// events, the badges, the picture, auto-scroll counted in timer ticks, and
// the drag out of the view. The platform drag itself runs under Xvfb.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appmodel/addtargets.h"
#include "testsupport.h"
#include "views/cdragthumbnail.h"
#include "viewsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using viewsupport::add;
using viewsupport::Harness;
using viewsupport::Modes;

namespace {

constexpr const char* kNimbusSansBold = "/usr/share/fonts/X11/Type1/NimbusSans-Bold.pfb";
const QString kSampleText = "BEDHIJKLMNPRTU\nAVWXYZCDGOQS\nbdfhijklmnrt\npqaceosuvxyz";

// Ids of the made-up targets:
//   Alpha: group "Sans" (Regular, Bold), group "Text" (Regular);
//   Beta:  group "Serif" (Regular, Italic, Bold; Bold Italic empty).
enum Id { kAlphaSans = 1, kAlphaBold, kAlphaText, kBetaRegular, kBetaItalic, kBetaBold };

// The view shown at a size, over made-up families and, when asked, the real
// NimbusSans-Bold.pfb read as the window reads sources.
struct Fixture {
  Modes modes{0, 1};
  io::ImportOptions options;
  Harness h;
  explicit Fixture(int width = 640, int height = 1200, bool withNimbus = false) {
    add(h.model, "Alpha", "Regular", "Sans", 0);
    add(h.model, "Alpha", "Bold", "Sans", 2, 700);
    add(h.model, "Alpha", "Text", "Text", 0);
    add(h.model, "Beta", "Regular", "Serif", 0);
    add(h.model, "Beta", "Italic", "Serif", 1);
    add(h.model, "Beta", "Bold", "Serif", 2, 700);
    if (withNimbus) {
      io::Parser loader(kNimbusSansBold);
      loader.parse(&options);
      packagesToTargets(h.model, &options, loader.packages(), false);
    }
    h.model.organize(true, true);
    h.widget->resize(width, height);
    h.widget->show();
    h.widget->updateModel();
  }
  ~Fixture() {
    // No drag may outlive a test.
    if (h.view->thumbnail) h.view->endInternalDrag();
  }
  CTargetItemPanel* tile(int id) const { return dynamic_cast<CTargetItemPanel*>(h.model.findById(id)->panel); }
  CStylingGroupPanel* group(const QString& familyName, const QString& name) const {
    if (CFontFamilyPanel* f = h.view->root->findFamilyPanel(familyName))
      for (CStylingGroupPanel* g : f->groups)
        if (g->name == name) return g;
    return nullptr;
  }
  CTargetItemPanel* slot(const QString& familyName, const QString& groupName, int slot) const {
    CStylingGroupPanel* g = group(familyName, groupName);
    if (g)
      for (CTargetItemPanel* t : g->tiles)
        if (t->slot == slot) return t;
    return nullptr;
  }
  // A content point in view coordinates.
  QPoint at(const QPoint& content) const { return content - h.view->scrollOffset(); }
  QPoint centre(CTargetItemPanel* tile) const { return at(tile->sampleRect().center()); }
};

// A move with the left button held and the given keys; QTest's own moves
// carry no keys.
void moveTo(CIconView* view, const QPoint& p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  if (mods == Qt::NoModifier) {
    QTest::mouseMove(view, p);
    return;
  }
  QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton, mods);
  QApplication::sendEvent(view, &move);
}

// Presses on a selected tile (selecting it when it is not) and moves 10
// pixels: the drag starts.
void startDrag(Fixture& f, CTargetItemPanel* tile) {
  const QPoint p = f.centre(tile);
  QTest::mousePress(f.h.view, Qt::LeftButton, Qt::NoModifier, p);
  moveTo(f.h.view, p + QPoint(10, 0));
}

// Pixels of the picture that differ clearly from white and from the frame.
int inkPixels(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 100 && qAlpha(image.pixel(x, y)) == 255) ++n;
  return n;
}

QStringList names(const CTargetItem* t) { return {t->tfn, t->sgn, t->tsn, QString::number(t->slv)}; }

CTargetItem* nimbus(const CModel& model) {
  for (CTargetItem* t : model.targetList)
    if (t->tfn.startsWith("Nimbus")) return t;
  return nullptr;
}

}  // namespace

// The real Type 1 font dragged onto the empty Bold Italic slot of another
// family's box: one step, moved or (with Alt) copied, that Undo takes back.
TEST(DragInView, RealTileOnAnotherFamilysEmptySlotIsOneUndoStep) {
  KESTREL_REQUIRE_FONT(kNimbusSansBold);
  for (const bool alt : {false, true}) {
    SCOPED_TRACE(alt ? "Alt" : "plain");
    Fixture f(640, 1600, true);
    CTargetItem* source = nimbus(f.h.model);
    ASSERT_NE(source, nullptr);
    const QStringList before = names(source);
    const qsizetype count = f.h.model.targetList.size();
    CTargetItemPanel* empty = f.slot("Beta", "Serif", 3);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->target, nullptr);

    startDrag(f, dynamic_cast<CTargetItemPanel*>(source->panel));
    ASSERT_NE(f.h.view->thumbnail, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), f.h.view);
    const Qt::KeyboardModifiers mods = alt ? Qt::AltModifier : Qt::NoModifier;
    moveTo(f.h.view, f.centre(empty), mods);
    EXPECT_EQ(f.h.view->dragTarget, empty);
    EXPECT_TRUE(f.h.view->dropAccepted);
    EXPECT_TRUE(empty->dragHover);
    EXPECT_EQ(f.h.view->thumbnail->copy(), alt);
    QTest::mouseRelease(f.h.view, Qt::LeftButton, mods, f.centre(empty));
    EXPECT_EQ(f.h.view->thumbnail, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    ASSERT_EQ(f.h.undoStack.count(), 1);
    EXPECT_EQ(f.h.undoStack.text(0), alt ? "Copy Target" : "Move Target");
    EXPECT_EQ(f.h.model.targetList.size(), count + (alt ? 1 : 0));
    // Ids come from the font and a copy keeps its original's: the linked
    // target is found by its new place.
    CTargetItem* moved = nullptr;
    for (CTargetItem* t : f.h.model.targetList)
      if (t->tfn == "Beta" && t->slv == 3) moved = t;
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(names(moved), QStringList({"Beta", "Serif", before.at(2), "3"}));
    EXPECT_EQ(f.slot("Beta", "Serif", 3)->target, moved);
    // A move leaves no target behind; a copy leaves the original as it was.
    CTargetItem* original = nimbus(f.h.model);
    if (alt) {
      ASSERT_NE(original, nullptr);
      EXPECT_EQ(names(original), before);
    } else {
      EXPECT_EQ(original, nullptr);
    }

    f.h.undoStack.undo();
    EXPECT_EQ(f.h.model.targetList.size(), count);
    ASSERT_NE(nimbus(f.h.model), nullptr);
    EXPECT_EQ(names(nimbus(f.h.model)), before);
    EXPECT_EQ(f.slot("Beta", "Serif", 3)->target, nullptr);
  }
}

// Empty space and a tile that refuses show the stop badge and take no drop;
// the flag that decides the badge carries over to the next drag.
TEST(DragInView, RefusalsShowTheStopBadgeAndReleaseOverEmptySpaceDropsNothing) {
  Fixture f;
  CIconView* view = f.h.view;
  CTargetItemPanel* empty = f.slot("Beta", "Serif", 3);
  CTargetItemPanel* taken = f.tile(kBetaBold);
  view->dropAccepted = false;
  startDrag(f, f.tile(kAlphaText));
  ASSERT_NE(view->thumbnail, nullptr);
  // The stop badge's red disc, bottom right of the 80-pixel sample.
  auto stopShown = [&] {
    const QImage picture = view->thumbnail->picture()->toImage();
    const QColor c = picture.pixelColor(73, 67);
    return c.red() > 180 && c.green() < 90;
  };
  struct Step {
    const char* where;
    std::function<QPoint()> point;
    CViewItem* target;
    bool accepted;
  };
  const std::vector<Step> steps = {
      {"empty slot", [&] { return f.centre(empty); }, empty, true},
      {"tile with a target", [&] { return f.centre(taken); }, taken, false},
      {"empty slot again", [&] { return f.centre(empty); }, empty, true},
      {"empty space", [&] { return QPoint(view->width() - 3, view->height() - 3); }, nullptr, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.where);
    moveTo(view, s.point());
    EXPECT_EQ(view->dragTarget, s.target);
    EXPECT_EQ(view->dropAccepted, s.accepted);
    EXPECT_EQ(stopShown(), !s.accepted);
    EXPECT_EQ(empty->dragHover, s.target == empty);
  }
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 3, view->height() - 3));
  EXPECT_EQ(view->thumbnail, nullptr);
  EXPECT_EQ(f.h.undoStack.count(), 0);

  // The next drag starts with the picture the last flag asks for.
  for (const bool accepted : {true, false}) {
    view->dropAccepted = accepted;
    startDrag(f, f.tile(kAlphaText));
    ASSERT_NE(view->thumbnail, nullptr);
    EXPECT_EQ(stopShown(), !accepted);
    view->endInternalDrag();
  }
}

// Alt shows the copy badge over a tile or a family's drop zone, never over
// a styling-group panel.
TEST(DragInView, AltShowsTheCopyBadgeExceptOverAStylingGroup) {
  Fixture f;
  CIconView* view = f.h.view;
  startDrag(f, f.tile(kAlphaText));
  ASSERT_NE(view->thumbnail, nullptr);
  CFontFamilyDropTarget* zone = view->root->findFamilyPanel("Beta")->dropZones.value(0);
  ASSERT_NE(zone, nullptr);
  CStylingGroupPanel* box = f.group("Beta", "Serif");
  const struct {
    const char* where;
    QPoint point;
    Qt::KeyboardModifiers mods;
    bool copy;
  } cases[] = {
      {"tile, Alt", f.centre(f.tile(kBetaBold)), Qt::AltModifier, true},
      {"tile, no key", f.centre(f.tile(kBetaBold)), Qt::NoModifier, false},
      {"drop zone, Alt", f.at(zone->rect.center()), Qt::AltModifier, true},
      {"styling group, Alt", f.at(box->nameBand().center()), Qt::AltModifier, false},
      {"empty space, Alt", QPoint(view->width() - 3, view->height() - 3), Qt::AltModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    moveTo(view, c.point, c.mods);
    ASSERT_NE(view->thumbnail, nullptr);
    EXPECT_EQ(view->thumbnail->copy(), c.copy);
  }
  EXPECT_EQ(view->itemAtViewPos(f.at(box->nameBand().center())), box);
  EXPECT_FALSE(CDragThumbnail::copyBadge().isNull());
}

// A selection with an item that cannot be dragged does not start a drag,
// and the move does nothing else.
TEST(DragInView, UndraggableSelectionStartsNothing) {
  Fixture f;
  CIconView* view = f.h.view;
  CTargetItemPanel* tile = f.tile(kAlphaText);
  const QPoint p = f.centre(tile);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p);
  ASSERT_TRUE(tile->selected);
  // A family panel is not draggable.
  CFontFamilyPanel* family = view->root->findFamilyPanel("Beta");
  ASSERT_FALSE(family->isDraggable());
  view->selection.items.append(family);
  moveTo(view, p + QPoint(10, 0));
  EXPECT_EQ(view->thumbnail, nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  view->selection.items.removeOne(family);
  // Without it the same move drags.
  moveTo(view, p + QPoint(12, 0));
  EXPECT_NE(view->thumbnail, nullptr);
}

// The picture: one tile is its image in a 5-pixel frame; several add the
// counts of targets and groups on three lines whose boxes share a row.
TEST(DragInView, PictureOfOneTileAndOfThreeTilesFromTwoGroups) {
  KESTREL_REQUIRE_FONT(kNimbusSansBold);
  Fixture f(640, 1600, true);
  CIconView* view = f.h.view;
  auto* real = dynamic_cast<CTargetItemPanel*>(nimbus(f.h.model)->panel);
  ASSERT_NE(real, nullptr);
  view->selection.set(real);

  const QImage one = view->makeDragPixmap(true).toImage();
  ASSERT_EQ(one.size(), QSize(80 + 10, 80 + 4 + 6));
  const QImage tileImage = real->dragPixmap(1).toImage();
  ASSERT_EQ(tileImage.size(), QSize(80, 80));
  EXPECT_GT(inkPixels(tileImage, tileImage.rect()), 100);  // the sample, not a blank square
  EXPECT_EQ(one.copy(5, 5, 80, 80).convertToFormat(tileImage.format()), tileImage);
  // The frame's grey between the outline and the image.
  EXPECT_EQ(one.pixelColor(3, 45), QColor(100, 100, 100));
  EXPECT_EQ(one.pixelColor(45, 87), QColor(100, 100, 100));
  EXPECT_EQ(qAlpha(one.pixel(0, 0)), 0);  // rounded corner
  EXPECT_EQ(view->dragCaption(), QStringList());

  // Three tiles of two groups: Alpha's Sans (two) and Text (one).
  view->selection.set(f.tile(kAlphaSans));
  view->selection.add(f.tile(kAlphaBold));
  view->selection.add(f.tile(kAlphaText));
  EXPECT_EQ(view->dragCaption(), QStringList({"3 targets", "in", "2 group(s)"}));
  const QImage three = view->makeDragPixmap(true).toImage();
  const QFontMetrics fm = view->fontMetrics();
  const int lh = fm.height();
  const int cw = std::max(85, fm.horizontalAdvance("2 group(s)"));
  ASSERT_EQ(three.size(), QSize(cw + 10, 85 + 3 * lh + 9 + 6));
  // The grey square of the other tiles, offset by 5 behind the first.
  EXPECT_EQ(three.pixelColor(5 + 82, 5 + 82), QColor(Qt::gray));
  // White text in each line's band below the image; nothing white between
  // the image and the first band.
  auto whiteIn = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = 5; x < three.width() - 5; ++x)
        if (qGray(three.pixel(x, y)) > 200) ++n;
    return n;
  };
  const int first = 85 + 9;
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    const int top = first + line * (lh - 1);
    EXPECT_GT(whiteIn(top + 1, top + lh - 2), 5);
  }
  EXPECT_EQ(whiteIn(85 + 5, first - 1), 0);
}

// With the mouse still in the bottom 20 rows the content scrolls 15 pixels
// per timer tick up to the maximum; in the top 20 rows back to 0; elsewhere
// not at all.
TEST(DragInView, AutoScrollStepsFifteenPixelsPerTick) {
  Fixture f(640, 300);
  CIconView* view = f.h.view;
  QScrollBar* bar = f.h.widget->vBar;
  const int maximum = bar->maximum();
  ASSERT_GT(maximum, 100);
  startDrag(f, f.tile(kAlphaText));
  ASSERT_NE(view->thumbnail, nullptr);
  // The timer starts with the first move of the drag.
  EXPECT_EQ(view->autoScrollTimer, 0);
  moveTo(view, f.centre(f.tile(kAlphaText)) + QPoint(12, 0));
  ASSERT_NE(view->autoScrollTimer, 0);
  auto tick = [&] {
    QTimerEvent event(view->autoScrollTimer);
    QApplication::sendEvent(view, &event);
  };
  const int x = view->width() / 2;
  const struct {
    const char* where;
    int y;
    int step;
  } bands[] = {
      {"middle", view->height() / 2, 0},
      {"bottom row", view->height() - 1, 15},
      {"20th row from the bottom", view->height() - 20, 15},
      {"21st row from the bottom", view->height() - 21, 0},
  };
  for (const auto& b : bands) {
    SCOPED_TRACE(b.where);
    bar->setValue(0);
    QCursor::setPos(view->mapToGlobal(QPoint(x, b.y)));
    ASSERT_EQ(view->mapFromGlobal(QCursor::pos()), QPoint(x, b.y));
    tick();
    EXPECT_EQ(bar->value(), b.step);
    ASSERT_NE(view->thumbnail, nullptr);
  }
  bar->setValue(0);
  QCursor::setPos(view->mapToGlobal(QPoint(x, view->height() - 5)));
  std::vector<int> down;
  for (int k = 0; k < maximum / 15 + 3; ++k) {
    tick();
    down.push_back(bar->value());
  }
  for (size_t k = 0; k < down.size(); ++k) EXPECT_EQ(down[k], std::min<int>(15 * (k + 1), maximum)) << k;
  QCursor::setPos(view->mapToGlobal(QPoint(x, 19)));
  tick();
  EXPECT_EQ(bar->value(), maximum - 15);
  QCursor::setPos(view->mapToGlobal(QPoint(x, 20)));
  tick();
  EXPECT_EQ(bar->value(), maximum - 15);
  // The tick keeps the drag target current under the moved content.
  const QPoint still(x, view->height() / 2);
  QCursor::setPos(view->mapToGlobal(still));
  tick();
  EXPECT_EQ(view->dragTarget, view->itemAtViewPos(still));
}

// Leaving the view: the drag target hears it leave, nothing is dropped,
// and a platform drag offers the sample text alone (offscreen it ends at
// once; Qt deletes its drag object later).
TEST(DragInView, LeavingTheViewHandsThePlatformDragTheSampleText) {
  Fixture f;
  CIconView* view = f.h.view;
  CFontFamilyDropTarget* zone = view->root->findFamilyPanel("Beta")->dropZones.value(0);
  ASSERT_NE(zone, nullptr);
  startDrag(f, f.tile(kAlphaText));
  moveTo(view, f.at(zone->rect.center()));
  ASSERT_EQ(view->dragTarget, zone);
  ASSERT_TRUE(zone->highlighted);
  moveTo(view, QPoint(view->width() + 30, 40));
  EXPECT_FALSE(zone->highlighted);
  EXPECT_EQ(view->thumbnail, nullptr);
  EXPECT_EQ(view->dragTarget, nullptr);
  EXPECT_EQ(view->autoScrollTimer, 0);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(f.h.undoStack.count(), 0);
  QDrag* drag = view->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  ASSERT_NE(drag->mimeData(), nullptr);
  EXPECT_EQ(drag->mimeData()->formats(), QStringList({"text/plain"}));
  EXPECT_EQ(drag->mimeData()->text(), kSampleText);
  // The release that follows is an ordinary one.
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() + 30, 40));
  EXPECT_EQ(f.h.undoStack.count(), 0);
}

// Every relayout replaces a family's drop zones. A resize while a drag
// hovers a zone, or after a press on one, leaves the view pointing at no
// freed zone (AddressSanitizer sees any use of one), and the drag goes on:
// the zone now under the still mouse takes over and takes the drop.
TEST(DragInView, ResizeDuringADragLeavesNoFreedZoneInUse) {
  for (const bool dragging : {true, false}) {
    SCOPED_TRACE(dragging ? "a drag hovering a zone" : "a press on a zone");
    Fixture f;
    CIconView* view = f.h.view;
    CFontFamilyDropTarget* zone = view->root->findFamilyPanel("Beta")->dropZones.value(0);
    ASSERT_NE(zone, nullptr);
    const QPoint p = f.at(zone->rect.center());
    if (!dragging) {
      QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p);
      ASSERT_EQ(view->pressedItem, zone);
      f.h.widget->resize(700, 1200);
      EXPECT_EQ(view->pressedItem, nullptr);
      moveTo(view, p + QPoint(12, 0));
      EXPECT_EQ(view->thumbnail, nullptr);
      QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p + QPoint(12, 0));
      EXPECT_EQ(f.h.undoStack.count(), 0);
      continue;
    }
    startDrag(f, f.tile(kAlphaText));
    moveTo(view, p);
    ASSERT_EQ(view->dragTarget, zone);
    ASSERT_TRUE(zone->highlighted);
    for (const int width : {700, 600, 640}) {
      SCOPED_TRACE(width);
      const int before = view->width();
      f.h.widget->resize(width, 1200);
      ASSERT_NE(view->width(), before) << "the view was laid out again";
      ASSERT_NE(view->thumbnail, nullptr);
      auto* now = dynamic_cast<CFontFamilyDropTarget*>(view->itemAtViewPos(p));
      ASSERT_NE(now, nullptr) << "Beta's first zone stays where it was";
      EXPECT_EQ(view->dragTarget, now);
      EXPECT_TRUE(now->highlighted);
      EXPECT_TRUE(view->dropAccepted);
    }
    // The next move and the drop reach live zones only.
    moveTo(view, p + QPoint(1, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p + QPoint(1, 0));
    EXPECT_EQ(view->thumbnail, nullptr);
    ASSERT_EQ(f.h.undoStack.count(), 1);
    EXPECT_EQ(f.h.model.findById(kAlphaText)->tfn, "Beta");
  }
}

// On an X server the platform drag runs its own loop until the button is
// released; a timer looks at the running drag and releases the button.
// Started by the test below through xserver-run; skipped on other platforms.
TEST(DragInView, PlatformDragOnX) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under Xvfb only";
  Fixture f;
  CIconView* view = f.h.view;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.h.widget.get()));
  startDrag(f, f.tile(kAlphaText));
  ASSERT_NE(view->thumbnail, nullptr);
  // With Alt over a tile the copy badge shows on the screen, in the
  // thumbnail's top-left corner.
  moveTo(view, f.centre(f.tile(kBetaBold)), Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->thumbnail));
  QTest::qWait(200);
  ASSERT_NE(view->thumbnail, nullptr);
  EXPECT_TRUE(view->thumbnail->copy());
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QColor badge = screen.pixelColor(view->thumbnail->geometry().topLeft() + QPoint(6, 6));
  EXPECT_GT(badge.green(), badge.red() + 40) << qPrintable(badge.name());
  EXPECT_GT(badge.green(), badge.blue() + 40) << qPrintable(badge.name());

  // The timers run in the platform drag's own loop, the first one there is.
  QStringList seen;
  bool inside = false;
  QTimer::singleShot(300, f.h.widget.get(), [&] {
    if (QDrag* drag = view->findChild<QDrag*>()) {
      inside = true;
      seen = drag->mimeData()->formats();
      seen << drag->mimeData()->text();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() + 30, 40));
  });
  // Escape, should the release miss the drag.
  QTimer::singleShot(3000, f.h.widget.get(), [&] { QTest::keyClick(view, Qt::Key_Escape); });
  moveTo(view, QPoint(view->width() + 30, 40));
  EXPECT_TRUE(inside);
  EXPECT_EQ(seen, QStringList({"text/plain", kSampleText}));
  EXPECT_EQ(view->thumbnail, nullptr);
  EXPECT_EQ(f.h.undoStack.count(), 0);
  std::printf("platform drag checked on %s\n", qPrintable(QGuiApplication::platformName()));
}

TEST(DragInView, PlatformDragUnderXvfb) {
  if (testsupport::run("command -v xvfb-run >/dev/null 2>&1").first != 0) KESTREL_MISSING("xvfb-run (xvfb)");
  // libxkbcommon-x11 reads past the end of its key map names (see the
  // preview's Xvfb test): the strict string check is off for this run.
  // No session bus: the xcb theme's connection to one is a leak whose
  // suppression costs the sanitizer a read of the debug information. The
  // drag's debug lines are asked for.
  const std::string command =
      "LANG=C.UTF-8 LC_ALL=C.UTF-8 ASAN_OPTIONS=\"$ASAN_OPTIONS:strict_string_checks=0\" QT_QPA_PLATFORM=xcb "
      "QT_LOGGING_RULES=kestrel.app.debug=true "
      "DBUS_SESSION_BUS_ADDRESS=disabled: timeout 120 '" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x1000x24 -- '" +
      QCoreApplication::applicationFilePath().toStdString() + "' --gtest_filter=DragInView.PlatformDragOnX 2>&1";
  const auto [status, output] = testsupport::run(command);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("platform drag checked on xcb"), std::string::npos) << output;
  EXPECT_NE(output.find("drag BEGIN"), std::string::npos) << output;
  EXPECT_NE(output.find("drag END"), std::string::npos) << output;
}

}}  // namespace KESTREL_UNITY_ID

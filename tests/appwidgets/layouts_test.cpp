#include <QLabel>

#include <gtest/gtest.h>

#include <vector>

#include "appwidgets/yhtrimlayout.h"
#include "appwidgets/ywraplayout.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using widgetsupport::Box;

namespace {

// A bar: unregistered U (6) and a stretch, then A (priority 0, 50), C
// (priority 1, 30 wide but reserving 24), a spacer of 10 (priority 3) and
// B1 B2 B3 (priority 4, 30 each). Margins 10, spacing 0. Running sums in
// priority order: U 6, A 56, C 80, spacer 90, B1 120, B2 150, B3 180.
struct Bar {
  QWidget host;
  YHTrimLayout* layout;
  Box *u, *a, *c, *b1, *b2, *b3;
  QWidget* spacer;

  Bar() {
    layout = new YHTrimLayout(&host);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(0);
    u = new Box(6, 20);
    a = new Box(50, 20);
    c = new Box(30, 20);
    b1 = new Box(30, 20);
    b2 = new Box(30, 20);
    b3 = new Box(30, 20);
    layout->addWidget(u);
    layout->addStretch(0);
    layout->addPriorityWidget(b1, 4, -1);
    layout->addPriorityWidget(a, 0, -1);
    layout->addPriorityWidget(b2, 4, -1);
    layout->addPrioritySpacer(10, 3);
    spacer = layout->itemAt(layout->count() - 1)->widget();
    layout->addPriorityWidget(c, 1, 24);
    layout->addPriorityWidget(b3, 4, -1);
  }
  // Runs one pass over a contents width of `room`.
  void pass(int room) { layout->setGeometry(QRect(0, 0, room + 20, 28)); }
  QString visible() const {
    QString s;
    for (auto [name, w] : std::vector<std::pair<const char*, QWidget*>>{
             {"U", u}, {"A", a}, {"C", c}, {"S", spacer}, {"B1", b1}, {"B2", b2}, {"B3", b3}})
      if (!w->isHidden()) s += QString(name) + " ";
    return s.trimmed();
  }
};

TEST(TrimLayout, HidesWholePriorityClassesByWidth) {
  const struct {
    int room;
    const char* visible;
  } cases[] = {
      {180, "U A C S B1 B2 B3"},
      {179, "U A C S"},  // only B3 overflows, yet B1 and B2 go with it
      {90, "U A C S"},
      {89, "U A C"},  // the spacer carries priority 3 and goes as a widget
      {80, "U A C"},  // C reserves 24 although it is 30 wide
      {79, "U A"},
      {55, "U"},
      {-10, "U"},  // narrower than the margins: every registered widget hidden
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    Bar bar;
    bar.pass(c.room);
    EXPECT_EQ(bar.visible(), QString(c.visible));
  }
}

TEST(TrimLayout, EveryPassShowsWhatFitsAgain) {
  Bar bar;
  bar.pass(100);
  EXPECT_EQ(bar.visible(), QString("U A C S"));
  bar.pass(200);  // widened: the captions come back
  EXPECT_EQ(bar.visible(), QString("U A C S B1 B2 B3"));
  bar.a->hide();  // hidden by other code
  bar.b2->hide();
  bar.pass(200);
  EXPECT_EQ(bar.visible(), QString("U A C S B1 B2 B3"));
}

TEST(TrimLayout, UnreservedWidgetsCountTheirOwnMinimumWidth) {
  // A 20-pixel hint under a minimum width of 60 set by the form counts 60.
  const struct {
    int room;
    bool shown;
  } cases[] = {{110, true}, {109, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    QWidget host;
    auto* layout = new YHTrimLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* a = new Box(50, 20);
    auto* wide = new Box(20, 20);
    wide->setMinimumWidth(60);
    layout->addPriorityWidget(a, 0, -1);
    layout->addPriorityWidget(wide, 1, -1);
    layout->setGeometry(QRect(0, 0, c.room, 20));
    EXPECT_EQ(!wide->isHidden(), c.shown);
    EXPECT_FALSE(a->isHidden());
  }
}

TEST(TrimLayout, MinimumWidthIsZero) {
  Bar bar;
  EXPECT_EQ(bar.layout->minimumSize().width(), 0);
  EXPECT_GT(bar.layout->minimumSize().height(), 0);
}

// A widget that offers a smaller form through "compact": 80 wide, 40 compact.
class Shrinking : public QWidget {
 public:
  Shrinking() { setProperty("compact", false); }
  QSize minimumSizeHint() const override { return QSize(property("compact").toBool() ? 40 : 80, 20); }
  QSize sizeHint() const override { return minimumSizeHint(); }
};

TEST(TrimLayout, CompactFormBeforeHiding) {
  const struct {
    int room;
    bool compact;
    bool shown;
  } cases[] = {
      {130, false, true},  // 50 + 80 fits
      {129, true, true},   // 50 + 80 overflows, 50 + 40 fits
      {89, true, false},   // even the compact form overflows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    QWidget host;
    auto* layout = new YHTrimLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* a = new Box(50, 20);
    auto* s = new Shrinking;
    layout->addPriorityWidget(a, 0, -1);
    layout->addPriorityWidget(s, 2, -1);
    layout->setGeometry(QRect(0, 0, 200, 20));  // a wide pass first: compact reset to false
    layout->setGeometry(QRect(0, 0, c.room, 20));
    EXPECT_EQ(s->property("compact").toBool(), c.compact);
    EXPECT_EQ(!s->isHidden(), c.shown);
  }
}

// A1 A2 | B1 B2: four 20 × 10 items around a 10-pixel spacer, no spacing and
// no margins.
struct Flow {
  QWidget host;
  YWrapLayout* layout;
  Box *a1, *a2, *b1, *b2;

  explicit Flow(YWrapLayout::WrapMode mode) {
    layout = new YWrapLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(0);
    layout->setWrapMode(mode);
    a1 = new Box(20, 10);
    a2 = new Box(20, 10);
    b1 = new Box(20, 10);
    b2 = new Box(20, 10);
    layout->addWidget(a1);
    layout->addWidget(a2);
    layout->addSpacer(10);
    layout->addWidget(b1);
    layout->addWidget(b2);
  }
};

TEST(WrapLayout, LinesAndHeightsInBothModes) {
  using Mode = YWrapLayout::WrapMode;
  const struct {
    Mode mode;
    int width;
    QPoint a1, a2, b1, b2;
    int height;
  } cases[] = {
      // The line holds A1 A2, the spacer and B1 but not B2: the group moves
      // down as a whole, or only B2 does.
      {YWrapLayout::WrapAtSpacers, 80, {0, 0}, {20, 0}, {0, 10}, {20, 10}, 20},
      {YWrapLayout::WrapAnywhere, 80, {0, 0}, {20, 0}, {50, 0}, {0, 10}, 20},
      // The spacer does not fit after A2: dropped at the break, so B1 starts
      // the next line at x 0.
      {YWrapLayout::WrapAtSpacers, 40, {0, 0}, {20, 0}, {0, 10}, {20, 10}, 20},
      {YWrapLayout::WrapAnywhere, 40, {0, 0}, {20, 0}, {0, 10}, {20, 10}, 20},
      // Everything on one line.
      {YWrapLayout::WrapAtSpacers, 90, {0, 0}, {20, 0}, {50, 0}, {70, 0}, 10},
      // A group too wide for a line of its own breaks inside itself.
      {YWrapLayout::WrapAtSpacers, 30, {0, 0}, {0, 10}, {0, 20}, {0, 30}, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " at " << c.width);
    Flow f(c.mode);
    EXPECT_EQ(f.layout->heightForWidth(c.width), c.height);
    f.layout->setGeometry(QRect(0, 0, c.width, 100));
    EXPECT_EQ(f.a1->pos(), c.a1);
    EXPECT_EQ(f.a2->pos(), c.a2);
    EXPECT_EQ(f.b1->pos(), c.b1);
    EXPECT_EQ(f.b2->pos(), c.b2);
    // A real pass makes the parent as tall as the content.
    EXPECT_EQ(f.host.minimumHeight(), c.height);
  }
}

TEST(WrapLayout, SpacerNeverStartsALine) {
  QWidget host;
  auto* layout = new YWrapLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(0);
  layout->setVerticalSpacing(0);
  layout->addSpacer(10);
  auto* a = new Box(20, 10);
  layout->addWidget(a);
  layout->setGeometry(QRect(0, 0, 50, 50));
  EXPECT_EQ(a->pos(), QPoint(0, 0));
}

TEST(WrapLayout, HiddenWidgetsTakeNoRoom) {
  Flow f(YWrapLayout::WrapAtSpacers);
  f.a2->hide();
  f.layout->setGeometry(QRect(0, 0, 80, 100));
  EXPECT_EQ(f.b1->pos(), QPoint(30, 0));
  EXPECT_EQ(f.b2->pos(), QPoint(50, 0));
}

TEST(WrapLayout, MarginsAndSpacingsCount) {
  Flow f(YWrapLayout::WrapAtSpacers);
  f.layout->setContentsMargins(5, 4, 0, 3);
  f.layout->setHorizontalSpacing(4);
  f.layout->setVerticalSpacing(2);
  // 5 + A1 20 + 4 + A2 20 + 4 + spacer 10 + B1 20 + 4 + B2 20 = 107.
  EXPECT_EQ(f.layout->heightForWidth(107), 4 + 10 + 3);
  EXPECT_EQ(f.layout->heightForWidth(106), 4 + 10 + 2 + 10 + 3);
  QWidget empty;
  auto* none = new YWrapLayout(&empty);
  none->setContentsMargins(5, 4, 0, 3);
  EXPECT_EQ(none->heightForWidth(100), 7);  // no items: t + b
}

TEST(WrapLayout, HeightForWidthCachedPerWidth) {
  Flow f(YWrapLayout::WrapAtSpacers);
  EXPECT_EQ(f.layout->heightForWidth(90), 10);
  f.b2->hide();  // the cache is kept until another width is asked
  EXPECT_EQ(f.layout->heightForWidth(90), 10);
  EXPECT_EQ(f.layout->heightForWidth(70), 10);
  f.b2->show();
  EXPECT_EQ(f.layout->heightForWidth(70), 10);
  EXPECT_EQ(f.layout->heightForWidth(90), 10);
  EXPECT_EQ(f.layout->heightForWidth(69), 20);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

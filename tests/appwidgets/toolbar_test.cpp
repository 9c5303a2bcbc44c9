#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "appmodel/uizoom.h"
#include "appwidgets/thetoolbar.h"
#include "appwidgets/yhtrimlayout.h"
#include "appwidgets/zoom.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

// The main window's part: the slot the profile selector reaches.
class ToolbarOwner : public QWidget {
  Q_OBJECT

 public:
  QList<QAction*> chosen;
  QString textWhenChosen;
  QLabel* profileLabel = nullptr;

 public slots:
  void profileSelected(QAction* action) {
    chosen.append(action);
    if (profileLabel) textWhenChosen = profileLabel->text();
  }
};

namespace {

struct Actions {
  QObject owner;
  QList<QAction*> list;
  Actions() {
    const char* names[] = {"Show Preview Panel", "Show Font Info Panel", "Show Glyph Map Window",
                           "Convert All", "Add Font Files", "Add Folder", "Add Installed",
                           "Icon View", "List View"};
    // The main window's icons: two states for the show-panel toggles, an
    // empty picture where the button draws its own.
    const char* icons[] = {"preview", "info", "glyphmap"};
    for (int i = 0; i < 9; ++i) {
      QIcon icon(":/images/resources/empty.png");
      if (i < 3) {
        icon = QIcon(QString(":/images/resources/%1@2x.png").arg(icons[i]));
        icon.addFile(QString(":/images/resources/%1_on@2x.png").arg(icons[i]), QSize(), QIcon::Normal, QIcon::On);
      }
      list.append(new QAction(icon, names[i], &owner));
    }
    for (int i : {0, 1, 2, 7, 8}) list[i]->setCheckable(true);
  }
};

// A bar as the main window builds it, at zoom z, inside its owner.
struct Bar {
  ToolbarOwner owner;
  TheToolbar* bar;
  Actions actions;
  double z;

  explicit Bar(double zoom) : z(zoom) {
    setUiZoom(zoom);
    bar = new TheToolbar(&owner, zoom);
    bar->setActions(actions.list);
    zoomWidgetTree(bar);
    setUiZoom(1.0);
    owner.resize(2000, 200);
    owner.show();
  }
  int t(int v) const { return static_cast<int>(v * z); }  // scaled and truncated
  void setWidth(int w) {
    bar->setGeometry(0, 0, w, bar->height());
    widgetsupport::settleLayouts();
  }
};

// One row of the layout: the item's widget, its priority, the width the pass
// reserves for it and, for spacers, the spacer width.
struct Row {
  QWidget* widget;
  int priority;
  int reserved;
};

std::vector<Row> rows(const Bar& b) {
  TheToolbar* t = b.bar;
  std::vector<QWidget*> spacers;
  for (int i = 0; i < t->trimLayout()->count(); ++i)
    if (auto* s = qobject_cast<YHTrimSpacerItem*>(t->trimLayout()->itemAt(i)->widget())) spacers.push_back(s);
  EXPECT_EQ(spacers.size(), 7u);
  // The widget's own minimum width: the form's (the options block: 250
  // scaled), else its minimum size hint.
  auto minimum = [](QWidget* w) { return w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width(); };
  return {
      {t->buttonModeIcons, 3, b.t(24)},      {t->buttonModeList, 3, b.t(24)},
      {spacers[0], 3, b.t(20)},              {t->buttonShowPreview, 3, b.t(24)},
      {spacers[1], 4, b.t(2)},               {t->selectorShowPreview, 4, minimum(t->selectorShowPreview)},
      {spacers[2], 3, b.t(12)},              {t->buttonShowInfo, 3, b.t(24)},
      {spacers[3], 4, b.t(2)},               {t->selectorShowInfo, 4, minimum(t->selectorShowInfo)},
      {spacers[4], 3, b.t(12)},              {t->buttonShowMap, 3, b.t(24)},
      {spacers[5], 4, b.t(2)},               {t->selectorShowMap, 4, minimum(t->selectorShowMap)},
      {t->widgetOptions, 1, minimum(t->widgetOptions)}, {spacers[6], 0, b.t(24)},
      {t->buttonConvert, 0, b.t(52)},
  };
}

TEST(TheToolbar, TrimsEachPriorityClassInTurn) {
  REQUIRE_PINNED_FONT();
  for (double z : {1.0, 1.25}) {
    SCOPED_TRACE(z);
    Bar b(z);
    const int margin = b.t(16);
    EXPECT_EQ(b.bar->trimLayout()->contentsMargins(), QMargins(margin, b.t(2), margin, b.t(2)));
    EXPECT_EQ(b.bar->height(), qRound(58 * z));
    std::vector<Row> all = rows(b);
    // The spacers are 20, 2, 12, 2, 12, 2 and 24 wide, scaled and truncated.
    std::vector<int> spacerWidths;
    for (const Row& r : all)
      if (auto* s = qobject_cast<YHTrimSpacerItem*>(r.widget)) spacerWidths.push_back(s->spacerWidth());
    EXPECT_EQ(spacerWidths, (std::vector<int>{b.t(20), b.t(2), b.t(12), b.t(2), b.t(12), b.t(2), b.t(24)}));

    // The room needed to keep every priority up to p.
    auto need = [&](int p) {
      int sum = 0;
      for (const Row& r : all)
        if (r.priority <= p) sum += r.reserved;
      return sum;
    };
    const struct {
      int keep;  // highest priority still shown, -1 none
      int room;
    } steps[] = {{4, need(4)}, {3, need(4) - 1}, {1, need(3) - 1}, {0, need(1) - 1}, {-1, need(0) - 1}};
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << "room " << step.room);
      const int width = step.room + 2 * margin;
      b.setWidth(width);
      QImage grab = b.bar->grab().toImage();
      EXPECT_EQ(grab.size(), QSize(width, qRound(58 * z)));
      EXPECT_EQ(QColor(grab.pixel(0, 0)), QColor(Qt::white));
      for (const Row& r : all)
        EXPECT_EQ(!r.widget->isHidden(), r.priority <= step.keep) << r.widget->metaObject()->className() << " "
                                                                   << r.widget->objectName().toStdString();
      if (step.keep < 0 || step.keep == 4) continue;  // at the exact fit the real widths overflow
      // Left group from the left margin, right group from the right margin,
      // the middle group in a row; each widget as wide as its minimum.
      TheToolbar* t = b.bar;
      // A widget's own minimum: the form's fixed or minimum width where it
      // has one (buttons 30 → 38, options 250 → 313 at 1.25), else its hint.
      auto width_of = [](QWidget* w) { return w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width(); };
      int x = width - margin;
      x -= width_of(t->buttonConvert);
      EXPECT_EQ(t->buttonConvert->x(), x);
      x -= b.t(24);
      if (step.keep >= 1) {
        x -= width_of(t->widgetOptions);
        EXPECT_EQ(t->widgetOptions->x(), x);
      }
      if (step.keep >= 3) {
        EXPECT_EQ(t->buttonModeIcons->x(), margin);
        EXPECT_EQ(t->buttonModeList->x(), margin + width_of(t->buttonModeIcons));
        EXPECT_EQ(t->buttonShowInfo->x(), t->buttonShowPreview->x() + width_of(t->buttonShowPreview) + b.t(12));
        EXPECT_EQ(t->buttonShowMap->x(), t->buttonShowInfo->x() + width_of(t->buttonShowInfo) + b.t(12));
        EXPECT_GE(t->buttonShowPreview->x() - b.t(20), t->buttonModeList->x() + width_of(t->buttonModeList));
      }
    }
  }
}

TEST(TheToolbar, CaptionsReturnAndPositionsWhenWide) {
  REQUIRE_PINNED_FONT();
  Bar b(1.25);
  b.setWidth(400);
  EXPECT_TRUE(b.bar->selectorShowInfo->isHidden());
  b.setWidth(1600);
  TheToolbar* t = b.bar;
  for (QWidget* w : {static_cast<QWidget*>(t->selectorShowPreview), static_cast<QWidget*>(t->selectorShowInfo),
                     static_cast<QWidget*>(t->selectorShowMap)})
    EXPECT_FALSE(w->isHidden());
  EXPECT_EQ(t->selectorShowPreview->x(), t->buttonShowPreview->x() + t->buttonShowPreview->width() + b.t(2));
  EXPECT_EQ(t->buttonShowInfo->x(), t->selectorShowPreview->x() + t->selectorShowPreview->width() + b.t(12));
  EXPECT_EQ(t->selectorShowPreview->width(), t->selectorShowPreview->minimumSizeHint().width());
  // Sizes from the form, zoomed: 30 × 23 → 38 × 29, 52 × 50 → 65 × 63.
  EXPECT_EQ(t->buttonModeIcons->size(), QSize(38, 29));
  EXPECT_EQ(t->buttonConvert->size(), QSize(65, 63));
  EXPECT_EQ(t->buttonConvert->iconSize(), QSize(65, 58));
}

TEST(TheToolbar, PaintsTopLineGradientAndBottomLine) {
  for (double z : {1.0, 1.25}) {
    SCOPED_TRACE(z);
    Bar b(z);
    b.setWidth(1200);
    QImage image = b.bar->grab().toImage();
    const int h = image.height();
    ASSERT_EQ(h, qRound(58 * z));
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(Qt::white));
    QColor low(image.pixel(1, h - 2));
    EXPECT_NEAR(low.red(), 0xca, 3);
    EXPECT_NEAR(low.green(), 0xca, 3);
    EXPECT_EQ(QColor(image.pixel(1, h - 1)), QColor(176, 176, 176));
    EXPECT_NEAR(QColor(image.pixel(1, 1)).red(), 0xef, 3);
  }
}

TEST(TheToolbar, ActionsBindToButtonsAndCaptions) {
  Bar b(1.0);
  TheToolbar* t = b.bar;
  QList<QAction*>& a = b.actions.list;
  EXPECT_EQ(t->boundActions(), a);
  EXPECT_EQ(t->buttonShowPreview->defaultAction(), a[0]);
  EXPECT_EQ(t->buttonShowInfo->defaultAction(), a[1]);
  EXPECT_EQ(t->buttonShowMap->defaultAction(), a[2]);
  EXPECT_EQ(t->buttonConvert->defaultAction(), a[3]);
  EXPECT_EQ(t->buttonModeIcons->defaultAction(), a[7]);
  EXPECT_EQ(t->buttonModeList->defaultAction(), a[8]);
  EXPECT_EQ(t->selectorShowPreview->actions(), QList<QAction*>{a[0]});
  // Entries 4 to 6 reach no control of the bar.
  for (int i : {4, 5, 6}) EXPECT_TRUE(a[i]->associatedObjects().isEmpty()) << i;

  // A click on a caption toggles the same action as its button.
  a[1]->setChecked(true);
  b.setWidth(1600);
  QTest::mousePress(t->selectorShowInfo, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(a[1]->isChecked());
  EXPECT_FALSE(t->buttonShowInfo->isChecked());

  // Not nine: nothing is bound.
  Bar other(1.0);
  other.bar->setActions(QList<QAction*>(a.begin(), a.begin() + 8));
  EXPECT_TRUE(other.bar->boundActions() == other.actions.list);
}

TEST(TheToolbar, ProfileChoiceReachesTheOwnerDestinationTextStays) {
  Bar b(1.0);
  TheToolbar* t = b.bar;
  b.owner.profileLabel = t->selectorProfiles;
  QObject holder;
  QList<QAction*> profiles{new QAction("OpenType PS (optimized)", &holder), new QAction("Web Font Kit", &holder)};
  QList<QAction*> destinations{new QAction("Desktop", &holder), new QAction("Ask", &holder)};
  t->setProfileActions(profiles);
  t->setDestinationActions(destinations);
  t->setDestinationText("Desktop | By Family");
  b.setWidth(1600);

  auto choose = [](YSelector* s, int index) {
    QTimer::singleShot(0, [index] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      menu->setActiveAction(menu->actions().at(index));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(4, 4));
  };
  choose(t->selectorProfiles, 1);
  ASSERT_EQ(b.owner.chosen.size(), 1);
  EXPECT_EQ(b.owner.chosen[0], profiles[1]);
  EXPECT_EQ(b.owner.textWhenChosen, QString("Web Font Kit"));  // set before the slot runs

  QSignalSpy activated(t->selectorDestinations, &YSelector::actionActivated);
  choose(t->selectorDestinations, 1);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(t->selectorDestinations->text(), QString("Desktop | By Family"));
  EXPECT_EQ(b.owner.chosen.size(), 1);
}

TEST(Resources, EveryNamedImageLoads) {
  for (const char* n : widgetsupport::kImageNames) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(QPixmap(QString(":/images/") + n).isNull());
  }
  QImage about(":/images/resources/kestrel-about.png");
  EXPECT_EQ(about.size(), QSize(660, 419));
  EXPECT_LT(qAlpha(about.pixel(0, 0)), 200);  // the corners let presses through
  EXPECT_EQ(qAlpha(about.pixel(330, 200)), 255);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

#include "toolbar_test.moc"

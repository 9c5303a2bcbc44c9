#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "appmodel/uizoom.h"
#include "appwidgets/zoom.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// A small form: a 13 pt label, a 9 pixel label, a 120 × 24 minimum with an
// unlimited maximum width, margins 18 and spacing 6, a nested form layout
// with spacing 0 and 6, a tool button with a 26 × 23 icon.
struct Tree {
  QWidget root;
  QLabel* points;
  QLabel* pixels;
  QWidget* sized;
  QWidget* formHolder;
  QFormLayout* form;
  QToolButton* button;
  QVBoxLayout* layout;

  Tree() {
    layout = new QVBoxLayout(&root);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(6);
    points = new QLabel("points", &root);
    QFont pt = points->font();
    pt.setPointSize(13);
    points->setFont(pt);
    pixels = new QLabel("pixels", &root);
    QFont px = pixels->font();
    px.setPixelSize(9);
    pixels->setFont(px);
    sized = new QWidget(&root);
    sized->setMinimumSize(120, 24);
    formHolder = new QWidget(&root);
    form = new QFormLayout(formHolder);
    form->setHorizontalSpacing(0);
    form->setVerticalSpacing(6);
    button = new QToolButton(&root);
    button->setIconSize(QSize(26, 23));
    for (QWidget* w : {static_cast<QWidget*>(points), static_cast<QWidget*>(pixels), sized, formHolder,
                       static_cast<QWidget*>(button)})
      layout->addWidget(w);
  }
};

TEST(Zoom, ScalesFontsSizesMarginsAndIcons) {
  struct Case {
    double factor;
    double points;
    int pixels;
    QSize minimum;
    int margin;
    int spacing;
    int formHorizontal;
    int formVertical;
    QSize icon;
  };
  const Case cases[] = {
      // 22.5 and 7.5 round up (halves away from zero); 32.5 × 28.75 → 33 × 29; 11.25 px truncates to 11.
      {1.25, 16.25, 11, QSize(150, 30), 23, 8, 0, 8, QSize(33, 29)},
      // 13.5 → 14, 4.5 → 5, a spacing of 0 stays 0; 6.75 px truncates to 6.
      {0.75, 9.75, 6, QSize(90, 18), 14, 5, 0, 5, QSize(20, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Tree t;
    scaleWidgetFonts(&t.root, c.factor);
    scaleWidgetSizes(&t.root, c.factor);
    EXPECT_DOUBLE_EQ(t.points->font().pointSizeF(), c.points);
    EXPECT_EQ(t.pixels->font().pixelSize(), c.pixels);
    EXPECT_EQ(t.sized->minimumSize(), c.minimum);
    EXPECT_EQ(t.sized->maximumWidth(), QWIDGETSIZE_MAX);  // values above 9999 are kept
    EXPECT_EQ(t.layout->contentsMargins(), QMargins(c.margin, c.margin, c.margin, c.margin));
    EXPECT_EQ(t.layout->spacing(), c.spacing);
    EXPECT_EQ(t.form->horizontalSpacing(), c.formHorizontal);
    EXPECT_EQ(t.form->verticalSpacing(), c.formVertical);
    EXPECT_EQ(t.button->iconSize(), c.icon);
    EXPECT_EQ(t.button->property("iconSize").toSize(), c.icon);
  }
}

TEST(Zoom, FontsScaledOnceThroughInheritance) {
  // A child inheriting its parent's font is made explicit before the parent
  // changes, so it is scaled once, not twice.
  QWidget parent;
  QFont f = parent.font();
  f.setPointSize(12);
  parent.setFont(f);
  QLabel child("inherits", &parent);
  scaleWidgetFonts(&parent, 1.5);
  EXPECT_DOUBLE_EQ(parent.font().pointSizeF(), 18);
  EXPECT_DOUBLE_EQ(child.font().pointSizeF(), 18);
}

TEST(Zoom, GeometryOfDialogsAndChildren) {
  QDialog dialog;
  dialog.setGeometry(100, 50, 200, 100);
  QWidget child(&dialog);
  child.setGeometry(10, 20, 40, 30);
  scaleWidgetSizes(&dialog, 1.25);
  EXPECT_EQ(dialog.pos(), QPoint(100, 50));  // a dialog keeps its position
  EXPECT_EQ(dialog.size(), QSize(250, 125));
  EXPECT_EQ(child.geometry(), QRect(13, 25, 50, 38));  // 12.5 and 37.5 round up
}

TEST(Zoom, FactorOneTouchesNothing) {
  setUiZoom(1.0);
  Tree t;
  QFont before = t.root.font();
  QRect geometry = t.sized->geometry();
  zoomWidgetTree(&t.root);
  EXPECT_FALSE(t.root.testAttribute(Qt::WA_SetFont));
  EXPECT_FALSE(t.sized->testAttribute(Qt::WA_SetFont));
  EXPECT_EQ(t.root.font(), before);
  EXPECT_EQ(t.layout->contentsMargins(), QMargins(18, 18, 18, 18));
  EXPECT_EQ(t.button->iconSize(), QSize(26, 23));
  EXPECT_EQ(t.sized->geometry(), geometry);
}

TEST(Zoom, LayoutMarkedAsZoomedKeepsItsMargins) {
  QWidget w;
  auto* layout = new QHBoxLayout(&w);
  layout->setContentsMargins(20, 2, 20, 2);
  layout->setProperty(kZoomAppliedProperty, true);
  scaleWidgetSizes(&w, 1.25);
  EXPECT_EQ(layout->contentsMargins(), QMargins(20, 2, 20, 2));
}

TEST(Zoom, FormPointSizesBecomePointsAt96Dpi) {
  // A form's 13 "points" were meant as 13 pixels: 9.75 pt at 96 dpi. A child
  // with its own size converts its own; one that sets only the weight, or
  // nothing, follows its parent; pixel sizes stay.
  QWidget root;
  QFont f = root.font();
  f.setPointSize(13);
  root.setFont(f);
  QLabel inherits(&root);
  QLabel boldOnly(&root);
  QFont bold;
  bold.setBold(true);
  boldOnly.setFont(bold);
  QLabel own(&root);
  QFont eleven = own.font();
  eleven.setPointSize(11);
  own.setFont(eleven);
  QLabel pixels(&root);
  QFont nine = pixels.font();
  nine.setPixelSize(9);
  pixels.setFont(nine);
  QWidget plain;  // no form font: the platform's size stays
  QLabel plainBold(&plain);
  plainBold.setFont(bold);
  double platform = plain.font().pointSizeF();

  convertFormFonts(&root);
  convertFormFonts(&plain);
  EXPECT_DOUBLE_EQ(formPoints(13), 9.75);
  EXPECT_DOUBLE_EQ(root.font().pointSizeF(), 9.75);
  EXPECT_DOUBLE_EQ(inherits.font().pointSizeF(), 9.75);
  EXPECT_DOUBLE_EQ(boldOnly.font().pointSizeF(), 9.75);
  EXPECT_TRUE(boldOnly.font().bold());
  EXPECT_DOUBLE_EQ(own.font().pointSizeF(), 8.25);
  EXPECT_EQ(pixels.font().pixelSize(), 9);
  EXPECT_DOUBLE_EQ(plainBold.font().pointSizeF(), platform);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

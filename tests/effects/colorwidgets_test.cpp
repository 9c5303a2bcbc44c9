// The colour strips, the colour picker and its popup, offscreen: the strip
// pictures and their clamped drags, the picker's standard and custom cells,
// its grid and keys, and the eyedropper's refusal where nothing can be
// captured.
#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "effects/colorpicker.h"
#include "effects/colorpickerpopup.h"
#include "effects/eyedropper.h"
#include "effects/ycolorbar.h"
#include "effects/yopacitybar.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

QColor hsv(const QColor& c) { return c.toHsv(); }

TEST(ColorBar, ColumnZonesOfA200By48Strip) {
  const QImage image = YColorBar::buildImage(200, 48);
  ASSERT_EQ(image.size(), QSize(200, 48));
  for (int x = 0; x < 200; ++x) {
    SCOPED_TRACE(x);
    // Row 0 is white and the last row black in every column.
    EXPECT_EQ(image.pixelColor(x, 0).rgb(), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixelColor(x, 47).rgb(), qRgb(0, 0, 0));
  }
  // Full colour in the middle rows: hue 0 at column 0, hue 1 (red again)
  // at column 179, a third of the way at column 179 / 3.
  const struct {
    int x;
    int hue;  // degrees, -1 for grey
  } cases[] = {{0, 0}, {60, 120}, {179, 0}, {90, 181}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const QColor colour = hsv(image.pixelColor(c.x, 24));
    EXPECT_NEAR(colour.hsvHue(), c.hue, 2);
    EXPECT_EQ(colour.hsvSaturation(), 255);
  }
  // Columns 180-190: a grey ramp; 191-199: white over black.
  for (int x : {180, 185, 190}) {
    const QColor c = image.pixelColor(x, 12);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.red(), 255);
  }
  for (int x : {191, 199}) {
    EXPECT_EQ(image.pixelColor(x, 23).rgb(), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixelColor(x, 24).rgb(), qRgb(0, 0, 0));
  }
  EXPECT_TRUE(YColorBar::buildImage(200, 0).isNull());
  // One row high: the row is fully saturated at full value.
  EXPECT_EQ(YColorBar::buildImage(5, 1).pixelColor(0, 0).rgb(), qRgb(255, 0, 0));
}

TEST(ColorBar, DragsClampToTheEdgesAndReleaseReports) {
  YColorBar bar;
  bar.resize(200, 48);
  const QImage image = YColorBar::buildImage(200, 48);
  QSignalSpy changed(&bar, &YColorBar::colorChanged);
  QSignalSpy set(&bar, &YColorBar::colorSet);
  const struct {
    QPoint at;
    QPoint pixel;
  } cases[] = {{{300, 24}, {199, 24}}, {{50, -40}, {50, 0}}, {{-7, 100}, {0, 47}}, {{100, 30}, {100, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.x());
    changed.clear();
    set.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(c.at), bar.mapToGlobal(QPointF(c.at)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, c.at);
    ASSERT_EQ(changed.size(), 2);  // the press, then the move
    ASSERT_EQ(set.size(), 1);
    QColor expected = image.pixelColor(c.pixel);
    expected.setAlpha(255);
    EXPECT_EQ(changed.last().at(0).value<QColor>(), expected);
    EXPECT_EQ(set.last().at(0).value<QColor>(), expected);
  }
  // A move without a press reports nothing.
  changed.clear();
  QTest::mouseMove(&bar, QPoint(20, 20));
  EXPECT_EQ(changed.size(), 0);
}

TEST(OpacityBar, PressesClampAndSettersStayQuiet) {
  YOpacityBar bar;
  bar.resize(101, 20);
  QSignalSpy changed(&bar, &YOpacityBar::opacityChanged);
  QSignalSpy set(&bar, &YOpacityBar::opacitySet);
  const struct {
    int x;
    double opacity;
  } cases[] = {{50, 0.5}, {-10, 0.0}, {300, 1.0}, {100, 1.0}, {0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    changed.clear();
    set.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.x, 5), bar.mapToGlobal(QPointF(c.x, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.x, 5), bar.mapToGlobal(QPointF(c.x, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
    ASSERT_EQ(changed.size(), 1);
    ASSERT_EQ(set.size(), 1);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), c.opacity);
    EXPECT_DOUBLE_EQ(set.last().at(0).toDouble(), c.opacity);
    EXPECT_DOUBLE_EQ(bar.opacity(), c.opacity);
  }
  changed.clear();
  set.clear();
  bar.setColor(Qt::red);
  bar.setOpacity(0.25);
  bar.setOpacity(std::nan(""));
  EXPECT_EQ(changed.size() + set.size(), 0);
  EXPECT_DOUBLE_EQ(bar.opacity(), 1.0);
}

TEST(OpacityBar, PictureRunsFromCheckerboardToColourWithTheMarkerAtTheOpacity) {
  YOpacityBar bar;
  bar.resize(101, 20);
  bar.setColor(QColor(0, 0, 255));
  bar.setOpacity(1.0);
  const QImage shot = bar.grab().toImage();
  // The left column is the checkerboard, the right one nearly the colour.
  EXPECT_EQ(shot.pixelColor(0, 2).rgb(), qRgb(255, 255, 255));
  EXPECT_EQ(shot.pixelColor(0, 10).rgb(), qRgb(225, 225, 225));
  // The red marker of opacity 1 is in the last column.
  EXPECT_EQ(YOpacityBar::markerColumn(101, 1.0), 100);
  EXPECT_EQ(shot.pixelColor(100, 10).rgb(), qRgb(255, 0, 0));
  EXPECT_GE(shot.pixelColor(98, 10).blue(), 250);
  EXPECT_LT(shot.pixelColor(98, 10).red(), 10);
  bar.setOpacity(0.5);
  const QImage half = bar.grab().toImage();
  EXPECT_EQ(half.pixelColor(50, 10).rgb(), qRgb(255, 0, 0));
}

TEST(ColorPicker, StandardColoursComeQuietlyAndCustomCellsAreCapped) {
  QtColorPicker picker(nullptr, 16, true);
  QSignalSpy changed(&picker, &QtColorPicker::colorChanged);
  picker.addStandardColors();
  EXPECT_EQ(picker.currentColor(), QColor(255, 0, 0));
  EXPECT_EQ(picker.text(), "RGB Red");
  EXPECT_EQ(changed.size(), 0);
  ColorPickerPopup* popup = picker.popup();
  ASSERT_EQ(popup->cells().size(), 122);
  EXPECT_EQ(popup->cells()[111]->text(), "Darker Magenta Red");
  EXPECT_EQ(popup->cells()[111]->color(), QColor("#7a0026"));
  // 122 cells in 16 columns: the more cell in row 8, column 11 (counted
  // from 1).
  EXPECT_EQ(popup->cellPosition(popup->moreButton()), QPoint(10, 7));

  picker.setCurrentColor(QColor(0, 0, 0));
  EXPECT_EQ(picker.text(), "Black");
  EXPECT_EQ(popup->cells().size(), 122);
  EXPECT_EQ(changed.size(), 1);
  picker.setCurrentColor(QColor(0, 0, 0));  // already current: nothing
  picker.setCurrentColor(QColor());          // invalid: nothing
  EXPECT_EQ(changed.size(), 1);
  picker.setCurrentColor(QColor("#123456"));
  EXPECT_EQ(picker.text(), "Custom");
  ASSERT_EQ(popup->cells().size(), 123);
  EXPECT_EQ(popup->cells().back()->color(), QColor("#123456"));
  EXPECT_EQ(popup->cells().back()->text(), "Custom");

  // A strip dragged through 200 colours keeps 16 custom cells, the newest.
  for (int i = 0; i < 200; ++i) picker.setCurrentColor(QColor::fromHsv(i, 200, 100 + i / 4));
  EXPECT_EQ(popup->cells().size(), 122 + ColorPickerPopup::kMaxCustomCells);
  EXPECT_EQ(popup->cells().back()->color(), QColor::fromHsv(199, 200, 149).toRgb());
  EXPECT_EQ(popup->cells()[122]->color(), QColor::fromHsv(184, 200, 146).toRgb());
  EXPECT_EQ(picker.currentColor(), QColor::fromHsv(199, 200, 149).toRgb());
  EXPECT_EQ(picker.text(), "Custom");
}

TEST(ColorPicker, AutomaticColumnsAndArrowKeys) {
  QtColorPicker picker(nullptr, -1, true);
  for (int i = 0; i < 10; ++i) picker.insertColor(QColor(i * 20, 0, 0), QString("c%1").arg(i));
  ColorPickerPopup* popup = picker.popup();
  // Ten cells: 4 columns, rows of 4, 4 and 2; the more cell third row,
  // third column.
  const QList<ColorPickerItem*>& cells = popup->cells();
  EXPECT_EQ(popup->cellPosition(cells[3]), QPoint(3, 0));
  EXPECT_EQ(popup->cellPosition(cells[4]), QPoint(0, 1));
  EXPECT_EQ(popup->cellPosition(cells[9]), QPoint(1, 2));
  EXPECT_EQ(popup->cellPosition(popup->moreButton()), QPoint(2, 2));

  popup->show();
  QApplication::processEvents();
  const struct {
    int from;  // a cell index, or -1 for the more cell
    Qt::Key key;
    int to;
  } cases[] = {
      {3, Qt::Key_Right, 4},   // the end of a row: the next row's first cell
      {4, Qt::Key_Left, 3},    // the start of a row: the previous row's last
      {0, Qt::Key_Left, 0},    // the first cell: no move
      {1, Qt::Key_Up, 0},      // the top row: column 0
      {6, Qt::Key_Up, 2},      //
      {7, Qt::Key_Down, -1},   // column 3 is missing below: that row's last
      {5, Qt::Key_Down, 9},    //
      {9, Qt::Key_Down, 9},    // the last row: no move
      {9, Qt::Key_Right, -1},  // onto the more cell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    SCOPED_TRACE(c.key);
    cells[c.from]->setFocus();
    QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(popup, &key);
    QWidget* expected = c.to < 0 ? static_cast<QWidget*>(popup->moreButton()) : cells[c.to];
    EXPECT_EQ(popup->focusWidget(), expected);
  }
  // Return on a cell chooses it and hides the popup.
  QSignalSpy chosen(popup, &ColorPickerPopup::selected);
  cells[5]->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(popup, &enter);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.last().at(0).value<QColor>(), QColor(100, 0, 0));
  EXPECT_EQ(picker.currentColor(), QColor(100, 0, 0));
  EXPECT_FALSE(popup->isVisible());
}

TEST(ColorPicker, TransparentSwatchIsCrossedOut) {
  QtColorPicker picker(nullptr, 16, false);
  picker.resize(39, 20);
  picker.setIconSize(QSize(21, 20));
  EXPECT_EQ(picker.popup()->moreButton(), nullptr);
  picker.setCurrentColor(QColor(0, 0, 0, 0));
  const QImage shot = picker.grab().toImage();
  // White swatch with red diagonals; the middle of a diagonal is red.
  EXPECT_EQ(shot.pixelColor(10, 3).rgb(), qRgb(255, 255, 255));
  const QColor diagonal = shot.pixelColor(10, 10);
  EXPECT_GT(diagonal.red(), 200);
  EXPECT_LT(diagonal.green(), 120);
}

TEST(Eyedropper, DisabledWhereNothingCanBeCaptured) {
  // The suite runs offscreen, where no screen can be read.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  YEyedropperButton button;
  EXPECT_FALSE(button.isEnabled());
  EXPECT_FALSE(button.toolTip().isEmpty());
  EXPECT_TRUE(YEyedropperButton::grabScreen(QRect()).isNull());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

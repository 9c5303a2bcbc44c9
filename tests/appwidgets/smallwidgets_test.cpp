/*
 * Drives four small widgets with synthetic mouse, key and focus events, then reads the result from
 * signal spies, widget state or grabbed pixels. Widgets are mostly built on the stack inside each
 * test, so no state carries over from one test to the next. A selector holding one action triggers
 * it on the press, while one with several opens a popup menu; the menu tests share a helper that
 * queues its choice before pressing. The tracking tests instead wait on real time, because moves
 * are reported on timer ticks.
 */
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "appwidgets/ylineeditarrowdown.h"
#include "appwidgets/yselector.h"
#include "appwidgets/ytrackingframe.h"
#include "appwidgets/ytransparentlabel.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// A press closes when its distance from the last pixel column, (width - 1) - x, is below 10 and
// the close button is on. Exactly one of the two signals fires for a press.
TEST(Selector, CloseAreaIsTheRightTenPixels) {
  const struct {
    int x;
    bool closeButton;
    int closed;
    int clicked;
  } cases[] = {
      {90, true, 1, 0},  // (100 - 1) - 90 = 9
      {99, true, 1, 0},
      {89, true, 0, 1},  // 10 pixels from the right edge: a normal press
      {90, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << (c.closeButton ? " with" : " without") << " close button");
    YSelector s;
    s.resize(100, 20);
    s.setCloseButton(c.closeButton);
    // The value travels as the argument of closed, which is how a receiver can tell what was
    // closed.
    s.setData(QVariant(42));
    QSignalSpy closed(&s, &YSelector::closed);
    QSignalSpy clicked(&s, &YSelector::clicked);
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(c.x, 10));
    EXPECT_EQ(closed.count(), c.closed);
    EXPECT_EQ(clicked.count(), c.clicked);
    if (c.closed) { EXPECT_EQ(closed.at(0).at(0).toInt(), 42); }
  }
}

TEST(Selector, OneActionTriggersWithoutAMenu) {
  YSelector s;
  s.resize(100, 20);
  QAction toggle("Show Preview Panel");
  toggle.setCheckable(true);
  s.addAction(&toggle);
  QSignalSpy triggered(&toggle, &QAction::triggered);
  QSignalSpy activated(&s, &YSelector::actionActivated);
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_TRUE(toggle.isChecked());
  // The second press shows that each press toggles the checkable action rather than just setting
  // it.
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(toggle.isChecked());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // With a single action only the action's own triggered signal reports the press; actionActivated
  // is kept for choices from the menu.
  EXPECT_EQ(activated.count(), 0);
}

TEST(Selector, MenuStyleSheetAndSeparatorColour) {
  // Three quarters of the way from the text colour to the background: 64 + (225 - 64)·3/4 =
  // 184.75, truncated to 184.
  EXPECT_EQ(YSelector::separatorColor(QColor(64, 64, 64), QColor(225, 225, 225)), QColor(184, 184, 184));
  // Per channel, truncating toward zero: 200 + (0 - 200)·3/4 = 50; 10 + 3/4 → 10.
  EXPECT_EQ(YSelector::separatorColor(QColor(200, 10, 0), QColor(0, 11, 255)), QColor(50, 10, 191));
  // Black text gives an empty sheet whatever the background, so the menu keeps its platform look.
  EXPECT_TRUE(YSelector::menuStyleSheet(Qt::black, QColor(225, 225, 225)).isEmpty());
  QString sheet = YSelector::menuStyleSheet(QColor(64, 64, 64), QColor(225, 225, 225));
  EXPECT_TRUE(sheet.startsWith("QMenu::separator {height: 1px;background: rgb(184, 184, 184);"));
  EXPECT_TRUE(sheet.contains("color: rgb(64, 64, 64);background-color: rgb(225, 225, 225)}"));
}

// Presses a selector with several actions and, once its menu is up, picks
// the entry `choose` (-1: Escape). Returns the menu's style sheet.
QString pickFromMenu(YSelector& s, int choose) {
  QString sheet;
  bool sawMenu = false;
  // The choice has to be queued before the press: the menu runs its own event loop inside the
  // press, which returns only once the menu has closed.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without a menu sawMenu stays false, and the check after the press reports it.
    if (!menu) return;
    sawMenu = true;
    sheet = menu->styleSheet();
    EXPECT_FALSE(menu->font().underline());
    if (choose < 0) {
      menu->close();
      return;
    }
    // Return triggers the active entry, so the entry must be made active first.
    menu->setActiveAction(menu->actions().at(choose));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(sawMenu);
  return sheet;
}

TEST(Selector, MenuChoiceWithAndWithoutAutomaticLabel) {
  const struct {
    bool autoLabel;
    int choose;
    const char* text;
    int activated;
  } cases[] = {
      {true, 1, "Web Font Kit", 1},
      {false, 1, "OpenType PS", 1},  // the owner sets the text
      {true, -1, "OpenType PS", 0},  // dismissed: nothing changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoLabel << " " << c.choose);
    YSelector s;
    s.setText("OpenType PS");
    s.resize(120, 20);
    s.show();
    QPalette p = s.palette();
    // Any text colour but black would do here; 64 against 225 gives the separator its 184.
    p.setColor(QPalette::WindowText, QColor(64, 64, 64));
    s.setPalette(p);
    s.setColorBg(QColor(225, 225, 225));
    s.setAutoLabel(c.autoLabel);
    QAction ps("OpenType PS"), kit("Web Font Kit");
    s.addAction(&ps);
    s.addAction(&kit);
    QSignalSpy activated(&s, &YSelector::actionActivated);
    QString sheet = pickFromMenu(s, c.choose);
    EXPECT_TRUE(sheet.contains("rgb(184, 184, 184)"));
    EXPECT_EQ(s.text(), QString(c.text));
    // Stops the test on a wrong count, so at(0) below never reads an empty spy.
    ASSERT_EQ(activated.count(), c.activated);
    if (c.activated) { EXPECT_EQ(activated.at(0).at(0).value<QAction*>(), &kit); }
  }
}

TEST(Selector, BlackTextKeepsThePlatformMenu) {
  YSelector s;
  s.resize(120, 20);
  s.show();
  QPalette p = s.palette();
  p.setColor(QPalette::WindowText, Qt::black);
  s.setPalette(p);
  QAction one("one"), two("two");
  // Two actions are needed, as a single one would trigger without opening a menu.
  s.addAction(&one);
  s.addAction(&two);
  EXPECT_TRUE(pickFromMenu(s, -1).isEmpty());
}

TEST(Selector, UnderlineOnlyWhenEnabledAndUnderlined) {
  // The underline is the only difference between the grabs.
  auto grab = [](bool enabled, bool underlined) {
    YSelector s;
    s.setText("Desktop");
    s.resize(100, 24);
    s.setEnabled(enabled);
    s.setUnderlined(underlined);
    return s.grab().toImage();
  };
  EXPECT_NE(grab(true, true), grab(true, false));
  // A disabled selector paints the same with the flag set or not.
  EXPECT_EQ(grab(false, true), grab(false, false));

  // The underline is the text colour at half its alpha: red text gives a
  // lighter red line.
  auto red = [](bool underlined) {
    YSelector s;
    s.setText("Desktop");
    s.resize(100, 24);
    QPalette p = s.palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    // Pure white behind the text lets the loop below recognise the gaps between glyphs by colour.
    p.setColor(QPalette::Window, Qt::white);
    s.setPalette(p);
    s.setAutoFillBackground(true);
    s.setUnderlined(underlined);
    return s.grab().toImage();
  };
  QImage with = red(true), without = red(false);
  int differing = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) {
      // Where the line crosses a glyph the two inks mix; look at the gaps.
      if (with.pixel(x, y) == without.pixel(x, y) || QColor(without.pixel(x, y)) != QColor(Qt::white)) continue;
      ++differing;
      QColor c(with.pixel(x, y));
      // Red at half alpha over white is about (255, 127, 127), which passes both checks;
      // full-strength red would have green 0.
      EXPECT_GT(c.red(), c.green() + 20);
      EXPECT_GT(c.green(), 60);  // never the full-strength text colour
    }
  // Keeps the loop from passing because it found no underline pixels to compare.
  EXPECT_GT(differing, 20);
}

TEST(TrackingFrame, ReportsMovesOnlyWhileTracking) {
  QWidget window;
  window.setGeometry(100, 100, 200, 100);
  YTrackingFrame frame(&window);
  frame.setGeometry(10, 10, 100, 24);
  window.show();
  QSignalSpy moved(&frame, &YTrackingFrame::newLocation);
  frame.startTracking();
  QTest::qWait(120);  // two ticks without a move
  EXPECT_EQ(moved.count(), 0);

  QRect before = frame.screenRect();
  QElapsedTimer clock;
  clock.start();
  // Only the parent window moves. The frame's position inside it stays the same, so the change
  // shows only in screen coordinates.
  window.move(window.pos() + QPoint(1, 0));
  ASSERT_TRUE(moved.wait(1000));
  // One 50 ms tick; the slack is for a loaded machine under the sanitizers.
  EXPECT_LT(clock.elapsed(), 300);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.at(0).at(0).toRect(), before.translated(1, 0));

  frame.stopTracking();
  window.move(window.pos() + QPoint(0, 5));
  // Long enough for two 50 ms ticks, so a timer still running would have reported the move.
  QTest::qWait(120);
  EXPECT_EQ(moved.count(), 1);
}

TEST(TrackingFrame, PaintsItsFrameFocusedAndNot) {
  YSearchFrame frame;
  frame.resize(120, 24);
  QImage plain = frame.grab().toImage();
  frame.setFocused(true);
  QImage focused = frame.grab().toImage();
  EXPECT_NE(plain, focused);
  // The middle of the field is near white; the outline at the left end gray.
  EXPECT_GT(qGray(plain.pixel(60, 12)), 240);
  EXPECT_LT(qGray(plain.pixel(60, 2)), 200);
}

TEST(LineEditArrowDown, DownKeyAndFocus) {
  YLineEditArrowDown edit;
  edit.setText("abc");
  QSignalSpy down(&edit, &YLineEditArrowDown::arrowDown);
  QSignalSpy focus(&edit, &YLineEditArrowDown::gotFocus);
  QTest::keyClick(&edit, Qt::Key_X);
  EXPECT_EQ(down.count(), 0);
  EXPECT_EQ(edit.text(), QString("abcx"));  // the line edit saw the key
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(down.count(), 1);

  // Focus events are sent directly, so the result does not depend on the window system activating
  // a window.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &in);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &out);
  // The signal fires on losing focus too; its argument is true for gaining and false for losing.
  ASSERT_EQ(focus.count(), 2);
  EXPECT_TRUE(focus.at(0).at(0).toBool());
  EXPECT_FALSE(focus.at(1).at(0).toBool());
}

TEST(TransparentLabel, MouseEventsAsGlobalPositions) {
  QWidget window;
  window.setGeometry(50, 60, 200, 100);
  YTransparentLabel label(&window);
  label.setGeometry(10, 20, 100, 50);
  window.show();
  QSignalSpy press(&label, &YTransparentLabel::mPress);
  QSignalSpy move(&label, &YTransparentLabel::mMove);
  QSignalSpy release(&label, &YTransparentLabel::mRelease);
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 6));
  QTest::mouseMove(&label, QPoint(7, 8));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(9, 10));
  ASSERT_EQ(press.count(), 1);
  // More than one move may be delivered, so only the last is compared.
  ASSERT_GE(move.count(), 1);
  ASSERT_EQ(release.count(), 1);
  // With the window's contents at (50, 60) and the label at (10, 20), local (5, 6) becomes global
  // (65, 86). Mapping through the label keeps the check valid if the window is placed elsewhere.
  EXPECT_EQ(press.at(0).at(0).toPoint(), label.mapToGlobal(QPoint(5, 6)));
  EXPECT_EQ(move.last().at(0).toPoint(), label.mapToGlobal(QPoint(7, 8)));
  EXPECT_EQ(release.at(0).at(0).toPoint(), label.mapToGlobal(QPoint(9, 10)));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

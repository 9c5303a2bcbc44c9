#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "appwidgets/dlgabout.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/dlgmore.h"
#include "appwidgets/dlgnote.h"
#include "appwidgets/progresswidget.h"
#include "appwidgets/zoom.h"
#include "widgetsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

TEST(ProgressWidget, RangeOfNSteps) {
  const struct {
    int steps;
    int maximum;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {10, 9}, {-3, 1}};
  ProgressWidget overlay;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    overlay.setRange(c.steps);
    EXPECT_EQ(overlay.progressBar->minimum(), 0);
    EXPECT_EQ(overlay.progressBar->maximum(), c.maximum);
  }
  overlay.setRange(10);
  overlay.setValue(4);
  overlay.setValue(12);  // outside the range: the bar keeps its value
  EXPECT_EQ(overlay.value(), 4);
}

TEST(ProgressWidget, MessageIconAndProgressVisibility) {
  QWidget window;
  window.resize(448, 414);
  auto* overlay = new ProgressWidget(&window);
  window.show();
  overlay->setMessage("Reading Sample.ttf");
  EXPECT_EQ(overlay->labelProgress->text(), QString("Reading Sample.ttf"));
  overlay->setIcon(":/images/resources/stop_button.png");
  EXPECT_EQ(overlay->label->pixmap().size(), QSize(24, 24));
  overlay->showProgress(false);
  EXPECT_TRUE(overlay->progressBar->isHidden());
  EXPECT_TRUE(overlay->buttonStop->isHidden());
  EXPECT_FALSE(overlay->label->isHidden());
  EXPECT_FALSE(overlay->labelProgress->isHidden());
  overlay->showProgress(true);
  EXPECT_FALSE(overlay->buttonStop->isHidden());
}

TEST(ProgressWidget, CallbackValueAlwaysRunsOneEventPass) {
  ProgressWidget overlay;
  EXPECT_TRUE(overlay.progressCallback->isHidden());
  const struct {
    int value;
    bool shown;
    int barValue;
  } cases[] = {
      {30, true, 30},
      {30, true, 30},  // unchanged value: still one pass
      {70, true, 70},
      {-1, false, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    overlay.setCallbackValue(c.value);
    EXPECT_EQ(ran, c.value >= 0);  // a negative value only hides the bar
    QCoreApplication::processEvents();
    EXPECT_EQ(!overlay.progressCallback->isHidden(), c.shown);
    EXPECT_EQ(overlay.progressCallback->value(), c.barValue);
  }
}

TEST(ProgressWidget, StopButtonOnlyEmitsStop) {
  ProgressWidget overlay;
  QSignalSpy stop(&overlay, &ProgressWidget::stop);
  overlay.setRange(5);
  overlay.setValue(2);
  QTest::mouseClick(overlay.buttonStop, Qt::LeftButton);
  EXPECT_EQ(stop.count(), 1);
  EXPECT_EQ(overlay.value(), 2);
}

// A log dialog whose save dialog answers with a fixed path.
class AnsweredLog : public DlgLog {
 public:
  AnsweredLog(const QString& log, QString answer) : DlgLog("writing", log), answer_(std::move(answer)) {}
  QString asked;

 protected:
  QString askSavePath() override {
    asked = proposedPath;
    return answer_;
  }

 private:
  QString answer_;
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(DlgLog, HeadingAndReadOnlyText) {
  DlgLog reading("reading", "line 1\nline 2");
  EXPECT_EQ(reading.label->text(), QString("Errors occurred during reading"));
  EXPECT_EQ(reading.textLog->toPlainText(), QString("line 1\nline 2"));
  EXPECT_TRUE(reading.textLog->isReadOnly());
  EXPECT_TRUE(reading.textLog->textInteractionFlags() & Qt::TextSelectableByMouse);
  QTest::keyClicks(reading.textLog, "typed");
  EXPECT_EQ(reading.textLog->toPlainText(), QString("line 1\nline 2"));
  EXPECT_TRUE(reading.proposedPath.isEmpty());
}

TEST(DlgLog, SaveReplacesTheChosenFile) {
  QTemporaryDir dir;
  QString path = dir.filePath("Kestrel_Writing_Errors_2026-01-02 03-04-05.log");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer log that must disappear entirely\n");
  }
  AnsweredLog dialog("Error: Broken.otf\nWarning: Sample.ttf\n", path);
  dialog.proposedPath = path;
  dialog.show();
  QTest::mouseClick(dialog.pushSaveLog, Qt::LeftButton);
  EXPECT_EQ(dialog.asked, path);
  EXPECT_EQ(readAll(path), QByteArray("Error: Broken.otf\nWarning: Sample.ttf\n"));
  EXPECT_TRUE(dialog.isVisible());  // saving leaves the dialog open
}

TEST(DlgLog, CancelWritesNothing) {
  QTemporaryDir dir;
  QString path = dir.filePath("proposed.log");
  AnsweredLog cancelled("log text", QString());
  cancelled.proposedPath = path;
  cancelled.show();
  cancelled.onSaveLog_triggered();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(cancelled.isVisible());

  // The platform's own dialog starts at the proposed path; cancelling it
  // writes nothing either.
  DlgLog real("reading", "log text");
  real.proposedPath = path;
  real.show();
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!files) return;
    shown = files->selectedFiles().value(0);
    files->reject();
  });
  real.onSaveLog_triggered();
  EXPECT_EQ(shown, path);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(real.isVisible());
}

TEST(DlgNote, ContinueOnlyWhileConfirmed) {
  DlgNote note;
  note.show();
  EXPECT_FALSE(note.pushButton->isEnabled());
  QTest::keyClick(&note, Qt::Key_Return);  // no way past the gate
  EXPECT_TRUE(note.isVisible());
  note.accept();
  EXPECT_TRUE(note.isVisible());
  EXPECT_EQ(note.result(), QDialog::Rejected);

  QTest::mouseClick(note.checkBox, Qt::LeftButton);
  EXPECT_TRUE(note.pushButton->isEnabled());
  QTest::mouseClick(note.checkBox, Qt::LeftButton);
  EXPECT_FALSE(note.pushButton->isEnabled());
  QTest::mouseClick(note.checkBox, Qt::LeftButton);
  QTest::mouseClick(note.pushButton, Qt::LeftButton);
  EXPECT_FALSE(note.isVisible());
  EXPECT_EQ(note.result(), QDialog::Accepted);
}

// The user accepts what the note says: its last line can always be read,
// at once where the screen has room, else by scrolling to it.
TEST(DlgNote, TheLastParagraphCanBeRead) {
  for (const int height : {0, 260}) {
    SCOPED_TRACE(height);
    DlgNote note;
    zoomWidgetTree(&note);
    note.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&note));
    if (height > 0) note.resize(note.width(), height);
    // The scroll area shows or hides its bar in a later pass of the loop.
    QTest::qWait(50);
    auto* scroll = note.findChild<QAbstractScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "the note's text does not scroll";
    // The label has the room its wrapped text needs: no line is cut.
    EXPECT_GE(note.label_2->height(), note.label_2->heightForWidth(note.label_2->width()));
    // Where it does not fit, the scroll bar shows that there is more.
    const QScrollBar* bar = scroll->verticalScrollBar();
    EXPECT_EQ(bar->isVisible(), bar->maximum() > 0);
    if (height > 0) {
      EXPECT_GT(bar->maximum(), 0);
    }
    // Keys bring its end into view.
    for (int i = 0; i < 10; ++i) QTest::keyClick(scroll, Qt::Key_PageDown);
    const QWidget* viewport = scroll->viewport();
    const QPoint end = note.label_2->mapTo(viewport, QPoint(0, note.label_2->height()));
    EXPECT_LE(end.y(), viewport->height());
    EXPECT_GE(end.y(), 0);
    // Opened as it comes on a screen with room for it, the whole text shows.
    if (height == 0 && note.height() < note.screen()->availableGeometry().height() * 9 / 10) {
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    }
    // The checkbox and the button below it stay on the dialog.
    EXPECT_LE(note.pushButton->mapTo(&note, QPoint(0, note.pushButton->height())).y(), note.height());
    if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
      note.grab().save(QString::fromUtf8(keep) + QStringLiteral(".note-%1.png").arg(height));
  }
}

TEST(DlgNote, EscapeRejects) {
  DlgNote note;
  note.show();
  QTest::mouseClick(note.checkBox, Qt::LeftButton);
  QTest::keyClick(&note, Qt::Key_Escape);
  EXPECT_FALSE(note.isVisible());
  EXPECT_EQ(note.result(), QDialog::Rejected);
}

// An About box whose picture is a 100 × 100 image: the left half at alpha
// 199, the right half at alpha 200.
struct About {
  DlgAbout box;
  About() {
    QImage picture(100, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) picture.setPixelColor(x, y, QColor(90, 60, 40, x < 50 ? 199 : 200));
    box.content->setPixmap(QPixmap::fromImage(picture));
    box.move(300, 200);
    box.show();
  }
  QPoint at(int x, int y) { return box.content->mapToGlobal(QPoint(x, y)); }
};

TEST(DlgAbout, PressesOnOpaquePartsOnly) {
  const struct {
    int x;
    bool drags;
  } cases[] = {{49, false}, {50, true}, {150, false}};  // alpha 199, 200, outside the picture
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    About a;
    QSignalSpy close(a.box.content, &AboutContent::closeParent);
    a.box.content->on_mPress(a.at(c.x, 10));
    EXPECT_EQ(a.box.content->dragging(), c.drags);
    a.box.content->on_mRelease(a.at(c.x, 10));
    EXPECT_EQ(close.count(), c.drags ? 1 : 0);
  }
}

TEST(DlgAbout, ClickVersusDrag) {
  const struct {
    QPoint move;
    bool closes;
  } cases[] = {{{3, 2}, true}, {{3, 3}, false}, {{-6, 0}, false}, {{0, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
    About a;
    QSignalSpy accepted(&a.box, &QDialog::accepted);
    QPoint start = a.box.pos();
    QPoint press = a.at(60, 10);
    a.box.content->on_mPress(press);
    a.box.content->on_mMove(press + c.move);
    EXPECT_EQ(a.box.pos(), start + c.move);  // the box follows the pointer
    a.box.content->on_mRelease(press + c.move);
    EXPECT_EQ(accepted.count(), c.closes ? 1 : 0);
    EXPECT_FALSE(a.box.content->dragging());
  }
}

TEST(DlgAbout, FrameForwardsPressesToThePicture) {
  About a;
  QSignalSpy accepted(&a.box, &QDialog::accepted);
  // The frame lies over the credits area of the real picture; here the
  // picture ends at 100 pixels, so a press through the frame finds nothing.
  QTest::mousePress(a.box.frame, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(a.box.frame, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(accepted.count(), 0);
  // On the real picture the same press is a click on opaque artwork.
  DlgAbout real;
  real.show();
  QSignalSpy closed(&real, &QDialog::accepted);
  QTest::mousePress(real.frame, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(real.frame, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closed.count(), 1);
}

TEST(DlgAbout, VersionBuildAndCreditsTiming) {
  DlgAbout box;
  EXPECT_EQ(box.labelVersion->text(), QString("Kestrel 4.0.1 Linux"));
  EXPECT_EQ(box.labelBuild->text(), QString("Build 5099"));
  EXPECT_TRUE(box.labelScroll->text().contains("Qt"));
  EXPECT_TRUE(box.labelScroll->text().contains("FreeType"));
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(box.content->scrollTimer().interval(), 8000);
  EXPECT_TRUE(box.content->scrollTimer().isActive());
  EXPECT_EQ(box.creditAnimation().duration(), 90000);
  EXPECT_EQ(box.creditAnimation().easingCurve().type(), QEasingCurve::InOutSine);
  EXPECT_EQ(box.creditAnimation().propertyName(), QByteArray("creditScroll"));

  box.show();
  box.content->startScroll();  // what the timer does after 8 s
  EXPECT_FALSE(box.content->scrollTimer().isActive());
  EXPECT_EQ(box.creditAnimation().state(), QAbstractAnimation::Running);
  EXPECT_GT(box.creditAnimation().endValue().toInt(), 0);
}

TEST(DlgAbout, CreditScrollIsRelative) {
  DlgAbout box;
  box.show();
  QScrollBar* bar = box.scrollArea->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 30);
  bar->setValue(10);  // wherever the user left it
  box.setCreditScroll(5);
  EXPECT_EQ(bar->value(), 15);
  box.setCreditScroll(12);
  EXPECT_EQ(bar->value(), 22);
  EXPECT_EQ(box.creditScroll(), 12);
}

TEST(DlgMore, MarkupPlainTextAndNoResources) {
  QTemporaryDir dir;
  QString picture = dir.filePath("big.png");
  QImage big(300, 300, QImage::Format_ARGB32);
  big.fill(Qt::red);
  ASSERT_TRUE(big.save(picture));
  QString withImage = QString("<p>Licence</p><img src=\"file://%1\">").arg(picture);

  const struct {
    QString text;
    QString plain;
    bool formatted;
  } cases[] = {
      {"<b>Bold</b> licence", "Bold licence", true},
      {"Line one\nLine <two>\n\n  indented", "Line one\nLine <two>\n\n  indented", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    DlgMore more;
    more.setContent("License (EULA)", c.text);
    EXPECT_EQ(more.windowTitle(), QString("License (EULA)"));
    EXPECT_EQ(more.textBrowser->toPlainText(), c.plain);
    EXPECT_EQ(more.textBrowser->document()->toHtml().contains("font-weight:700"), c.formatted);
  }

  // The same markup in an ordinary browser loads the 300-pixel picture; the
  // viewer shows it without reading the file.
  QTextBrowser ordinary;
  ordinary.setHtml(withImage);
  ordinary.document()->setTextWidth(400);
  EXPECT_GT(ordinary.document()->size().height(), 300);
  DlgMore more;
  more.setContent("Description", withImage);
  more.textBrowser->document()->setTextWidth(400);
  EXPECT_LT(more.textBrowser->document()->size().height(), 100);
  EXPECT_FALSE(more.textBrowser->openLinks());
  EXPECT_FALSE(more.textBrowser->openExternalLinks());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

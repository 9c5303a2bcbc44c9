// PDF specimens from the window: the preview's file name, routing by focus,
// and the overlay of long exports with its stop button.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/mainwindow.h"
#include "appmodel/uizoom.h"
#include "appwidgets/progresswidget.h"
#include "testsupport.h"
#include "preview/fontpreviewwidget.h"
#include "views/glyphmapwindow.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Answers the next save dialog with the file it proposes, remembering it.
class SaveAnswer {
 public:
  SaveAnswer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      proposed = dialog->selectedFiles().value(0);
      static_cast<QDialog*>(dialog)->accept();
    });
    timer_.start();
  }
  QString proposed;

 private:
  QTimer timer_;
};

class PdfTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    windowsupport::freshSettings();
    // The preview proposes its last folder: this test's own.
    QSettings().setValue(QStringLiteral("pdfFolder"), dir.path());
    window = std::make_unique<MainWindow>();
    windowsupport::ModalCloser closer;
    window->addSourcePaths({QString::fromUtf8(testsupport::fonts::kDejaVuSans),
                            QString::fromUtf8(testsupport::fonts::kDejaVuSerif)});
    ASSERT_EQ(window->model.size(), 2);
  }
  void TearDown() override { window.reset(); }

  void select(int n) {
    for (int i = 0; i < window->model.targetList.size(); ++i) window->model.targetList[i]->selected = i < n;
    window->listFonts->restoreSelection();
    window->targetSelectionChanged();
  }
  void previewSize(double points) { window->widgetPreview->paragraph().setFontSize(points * uiZoom()); }

  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(PdfTest, PreviewFileNames) {
  struct Case {
    int selected;
    const char* postScriptName;
    const char* text;
    double points;
    const char* name;
  };
  const Case cases[] = {
      {2, nullptr, "Hello, World", 24.5, "Kestrel_2-fonts_HelloWor_24pt.pdf"},
      {1, "Sans-Bold", "", 36, "Kestrel_Sans-Bold_Preview_36pt.pdf"},
      {0, nullptr, "a/b\\c:d,e f", 12, "Kestrel_0-fonts_abcdef_12pt.pdf"},
      {1, "../x", " \t ", 9.99, "Kestrel_.._x_Preview_9pt.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.selected);
    if (c.postScriptName) window->selection.first()->postScriptName = QString::fromUtf8(c.postScriptName);
    window->widgetPreview->setText(QString::fromUtf8(c.text));
    previewSize(c.points);
    EXPECT_EQ(window->previewPdfFileName(), QString::fromUtf8(c.name));
  }
}

TEST_F(PdfTest, ExportGoesWhereTheFocusIs) {
  select(1);
  window->widgetPreview->setText(QStringLiteral("Hamburgefonstiv"));
  previewSize(24);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

  // The list has the focus: the action is off, and its slot does nothing.
  window->listFonts->setFocus();
  window->updateActions();
  EXPECT_FALSE(window->actionExport_PDF->isEnabled());
  {
    windowsupport::ModalCloser closer;
    window->on_actionExport_PDF_triggered();
    EXPECT_TRUE(closer.dialogs.isEmpty());
  }

  window->widgetPreview->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), window->widgetPreview);
  window->updateActions();
  EXPECT_TRUE(window->actionExport_PDF->isEnabled());
  const QString name = QStringLiteral("Kestrel_DejaVuSans_Hamburge_24pt.pdf");
  {
    SaveAnswer answer;
    window->actionExport_PDF->trigger();
    EXPECT_EQ(QFileInfo(answer.proposed).fileName(), name);
  }
  const QString pdf = dir.filePath(name);
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_EQ(testsupport::readFile(pdf.toStdString()).substr(0, 5), "%PDF-");
  // The preview's own request (its context menu) takes the same road.
  QFile::remove(pdf);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->widgetPreview->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), window->widgetPreview);
  {
    SaveAnswer answer;
    emit window->widgetPreview->exportPfdRequested();
    EXPECT_EQ(QFileInfo(answer.proposed).fileName(), name);
  }
  EXPECT_TRUE(QFileInfo::exists(pdf));
}

// The glyph map's dark bar has light labels; the save dialog its context
// menu opens is a light one, whose labels ("Look in:", "File name:",
// "Files of type:") must keep their dark text. Reached as a user reaches
// it: a right-click on the map, the entry chosen with the keys, the dialog
// closed with Escape. A menu's and a dialog's own event loops return only
// on input, so each step is queued before the loop that must answer it
// starts, and a watchdog closes whatever is left open so that the test
// fails instead of waiting for ever.
TEST_F(PdfTest, TheGlyphMapsSaveDialogDrawsItsLabelsDark) {
  select(1);
  window->show();
  window->glyphMapWindow->show();
  FontPreviewWidget* map = window->glyphMapWindow->widgetMap;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map->window()));
  ASSERT_TRUE(windowsupport::activate(map->window()));
  // The map's font comes from the reading thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !map->packages().isEmpty(); }, 10000));

  const QString exportEntry = QStringLiteral("Export PDF...");
  const char* const labelNames[] = {"lookInLabel", "fileNameLabel", "fileTypeLabel"};
  QStringList entries;
  QImage picture;
  QStringList labelTexts;
  QList<QRect> labelAreas;
  bool dialogStillOpen = false;
  QStringList leftOpen;

  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      leftOpen << QString::fromLatin1(popup->metaObject()->className());
      popup->close();
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      leftOpen << QString::fromLatin1(dialog->metaObject()->className());
      dialog->reject();
    }
  });
  watchdog.start(30000);

  // In the dialog's loop: the picture, then Escape as the keyboard sends it.
  std::function<void()> answerDialog = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* nameLabel = dialog ? dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")) : nullptr;
    if (!nameLabel || !nameLabel->isVisible()) {
      if (watchdog.isActive()) QTimer::singleShot(10, &watchdog, answerDialog);
      return;
    }
    picture = dialog->grab().toImage();
    picture.save(QStringLiteral("pdf-dialog-of-the-glyph-map.png"));
    const double scale = picture.devicePixelRatio();
    for (const char* name : labelNames)
      if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) {
        labelTexts << label->text().remove(QLatin1Char('&'));
        const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
        labelAreas << QRect((area.topLeft().toPointF() * scale).toPoint(), (area.size().toSizeF() * scale).toSize());
      }
    windowsupport::keyThroughWindow(dialog, Qt::Key_Escape);
    dialogStillOpen = dialog->isVisible();
  };
  // In the menu's loop: down to the entry, then Return.
  std::function<void()> pickEntry = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
      if (watchdog.isActive()) QTimer::singleShot(10, &watchdog, pickEntry);
      return;
    }
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) entries << action->text();
    const qsizetype steps = menu->actions().size();
    for (qsizetype i = 0; i < steps && !(menu->activeAction() && menu->activeAction()->text() == exportEntry); ++i)
      windowsupport::keyThroughWindow(menu, Qt::Key_Down);
    if (!menu->activeAction() || menu->activeAction()->text() != exportEntry) {
      windowsupport::keyThroughWindow(menu, Qt::Key_Escape);
      return;
    }
    QTimer::singleShot(0, &watchdog, answerDialog);
    windowsupport::keyThroughWindow(menu, Qt::Key_Return);
  };
  QTimer::singleShot(0, &watchdog, pickEntry);
  // A right-click as the platform hands it over: the press opens the menu.
  QWidget* top = map->window();
  const QPoint at = map->mapTo(top, map->rect().center());
  QTest::mousePress(top->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(top->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picture.isNull() || !watchdog.isActive(); }, 60000));
  watchdog.stop();
  EXPECT_TRUE(leftOpen.isEmpty()) << leftOpen.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(entries.contains(exportEntry)) << entries.join(QStringLiteral(", ")).toStdString();
  ASSERT_FALSE(picture.isNull());
  EXPECT_FALSE(dialogStillOpen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(labelTexts, QStringList({"Look in:", "File name:", "Files of type:"}));
  // In each label's area, the darkest pixel is its text, the lightest its
  // background: dark on light.
  for (qsizetype i = 0; i < labelAreas.size(); ++i) {
    SCOPED_TRACE(labelTexts.value(i).toStdString());
    const QRect area = labelAreas[i] & picture.rect();
    ASSERT_FALSE(area.isEmpty());
    int darkest = 255, lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        lightest = std::max(lightest, qGray(picture.pixel(x, y)));
      }
    EXPECT_LT(darkest, 100);
    EXPECT_GT(lightest, 180);
  }
}

TEST_F(PdfTest, LongExportsShowTheOverlayAndStop) {
  QSignalSpy stops(window.get(), &MainWindow::stopPressed);
  // 100 pages: no overlay, nothing to stop from the window.
  emit window->widgetPreview->pdfExportBegin(100);
  EXPECT_FALSE(window->progressWidget->isVisible());
  window->stopRequested = true;
  emit window->widgetPreview->pdfExportPage(0);
  EXPECT_EQ(stops.count(), 0);
  emit window->widgetPreview->pdfExportEnd();

  // 101 pages from the glyph map: the overlay counts the pages, and its
  // stop button ends the export at the next page.
  emit window->glyphMapWindow->pdfExportBegin(101);
  EXPECT_TRUE(window->progressWidget->isVisible());
  EXPECT_FALSE(window->stopRequested);
  emit window->glyphMapWindow->pdfExportPage(0);
  EXPECT_EQ(window->progressWidget->labelProgress->text(), "Printing page 1");
  EXPECT_EQ(stops.count(), 0);
  QTest::mouseClick(window->progressWidget->buttonStop, Qt::LeftButton);
  EXPECT_TRUE(window->stopRequested);
  const int before = stops.count();
  emit window->glyphMapWindow->pdfExportPage(1);
  EXPECT_EQ(stops.count(), before + 1);
  emit window->glyphMapWindow->pdfExportEnd();
  EXPECT_FALSE(window->progressWidget->isVisible());
}

TEST_F(PdfTest, RealLongExportStopsWhenAsked) {
  select(1);
  // One big word per line: far more than 100 pages.
  window->widgetPreview->setText(QStringLiteral("W\n").repeated(600));
  window->widgetPreview->setFontSize(288);
  window->widgetPreview->setFocus();
  int pagesAnnounced = 0;
  int pagesPrinted = 0;
  QObject::connect(window->widgetPreview, &FontPreviewWidget::pdfExportBegin, [&](int pages) { pagesAnnounced = pages; });
  QObject::connect(window->widgetPreview, &FontPreviewWidget::pdfExportPage, [&](int) { ++pagesPrinted; });
  // The stop button is pressed at the first page's event pass.
  QTimer::singleShot(0, window.get(), [this] { emit window->progressWidget->stop(); });
  const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
  window->widgetPreview->savePDF(pdf, false);
  ASSERT_GT(pagesAnnounced, 100);
  EXPECT_LT(pagesPrinted, pagesAnnounced);
  EXPECT_FALSE(window->progressWidget->isVisible());
}

// An export stopped from the overlay, started with the keys and stopped
// with a click, leaves nothing under the chosen name, nor beside it.
TEST_F(PdfTest, AStoppedExportLeavesNothing) {
  select(1);
  window->widgetPreview->setText(QStringLiteral("W\n").repeated(600));
  window->widgetPreview->setFontSize(288);
  window->show();
  ASSERT_TRUE(windowsupport::activate(window.get()));
  window->widgetPreview->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), window->widgetPreview);
  window->updateActions();
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  bool clicked = false;
  windowsupport::DuringBatch stop(
      [&] {
        return window->progressWidget->isVisible() &&
               window->progressWidget->labelProgress->text() == QStringLiteral("Printing page 3");
      },
      [&] {
        clicked = true;
        windowsupport::clickThroughWindow(window->progressWidget->buttonStop);
      });
  SaveAnswer answer;
  QTest::keyClick(window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->progressWidget->isVisible() && clicked; }, 60000));
  ASSERT_FALSE(answer.proposed.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(answer.proposed));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

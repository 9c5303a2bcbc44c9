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
// "Files of type:") must keep their dark text.
TEST_F(PdfTest, TheGlyphMapsSaveDialogDrawsItsLabelsDark) {
  select(1);
  window->show();
  window->glyphMapWindow->show();
  FontPreviewWidget* map = window->glyphMapWindow->widgetMap;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(map->window()));
  QImage picture;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !picture.isNull()) return;
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    if (!label || !label->isVisible()) return;
    dialog->grab().save(QStringLiteral("pdf-dialog-of-the-glyph-map.png"));
    picture = label->grab().toImage();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  driver.start();
  // The map's context menu entry.
  QAction* exportEntry = nullptr;
  for (QAction* action : map->contextMenuActions())
    if (action->text() == QStringLiteral("Export PDF...")) exportEntry = action;
  ASSERT_NE(exportEntry, nullptr);
  exportEntry->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picture.isNull(); }, 10000));
  // The darkest pixel of the label is its text.
  int darkest = 255;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) darkest = std::min(darkest, qGray(picture.pixel(x, y)));
  EXPECT_LT(darkest, 100);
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

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// Selecting fonts the package cache has let go: the preview and the glyph
// map get each font read again once, off the window's thread; the panel,
// the tiles and a second look at the same selection read none.

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "preview/fontpreviewwidget.h"
#include "sanitizers.h"
#include "testsupport.h"
#include "views/glyphmapwindow.h"
#include "views/iconview.h"
#include "views/viewitems.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    window->show();
    windowsupport::readSources(*window, kThreeFonts);
    ASSERT_EQ(window->model.size(), 3);
    ASSERT_TRUE(windowsupport::activate(window.get()));
    window->listFonts->setFocus();
    // Room for one font: each font read lets the one before go; none is
    // held now.
    CTargetSource::packageCache().setMaxCost(1);
    CTargetSource::packageCache().clear();
  }
  void TearDown() override {
    window.reset();
    CTargetSource::packageCache().setMaxCost(CTargetSource::kCacheMaxCost);
  }

  void selectAllByKey() { QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier); }

  const QStringList kThreeFonts = {QString::fromUtf8(testsupport::fonts::kDejaVuSans),
                                   QString::fromUtf8(testsupport::fonts::kDejaVuSansMono),
                                   QString::fromUtf8(testsupport::fonts::kDejaVuSerif)};
  std::unique_ptr<MainWindow> window;
};

TEST_F(SelectionTest, SelectAllReadsEachLetGoFontOnceOffTheWindowThread) {
  windowsupport::CountingReader counter;
  selectAllByKey();
  // The selection is there before any font is: the panel shows the names
  // and credits from what the targets keep.
  EXPECT_EQ(window->selection.size(), 3);
  EXPECT_EQ(window->legendNames->text(), QStringLiteral("multiple fonts selected"));
  EXPECT_FALSE(window->editCreditVendor->text().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->widgetPreview->packages().size() == 3; }, 120000));
  QStringList expected;
  for (const QString& font : kThreeFonts) expected.append(QFileInfo(font).canonicalFilePath());
  expected.sort();
  EXPECT_EQ(counter.names(), expected);
  EXPECT_EQ(counter.readsOnOwnThread, 0);
  EXPECT_NE(window->glyphMapWindow->package(), nullptr);

  // The same selection again (the cache kept only the last font): what the
  // preview shows is not read again.
  selectAllByKey();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->widgetPreview->packages().size(), 3);
  EXPECT_EQ(counter.reads, 3);
}

// A font whose file has gone is tried once; the selection goes on without
// it, and the next one leaves its target out without trying again.
TEST_F(SelectionTest, AFontThatCannotBeReadAgainIsTriedOnce) {
  windowsupport::CountingReader counter(
      {}, [](const io::SourceRecord&, io::ImportOptions*) { return std::optional<ku::Package>(); });
  selectAllByKey();
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.reads == 3; }, 120000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->widgetPreview->packages().isEmpty());
  selectAllByKey();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.reads, 3);
  EXPECT_TRUE(window->selection.isEmpty());
}

// Keys typed into the preview while its fonts are read wait for them (the
// preview says it is reading), then reach the text in the order typed; a
// text laid out in no font took each key before the one typed before it.
TEST_F(SelectionTest, KeysTypedWhileTheFontIsReadKeepTheirOrder) {
  struct Gate {
    std::atomic<bool> open = false;
    ~Gate() { open = true; }
  } gate;
  windowsupport::CountingReader counter([&] {
    while (!gate.open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  selectAllByKey();
  ASSERT_TRUE(QTest::qWaitFor([&] { return counter.reads > 0; }, 10000));
  FontPreviewWidget* preview = window->widgetPreview;
  QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, preview->rect().center());
  ASSERT_TRUE(preview->hasFocus());
  QTest::keyClicks(preview, QStringLiteral("abcde"));
  EXPECT_TRUE(preview->reading());
  // What the preview draws meanwhile: its message, not an empty panel.
  const QImage waiting = preview->grab().toImage();
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    waiting.save(QString::fromUtf8(keep) + QStringLiteral("preview-reading.png"));
  int ink = 0;
  for (int y = 0; y < waiting.height(); ++y)
    for (int x = 0; x < waiting.width(); ++x) ink += qGray(waiting.pixel(x, y)) < 128;
  EXPECT_GT(ink, 0);

  gate.open = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->packages().size() == 3; }, 120000));
  EXPECT_FALSE(preview->reading());
  EXPECT_TRUE(preview->storedText().startsWith(QStringLiteral("abcde"))) << preview->storedText().toStdString();
}

// The process's resident memory, in MB.
double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// Select All over two CJK collections (10 large faces) holds what the
// selection shows within the package cache's bound, and once the selection
// is cleared the memory goes back to what the window held before it.
// KESTREL_PRINT_FIGURES prints the three figures (the benchmark reads them).
TEST(SelectionMemory, ClearingASelectionOfLargeFacesGivesItsMemoryBack) {
#if KESTREL_ASAN
  // The sanitizer's allocator keeps what is freed in quarantine and reads
  // ten CJK faces in minutes: resident memory tells nothing there.
  GTEST_SKIP() << "resident memory of CJK faces: run in the release build";
#endif
  const QStringList collections = {QStringLiteral("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"),
                                   QStringLiteral("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc")};
  for (const QString& path : collections) KESTREL_REQUIRE_FONT(path.toStdString().c_str());
  windowsupport::freshSettings();
  auto window = std::make_unique<MainWindow>();
  window->resize(1000, 700);
  window->show();
  windowsupport::readSources(*window, collections);
  ASSERT_EQ(window->model.size(), 10);
  ASSERT_TRUE(windowsupport::activate(window.get()));
  CIconView* list = window->listFonts->view;
  list->setFocus();
  // Idle after the read: its release has returned what it freed.
  QTest::qWait(2000);
  const double idle = residentMb();

  QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(window->selection.size(), 10);
  double during = residentMb();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        during = std::max(during, residentMb());
        return window->selectionFonts()->complete();
      },
      900000));
  ASSERT_FALSE(window->widgetPreview->packages().isEmpty());

  // A click on one font selects it alone; a Ctrl+click on it clears the
  // selection.
  auto* tile = dynamic_cast<CTargetItemPanel*>(window->model.targetList.first()->panel);
  ASSERT_NE(tile, nullptr);
  const QPoint at = tile->rect.center() - list->scrollOffset();
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(window->selection.size(), 1);
  QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, at);
  ASSERT_TRUE(window->selection.isEmpty());
  double after = residentMb();
  (void)QTest::qWaitFor([&] { return (after = residentMb()) < idle + 100; }, 20000);

  if (std::getenv("KESTREL_PRINT_FIGURES"))
    std::printf("selection memory MB: idle %.0f during %.0f after %.0f\n", idle, during, after);
  // About 320 MB of fonts is the cache's bound: the selection holds no
  // more than that on top of what the cache held already.
  EXPECT_LT(during, idle + 500) << "idle " << idle;
  EXPECT_LT(after, idle + 100) << "idle " << idle << ", during " << during;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// The window's effects with real fonts: each action adds its results as
// selected targets in one undo step (none when it made nothing), refuses to
// start inside another batch, names unreadable fonts, and Auto Kerning puts
// kerned copies in the place of the targets it reached.

#include <QCoreApplication>
#include <QImage>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/dlglog.h"
#include "appwidgets/progresswidget.h"
#include "effects/filterparameter.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/style.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

const QString kCantarellRegular = QString::fromUtf8(testsupport::fonts::kCantarell);
// What the window does with an effect's font is seen on a sample as on the
// whole font; the effects run over every glyph.
QString cantarellSample() {
  const QString sample = windowsupport::sampleOf(testsupport::fonts::kCantarell);
  EXPECT_FALSE(sample.isEmpty());
  return sample;
}
const QString kNimbusSans = QString::fromUtf8(testsupport::fonts::kNimbusSans);
const QString kUrw = QString::fromUtf8(testsupport::fonts::kUrwFolder);

// Runs `check` at every event pass while it lives (the effects let the event
// loop run between their steps).
class EachPass {
 public:
  explicit EachPass(std::function<void()> check) {
    QObject::connect(&timer_, &QTimer::timeout, std::move(check));
    timer_.start(0);
  }

 private:
  QTimer timer_;
};

double pairValue(const ku::Package& package, const std::string& left, const std::string& right) {
  std::list<ku::Pair> pairs;
  ku::getPairs(package.font->features, pairs);
  for (const ku::Pair& pair : pairs)
    if (pair.left == left && pair.right == right) return pair.value;
  return 0;
}

class EffectsWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
  }
  void TearDown() override { window.reset(); }

  void read(const QStringList& paths) { ASSERT_TRUE(windowsupport::readSources(*window, paths).isEmpty()); }
  void select(int n) { windowsupport::selectFirst(*window, n); }
  // Runs an action's slot with every dialog closed (log dialogs recorded),
  // or with its effect dialog accepted.
  void run(void (MainWindow::*slot)(), bool accept = false, std::function<void(QDialog*)> prepare = {}) {
    windowsupport::ModalCloser closer(accept, std::move(prepare));
    (window.get()->*slot)();
    logs = closer.logs;
    dialogs = closer.dialogs;
    window->updateActions();
  }
  QList<CTargetItem*> selectedTargets() const { return window->model.selectedTargets(); }

  std::unique_ptr<MainWindow> window;
  QStringList logs;
  QStringList dialogs;
};

// Stops the run as soon as the overlay shows.
class StopWhenShown : public QObject {
 public:
  explicit StopWhenShown(ProgressWidget* overlay) : overlay_(overlay) { overlay->installEventFilter(this); }
  ~StopWhenShown() override { overlay_->removeEventFilter(this); }
  bool shown = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && !shown) {
      shown = true;
      overlay_->stopClicked();
    }
    return false;
  }

 private:
  ProgressWidget* overlay_;
};

TEST_F(EffectsWindowTest, FakeStylingAddsTheMissingMembersInOneStep) {
  read({cantarellSample()});
  select(1);
  EXPECT_TRUE(window->actionGenerate_Styles->isEnabled());
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionGenerate_Styles_triggered);
  ASSERT_EQ(window->model.size(), 4);
  EXPECT_EQ(window->undoStack.count(), steps + 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Generate Styles");
  const QList<CTargetItem*> made = selectedTargets();
  ASSERT_EQ(made.size(), 3);
  int bold = 0;
  for (CTargetItem* target : made) {
    std::optional<ku::Package> package = target->package();
    ASSERT_TRUE(package);
    if (target->slv == 2) {
      ++bold;
      EXPECT_EQ(target->weight, 600);
      EXPECT_TRUE(package->style->flags.bold);
      EXPECT_FALSE(package->style->flags.italic);
    }
  }
  EXPECT_EQ(bold, 1);

  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 1);

  // A Bold Italic member lacks nothing: no target and no step.
  window->model.targetList.first()->slv = 3;
  select(1);
  EXPECT_FALSE(window->actionGenerate_Styles->isEnabled());
  const int before = window->undoStack.count();
  run(&MainWindow::on_actionGenerate_Styles_triggered);
  EXPECT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->undoStack.count(), before);
}

TEST_F(EffectsWindowTest, UnreadableFontIsNamedAndMakesNothing) {
  read({cantarellSample()});
  select(1);
  CTargetItem* target = window->model.targetList.first();
  // The cached font is gone and its source cannot be read again.
  const SourceReader previous =
      CTargetSource::setSourceReader([](const io::SourceRecord&, io::ImportOptions*) { return std::nullopt; });
  target->source.release();
  const int steps = window->undoStack.count();
  run(&MainWindow::on_actionGenerate_Styles_triggered);
  CTargetSource::setSourceReader(previous);
  EXPECT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->undoStack.count(), steps);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(logs.first().contains(QStringLiteral("Font left out: ") + target->fullName)) << logs.first().toStdString();
}

TEST_F(EffectsWindowTest, AutoKerningReplacesTheTargetAndUndoRestoresIt) {
  read({kNimbusSans});
  select(1);
  ASSERT_TRUE(window->actionAuto_Kerning->isEnabled());
  CTargetItem* source = window->model.targetList.first();
  const unsigned sourceId = source->source.packageId;
  const std::optional<ku::Package> sourcePackage = source->package();
  ASSERT_TRUE(sourcePackage);
  const double sourceAV = pairValue(*sourcePackage, "A", "V");

  run(&MainWindow::on_actionAuto_Kerning_triggered);
  ASSERT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->undoAction->text(), "Undo Auto Kerning");
  CTargetItem* kerned = window->model.targetList.first();
  EXPECT_NE(kerned->source.packageId, sourceId);
  EXPECT_TRUE(kerned->selected);
  const std::optional<ku::Package> kernedPackage = kerned->package();
  ASSERT_TRUE(kernedPackage);
  EXPECT_NE(kernedPackage->font.get(), sourcePackage->font.get());
  EXPECT_LT(pairValue(*kernedPackage, "A", "V"), 0);
  // Its kerning is the computed one: only pairs of the window's list.
  std::list<ku::Pair> kernedPairs;
  ku::getPairs(kernedPackage->font->features, kernedPairs);
  EXPECT_FALSE(kernedPairs.empty());
  for (const ku::Pair& pair : kernedPairs) {
    const bool listed = std::any_of(window->kernPairs.begin(), window->kernPairs.end(), [&](const ku::Pair& p) {
      return p.left == pair.left && p.right == pair.right;
    });
    ASSERT_TRUE(listed) << pair.left << " " << pair.right;
  }
  // The source keeps its own kerning (the copy shares only the glyphs).
  EXPECT_EQ(pairValue(*sourcePackage, "A", "V"), sourceAV);

  window->triggeredUndo();
  ASSERT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->model.targetList.first()->source.packageId, sourceId);
}

TEST_F(EffectsWindowTest, StoppedAutoKerningKeepsTheTargetsNotReached) {
  read({kUrw + QStringLiteral("/NimbusSans-Regular.otf"), kUrw + QStringLiteral("/NimbusSans-Bold.otf"),
        kUrw + QStringLiteral("/NimbusSans-Italic.otf")});
  ASSERT_EQ(window->model.size(), 3);
  select(3);
  QList<unsigned> before;
  QStringList names;
  for (CTargetItem* target : selectedTargets()) {
    before.append(target->source.packageId);
    names.append(target->fullName);
  }
  ASSERT_EQ(before.size(), 3);
  // Stop as soon as the second font's turn is shown.
  const QString second = QLatin1Char('\n') + names[1];
  int passes = 0;
  {
    EachPass stopper([&] {
      if (window->progressWidget->labelProgress->text().endsWith(second)) window->progressWidget->stopClicked();
      // Meanwhile no other batch starts: neither an effect nor a reading.
      if (passes++ == 0) {
        window->on_actionGenerate_Styles_triggered();
        window->addSourcePaths({kCantarellRegular});
      }
    });
    run(&MainWindow::on_actionAuto_Kerning_triggered);
  }
  ASSERT_GT(passes, 0);
  ASSERT_EQ(window->model.size(), 3);
  EXPECT_EQ(window->undoAction->text(), "Undo Auto Kerning");
  QList<unsigned> after;
  for (CTargetItem* target : window->model.targetList) after.append(target->source.packageId);
  EXPECT_FALSE(after.contains(before[0]));
  EXPECT_TRUE(after.contains(before[1]));
  EXPECT_TRUE(after.contains(before[2]));
  const QList<CTargetItem*> made = selectedTargets();
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made.first()->fullName, names[0]);

  window->triggeredUndo();
  EXPECT_EQ(window->model.size(), 3);
}

TEST_F(EffectsWindowTest, GlyphEffectsAddTheirFontInOneStep) {
  read({cantarellSample()});
  const std::size_t glyphs = window->model.targetList.first()->package()->font->glyphs.size();
  const struct {
    void (MainWindow::*slot)();
    const char* caption;
    const char* dialog = "FilterParameter";
    // Slant opens at 0 degrees, which OK does not take: one step right.
    bool lean = false;
  } cases[] = {
      {&MainWindow::on_actionFilterSmooth_triggered, "Undo Smooth Filter"},
      {&MainWindow::on_actionFilterRound_triggered, "Undo Round Filter"},
      {&MainWindow::on_actionFilterSharp_triggered, "Undo Sharp Filter"},
      {&MainWindow::on_actionFilterBold_triggered, "Undo Change Weight"},
      {&MainWindow::on_actionFilterOutline_triggered, "Undo Outline Filter"},
      {&MainWindow::on_actionFilterTransform_triggered, "Undo Change Width"},
      {&MainWindow::on_actionFilterSlant_triggered, "Undo Slant", "FilterParameter", true},
      {&MainWindow::on_actionFilterTracking_triggered, "Undo Tracking"},
      {&MainWindow::on_actionFilterDistort_triggered, "Undo Distortion"},
      {&MainWindow::on_actionFilterPerspective_triggered, "Undo Perspective", "FilterPerspective"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    select(1);
    const int steps = window->undoStack.index();
    run(c.slot, true, [&](QDialog* dialog) {
      if (auto* parameter = qobject_cast<FilterParameter*>(dialog); parameter && c.lean)
        QTest::keyClick(parameter->sliderParameter, Qt::Key_Right);
    });
    EXPECT_EQ(dialogs.value(0), c.dialog);
    ASSERT_EQ(window->model.size(), 2);
    EXPECT_EQ(window->undoStack.index(), steps + 1);
    EXPECT_EQ(window->undoAction->text(), c.caption);
    const QList<CTargetItem*> made = selectedTargets();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->package()->font->glyphs.size(), glyphs);
    window->triggeredUndo();
    ASSERT_EQ(window->model.size(), 1);
  }
  // Cancelled, nothing happens.
  select(1);
  const int steps = window->undoStack.index();
  run(&MainWindow::on_actionFilterRound_triggered, false);
  EXPECT_EQ(dialogs.value(0), "FilterParameter");
  EXPECT_EQ(window->model.size(), 1);
  EXPECT_EQ(window->undoStack.index(), steps);
}

TEST_F(EffectsWindowTest, WeightOnALargeFontShowsTheOverlayAndStops) {
  // Unifont's 57 000 glyphs: a Release build changes the weight of a Latin
  // font's few thousand before the overlay's delay is up.
  read({QString::fromUtf8(testsupport::fonts::kUnifont)});
  select(1);
  const std::size_t glyphs = window->model.targetList.first()->package()->font->glyphs.size();
  ASSERT_GT(glyphs, 50000u);
  StopWhenShown stopper(window->progressWidget);
  run(&MainWindow::on_actionFilterBold_triggered, true);
  // The work ran past the overlay's delay, so it showed; its stop ended the
  // run, and the font keeps the glyphs done so far.
  EXPECT_TRUE(stopper.shown);
  EXPECT_FALSE(window->progressWidget->isVisible());
  ASSERT_EQ(window->model.size(), 2);
  EXPECT_EQ(window->undoAction->text(), "Undo Change Weight");
  const QList<CTargetItem*> made = selectedTargets();
  ASSERT_EQ(made.size(), 1);
  const std::size_t done = made.first()->package()->font->glyphs.size();
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, glyphs);
}

// The window's effects as a user runs them: the command chosen from the
// menu, the dialog accepted with a click, the stop button clicked. What a
// made font notes is no error: it waits behind the banner's link.
class EffectsByInputTest : public EffectsWindowTest {
 protected:
  void SetUp() override {
    EffectsWindowTest::SetUp();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Chooses the command with its dialog accepted and waits for the run's
  // end (while `during` may act); the dialogs shown are kept.
  bool choose(QAction* command, const std::function<void()>& during = {}) {
    windowsupport::ModalCloser closer(true);
    std::optional<EachPass> each;
    if (during) each.emplace(during);
    const int before = window->model.size();
    if (!windowsupport::chooseFromMenu(*window, QStringLiteral("Effect"), command)) return false;
    const bool ended =
        QTest::qWaitFor([&] { return window->model.size() > before && !window->batchRunning(); }, 120000);
    // The banner and any box come after the results are listed.
    QTest::qWait(50);
    dialogs = closer.dialogs;
    logs = closer.logs;
    return ended;
  }
  // Whether the pixels hold any dark enough to be text.
  static bool drawsText(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
  }
};

TEST_F(EffectsByInputTest, WarningsOfAMadeFontAreNotesReachedFromTheBanner) {
  // Outline keeps the contours of a glyph whose outline lies beyond the
  // coordinates it can work with, and says so in a line.
  QTemporaryDir dir;
  const QString ufo = dir.filePath(QStringLiteral("Overlap.ufo"));
  ASSERT_EQ(testsupport::run(windowsupport::kFixtures + "overlapping-ufo '" + ufo.toStdString() + "'").first, 0);
  read({ufo});
  select(1);
  ASSERT_TRUE(choose(window->actionFilterOutline));
  // No error box: the dialog of the effect was the only one.
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("FilterParameter")});
  ASSERT_EQ(window->model.size(), 2);
  const QString made = selectedTargets().value(0)->fullName;
  const QString notes = window->batchNotes;
  EXPECT_TRUE(notes.startsWith(made + QStringLiteral(":\n"))) << notes.toStdString();
  EXPECT_TRUE(notes.contains(QStringLiteral("contours kept as they were in 1 glyph(s)"))) << notes.toStdString();
  EXPECT_EQ(window->labelInfo->text(), QStringLiteral("One font made: "));
  ASSERT_TRUE(window->selectorNotes->isVisible());
  // Every line stands under the new font: what making it and preparing it
  // as a target kept.
  EXPECT_EQ(notes.count(QStringLiteral(":\n")), 1) << notes.toStdString();
  EXPECT_EQ(notes.count(QStringLiteral("\n\n")), 0) << notes.toStdString();

  // When the banner has faded, its link is still there to click: the fade
  // runs to its end at once rather than after its ten seconds.
  window->bannerAnimation->start();
  window->bannerAnimation->setCurrentTime(window->bannerAnimation->duration());
  ASSERT_EQ(window->expirationOpacity(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QImage link = window->selectorNotes->grab().toImage();
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    window->grab().save(QString::fromUtf8(keep) + QStringLiteral(".effect-notes.png"));
  EXPECT_FALSE(drawsText(window->labelInfo->grab().toImage()));
  EXPECT_TRUE(drawsText(link));
  QString title;
  QString shown;
  windowsupport::DuringBatch look([] { return qobject_cast<DlgLog*>(QApplication::activeModalWidget()) != nullptr; },
                                  [&] {
                                    auto* log = qobject_cast<DlgLog*>(QApplication::activeModalWidget());
                                    title = log->windowTitle();
                                    shown = log->textLog->toPlainText();
                                    windowsupport::keyThroughWindow(log, Qt::Key_Escape);
                                    if (log->isVisible()) log->reject();
                                  });
  windowsupport::clickThroughWindow(window->selectorNotes);
  EXPECT_EQ(title, QStringLiteral("Notes"));
  EXPECT_EQ(shown, notes);
}

TEST_F(EffectsByInputTest, AStoppedEffectKeepsItsFontAndSaysHowFarItGot) {
  // Unifont's 57 000 glyphs: a Release build blurs a Latin font's few
  // thousand before the overlay's delay is up, and there is no stop to click.
  read({QString::fromUtf8(testsupport::fonts::kUnifont)});
  select(1);
  const std::size_t all = window->model.targetList.first()->package()->font->glyphs.size();
  QPushButton* stop = window->progressWidget->buttonStop;
  bool clicked = false;
  ASSERT_TRUE(choose(window->actionFilterBlur, [&] {
    // The stop button as soon as it can be clicked.
    if (clicked || !window->batchRunning() || !window->progressWidget->isVisible() || !stop->isVisible()) return;
    if (window->childAt(stop->mapTo(window.get(), stop->rect().center())) != stop) return;
    clicked = true;
    windowsupport::clickThroughWindow(stop);
  }));
  ASSERT_TRUE(clicked);
  EXPECT_EQ(dialogs, QStringList{QStringLiteral("FilterBlur")});
  ASSERT_EQ(window->model.size(), 2);
  const std::size_t done = selectedTargets().value(0)->package()->font->glyphs.size();
  ASSERT_GT(done, 0u);
  ASSERT_LT(done, all);
  const QString howFar = QStringLiteral("stopped after %1 of %2 glyphs").arg(done).arg(all);
  EXPECT_EQ(window->labelInfo->text(), QStringLiteral("Blur Filter ") + howFar + QStringLiteral(": "));
  EXPECT_TRUE(window->selectorNotes->isVisible());
  EXPECT_TRUE(window->batchNotes.contains(QStringLiteral("Stopped after %1 of %2 glyphs").arg(done).arg(all)))
      << window->batchNotes.toStdString();
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    window->grab().save(QString::fromUtf8(keep) + QStringLiteral(".effect-stopped.png"));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// The overlay dialog offscreen with real fonts: colour and blur texts,
// the rows' first colours, values loaded back into the controls, rebuilding
// on drags and changes without ever nesting one build inside another, OK
// waiting for a running build, and the blur warning.
#include <QAbstractItemModel>
#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include "dialogsupport.h"
#include "effects/dlgoverlayblurwarning.h"
#include "effects/filteroverlay.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::fonts::kCantarell;
using testsupport::fonts::kNimbusSans;

// Reads the colour stored in the list item, not the text shown in the edit fields, so a test can
// tell whether a control really stored its value. The row must exist, since the item pointer is
// not checked.
QColor rowColor(FilterOverlay& dialog, int row) {
  return dialog.listFonts->item(row)->data(FilterOverlay::LayerColorRole).value<QColor>();
}

// The stored blur is half of what the field shows: a typed "7" reads back here as 3.5.
double rowBlur(FilterOverlay& dialog, int row) {
  return dialog.listFonts->item(row)->data(FilterOverlay::LayerBlurRole).toDouble();
}

// An empty string stands for a missing result, so a comparison fails cleanly instead of reading
// through an empty optional.
std::string resultFamily(const FilterOverlay& dialog) {
  return dialog.result ? dialog.result->style->names.family : std::string();
}

// Runs `action` at the first event pass inside the next build.
void duringBuild(const std::function<void()>& action) { QTimer::singleShot(0, action); }

TEST(OverlayTexts, ColourTextsParseAndShow) {
  // One number makes a grey, three make red, green and blue, and a number after those or after a
  // name is the alpha. Numbers with a point are fractions of 255: 0.5 gives 127.5, rounded to 128,
  // and 0.2 gives 51.
  const struct {
    const char* text;
    QColor expected;  // invalid: refused
  } parsed[] = {
      {"128", QColor(128, 128, 128, 255)},
      {"0.5", QColor(128, 128, 128, 255)},
      {"255, 0, 0, 128", QColor(255, 0, 0, 128)},
      {"red; 0.5", QColor(255, 0, 0, 128)},
      {"#00ff00 64", QColor(0, 255, 0, 64)},
      {"0.2 0.4 1.0", QColor(51, 102, 255)},
      {"999", QColor(255, 255, 255)},  // hostile values clamp
      {"-5, 300, 2, 7", QColor(0, 255, 2, 7)},
      {"nosuchcolour", QColor()},  // an unknown name is no colour
      {"nosuchcolour; 0.5", QColor()},
      {" ;, ", QColor()},
      {"", QColor()},
      {"1.2.3", QColor()},
      {"12, x, 3", QColor()},
  };
  for (const auto& c : parsed) {
    SCOPED_TRACE(c.text);
    const std::optional<QColor> colour = FilterOverlay::parseColorText(QString::fromUtf8(c.text));
    ASSERT_EQ(colour.has_value(), c.expected.isValid());
    // Compared as 8-bit rgba, because QColor's own equality also compares the colour spec and
    // 16-bit components, which may differ for a colour made from fractions.
    if (colour) { EXPECT_EQ(colour->rgba(), c.expected.rgba()); }
  }
  // Equal channels shrink to a single number, and alpha is written only when it is below 255. The
  // hex form gives it as a fraction: 128 / 255 = 0.501961.
  const struct {
    QColor colour;
    const char* numeric;
    const char* hex;
  } shown[] = {
      {QColor(128, 128, 128, 128), "128, 128", "#808080; 0.501961;"},
      {QColor(255, 0, 0), "255, 0, 0", "#ff0000"},
      {QColor(255, 0, 0, 128), "255, 0, 0, 128", "#ff0000; 0.501961;"},
      {QColor(7, 7, 7), "7", "#070707"},
  };
  for (const auto& c : shown) {
    SCOPED_TRACE(c.numeric);
    EXPECT_EQ(FilterOverlay::numericColorText(c.colour), c.numeric);
    EXPECT_EQ(FilterOverlay::hexColorText(c.colour), c.hex);
  }
}

TEST(OverlayTexts, BlurTextsAreStoredHalvedOrRefused) {
  const struct {
    const char* text;
    double stored;  // negative: refused
  } cases[] = {{"7", 3.5}, {"0", 0}, {"abc", 0}, {"", 0}, {"266", 133}, {"267", -1}, {"-5", -1},
               {"1e9", -1},  {"nan", -1}, {"inf", -1}, {"-inf", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QString why;
    const std::optional<double> stored = FilterOverlay::parseBlurText(QString::fromUtf8(c.text), 48, &why);
    ASSERT_EQ(stored.has_value(), c.stored >= 0);
    if (stored) EXPECT_DOUBLE_EQ(*stored, c.stored);
    else EXPECT_EQ(why, "Blur must be a number from 0 to 266.");
  }
}

class OverlayDialog : public testing::Test {
 protected:
  // The settings are emptied first so that nothing saved by an earlier test reaches the dialog;
  // the preview text has to follow, or the clear would remove it.
  void SetUp() override {
    KESTREL_REQUIRE_FONT(kNimbusSans);
    KESTREL_REQUIRE_FONT(kCantarell);
    QSettings().clear();
    QSettings().setValue("previewTextShort", "Hamburg");
  }
  // Belongs to the fixture and so outlives the dialogs, which are locals of the test bodies.
  dialogsupport::Targets targets;
};

TEST_F(OverlayDialog, FirstRowsAreBlackForOneTargetAndHuesForThree) {
  targets.add(kNimbusSans);
  {
    // Lives in its own scope, so this dialog is gone before the target list grows.
    FilterOverlay one(targets.list);
    ASSERT_EQ(one.listFonts->count(), 1);
    EXPECT_EQ(rowColor(one, 0), QColor(Qt::black));
    // Opaque black has three equal channels and full alpha, so its numeric text is just "0".
    EXPECT_EQ(one.editColor->text(), "0");
    EXPECT_EQ(one.editColorName->text(), "#000000");
    EXPECT_EQ(one.buildCount(), 1);
    ASSERT_TRUE(one.result.has_value());
    EXPECT_EQ(one.result->style->names.other, "Layers");
  }
  targets.add(kCantarell);
  targets.add("/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf");
  ASSERT_EQ(targets.list.size(), 3);
  FilterOverlay three(targets.list);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QColor c = rowColor(three, row);
    // The hue circle is divided by the number of rows: 0, 1/3 and 2/3, or 0, 120 and 240 degrees.
    // The tolerance leaves room for the rounding in QColor's integer components.
    EXPECT_NEAR(c.hsvHueF(), row / 3.0, 0.01);
    EXPECT_NEAR(c.valueF(), 0.7, 0.01);
    EXPECT_EQ(c.alpha(), 255);
  }
  // Each row is painted in its colour: the first row's sample holds red ink.
  three.resize(600, 600);
  three.show();
  QApplication::processEvents();
  const QImage rows = three.listFonts->viewport()->grab().toImage();
  // The rectangle is in viewport coordinates, the same as those of the image grabbed from the
  // viewport.
  const QRect first = three.listFonts->visualItemRect(three.listFonts->item(0));
  int red = 0;
  for (int y = first.top(); y <= first.bottom(); ++y)
    for (int x = first.left(); x < first.left() + 150; ++x) {
      const QColor p = rows.pixelColor(x, y);
      // A value of 0.7 makes the first row's red about 179, well over 120. Edge pixels blended
      // with a light background have more green and blue and are not counted.
      red += p.red() > 120 && p.green() < 60 && p.blue() < 60;
    }
  EXPECT_GT(red, 50);
  EXPECT_EQ(three.items(), targets.list);
}

TEST_F(OverlayDialog, ControlsStoreIntoTheRowAndLoadBack) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  FilterOverlay dialog(targets.list);
  const int builds = dialog.buildCount();
  // Moving the slider from code is enough to store and build, whereas the text fields below need
  // their handlers called, because text set from code is not an edit by the user.
  dialog.valueScale->setValue(57);
  EXPECT_DOUBLE_EQ(dialog.listFonts->item(0)->data(FilterOverlay::LayerScaleRole).toDouble(), 0.57);
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  dialog.valueBlur->setText("7");
  dialog.blurChanged();
  EXPECT_DOUBLE_EQ(rowBlur(dialog, 0), 3.5);
  dialog.editColor->setText("255, 0, 0, 128");
  dialog.colorEdited1();
  EXPECT_EQ(rowColor(dialog, 0).rgba(), qRgba(255, 0, 0, 128));
  EXPECT_EQ(dialog.editColorName->text(), "#ff0000; 0.501961;");
  EXPECT_NEAR(dialog.barOpacity->opacity(), 128 / 255.0, 1e-6);
  // An unknown colour name changes nothing.
  dialog.editColorName->setText("nosuchcolour; 0.5");
  dialog.colorEdited2();
  EXPECT_EQ(rowColor(dialog, 0).rgba(), qRgba(255, 0, 0, 128));

  dialog.listFonts->setCurrentRow(1);
  // Row 1 was never edited, so the controls must show its starting values, not those left over
  // from row 0.
  EXPECT_EQ(dialog.valueScale->value(), 100);
  EXPECT_EQ(dialog.valueBlur->text(), "0");
  dialog.listFonts->setCurrentRow(0);
  EXPECT_EQ(dialog.valueScale->value(), 57);
  // Loading doubles the stored 3.5 back to the "7" that was typed.
  EXPECT_EQ(dialog.valueBlur->text(), "7");
  EXPECT_EQ(dialog.editColor->text(), "255, 0, 0, 128");
  // Loading a row stored nothing and built nothing.
  EXPECT_DOUBLE_EQ(rowBlur(dialog, 1), 0);

  // Hostile blur texts: refused with a message, the row and the result kept.
  const int before = dialog.buildCount();
  const std::string family = resultFamily(dialog);
  for (const char* text : {"-5", "1e9", "nan"}) {
    SCOPED_TRACE(text);
    dialog.valueBlur->setText(text);
    dialog.blurChanged();
    EXPECT_DOUBLE_EQ(rowBlur(dialog, 0), 3.5);
    // A refused text is replaced by the one for the stored blur, so field and row agree again.
    EXPECT_EQ(dialog.valueBlur->text(), "7");
    EXPECT_FALSE(dialog.message().isEmpty());
    EXPECT_EQ(dialog.buildCount(), before);
  }
  EXPECT_EQ(resultFamily(dialog), family);

  // The preview size entry for 144.
  for (QAction* a : dialog.selectorPreviewSize->actions())
    if (a->text() == "144pt") dialog.previewSizeSelected(a);
  EXPECT_EQ(dialog.preview->fontSize(), 144);
}

TEST_F(OverlayDialog, StripDragsStoreAndTheReleaseBuilds) {
  targets.add(kNimbusSans);
  FilterOverlay dialog(targets.list);
  const int builds = dialog.buildCount();
  dialog.barOpacity->setOpacity(0.5);
  // The colour passed in is opaque; the stored alpha comes from the opacity strip, where 0.5
  // becomes 128.
  dialog.onColorChanged(QColor(0, 0, 255));
  EXPECT_EQ(rowColor(dialog, 0).rgba(), qRgba(0, 0, 255, 128));
  EXPECT_EQ(dialog.editColor->text(), "0, 0, 255, 128");
  EXPECT_EQ(dialog.buildCount(), builds);  // stored, not built
  dialog.processColor(QColor(0, 0, 255));
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  dialog.barOpacity->setOpacity(1.0);
  dialog.onOpacityChanged(1.0);
  EXPECT_EQ(rowColor(dialog, 0).rgba(), qRgba(0, 0, 255, 255));
  // The eyedropper's colour keeps the strip's opacity and builds.
  dialog.processColorDropper(QColor(12, 200, 99));
  EXPECT_EQ(rowColor(dialog, 0).rgba(), qRgba(12, 200, 99, 255));
  // Two builds in all, from processColor and the eyedropper: onOpacityChanged between them stored
  // its value without building.
  EXPECT_EQ(dialog.buildCount(), builds + 2);
}

TEST_F(OverlayDialog, ADraggedRowRebuildsWithTheNewStacking) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  FilterOverlay dialog(targets.list);
  // The last row is the base: its family comes first.
  EXPECT_EQ(resultFamily(dialog), "Cantarell Nimbus Sans");
  // takeItem hands ownership to the caller and insertItem gives it back to the list. The signal is
  // emitted by hand because this move is not a real drop.
  QListWidgetItem* moved = dialog.listFonts->takeItem(1);
  dialog.listFonts->insertItem(0, moved);
  emit dialog.listFonts->itemOrderingChanged();
  EXPECT_EQ(resultFamily(dialog), "Nimbus Sans Cantarell");
  // The row kept its font.
  EXPECT_EQ(dialog.listFonts->item(0)->data(FilterOverlay::LayerFontRole).toInt(), 1);
}

TEST_F(OverlayDialog, AChangeDuringABuildStopsItAndOneBuildWithTheNewestValuesFollows) {
  targets.add(kNimbusSans);
  FilterOverlay dialog(targets.list);
  // Created after the constructor's first build, so the spy counts only what follows.
  QSignalSpy built(&dialog, &FilterOverlay::built);
  const int builds = dialog.buildCount();
  bool nested = false;
  duringBuild([&] {
    // True only if the timer fired while the build was processing events, which proves that the
    // changes below really arrive in the middle of it.
    nested = dialog.building();
    dialog.valueScale->setValue(150);  // starts no build of its own
    dialog.valueScale->setValue(180);
  });
  dialog.valueBlur->setText("10");
  // Returns only when the follow-up build is done, so the checks below can read the result
  // directly.
  dialog.blurChanged();
  EXPECT_TRUE(nested);
  EXPECT_EQ(built.size(), 1);
  // Blur and scale changes together count as one build: the interrupted one neither raises the
  // count nor emits the signal.
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  EXPECT_DOUBLE_EQ(dialog.listFonts->item(0)->data(FilterOverlay::LayerScaleRole).toDouble(), 1.8);
  // The result is the one with the newest scale: the base advance of "H"
  // times 1.8.
  ku::Glyph* h = dialog.result->font->findGlyph("H");
  ASSERT_NE(h, nullptr);
  const ku::Glyph* source = targets.list[0]->package()->font->findGlyph("H");
  EXPECT_NEAR(h->advance.x, source->advance.x * 1.8, 0.01);
  EXPECT_FALSE(dialog.building());
}

TEST_F(OverlayDialog, OkDuringALongBuildWaitsAndKeepsTheStopButton) {
  targets.add(kNimbusSans);
  FilterOverlay dialog(targets.list);
  dialog.show();
  const int builds = dialog.buildCount();
  // Each flag starts with the value that fails its check, so the test also fails if the timer
  // never runs inside the build.
  bool scaleEnabled = true, stopEnabled = false, stopVisible = false, acceptedEarly = true;
  duringBuild([&] {
    dialog.buttonOK->click();
    scaleEnabled = dialog.valueScale->isEnabled();
    stopEnabled = dialog.buttonBlurStop->isEnabled();
    stopVisible = dialog.buttonBlurStop->isVisible();
    // The qualified call is needed because the dialog's own member named result hides
    // QDialog::result().
    acceptedEarly = dialog.QDialog::result() == QDialog::Accepted;
  });
  dialog.valueBlur->setText("10");
  dialog.blurChanged();
  EXPECT_FALSE(scaleEnabled);
  EXPECT_TRUE(stopEnabled);
  EXPECT_TRUE(stopVisible);
  EXPECT_FALSE(acceptedEarly);
  EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  EXPECT_DOUBLE_EQ(rowBlur(dialog, 0), 5);
  // The button is visible only while there is a build to stop; the dialog was shown earlier
  // because a child of a hidden window never counts as visible.
  EXPECT_FALSE(dialog.buttonBlurStop->isVisible());
}

TEST_F(OverlayDialog, TheStopButtonEndsABuildWithWhatWasMade) {
  targets.add(kNimbusSans);
  FilterOverlay dialog(targets.list);
  dialog.show();
  const int builds = dialog.buildCount();
  duringBuild([&] { dialog.buttonBlurStop->click(); });
  dialog.valueBlur->setText("10");
  dialog.blurChanged();
  EXPECT_TRUE(dialog.stop);
  // A build ended by the button still counts, unlike one interrupted by a newer change, because
  // its partial result is kept.
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  // Some glyphs kept their blurred picture, the later ones have none.
  std::size_t withShapes = 0;
  for (ku::Glyph* g : dialog.result->font->glyphs)
    if (g && g->findKumoData() && g->findKumoData()->hasPictures()) ++withShapes;
  EXPECT_GT(withShapes, 0u);
  // More than none shows that finished glyphs were kept, and fewer than half shows that the build
  // ended early.
  EXPECT_LT(withShapes, dialog.result->font->glyphs.size() / 2);
}

TEST_F(OverlayDialog, ACancelledBlurWarningKeepsTheResultAndItsBoxSwitchesItOff) {
  targets.add(testsupport::fonts::kDejaVuSans);
  FilterOverlay dialog(targets.list);
  ASSERT_TRUE(FilterOverlay::warningEnabled);
  const int builds = dialog.buildCount();
  bool seen = false;
  // The warning is modal and blocks blurChanged, so the timer has to be set beforehand; it fires
  // in the warning's event loop and closes it from there.
  QTimer::singleShot(0, [&] {
    auto* warning = qobject_cast<DlgOverlayBlurWarning*>(QApplication::activeModalWidget());
    // Leaves seen false, so the check after the call reports the missing warning.
    if (!warning) return;
    seen = true;
    EXPECT_EQ(warning->windowTitle(), "Warning");
    EXPECT_EQ(warning->label->text(), "Warning: blur value too high");
    warning->checkBox->setChecked(true);
    // Rejecting cancels only the build: the ticked box must still be saved, and the row keeps its
    // new blur of 266 / 2 = 133.
    warning->reject();
  });
  // 6 000 glyphs and a blur of 133: well above the warning's load.
  dialog.valueBlur->setText("266");
  dialog.blurChanged();
  EXPECT_TRUE(seen);
  EXPECT_EQ(dialog.buildCount(), builds);
  EXPECT_DOUBLE_EQ(rowBlur(dialog, 0), 133);
  EXPECT_FALSE(FilterOverlay::warningEnabled);
  // The fallback is true, so reading false proves that the setting was written.
  EXPECT_FALSE(QSettings().value("warningOverlayBlur", true).toBool());
  // The flag is static and would stay off for later tests in the same process. The saved setting
  // is left for the next SetUp to clear.
  FilterOverlay::warningEnabled = true;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

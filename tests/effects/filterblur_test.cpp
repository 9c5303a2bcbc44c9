// The blur dialog offscreen: its sample glyph, the stages it keeps, the
// sliders' effect on the traced outline, typed glyph names and a font
// without a sample glyph.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "dialogsupport.h"
#include "effects/filterblur.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

double inkWidth(const ku::Package& package, const ku::Glyph* glyph) {
  const ku::GlyphSet set(&package.font->glyphsByName);
  const ku::Rect box = glyph->boundingBox(set, ku::Matrix(), false);
  return box.empty ? 0 : box.x1 - box.x0;
}

TEST(BlurDialog, SampleGlyphStagesAndSliders) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  dialogsupport::Targets targets;
  targets.add(testsupport::fonts::kNimbusSans);
  const ku::Package package = *targets.list[0]->package();
  FilterBlur dialog(&package);
  EXPECT_EQ(dialog.windowTitle(), "Filter: Blur");
  EXPECT_EQ(dialog.editGlyphName->text(), "m");
  EXPECT_DOUBLE_EQ(dialog.radius(), 5.0);
  EXPECT_DOUBLE_EQ(dialog.brightness(), 128);
  ASSERT_NE(dialog.previewGlyph(), nullptr);
  const ku::Glyph* m = dialog.sourceGlyph();
  EXPECT_EQ(dialog.previewGlyph()->name, "m");
  EXPECT_EQ(dialog.previewGlyph()->unicodes, m->unicodes);
  EXPECT_EQ(dialog.previewGlyph()->advance.x, m->advance.x);
  // The traced outline is back in font units, about as wide as the source.
  const double sharp = inkWidth(package, m);
  EXPECT_NEAR(inkWidth(package, dialog.previewGlyph()), sharp, sharp * 0.08);

  // Radius 0: the blurred stage is the rendered one.
  dialog.sliderRadius->setValue(0);
  EXPECT_DOUBLE_EQ(dialog.radius(), 0);
  EXPECT_EQ(dialog.blurredImage(), dialog.renderedImage());

  // A blur: a low threshold fattens the glyph, a high one thins it.
  dialog.sliderRadius->setValue(40);
  dialog.sliderBrighness->setValue(10);
  const double fat = inkWidth(package, dialog.previewGlyph());
  const QImage blurred = dialog.blurredImage();
  dialog.sliderBrighness->setValue(250);
  const double thin = inkWidth(package, dialog.previewGlyph());
  EXPECT_GT(fat, sharp);
  EXPECT_LT(thin, sharp);
  EXPECT_GT(thin, sharp / 2);
  // The brightness slider traces again without blurring again.
  EXPECT_EQ(dialog.blurredImage().constBits(), blurred.constBits());

  // A name the font lacks leaves the preview; a real one replaces it.
  ku::Glyph* before = dialog.previewGlyph();
  dialog.changedGlyphName("nosuchglyph");
  dialog.changedGlyphName("");
  EXPECT_EQ(dialog.previewGlyph(), before);
  dialog.changedGlyphName("H");
  EXPECT_EQ(dialog.previewGlyph()->name, "H");

  // The preview shows ink.
  dialog.sliderBrighness->setValue(128);
  dialog.resize(420, 520);
  dialog.preview->resize(300, 300);
  EXPECT_GT(dialogsupport::inkPixels(dialog.preview->grab().toImage()), 500);
}

TEST(BlurDialog, AFontWithoutSampleGlyphStartsEmpty) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kStandardSymbols);
  dialogsupport::Targets targets;
  targets.add(testsupport::fonts::kStandardSymbols);
  const ku::Package package = *targets.list[0]->package();
  ASSERT_EQ(package.font->findGlyph("m"), nullptr);
  ASSERT_EQ(package.font->findGlyph("a"), nullptr);
  FilterBlur dialog(&package);
  EXPECT_TRUE(dialog.editGlyphName->text().isEmpty());
  EXPECT_EQ(dialog.previewGlyph(), nullptr);
  EXPECT_TRUE(dialog.renderedImage().isNull());
  dialog.preview->resize(200, 200);
  EXPECT_EQ(dialogsupport::inkPixels(dialog.preview->grab().toImage()), 0);
  dialog.sliderRadius->setValue(20);  // nothing to blur: no trouble
  dialog.changedGlyphName("alpha");
  ASSERT_NE(dialog.previewGlyph(), nullptr);
  EXPECT_EQ(dialog.previewGlyph()->name, "alpha");
}

TEST(BlurDialog, NoFontAtAll) {
  FilterBlur dialog(nullptr);
  EXPECT_EQ(dialog.previewGlyph(), nullptr);
  dialog.sliderBrighness->setValue(40);
  dialog.changedGlyphName("m");
  EXPECT_EQ(dialog.previewGlyph(), nullptr);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

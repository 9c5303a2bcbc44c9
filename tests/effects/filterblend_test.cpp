// The blend dialog offscreen on Cantarell Regular and Bold: the number
// field and the slider, one preview per move, the size selector, pairs of
// glyphs B lacks, and OK (a stop left from sampling, an empty blend).
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "appwidgets/progresswidget.h"
#include "dialogsupport.h"
#include "effectcore/effect.h"
#include "effects/filterblend.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr const char* kCantarellBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";

// Loads both faces into one model before each test. A failed assertion in SetUp keeps the test
// body from running, so the bodies may use a and b without checking them again.
class BlendDialog : public testing::Test {
 protected:
  void SetUp() override {
    KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
    KESTREL_REQUIRE_FONT(kCantarellBold);
    // The expected sample counts rest on this text, so it has to be stored before a test
    // constructs its dialog.
    QSettings().setValue("previewTextShort", "Hamburg");
    a = targets.add(testsupport::fonts::kCantarell);
    b = targets.add(kCantarellBold);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
  }

  // A target whose font holds copies of B's glyphs that `keep` accepts,
  // renamed by `rename`.
  CTargetItem* variantOfB(const std::function<bool(const ku::Glyph&)>& keep,
                          const std::function<std::string(const std::string&)>& rename) {
    const ku::Package source = *b->package();
    auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
    for (const ku::Glyph* glyph : source.font->glyphs) {
      if (!glyph || !keep(*glyph)) continue;
      auto* copy = new ku::Glyph(*glyph);
      copy->name = rename(glyph->name);
      effects::appendGlyph(*font, copy);
    }
    // Runs after the loop, so that the maps cover each appended copy under its new name.
    font->rebuildGlyphMaps();
    // The variant keeps B's style and differs only in its font. It joins the model but not
    // targets.list, which only Targets::add fills.
    return addPackageAsTarget(targets.model, &targets.options, ku::Package(source.style.get(), font.get()), false);
  }

  dialogsupport::Targets targets;
  CTargetItem* a = nullptr;
  CTargetItem* b = nullptr;
};

TEST_F(BlendDialog, FormAndFirstPreview) {
  FilterBlend dialog(a, b);
  EXPECT_EQ(dialog.windowTitle(), "Effect: Blend");
  EXPECT_EQ(dialog.label1->text(), a->fullName);
  EXPECT_EQ(dialog.label2->text(), b->fullName);
  EXPECT_EQ(dialog.position->value(), 500);
  EXPECT_EQ(dialog.valuePosition->text(), "500");
  EXPECT_EQ(dialog.selectorPreviewSize->text(), "72");
  EXPECT_EQ(dialog.selectorPreviewSize->actions().size(), 8);
  EXPECT_FALSE(dialog.progressOverlay()->isVisible());
  EXPECT_EQ(dialog.sample1->pixmap().height(), 42);
  // "Hamburg": seven glyphs, each in both fonts, and ".notdef".
  EXPECT_EQ(dialog.sampler().size(), 7u);
  ASSERT_TRUE(dialog.result);
  EXPECT_EQ(dialog.result->font->glyphs.size(), 8u);
  EXPECT_EQ(dialog.previewBuilds(), 1);
}

TEST_F(BlendDialog, NumberFieldClampsAndSliderWritesIt) {
  FilterBlend dialog(a, b);
  // Each typed text moves the slider, which writes its value back.
  const struct {
    const char* typed;
    int slider;
    const char* shown;
  } cases[] = {
      {"1200", 1000, "1000"},
      {"abc", 0, "0"},
      {"300", 300, "300"},
      {"-5", 0, "0"},
  };
  // The slider moves in every case: from the initial 500 to 1000, 0, 300 and 0. That matters when
  // adding cases, because a Qt slider emits valueChanged only when its value changes, so repeating
  // the previous value would not exercise the write-back in the same way. "1200" is cut to the
  // slider's maximum, and "abc", which is no number, counts as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dialog.valuePosition->setText(QString::fromLatin1(c.typed));
    dialog.setPositionValue(QString::fromLatin1(c.typed));
    EXPECT_EQ(dialog.position->value(), c.slider);
    EXPECT_EQ(dialog.valuePosition->text(), c.shown);
  }

  const int builds = dialog.previewBuilds();
  dialog.position->setValue(250);
  EXPECT_EQ(dialog.valuePosition->text(), "250");
  // Exactly one more build: writing "250" back into the number field must not start a second one.
  EXPECT_EQ(dialog.previewBuilds(), builds + 1);
  // At 0 the preview glyphs take A's advances.
  dialog.position->setValue(0);
  const ku::Glyph* h = dialog.result->font->findGlyph("H");
  ASSERT_NE(h, nullptr);
  EXPECT_DOUBLE_EQ(h->advance.x, a->package()->font->findGlyph("H")->advance.x);
}

TEST_F(BlendDialog, SizeSelectorSetsOnlyTheBlendRow) {
  FilterBlend dialog(a, b);
  QAction* largest = nullptr;
  for (QAction* action : dialog.selectorPreviewSize->actions())
    if (action->text() == "144pt") largest = action;
  ASSERT_NE(largest, nullptr);
  // The slot is called directly with the menu's own action. Its text carries the unit, "144pt",
  // while the selector afterwards shows the bare number.
  dialog.previewSizeSelected(largest);
  EXPECT_EQ(dialog.preview->resultRow().fontSize(), 144);
  EXPECT_EQ(dialog.preview->rowA().fontSize(), 72);
  EXPECT_EQ(dialog.preview->rowB().fontSize(), 72);
  EXPECT_EQ(dialog.selectorPreviewSize->text(), "144");
  // A text that is no size changes nothing.
  QAction odd(QStringLiteral("bigpt"));
  dialog.previewSizeSelected(&odd);
  EXPECT_EQ(dialog.preview->resultRow().fontSize(), 144);
}

TEST_F(BlendDialog, GlyphsBLacksAreLeftOutOfTheSample) {
  CTargetItem* withoutB = variantOfB([](const ku::Glyph& g) { return g.name != "b" && g.name != "u"; },
                                     [](const std::string& name) { return name; });
  ASSERT_NE(withoutB, nullptr);
  FilterBlend dialog(a, withoutB);
  // "Hamburg" has seven different letters; without b and u, five remain.
  EXPECT_EQ(dialog.sampler().size(), 5u);  // H a m r g
  dialog.preview->setText(QStringLiteral("bub"));
  EXPECT_EQ(dialog.sampler().size(), 0u);
  // Nothing is sampled from "bub", yet the result still holds one glyph, the ".notdef" that is
  // there beside the samples.
  EXPECT_EQ(dialog.result->font->glyphs.size(), 1u);
  dialog.preview->setText(QStringLiteral("abba"));
  // A repeated letter is sampled once and b is missing from the second font, so "abba" yields only
  // a; with ".notdef" the result has two glyphs.
  EXPECT_EQ(dialog.sampler().size(), 1u);
  EXPECT_EQ(dialog.result->font->glyphs.size(), 2u);
  EXPECT_NE(dialog.result->font->findGlyph("a"), nullptr);
  EXPECT_EQ(dialog.result->font->findGlyph("b"), nullptr);
}

TEST_F(BlendDialog, StopLeftFromSamplingDoesNotEmptyTheBlend) {
  // OK blends every glyph: samples of the two fonts (same glyph names) show
  // the stop's effect as the whole fonts would.
  const std::string letters = "H,a,m,b,u,r,g";
  a = targets.add(testsupport::sampleFont(testsupport::fonts::kCantarell, 100, letters));
  b = targets.add(testsupport::sampleFont(kCantarellBold, 100, letters));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  FilterBlend dialog(a, b);
  // The stop pressed during the last sampling stays set until the next.
  dialog.stopButtonClicked();
  dialog.position->setValue(1000);
  dialog.accept();
  // The call is qualified because the dialog's own member named result, the blended package, hides
  // QDialog::result().
  EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.result);
  const std::size_t glyphs = a->package()->font->glyphs.size();
  // Half of A's glyph count is a loose lower bound: it tells a real blend from one cut short
  // without fixing the exact number of glyphs.
  EXPECT_GT(dialog.result->font->glyphs.size(), glyphs / 2);
  EXPECT_EQ(dialog.result->style->names.other, "Blended");
  EXPECT_TRUE(dialog.message().isEmpty());
}

TEST_F(BlendDialog, EmptyBlendIsRefusedAndTheDialogStays) {
  // All of B's glyphs are kept but renamed, H becoming x_H for example, so no name matches one in
  // A and there is nothing to pair.
  CTargetItem* renamed =
      variantOfB([](const ku::Glyph&) { return true; }, [](const std::string& name) { return "x_" + name; });
  ASSERT_NE(renamed, nullptr);
  FilterBlend dialog(a, renamed);
  EXPECT_EQ(dialog.sampler().size(), 0u);
  // The dialog must be shown first, since one that was never shown would fail the visibility check
  // below whatever accept() did.
  dialog.show();
  dialog.accept();
  EXPECT_NE(dialog.QDialog::result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.message().contains("Nothing was blended")) << dialog.message().toStdString();
  // The box is still there as a child after accept() has returned, so the refusal does not block
  // on it. A box run modally inside accept() would leave the test waiting for a click.
  auto* box = dialog.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), dialog.message());
  box->close();
}

TEST_F(BlendDialog, UnreadableFontLeavesThePreviewEmptyAndRefusesOk) {
  // A null second target stands for a font that could not be read; no result is made, and moving
  // the slider does not count as a build.
  FilterBlend dialog(a, nullptr);
  EXPECT_FALSE(dialog.result);
  dialog.position->setValue(100);
  EXPECT_EQ(dialog.previewBuilds(), 0);
  dialog.accept();
  EXPECT_NE(dialog.QDialog::result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.message().isEmpty());
  // The box is optional here, unlike in the test above: only the message text is required, and a
  // box that was opened is closed before the dialog goes away.
  if (auto* box = dialog.findChild<QMessageBox*>()) box->close();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

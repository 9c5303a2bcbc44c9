// The one-slider effect dialog offscreen: texts and ranges per kind, the
// number field's clamping, preview sizes, one rebuild per slider move, and a
// composite's components processed with it.
#include <QAction>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogsupport.h"
#include "effects/filterparameter.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

class ParameterDialog : public testing::Test {
 protected:
  // Unlike a full reset, this sets only the preview text and leaves other settings as they are.
  void SetUp() override {
    KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
    QSettings().setValue("previewTextShort", "Hamburg");
    targets.add(testsupport::fonts::kDejaVuSans);
    package = *targets.list[0]->package();
  }

  dialogsupport::Targets targets;
  // Dialogs receive its address, so it is a fixture member that outlives them.
  ku::Package package;
};

TEST_F(ParameterDialog, TextsRangesAndStartPerKind) {
  // Kinds 4 and 12 have no texts of their own and show the general ones with the range 1 to 100.
  // Each start is the middle of its range, rounded down: (50 + 200) / 2 = 125 for kind 6, (-200 +
  // 250) / 2 = 25 for kind 8.
  struct Case {
    int kind;
    const char* windowTitle;
    const char* title;
    const char* label;
    int minimum, maximum, initial;
  } cases[] = {
      {0, "Filter: Smooth", "Smoooth", "Smooth Factor", 1, 100, 50},
      {1, "Filter: Round", "Rooound", "Radius", 1, 100, 50},
      {2, "Filter: Sharp", "Shharrpp", "Factor", 1, 100, 50},
      {3, "Filter: Weight", "Fake Bold", "Expand by", 1, 100, 50},
      {4, "Dialog", "Title", "Parameter", 1, 100, 50},
      {5, "Filter: Outline", "Make Outline", "Outline Width", 1, 100, 50},
      {6, "Filter: Width", "Squeeze and Stretch", "Expand Factor", 50, 200, 125},
      {7, "Filter: Slant", "Fake Italic", "Slant Angle", -20, 20, 0},
      {8, "Filter: Tracking", "Start stealing sheep", "Tracking Amount", -200, 250, 25},
      {9, "Filter: Distort", "Reality Distortion Field\u00ae", "Force", 1, 100, 50},
      {12, "Dialog", "Title", "Parameter", 1, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FilterParameter dialog(&package, c.kind);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.windowTitle));
    EXPECT_EQ(dialog.title->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog.labelParameter->text(), c.label);
    EXPECT_EQ(dialog.sliderParameter->minimum(), c.minimum);
    EXPECT_EQ(dialog.sliderParameter->maximum(), c.maximum);
    EXPECT_EQ(dialog.sliderValue(), c.initial);
    EXPECT_EQ(dialog.valueParameter->text(), QString::number(c.initial));
    // Setting the range and the start value must not add builds to the opening one.
    EXPECT_EQ(dialog.previewBuilds(), 1);
    EXPECT_EQ(dialog.selectorPreviewSize->text(), "64");
  }
}

TEST_F(ParameterDialog, NumberFieldClampsAndSliderRebuildsOnce) {
  FilterParameter dialog(&package, 6);
  const struct {
    const char* typed;
    int slider;
  } cases[] = {{"300", 200}, {"letters", 50}, {"80", 80}, {"-99999999999", 50}, {"199", 199}};
  // All cases run on one dialog, so each starts from the slider position the previous one left.
  // Text that is no number ends at the minimum of 50, as does a number too large for a 32-bit int
  // on the negative side.
  for (const auto& c : cases) {
    dialog.valueParameter->setText(c.typed);
    dialog.changedParameterValue(c.typed);
    EXPECT_EQ(dialog.sliderValue(), c.slider) << c.typed;
    // The field is rewritten with the clamped value, so a typed "300" shows "200".
    EXPECT_EQ(dialog.valueParameter->text(), QString::number(c.slider)) << c.typed;
  }
  const int builds = dialog.previewBuilds();
  dialog.sliderParameter->setValue(120);
  // The move also rewrites the number field, and that must not come back as a second build.
  EXPECT_EQ(dialog.previewBuilds(), builds + 1);
  EXPECT_EQ(dialog.valueParameter->text(), "120");
  // Width is a factor: slider 120 is 1.2 whatever the units per em.
  EXPECT_DOUBLE_EQ(dialog.parameterValue(package), 1.2);
}

TEST_F(ParameterDialog, PreviewSizes) {
  FilterParameter dialog(&package, 1);
  const QList<QAction*> actions = dialog.selectorPreviewSize->actions();
  ASSERT_EQ(actions.size(), 8);
  EXPECT_EQ(actions.last()->text(), "144pt");
  dialog.previewSizeSelected(actions.last());
  EXPECT_EQ(dialog.preview->fontSize(), 144);
  QAction bad(QStringLiteral("xxpt"));
  // The size is taken from the action's text; with no number in it, the earlier 144 stays.
  dialog.previewSizeSelected(&bad);
  EXPECT_EQ(dialog.preview->fontSize(), 144);
}

TEST_F(ParameterDialog, CompositeComponentsAreProcessed) {
  // Replaces the fixture's text before the dialog is made, so the preview needs just one composite
  // glyph.
  QSettings().setValue("previewTextShort", QString::fromUtf8("\u00e9"));
  FilterParameter dialog(&package, 6);
  dialog.sliderParameter->setValue(200);
  const ku::Package& shown = dialog.previewPackage();
  ASSERT_TRUE(shown.font);
  shown.font->rebuildGlyphMaps();
  // ".notdef", the composite and both of its components, each doubled in x.
  EXPECT_EQ(shown.font->glyphs.size(), 4u);
  for (const char* name : {"eacute", "e", "acute"}) {
    const ku::Glyph* made = shown.font->findGlyph(name);
    const ku::Glyph* source = package.font->findGlyph(name);
    // Both pointers are checked before use, since a component left out of the preview would be
    // null here.
    ASSERT_TRUE(made && source) << name;
    // Slider 200 is a factor of 2, so the advance of "e" goes from 1260 to 2520.
    EXPECT_DOUBLE_EQ(made->advance.x, source->advance.x * 2) << name;
  }
  // The source font is never changed.
  EXPECT_EQ(package.font->findGlyph("e")->advance.x, 1260);
}

// Slant opens at 0 degrees, which would make an upright copy flagged
// italic: OK takes no click until the angle is something else.
TEST_F(ParameterDialog, SlantAtZeroCannotBeAccepted) {
  FilterParameter dialog(&package, 7);
  dialog.show();
  // Real clicks, focus and key events follow, so the window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(dialog.sliderValue(), 0);
  QTest::mouseClick(dialog.buttonOK, Qt::LeftButton);
  EXPECT_FALSE(dialog.buttonOK->isEnabled());
  // A result of 0 is also what a rejected dialog returns, so staying visible is what shows that
  // the click did nothing.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);

  dialog.sliderParameter->setFocus();
  // One key step takes the slider from 0 to 1, the smallest angle that enables OK.
  QTest::keyClick(dialog.sliderParameter, Qt::Key_Right);
  EXPECT_EQ(dialog.sliderValue(), 1);
  EXPECT_TRUE(dialog.buttonOK->isEnabled());
  // Typed back to 0 in the number field.
  dialog.valueParameter->setFocus();
  // With the old "1" selected, the typed "0" replaces it instead of being added to it.
  dialog.valueParameter->selectAll();
  QTest::keyClicks(dialog.valueParameter, "0");
  EXPECT_EQ(dialog.sliderValue(), 0);
  EXPECT_FALSE(dialog.buttonOK->isEnabled());
  // Removes the "0" so that "-12" is typed into an empty field.
  QTest::keyClick(dialog.valueParameter, Qt::Key_Backspace);
  QTest::keyClicks(dialog.valueParameter, "-12");
  EXPECT_EQ(dialog.sliderValue(), -12);
  QTest::mouseClick(dialog.buttonOK, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ParameterDialogWithoutFont, ShowsNothingAndKeepsItsControls) {
  // A null package is allowed: the controls still get the texts, range and start of kind 8.
  FilterParameter dialog(nullptr, 8);
  EXPECT_EQ(dialog.sliderValue(), 25);
  dialog.sliderParameter->setValue(100);
  // Neither opening the dialog nor moving the slider counts as a build when there is no font to
  // process.
  EXPECT_EQ(dialog.previewBuilds(), 0);
  EXPECT_FALSE(dialog.previewPackage().font);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

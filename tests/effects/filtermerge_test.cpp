// The merge dialog offscreen with real fonts: the rows' fonts, hues and
// counts, the lowest row winning a shared glyph (and a drag swapping the
// winner), the glyph filter narrowing the preview and a stale popup row
// selecting nothing, unreadable fonts left out, and a drop during a build
// never nesting a second build.
#include <QApplication>
#include <QChar>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "appmodel/ctargetsource.h"
#include "dialogsupport.h"
#include "effects/filtermerge.h"
#include "effects/filtermergedelegate.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"
#include "views/kusearches.h"
#include "views/searchresult.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::fonts::kCantarell;
using testsupport::fonts::kDejaVuSans;
using testsupport::fonts::kNimbusSans;

// The preview's symbols less the paragraph's closing one.
kuSymbolList shownSymbols(FilterMerge& dialog) {
  const kuSymbolList list = dialog.preview->getList();
  return list.mid(0, list.size() - 1);
}

int previewCount(FilterMerge& dialog) { return static_cast<int>(shownSymbols(dialog).size()); }

// Moves the last row to the top, as a drop in the list does.
void dragLastRowToTop(FilterMerge& dialog) {
  QListWidgetItem* moved = dialog.listFonts->takeItem(dialog.listFonts->count() - 1);
  dialog.listFonts->insertItem(0, moved);
  emit dialog.listFonts->itemOrderingChanged();
}

class MergeDialog : public testing::Test {
 protected:
  void SetUp() override {
    KESTREL_REQUIRE_FONT(kNimbusSans);
    KESTREL_REQUIRE_FONT(kCantarell);
    KESTREL_REQUIRE_FONT(kDejaVuSans);
    QSettings().clear();
    QSettings().setValue("previewTextLong", "Hamburgefonstiv");
  }
  dialogsupport::Targets targets;
};

TEST_F(MergeDialog, RowsCarryTheirFontHueAndCountAndTheResultTheirGlyphs) {
  for (const char* path : {kNimbusSans, kCantarell, kDejaVuSans}) targets.add(path);
  ASSERT_EQ(targets.list.size(), 3);
  FilterMerge dialog(targets.list);
  EXPECT_EQ(dialog.windowTitle(), "Merge Fonts");
  EXPECT_EQ(dialog.items(), targets.list);
  ASSERT_EQ(dialog.listFonts->count(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QListWidgetItem* item = dialog.listFonts->item(row);
    EXPECT_EQ(item->data(FilterMerge::FontRole).toInt(), row);
    EXPECT_EQ(FilterMerge::rowHue(item->data(FilterMerge::HueRole)), row * 120);
    EXPECT_EQ(item->data(FilterMerge::GlyphCountRole).toInt(),
              static_cast<int>(targets.list[row]->package()->font->glyphs.size()));
  }
  EXPECT_EQ(dialog.buildCount(), 1);
  ASSERT_TRUE(dialog.result);
  const ku::Style& style = *dialog.result->style;
  EXPECT_EQ(style.names.other, "Merged");
  EXPECT_EQ(style.names.weight, "Regular");
  EXPECT_FALSE(style.flags.bold);
  // The base (last row) is DejaVu Sans, whose "A" wins, in its hue.
  const ku::Glyph* a = dialog.result->font->findGlyph("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mark, 240);
  // Every glyph is shown, each in one of the rows' hues.
  const kuSymbolList shown = shownSymbols(dialog);
  EXPECT_EQ(shown.size(), static_cast<qsizetype>(dialog.result->font->glyphs.size()));
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const int hue = shown.at(i).data(10).toInt();
    ASSERT_TRUE(hue == 0 || hue == 120 || hue == 240) << hue;
  }
  EXPECT_EQ(dialog.preview->fontSize(), 24);
  EXPECT_EQ(dialog.selectorPreviewSize->text(), "24");
  for (QAction* action : dialog.selectorPreviewSize->actions())
    if (action->text() == "144pt") dialog.previewSizeSelected(action);
  EXPECT_EQ(dialog.preview->fontSize(), 144);
  // Each delegate reads its own dialog's fonts.
  auto* delegate = qobject_cast<FilterMergeDelegate*>(dialog.listFonts->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), dialog.listFonts->model()->index(0, 0)).height(), 60);
}

TEST_F(MergeDialog, ADragSwapsTheWinningA) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  FilterMerge dialog(targets.list);
  const double nimbusA = targets.list[0]->package()->font->findGlyph("A")->advance.x;
  const double cantarellA = targets.list[1]->package()->font->findGlyph("A")->advance.x;
  ASSERT_NE(nimbusA, cantarellA);
  // Cantarell is the lowest row: its "A" (hue 180) wins.
  const ku::Glyph* a = dialog.result->font->findGlyph("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mark, 180);
  EXPECT_EQ(a->advance.x, cantarellA);
  EXPECT_EQ(dialog.result->style->names.family, "Cantarell Nimbus Sans");

  dragLastRowToTop(dialog);
  EXPECT_EQ(dialog.buildCount(), 2);
  a = dialog.result->font->findGlyph("A");
  ASSERT_NE(a, nullptr);
  // The row kept its hue; Nimbus Sans (1000 units) is scaled to the base's.
  EXPECT_EQ(a->mark, 0);
  const double k = targets.list[1]->package()->style->metrics.unitsPerEm /
                   targets.list[0]->package()->style->metrics.unitsPerEm;
  EXPECT_NEAR(a->advance.x, nimbusA * k, 1e-6);
  EXPECT_EQ(dialog.result->style->names.family, "Nimbus Sans Cantarell");
}

TEST_F(MergeDialog, ASearchLimitsThePreviewAndClearingRestoresIt) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  FilterMerge dialog(targets.list);
  const int all = previewCount(dialog);
  ASSERT_EQ(all, static_cast<int>(dialog.result->font->glyphs.size()));

  dialog.searchField->setText("Uppercase");
  dialog.searchEdited("Uppercase");
  int row = -1;
  for (int i = 0; i < dialog.matches().size(); ++i)
    if (dialog.matches()[i]->id() == 8 && dialog.matches()[i]->title() == "Uppercase Letter") row = i;
  ASSERT_GE(row, 0);
  EXPECT_TRUE(dialog.searchPopup()->isVisible());
  emit dialog.searchPopup()->searchSelected(row);
  EXPECT_FALSE(dialog.searchPopup()->isVisible());
  ASSERT_NE(dialog.filter(), nullptr);
  EXPECT_EQ(dialog.staticQueryContent->text(), "Category is \"Uppercase Letter\"");
  // The glyphs left are exactly the merged capitals (Qt's own category).
  const auto capitals = [&dialog] {
    int n = 0;
    for (const ku::Glyph* g : dialog.result->font->glyphs) {
      bool upper = false;
      for (std::uint32_t code : g->unicodes) upper = upper || QChar::category(char32_t(code)) == QChar::Letter_Uppercase;
      n += upper;
    }
    return n;
  };
  EXPECT_GT(capitals(), 26);
  EXPECT_EQ(previewCount(dialog), capitals());

  // The filter outlives a rebuild.
  dragLastRowToTop(dialog);
  EXPECT_EQ(previewCount(dialog), capitals());
  ASSERT_NE(dialog.filter(), nullptr);

  // The new base gives a merged font of another size.
  const int rebuilt = static_cast<int>(dialog.result->font->glyphs.size());
  dialog.clearSearch();
  EXPECT_EQ(dialog.filter(), nullptr);
  EXPECT_TRUE(dialog.searchField->text().isEmpty());
  EXPECT_TRUE(dialog.staticQueryContent->text().isEmpty());
  EXPECT_EQ(previewCount(dialog), rebuilt);

  // Emptying the field by hand clears the filter too.
  dialog.searchEdited("Uppercase");
  emit dialog.searchPopup()->searchSelected(0);
  ASSERT_NE(dialog.filter(), nullptr);
  dialog.searchEdited("  ");
  EXPECT_EQ(dialog.filter(), nullptr);
  EXPECT_EQ(previewCount(dialog), rebuilt);
}

TEST_F(MergeDialog, APopupRowChosenWhileNothingMatchesSelectsNothing) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  FilterMerge dialog(targets.list);
  const int all = previewCount(dialog);
  dialog.searchEdited("Uppercase");
  ASSERT_FALSE(dialog.matches().isEmpty());
  ASSERT_TRUE(dialog.searchPopup()->isVisible());
  // Characters neither font has, in no name either: nothing matches, and
  // the rows of the earlier text go.
  dialog.searchEdited(QString::fromUtf8("\xea\x99\xae\xea\x99\xae"));
  EXPECT_TRUE(dialog.matches().isEmpty());
  EXPECT_FALSE(dialog.searchPopup()->isVisible());
  for (int row : {0, 3, -1, 1000}) {
    SCOPED_TRACE(row);
    emit dialog.searchPopup()->searchSelected(row);
    EXPECT_EQ(dialog.filter(), nullptr);
    EXPECT_FALSE(dialog.searchPopup()->isVisible());
    EXPECT_EQ(previewCount(dialog), all);
  }
}

TEST_F(MergeDialog, AnUnreadableFontIsNamedAndLeftOut) {
  targets.add(kNimbusSans);
  targets.add(kCantarell);
  targets.add(kDejaVuSans);
  CTargetItem* lost = targets.list[2];
  const SourceReader previous =
      CTargetSource::setSourceReader([](const io::SourceRecord&, io::ImportOptions*) { return std::nullopt; });
  lost->source.release();
  FilterMerge dialog(targets.list);
  CTargetSource::setSourceReader(previous);
  EXPECT_FALSE(dialog.listFonts->item(2)->data(FilterMerge::GlyphCountRole).isValid());
  EXPECT_TRUE(dialog.message().contains(lost->fullName)) << dialog.message().toStdString();
  // The last readable row became the base.
  ASSERT_TRUE(dialog.result);
  EXPECT_EQ(dialog.result->style->names.family, "Cantarell Nimbus Sans");
  EXPECT_EQ(dialog.result->font->findGlyph("A")->mark, 120);
  // The row still paints (with a count of 0).
  dialog.resize(600, 613);
  dialog.show();
  QApplication::processEvents();
  EXPECT_GT(dialogsupport::inkPixels(dialog.listFonts->viewport()->grab().toImage()), 0);
}

TEST_F(MergeDialog, ADropDuringABuildStopsItAndOneBuildOfTheNewestOrderFollows) {
  for (const char* path : {kNimbusSans, kCantarell, kDejaVuSans}) targets.add(path);
  FilterMerge dialog(targets.list);
  QSignalSpy built(&dialog, &FilterMerge::built);
  const int builds = dialog.buildCount();
  bool nested = false;
  QTimer::singleShot(0, [&] {
    nested = dialog.building();
    dragLastRowToTop(dialog);  // starts no build of its own
  });
  dragLastRowToTop(dialog);
  EXPECT_TRUE(nested);
  EXPECT_EQ(built.size(), 1);
  EXPECT_EQ(dialog.buildCount(), builds + 1);
  EXPECT_FALSE(dialog.building());
  // Two drags: Nimbus Sans is the base again, after DejaVu and Cantarell.
  EXPECT_EQ(dialog.listFonts->item(2)->data(FilterMerge::FontRole).toInt(), 0);
  EXPECT_EQ(dialog.result->font->findGlyph("A")->mark, 0);

  // OK during a build waits for it.
  bool acceptedEarly = true, listEnabled = true;
  QTimer::singleShot(0, [&] {
    dialog.buttonOK->click();
    acceptedEarly = dialog.QDialog::result() == QDialog::Accepted;
    listEnabled = dialog.listFonts->isEnabled();
  });
  dragLastRowToTop(dialog);
  EXPECT_FALSE(acceptedEarly);
  EXPECT_FALSE(listEnabled);
  EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
  EXPECT_EQ(dialog.buildCount(), builds + 2);
  ASSERT_TRUE(dialog.result);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

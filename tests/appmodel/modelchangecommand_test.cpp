/*
 * Drives ModelHistory through the round an edit makes: storeUndo takes a copy of the model and a
 * change code, the test edits the model, and targetModelChanged puts one step on undoStack, its
 * text chosen by the code. Undo and redo are judged by comparing listOf strings, and a counting
 * source reader shows whether fonts were read again.
 */
#include "appmodel/modelchangecommand.h"

#include <gtest/gtest.h>

#include "appmodel/ctargetitem.h"
#include "appsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Every target's names, style link and id in list order.
QStringList listOf(const CModel& m) {
  QStringList out;
  for (const CTargetItem* t : m.targetList)
    out << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(t->tfn, t->tsn, t->sgn, t->fullName).arg(t->slv).arg(t->id);
  return out;
}

TEST(ModelChangeCommand, UndoAndRedoRestoreWholeLists) {
  CTargetSource::packageCache().clear();
  int reads = 0;
  // Finds no font, so a target whose package had left the cache would both raise reads and fail
  // the package() check after the undo.
  SourceReader saved = CTargetSource::setSourceReader([&](const io::SourceRecord&, io::ImportOptions*) {
    ++reads;
    return std::optional<ku::Package>();
  });

  ModelHistory h;
  h.model.filter = "sans";
  ku::Package regular = appsupport::makeFace("/fonts/r.ttf", 0, 10);
  ku::Package bold = appsupport::makeFace("/fonts/b.ttf", 0, 10);
  // One storeUndo covers both additions, so a single undo removes both; code 13 comes back as "Add
  // Sources" in redoText.
  h.storeUndo(13);
  h.model.addCopy(CTargetItem(&regular, nullptr, "Sans", "", "Regular", "", "", "", "Regular", 0));
  h.model.addCopy(CTargetItem(&bold, nullptr, "Sans", "", "Bold", "", "", "", "Bold", 2));
  h.targetModelChanged(true, true);
  const QStringList added = listOf(h.model);
  ASSERT_EQ(added.size(), 2);

  h.storeUndo(4);
  for (CTargetItem* t : h.model.targetList) t->setTFN("Serif");
  h.targetModelChanged(true, true);
  const QStringList renamed = listOf(h.model);
  EXPECT_EQ(renamed.size(), 2);
  EXPECT_NE(renamed, added);
  EXPECT_EQ(h.undoStack.count(), 2);
  EXPECT_EQ(h.undoStack.undoText(), "Change Family Name");

  h.undoStack.undo();
  EXPECT_EQ(listOf(h.model), added);
  EXPECT_EQ(h.model.filter, "sans");  // the view's filter stays
  for (CTargetItem* t : h.model.targetList) EXPECT_TRUE(t->package());
  EXPECT_EQ(reads, 0);  // the fonts stayed cached
  h.undoStack.redo();
  EXPECT_EQ(listOf(h.model), renamed);
  // The first undo takes back the renaming, the second the additions; the redo must then restore
  // both targets with their old ids, since listOf includes the id.
  h.undoStack.undo();
  h.undoStack.undo();
  EXPECT_TRUE(h.model.targetList.isEmpty());
  EXPECT_EQ(h.undoStack.redoText(), "Add Sources");
  h.undoStack.redo();
  EXPECT_EQ(listOf(h.model), added);

  CTargetSource::setSourceReader(saved);
  CTargetSource::packageCache().clear();
}

TEST(ModelChangeCommand, StoreUndoClearsNameFlagsAndKeepsTheCode) {
  ModelHistory h;
  // Set before storeUndo so that the two copies can differ afterwards.
  h.model.addCopy(appsupport::makeTarget("Sans", "Regular", "Sans"))->nameFlag = true;
  h.storeUndo(25);
  EXPECT_FALSE(h.model.targetList[0]->nameFlag);
  EXPECT_TRUE(h.snapshot.targetList[0]->nameFlag);  // the before copy as it was
  h.targetModelChanged(true, true);
  EXPECT_EQ(h.undoStack.undoText(), "New Styling Group");
  h.targetModelChanged(true, true);  // still pending
  EXPECT_EQ(h.undoStack.undoText(), "New Styling Group");
}

TEST(ModelChangeCommand, TextsByCode) {
  // Codes may share a text, as 9 and 31 do; 0, 43 and -1 have none and give an empty string.
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "Move Target"},
      {7, "Change Style Code"},
      {9, "Change Width"},
      {13, "Add Sources"},
      {23, "Build Styling Group Names"},
      {31, "Change Width"},
      {32, "Change Weight"},
      {37, "Outline Filter"},
      {42, "Auto Kerning"},
      {43, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ModelChangeCommand::changeText(c.code), c.text);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

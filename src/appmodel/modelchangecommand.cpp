/*
 * Keeps undo and redo as whole copies of the model. storeUndo() has to run before an edit and
 * targetModelChanged() after it: the first saves the old state and the change code, the second
 * tidies the model and pushes a command holding both states. Undo and redo copy one of them back.
 */
#include "appmodel/modelchangecommand.h"

#include <QCoreApplication>
#include <QMap>

namespace {

// Change codes in order from 0; codes 31 and 32 repeat the texts of 9 and 8.
const char* const kChangeTexts[] = {
    "",
    "Move Target",
    "Copy Target",
    "Move Style Group",
    "Change Family Name",
    "Change Group Name",
    "Change Style Name",
    "Change Style Code",
    "Change Weight",
    "Change Width",
    "Change Slope",
    "Change Parameters",
    "Delete Targets",
    "Add Sources",
    "Paste Targets",
    "Families from Styling",
    "Families from PostScript",
    "Separate Families",
    "Optimal Styling",
    "Italic Styling Only",
    "Separate Styling",
    "Merge Families",
    "Build Style Names",
    "Build Styling Group Names",
    "New Family",
    "New Styling Group",
    "Blend Fonts",
    "Overlay Fonts",
    "Merge Fonts",
    "Blur Filter",
    "Perspective",
    "Change Width",
    "Change Weight",
    "Grade Weight",
    "Tracking",
    "Smooth Filter",
    "Round Filter",
    "Outline Filter",
    "Slant",
    "Sharp Filter",
    "Distortion",
    "Generate Styles",
    "Auto Kerning",
};

const QMap<int, QString>& changeTexts() {
  // Built on first use, so the texts stay in the language installed at that moment.
  static const QMap<int, QString> texts = [] {
    QMap<int, QString> map;
    for (int code = 0; code < static_cast<int>(std::size(kChangeTexts)); ++code)
      map.insert(code, QCoreApplication::translate("ModelChangeCommand", kChangeTexts[code]));
    return map;
  }();
  return texts;
}

}  // namespace

// The later state is read from the live model here, so a command must be created once the edit is
// complete.
ModelChangeCommand::ModelChangeCommand(const CModel& before, ModelSnapshotHost* window, int code)
    : window_(window), after_(window->liveModel()), before_(before) {
  setText(changeText(code));
}

void ModelChangeCommand::undo() { window_->restoreModelSnapshot(before_); }

// The stack also calls this during push(), when the model already equals the saved state.
void ModelChangeCommand::redo() { window_->restoreModelSnapshot(after_); }

// A code outside the table, such as 43, gives an empty text.
QString ModelChangeCommand::changeText(int code) { return changeTexts().value(code); }

void ModelHistory::storeUndo(int code) {
  snapshot.copyFrom(model);
  pendingCode = code;
  model.clearRenamed();
}

void ModelHistory::targetModelChanged(bool rename, bool join) {
  model.removeRedundantPlaceholders();
  model.organize(rename, join);
  undoStack.push(new ModelChangeCommand(snapshot, this, pendingCode));
}

void ModelHistory::restoreModelSnapshot(const CModel& from) {
  // Set aside because the copy may replace it: the filter in force survives undo and redo.
  const QString filter = model.filter;
  model.copyFrom(from);
  model.filter = filter;
}

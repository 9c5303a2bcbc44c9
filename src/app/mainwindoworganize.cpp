// The organising actions: families and styling groups made, split, merged
// and renamed by rule for the selected targets, new empty families and
// groups to drag fonts into, and the list view's context menu.
#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include "app/mainwindow.h"
#include "views/glyphmapwindow.h"
#include "views/iconview.h"
#include "views/viewitems.h"

namespace {

// Change codes (see ModelChangeCommand::changeText).
enum : int {
  kFamiliesFromStyling = 15,
  kFamiliesFromPostScript = 16,
  kSeparateFamilies = 17,
  kOptimalStyling = 18,
  kItalicStylingOnly = 19,
  kSeparateStyling = 20,
  kMergeFamilies = 21,
  kBuildStyleNames = 22,
  kBuildStylingGroupNames = 23,
  kNewFamily = 24,
  kNewStylingGroup = 25,
};

// The index reads as two bits, 1 for italic and 2 for bold, so 3 gives "Bold Italic". A value
// outside 0 to 3 falls back to "Regular" instead of reading past the table.
QString styleLinkNameOrRegular(int slv) {
  static const char* const names[] = {"Regular", "Italic", "Bold", "Bold Italic"};
  return slv >= 0 && slv < 4 ? QString::fromLatin1(names[slv]) : QStringLiteral("Regular");
}

// A run of blanks counts as one separator and blanks at either end give no empty words, so an
// empty or all-blank text returns an empty list.
QStringList words(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.split(blanks, Qt::SkipEmptyParts);
}

// The full name, made from the other names when it is empty.
QString fullNameOf(CTargetItem* t) {
  // This fills in the target itself, not just the returned text, so callers run it after
  // storeUndo.
  if (t->fullName.isEmpty()) t->buildFullName();
  return t->fullName;
}

// A target without font that keeps a family or styling group visible.
CTargetItem placeholder(io::ImportOptions* options, const QString& family, const QString& group) {
  CTargetItem t(nullptr, options, family, group, QStringLiteral("Regular"), QStringLiteral("Normal"),
                QStringLiteral("Plain"), QString(), QString(), 0);
  t.placeholder = true;
  return t;
}

}  // namespace

// Runs one operation over the selected targets as a single undo step: storeUndo comes before the
// first change, and the views are told once, after the last. The operation gets each pointer
// unchecked and must not alter the selection, which is being iterated. The actions that split
// targets apart pass false for join; the others here pass true.
template <typename Operation>
void MainWindow::organizeSelection(int code, bool join, Operation operation) {
  storeUndo(code);
  for (CTargetItem* t : selection) operation(t);
  targetModelChanged(true, join, true);
}

void MainWindow::on_actionFamilies_from_Styling_triggered() {
  organizeSelection(kFamiliesFromStyling, true, [](CTargetItem* t) {
    // The styling group becomes the family and the link names the style: group "Sample Light" with
    // slv 2 gives family "Sample Light", style "Bold".
    t->setTSN(styleLinkNameOrRegular(t->slv));
    t->setTFN(t->sgn);
  });
}

void MainWindow::on_actionFamilies_from_PostScript_triggered() {
  organizeSelection(kFamiliesFromPostScript, true, [](CTargetItem* t) {
    // Without a PostScript name there is nothing to take the names from.
    if (t->postScriptName.isEmpty()) return;
    QString family = t->postScriptName;
    QString style = QStringLiteral("Regular");
    // The split is at the first hyphen: "Sample-Bold-X" gives family "Sample" and style "Bold-X".
    // Without a hyphen the whole name is the family and the style stays "Regular".
    const qsizetype hyphen = family.indexOf(QLatin1Char('-'));
    if (hyphen >= 0) {
      style = family.mid(hyphen + 1);
      family = family.left(hyphen);
    }
    t->setTFN(family);
    t->setTSN(style);
    t->buildSGN();
  });
}

void MainWindow::on_actionSeparate_Families_triggered() {
  organizeSelection(kSeparateFamilies, false, [](CTargetItem* t) {
    const QString name = fullNameOf(t);
    t->setTSN(QStringLiteral("Regular"));
    t->setSLV(0);
    t->setSGN(name);
    t->setTFN(name);
  });
}

void MainWindow::on_actionOptimal_Styling_triggered() {
  // This action doesn't use organizeSelection because two passes over the model must run between
  // the per-target loop and the change notice, once every selected target has its new group name
  // and link.
  storeUndo(kOptimalStyling);
  for (CTargetItem* t : selection) {
    t->buildSGN();
    t->deriveStyleLink();
  }
  model.organize(true, true);
  model.normalizeStyleLinks(true);
  targetModelChanged(true, true, true);
}

void MainWindow::on_actionItalic_Styling_Only_triggered() {
  organizeSelection(kItalicStylingOnly, false, [](CTargetItem* t) {
    t->deriveStyleLink();
    // Only the italic link stays.
    t->setSLV(t->slv & 1);
    t->buildSGN();
  });
}

void MainWindow::on_actionSeparate_Styling_triggered() {
  organizeSelection(kSeparateStyling, false, [](CTargetItem* t) {
    const QString name = fullNameOf(t);
    // Unlike Separate Families, this leaves the family and style names as they are.
    t->setSLV(0);
    t->setSGN(name);
  });
}

void MainWindow::on_actionMerge_Families_triggered() {
  // The words all named families start with, found before the snapshot.
  QStringList common;
  // Counts the leading words of common shared so far; common itself is never shortened. "Sample
  // Sans Light", "Sample Sans" and "Sample Serif" take n from 3 to 2 to 1, giving family "Sample"
  // with rests "Sans Light", "Sans" and "Serif".
  int n = 0;
  bool first = true;
  for (CTargetItem* t : selection) {
    if (t->tfn.isEmpty()) continue;
    const QStringList w = words(t->tfn);
    if (first) {
      common = w;
      n = static_cast<int>(w.size());
      first = false;
    } else {
      int shared = 0;
      while (shared < n && shared < w.size() && w.at(shared) == common.at(shared)) ++shared;
      n = shared;
    }
    // The shared count can only shrink, so further names cannot change a zero.
    if (n == 0) break;
  }
  storeUndo(kMergeFamilies);
  const QString family = n > 0 ? common.mid(0, n).join(QLatin1Char(' ')) : QStringLiteral("Untitled");
  for (CTargetItem* t : selection) {
    if (t->tfn.isEmpty()) continue;
    // An empty rest gives the derived style name.
    const QString rest = words(t->tfn).mid(n).join(QLatin1Char(' '));
    // The rest has to be taken before this call, since it is cut from the old family name.
    t->setTFN(family);
    t->setTSN(rest);
  }
  // Unnamed targets, skipped above, still get their group name built here.
  for (CTargetItem* t : selection) t->buildSGN();
  targetModelChanged(true, true, true);
}

void MainWindow::on_actionBuild_Style_Names_triggered() {
  organizeSelection(kBuildStyleNames, true, [](CTargetItem* t) {
    t->buildTSN();
    t->rebuildNames();
  });
}

void MainWindow::on_actionBuild_Styling_Group_Names_triggered() {
  organizeSelection(kBuildStylingGroupNames, true, [](CTargetItem* t) { t->buildSGN(); });
}

void MainWindow::on_actionNew_Family_triggered() {
  // Families the filter hides are not looked at.
  const QStringList families = model.filteredFamilyNames();
  QString name = QStringLiteral("Untitled");
  // Numbering starts at 2: with "Untitled" and "Untitled 2" taken, the new family is "Untitled 3".
  for (int number = 2; families.contains(name); ++number) name = QStringLiteral("Untitled %1").arg(number);
  storeUndo(kNewFamily);
  model.addCopy(placeholder(&importOptions, name, QString()));
  targetModelChanged(true, true, true);
  listFonts->editTFN(name);
}

void MainWindow::on_actionNew_Styling_Group_triggered() {
  QString family;
  if (selection.isEmpty()) {
    // A family without styling groups: one New Family just made.
    auto* panel = qobject_cast<CFontFamilyPanel*>(listFonts->findFamilyPanel(QString()));
    if (!panel) return;
    family = panel->familyName;
  } else {
    family = selection.first()->tfn;
  }
  // Stored only after the early return above, so a call that finds no family leaves no undo step.
  storeUndo(kNewStylingGroup);
  CTargetItem group = placeholder(&importOptions, family, family);
  // The group name is settled on the local placeholder before it is copied into the model.
  model.assignUniqueSGN(&group, family, false);
  model.addCopy(group);
  targetModelChanged(true, true, true);
  // The model's own entry is looked up by id after the update; if it isn't found, the new group
  // stays and only the name editing is skipped.
  if (CTargetItem* made = model.findById(group.id)) {
    listFonts->ensureVisible(made);
    listFonts->editSGN(family, made);
  }
}

void MainWindow::contextMenuRequested(const QPoint& globalPos) {
  QMenu menu(this);
  if (model.size() == 0) {
    menu.addActions({actionAdd_Font_Files, actionAdd_Folder, actionAdd_System_Font});
  } else if (selection.isEmpty()) {
    menu.addActions({actionPaste, actionConvert_Fonts});
  } else {
    menu.addActions({actionCut, actionCopy, actionPaste, actionDelete});
    menu.addSeparator();
    // Reveal Source is offered for a single target only.
    if (selection.size() == 1) menu.addAction(actionReveal_Source);
    menu.addAction(actionConvert_Fonts);
  }
  menu.exec(globalPos);
}

void MainWindow::itemDoubleClicked(CViewItem* item) {
  listFonts->selectItem(item, true);
  glyphMapWindow->show();
}

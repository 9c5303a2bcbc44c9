// What the panels change in the model: renames through the view's inline
// editor, drops on a family's zones and on empty slots, and the style-link
// buttons of list rows. Every change is bracketed by the view's
// modelChanging(code) and modelChanged(); the main window rebuilds the panel
// tree on the second, so nothing here touches a panel after it.
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>

#include "appmodel/cmodel.h"
#include "views/iconview.h"
#include "views/panelsupport.h"
#include "views/viewitems.h"

using panels::edges;
using panels::pixelFont;

namespace {

// Change codes of the main window's undo texts.
constexpr int kMoveTarget = 1;
constexpr int kCopyTarget = 2;
constexpr int kChangeFamilyName = 4;
constexpr int kChangeGroupName = 5;
constexpr int kChangeStyleName = 6;
constexpr int kChangeStyleCode = 7;

// Names typed into the list keep their first 31 characters.
QString typedName(const QLineEdit* editor) { return editor->text().left(static_cast<int>(CTargetItem::kNameLimit)); }

bool copies(const QDropEvent* event) { return event->modifiers() & Qt::AltModifier; }

// Repaints a content rectangle grown by 10 pixels on every side, where the
// highlight and the editor's frame reach.
void repaintGrown(CIconView* view, const QRect& r) {
  if (view) view->updateContent(r.adjusted(-10, -10, 10, 10));
}

}  // namespace

// ---------------------------------------------------------- CFamilyNamePanel

void CFamilyNamePanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (nameRect().contains(event->position().toPoint())) activateNameEditor();
}

void CFamilyNamePanel::activateNameEditor() {
  if (!view) return;
  editing = true;
  const QRect name = nameRect();
  repaintGrown(view, name);
  const QRect area = edges(name.top(), name.left(), name.bottom(), rect.right() - 4).translated(-view->scrollOffset());
  view->openEditor(area, pixelFont(QFont(), zoomed(17)), Qt::AlignLeft | Qt::AlignVCenter, Qt::white,
                   family->familyName, this, SLOT(onEditingFinished()));
}

void CFamilyNamePanel::onEditingFinished() {
  QLineEdit* editor = view ? view->takeEditor(sender()) : nullptr;
  if (!editor) return;
  const QList<CTargetItem*> targets = family->targets();
  family->familyName = typedName(editor);
  editing = false;
  const QString name = family->familyName;
  CIconView* v = view;
  v->emitModelChanging(kChangeFamilyName);
  // Applied even when empty or unchanged: the user asked for this name.
  for (CTargetItem* t : targets) t->setTFN(name);
  v->emitModelChanged();
}

// -------------------------------------------------------- CStylingGroupPanel

QRect CStylingGroupPanel::nameBand() const {
  return edges(rect.top(), rect.left(), rect.top() + zoomed(24), rect.right());
}

QRect CStylingGroupPanel::nameRect() const {
  const int w = QFontMetrics(pixelFont(QFont(), zoomed(12))).horizontalAdvance(name);
  const int d = (rect.right() - rect.left() + 1 - w) / 2;
  return edges(rect.top(), rect.left() + d, rect.top() + zoomed(24), rect.right() - d);
}

void CStylingGroupPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (nameRect().contains(event->position().toPoint())) activateNameEditor();
}

void CStylingGroupPanel::activateNameEditor() {
  if (!view) return;
  editing = true;
  repaintGrown(view, nameBand());
  view->openEditor(nameBand().translated(-view->scrollOffset()), pixelFont(QFont(), zoomed(12)), Qt::AlignCenter,
                   Qt::white, name, this, SLOT(onEditingFinished()));
}

void CStylingGroupPanel::onEditingFinished() {
  QLineEdit* editor = view ? view->takeEditor(sender()) : nullptr;
  if (!editor) return;
  const QString old = name;
  const QList<CTargetItem*> targets = family->targets();
  name = typedName(editor);
  editing = false;
  const QString renamed = name;
  CIconView* v = view;
  v->emitModelChanging(kChangeGroupName);
  // Only this family's group: another family's group of the same name is
  // another group.
  for (CTargetItem* t : targets)
    if (t->sgn == old) t->setSGN(renamed);
  v->emitModelChanged();
}

// ---------------------------------------------------------- CTargetItemPanel

QRect CTargetItemPanel::groupNameRect() const {
  const QString sgn = target ? target->sgn : QString();
  const int w = QFontMetrics(pixelFont(QFont(), zoomed(11))).horizontalAdvance(sgn);
  QRect c = groupNameColumn();
  c.setRight(std::min(c.right(), c.left() + w - 1));
  return c;
}

bool CTargetItemPanel::handlesClick(const QPoint& pos) {
  if (!target || !view) return false;
  if (listViewMode == 0) {
    if (!weightRect().contains(pos)) return false;
    showParametersMenu();
    return true;
  }
  if (buttonsShown)
    for (int i = 0; i < 4; ++i)
      if (buttonRect(i).contains(pos)) {
        // The current style code is no change: the click selects the row.
        if (i == target->slv) return false;
        CIconView* v = view;
        CTargetItem* t = target;
        v->emitModelChanging(kChangeStyleCode);
        t->setSLV(i);
        v->emitModelChanged();
        return true;
      }
  if (iconsShown)
    for (int i = 0; i < 3; ++i)
      if (iconRect(i).contains(pos)) return runIconMenu(i);
  return false;
}

void CTargetItemPanel::mouseMoveEvent(QMouseEvent* event) {
  if (listViewMode != 0) return;
  const bool over = weightRect().contains(event->position().toPoint());
  if (over == weightHover) return;
  weightHover = over;
  if (view) view->updateContent(weightRect());
}

void CTargetItemPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!target || !view) return;
  const QPoint p = event->position().toPoint();
  if (styleNameRect().contains(p))
    openEditor(1);
  else if (listViewMode != 0 && twoColumns && groupNameRect().contains(p))
    openEditor(2);
  else
    view->emitDoubleClick(this);
}

void CTargetItemPanel::openEditor(int field) {
  editedField = field;
  const bool icon = listViewMode == 0;
  const QRect area = field == 2 ? groupNameColumn() : icon ? labelRect() : styleNameColumn();
  repaintGrown(view, area);
  const Qt::Alignment align = icon ? Qt::Alignment(Qt::AlignCenter) : Qt::AlignLeft | Qt::AlignVCenter;
  view->openEditor(area.translated(-view->scrollOffset()), pixelFont(QFont(), zoomed(11)), align, Qt::white,
                   field == 2 ? target->sgn : target->tsn, this, SLOT(onEditingFinished()));
}

void CTargetItemPanel::onEditingFinished() {
  QLineEdit* editor = view ? view->takeEditor(sender()) : nullptr;
  if (!editor) return;
  const int field = editedField;
  editedField = 0;
  CIconView* v = view;
  CTargetItem* t = target;
  // An editor given up (scrolled away, or the tile lost its target) changes
  // nothing and records no step.
  if (!t || !v->model || (field != 1 && field != 2)) {
    v->update();
    return;
  }
  v->emitModelChanging(field == 1 ? kChangeStyleName : kChangeGroupName);
  if (field == 1)
    v->model->assignUniqueTSN(t, typedName(editor));
  else
    v->model->assignUniqueSGN(t, typedName(editor), false);
  v->update();
  v->emitModelChanged();
}

bool CTargetItemPanel::acceptsLink() const {
  return !target && !selected && view && view->selection.selectedTiles().size() == 1;
}

void CTargetItemPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsLink()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dragHover = true;
  repaintGrown(view, rect);
}

void CTargetItemPanel::dragMoveEvent(QDragMoveEvent* event) {
  if (acceptsLink())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CTargetItemPanel::dragLeaveEvent(QDragLeaveEvent*) {
  if (!dragHover) return;
  dragHover = false;
  repaintGrown(view, rect);
}

void CTargetItemPanel::dropEvent(QDropEvent* event) {
  if (!dragHover) return;
  dragHover = false;
  // Entry and move refuse anything else; a selection changed since then
  // links nothing.
  const QList<CTargetItemPanel*> dragged = view && view->model ? view->selection.selectedTiles() : QList<CTargetItemPanel*>();
  if (dragged.size() != 1 || !dragged.first()->target || target) {
    repaintGrown(view, rect);
    return;
  }
  CTargetItemPanel* source = dragged.first();
  CIconView* v = view;
  const bool copy = copies(event);
  v->emitModelChanging(copy ? kCopyTarget : kMoveTarget);
  CTargetItem* t = copy ? v->model->addCopy(*source->target) : source->target;
  t->setTFN(group->family->familyName);
  t->setSGN(group->name);
  t->setSLV(slot);
  // A copy leaves the original where it was.
  if (!copy) source->setTarget(nullptr);
  setTarget(t);
  repaintGrown(v, source->rect);
  repaintGrown(v, rect);
  v->selection.set(this);
  v->update();
  v->emitModelChanged();
}

// ------------------------------------------------------ CFontFamilyDropTarget

void CFontFamilyDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  event->acceptProposedAction();
  highlighted = true;
  repaintGrown(view, rect);
}

void CFontFamilyDropTarget::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void CFontFamilyDropTarget::dragLeaveEvent(QDragLeaveEvent*) {
  if (!highlighted) return;
  highlighted = false;
  repaintGrown(view, rect);
}

void CFontFamilyDropTarget::dropEvent(QDropEvent* event) {
  if (!highlighted || !view || !view->model) return;
  CIconView* v = view;
  CModel* model = v->model;
  const bool copy = copies(event);
  const QList<CTargetItemPanel*> tiles = v->selection.selectedTiles();
  const QList<CStylingGroupPanel*> boxes = v->selection.selectedGroups();
  const QString familyName = family->familyName;
  // Copying whole boxes is a copy too, whatever else is dragged along.
  v->emitModelChanging(copy ? kCopyTarget : kMoveTarget);
  for (CStylingGroupPanel* box : boxes)
    for (CTargetItemPanel* tile : box->tiles)
      if (tile->target) model->moveToFamily(copy ? model->addCopy(*tile->target) : tile->target, familyName);
  // One new box per old box name, all at the zone's index: a box made later
  // stands before those made earlier until the rebuild sorts them.
  QHash<QString, CStylingGroupPanel*> made;
  for (CTargetItemPanel* tile : tiles) {
    if (!tile->target) continue;
    const QString name = tile->group->name;
    CStylingGroupPanel* box = made.value(name);
    if (!box) {
      box = new CStylingGroupPanel(family, name);
      family->groups.insert(std::clamp<qsizetype>(index, 0, family->groups.size()), box);
      made.insert(name, box);
    }
    CTargetItem* t = copy ? model->addCopy(*tile->target) : tile->target;
    model->moveToFamily(t, familyName);
    if (!copy) tile->setTarget(nullptr);
    for (CTargetItemPanel* slotTile : box->tiles)
      if (slotTile->slot == t->slv && !slotTile->target) {
        slotTile->setTarget(t);
        break;
      }
  }
  highlighted = false;
  v->updateLayout();
  v->selection.set(nullptr);
  v->update();
  v->emitModelChanged();
}

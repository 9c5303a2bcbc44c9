/*
 * Lays out, paints and drives a scrollable tree of family, group and tile panels, framed by two
 * scroll bars. Mouse and tooltip events arrive in widget coordinates, are hit-tested through
 * itemAtViewPos and reach a panel in content coordinates. Scrolling runs one way: code sets the
 * bars, and their valueChanged signals update hScroll and vScroll. A rebuild replaces the whole
 * tree, so the selection, the pressed item, the drag and the editor let go of the old panels
 * before these are freed. Selection and collapse state outlive a rebuild only through the targets'
 * selected flags and the snapshots.
 */
#include "views/iconview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "appmodel/cmodel.h"
#include "appmodel/uizoom.h"
#include "appwidgets/namevalidator.h"

namespace {

// A copy of the event with its position moved into content coordinates.
QMouseEvent atContent(const QMouseEvent* event, const QPoint& content) {
  // The global position stays as it was on screen, so in a scrolled view the copy's local and
  // global positions no longer convert into each other with mapToGlobal.
  return QMouseEvent(event->type(), QPointF(content), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
}

// Null both for a null target and for a target that has no tile at the moment, so callers need a
// single test.
CTargetItemPanel* tileOf(const CTargetItem* t) { return t ? dynamic_cast<CTargetItemPanel*>(t->panel) : nullptr; }

}  // namespace

// ------------------------------------------------------------------ CIconView

CIconView::CIconView(CIconViewWidget* owner) : QWidget(owner), owner(owner), root(nullptr), selection(this) {
  // Qt then skips erasing the background, which holds only as long as paintContent fills the whole
  // widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f = font();
  // QFont needs a pixel size above zero; the lower bound keeps one at very small zoom factors.
  f.setPixelSize(std::max(1, zoomed(13)));
  setFont(f);
  // No minimum width: a view narrower than one column of boxes scrolls
  // sideways instead of forcing the window wider.
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  // Moves must arrive with no button down too, since mouseMoveEvent passes them on to the item
  // under the mouse.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  editor = new QLineEdit(this);
  editor->hide();
  editor->setAttribute(Qt::WA_MacShowFocusRect, false);
  nameValidator = newNameValidator(editor);
  editor->setValidator(nameValidator);
  root = new CIconViewPanel(this);
}

CIconView::~CIconView() {
  endInternalDrag();
  // Copied because root gives up its list before the panels in it are freed.
  const QList<CFontFamilyPanel*> panels = root->families;
  root->clearFamilyPanels();
  freePanels(panels);
  delete root;
}

// The width is also the content width that updateLayout scrolls over. Where zoomed() returns its
// argument unchanged it is 12 + 2 * (20 + 80 + 11) = 234. The zero height asks for nothing, as the
// vertical bar covers the rest.
QSize CIconView::sizeHint() const {
  return QSize(zoomed(12) + 2 * (zoomed(20) + zoomed(80) + zoomed(11)), 0);
}

// Superseded panels are freed without their tiles touching any target: an
// undo may already have deleted the targets, and copies of a target carry
// the old tile in their back-reference (the rebuild clears those first).
void CIconView::freePanels(const QList<CFontFamilyPanel*>& panels) {
  for (CFontFamilyPanel* f : panels)
    for (CStylingGroupPanel* g : f->groups)
      for (CTargetItemPanel* t : g->tiles) t->release();
  qDeleteAll(panels);
}

// Without a model the tree ends up empty, but it is still laid out and repainted so that the old
// picture goes away.
void CIconView::updateModel() {
  // The panel the editor works for is about to go, and so is the drag
  // target of a drag still running.
  cancelEditor();
  endInternalDrag();
  // The selection points at the old panels, so it is emptied while they still exist.
  selection.set(nullptr);
  pressedItem = nullptr;
  const QList<CFontFamilyPanel*> old = root->families;
  root->clearFamilyPanels();
  freePanels(old);
  if (model) {
    const QStringList names = model->filteredFamilyNames();
    // Both resets come before the first new family is added, so that no back-reference to a freed
    // tile and no old display index gets into the new tree.
    model->forgetTiles();
    model->displayOrder.clear();
    for (const QString& name : names) {
      CFontFamilyPanel* f = root->addFamilyPanel(name);
      // The first snapshot with this name decides. A family collapsed with 12 targets that now
      // holds 13 comes back open, so the change is not hidden.
      for (const FamilySnapshot& s : snapshots)
        if (s.familyName == name) {
          // A family comes back collapsed only while it holds as many
          // targets as when it was collapsed.
          if (s.collapsed && model->targets(name, QString()).size() == s.targetCount) f->collapsed = true;
          break;
        }
    }
  }
  updateLayout();
  update();
}

void CIconView::forgetItem(CViewItem* item) {
  // Without this test a null item would equal an empty dragTarget and mark a target as lost when
  // there was none.
  if (!item) return;
  if (pressedItem == item) pressedItem = nullptr;
  if (dragTarget == item) {
    dragTarget = nullptr;
    dragTargetLost = true;
  }
}

// The root is given the view's size, and its height is read again after the layout to find how far
// the content reaches. Showing or hiding a bar changes the view's size through the grid, which
// brings a resize event and another pass through here.
void CIconView::updateLayout() {
  const int w = width();
  const int h = height();
  root->setRect(QRect(0, 0, w, h));
  if (dragTargetLost) {
    // Cleared before dragMove, so that a layout run from inside it does not look for the target
    // again.
    dragTargetLost = false;
    // The zone under a still mouse was replaced: the new one hears the drag
    // enter, as after a move. Outside the view the next move decides.
    if (thumbnail && rect().contains(pressPos)) {
      QMouseEvent move(QEvent::MouseMove, QPointF(pressPos), QPointF(mapToGlobal(pressPos)), Qt::LeftButton,
                       QApplication::mouseButtons(), QApplication::keyboardModifiers());
      dragMove(&move, itemAtViewPos(pressPos));
    }
  }
  const int m = sizeHint().width();
  QScrollBar* hb = owner->hBar;
  // The maximum is the part that does not fit: content 234 wide in a view of 200 gives 0 to 34,
  // and at 34 the right edges meet.
  if (m - w > 0) {
    hb->setPageStep(w);
    hb->setMaximum(m - w);
    hb->show();
  } else {
    // A maximum of zero also pulls the bar's value back to zero, and its valueChanged then resets
    // hScroll.
    hb->setMaximum(0);
    hb->hide();
  }
  const int H = root->rect.height();
  QScrollBar* vb = owner->vBar;
  if (H - h > 0) {
    vb->setPageStep(h);
    vb->setMaximum(H - h);
    vb->show();
  } else {
    vb->setMaximum(0);
    vb->hide();
  }
}

void CIconView::setScrollPos(const QPoint& p) { owner->setScrollPos(p); }

void CIconView::emitModelChanging(int code) { emit owner->modelChanging(code); }
void CIconView::emitModelChanged() { emit owner->modelChanged(); }
void CIconView::emitSelectionChanged() { emit owner->selectionChanged(); }
void CIconView::emitContextMenu(const QPoint& globalPos) { emit owner->contextMenuRequested(globalPos); }
void CIconView::emitDoubleClick(CViewItem* item) { emit owner->itemDoubleClick(item); }

// The editor sits at fixed widget coordinates and would stay behind while its panel moves, so any
// scrolling gives it up.
void CIconView::onHScroll(int v) {
  cancelEditor();
  hScroll = v;
  root->scrolledHorizontally(v);
  update();
}

void CIconView::onVScroll(int v) {
  cancelEditor();
  vScroll = v;
  root->scrolledVertically(v);
  update();
}

CViewItem* CIconView::itemAtViewPos(const QPoint& p) {
  // A point outside the view could still map to content that is scrolled out of sight; such a
  // point hits nothing.
  if (!rect().contains(p)) return nullptr;
  return root->itemAt(contentPos(p));
}

int CIconView::displayIndex(CViewItem* item) const {
  if (!item || !model) return -1;
  CViewItem* tile = item->type == CViewItem::Target ? item : item->firstTarget();
  if (!tile || tile->type != CViewItem::Target) return -1;
  const CTargetItem* t = static_cast<CTargetItemPanel*>(tile)->target;
  // The cast only matches the list's element type. A target that is not displayed gives -1 from
  // indexOf.
  return t ? static_cast<int>(model->displayOrder.indexOf(const_cast<CTargetItem*>(t))) : -1;
}

void CIconView::clearSelection() {
  selection.set(nullptr);
  emitSelectionChanged();
}

void CIconView::ensureItemVisible(CViewItem* item) {
  QScrollBar* hb = owner->hBar;
  QScrollBar* vb = owner->vBar;
  // A null item means the start of the list.
  if (!item) {
    hb->setValue(0);
    vb->setValue(0);
    return;
  }
  int top = item->rect.top();
  // A tile is measured from the top of its group, so scrolling up brings in the upper edge of the
  // box as well.
  if (item->type == CViewItem::Target) top = static_cast<CTargetItemPanel*>(item)->group->rect.top();
  const int margin = static_cast<int>(32 * uiZoom()) + 5;
  const int v = vb->value();
  // At zoom 1 the margin is 37. With the bar at 500 and a view 400 high, a top at 520 lies above
  // 537 and scrolls to 483, while a bottom at 950 lies below 900 and scrolls to 550. The bars
  // clamp values outside their range.
  if (top < v + margin) {
    hb->setValue(item->rect.left());
    vb->setValue(top - margin);
  } else if (item->rect.bottom() > v + height()) {
    hb->setValue(item->rect.right());
    vb->setValue(item->rect.bottom() - height());
  }
}

void CIconView::drawElidedText(QPainter* painter, const QRect& r, int flags, const QString& text) {
  // Eliding in the middle keeps both ends of a name readable. The bound stops a very narrow
  // rectangle from giving a negative width.
  const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(0, r.width() - 2));
  painter->drawText(r, flags, shown);
}

void CIconView::openEditor(const QRect& rect, const QFont& font, Qt::Alignment alignment, const QColor& colour,
                           const QString& text, QObject* receiver, const char* slot) {
  // An editor still open for another panel is given up, not applied.
  cancelEditor();
  editor->setTextMargins(0, 0, 0, 0);
  editor->setGeometry(rect.adjusted(1, -2, 0, 0));
  editor->setText(text);
  editor->setFont(font);
  editor->setAlignment(alignment);
  editor->setStyleSheet(QStringLiteral("QLineEdit {color: rgba(%1, %2, %3, %4); background-color: rgba(255, 255, 255, 30); "
                                       "padding: 0px; padding-top: 1px; border: none; }")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue())
                            .arg(colour.alpha()));
  // Remembered so that cancelEditor can reset the editing mark of the panel that opened the
  // editor.
  editorReceiver = receiver;
  // Return makes a QLineEdit emit both signals, so the slot can be queued twice for one edit;
  // takeEditor lets only the first call have the editor.
  connect(editor, SIGNAL(editingFinished()), receiver, slot, Qt::QueuedConnection);
  connect(editor, SIGNAL(returnPressed()), receiver, slot, Qt::QueuedConnection);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  editor->selectAll();
}

// The null receiver and slot match every connection of these two signals, and the editor's other
// connections stay in place.
void CIconView::disconnectEditor() {
  disconnect(editor, &QLineEdit::editingFinished, nullptr, nullptr);
  disconnect(editor, &QLineEdit::returnPressed, nullptr, nullptr);
  editorReceiver = nullptr;
}

// The editor still belongs to the view. The caller has to read its text before the next openEditor
// overwrites it.
QLineEdit* CIconView::takeEditor(QObject* sender) {
  if (!sender || sender != editor) return nullptr;
  // Disconnected first: hiding the focused editor would finish it again.
  disconnectEditor();
  editor->hide();
  setFocus(Qt::OtherFocusReason);
  return editor;
}

void CIconView::cancelEditor() {
  QObject* receiver = editorReceiver;
  // isHidden is true only after an explicit hide, so an editor inside a window that is itself not
  // shown still counts as open. The receiver is read beforehand because disconnectEditor clears
  // it.
  const bool open = !editor->isHidden() || receiver;
  // This has to precede the hide below: losing the focus would emit editingFinished and apply the
  // text being given up.
  disconnectEditor();
  if (!open) return;
  // The receiver is one kind of panel at most, so at most one cast succeeds. If the panel is
  // already gone, the pointer is null and only the editor is hidden.
  if (auto* row = qobject_cast<CFamilyNamePanel*>(receiver)) row->editing = false;
  if (auto* group = qobject_cast<CStylingGroupPanel*>(receiver)) group->editing = false;
  if (auto* tile = qobject_cast<CTargetItemPanel*>(receiver)) tile->editedField = 0;
  if (!editor->isHidden()) {
    editor->hide();
    setFocus(Qt::OtherFocusReason);
  }
  update();
}

void CIconView::updateContent(const QRect& r) { update(r.translated(-hScroll, -vScroll)); }

void CIconView::paintContent(QPainter* painter) {
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter->fillRect(rect(), QColor(60, 60, 60));
  painter->translate(-hScroll, -vScroll);
  root->paint(painter);
  if (hasFocus()) {
    // The frame belongs to the widget's edge, not to the content, so the scroll translation is
    // taken off first.
    painter->resetTransform();
    painter->setPen(QPen(QBrush(QColor(56, 117, 215, 140)), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A pen 3 wide on these corners covers exactly the outer three pixels: in a view 200 wide the
    // strokes run at 1 and 198 and fill columns 0 to 2 and 197 to 199.
    painter->drawRect(QRect(QPoint(1, 1), QPoint(width() - 3, height() - 3)));
  }
}

QImage CIconView::picture() {
  // A new QImage has undefined pixels; the full background fill in paintContent is what makes them
  // valid.
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  paintContent(&painter);
  return image;
}

void CIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintContent(&painter);
}

void CIconView::resizeEvent(QResizeEvent*) { updateLayout(); }

// The ends may come in either order, but both must be valid display indices and the model must be
// set. Targets without a tile and tiles already selected are skipped, and false means that nothing
// changed, so the caller can leave out the signal.
bool CIconView::addRange(int a, int b) {
  bool added = false;
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
    CTargetItemPanel* tile = tileOf(model->displayOrder.at(i));
    if (tile && !tile->selected) {
      selection.add(tile);
      added = true;
    }
  }
  return added;
}

// A left press goes one of three ways: to an item that handles presses itself, to an item that
// waits for the click on release, or to the selection. Only the last sets pressSelects and
// pressPos.
void CIconView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::OtherFocusReason);
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  CViewItem* item = itemAtViewPos(p);
  pressedItem = item;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (!item) {
    // With a modifier held, a press beside the items keeps the selection.
    if (mods == Qt::NoModifier) clearSelection();
    return;
  }
  const QPoint c = contentPos(p);
  if (item->canHandlePress(c)) {
    QMouseEvent copy = atContent(event, c);
    item->mousePressEvent(&copy);
    return;
  }
  if (item->canHandleClick()) return;
  pressSelects = true;
  if (mods == Qt::NoModifier) {
    // A selected item keeps the whole selection, ready for a drag.
    if (!item->selected) {
      selection.set(item);
      emitSelectionChanged();
    }
  } else if (listViewMode != 0) {
    if (mods & Qt::ControlModifier) {
      if (item->selected)
        selection.remove(item);
      else
        selection.add(item);
      emitSelectionChanged();
    } else if ((mods & Qt::ShiftModifier) && !selection.items.isEmpty() && model) {
      // The range runs from the first selected tile to the pressed item and only adds: with 3 as
      // the first index and a press on 6, indices 4 to 6 join what is already selected.
      const int a = displayIndex(selection.firstSelectedTile());
      const int b = displayIndex(item);
      if (a >= 0 && b >= 0 && addRange(a, b)) emitSelectionChanged();
    }
  }
  pressPos = p;
}

void CIconView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  CViewItem* item = itemAtViewPos(p);
  // During a drag the item may be null, which tells dragMove that the mouse is over no item.
  if (thumbnail) {
    dragMove(event, item);
    return;
  }
  // The distance is horizontal plus vertical, so 3 right and 3 down start a drag while 3 and 2 do
  // not. The left button must be the only one held.
  if (listViewMode == 0 && pressedItem && pressedItem->selected && event->buttons() == Qt::LeftButton &&
      (p - pressPos).manhattanLength() >= 6) {
    startInternalDrag(p);
    return;
  }
  if (!item) return;
  if (listViewMode != 0 && pressedItem && item != pressedItem && (event->buttons() & Qt::LeftButton)) {
    // The range is built anew on each move, so it shrinks again when the mouse returns towards the
    // pressed item.
    selection.set(nullptr);
    const int a = displayIndex(pressedItem);
    const int b = displayIndex(item);
    // An item without a display index cannot end a range, so it is selected alone.
    if (a >= 0 && b >= 0)
      addRange(a, b);
    else
      selection.add(item);
    ensureItemVisible(item);
    // Otherwise the release would reduce the range just made to the item under the mouse.
    pressSelects = false;
    emitSelectionChanged();
    return;
  }
  QMouseEvent copy = atContent(event, contentPos(p));
  item->mouseMoveEvent(&copy);
}

void CIconView::mouseReleaseEvent(QMouseEvent* event) {
  pressedItem = nullptr;
  // Checked before the button, so releasing any button ends a running drag.
  if (thumbnail) {
    endInternalDrag(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  CViewItem* item = itemAtViewPos(p);
  if (!item) return;
  const QPoint c = contentPos(p);
  // An item that takes the click itself leaves the selection alone, and no signal follows.
  if (item->handlesClick(c)) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods == Qt::NoModifier) {
    // The press kept a multiple selection in case a drag followed. None did, so a click on one of
    // five selected items now leaves just that one.
    if (item->selected && selection.items.size() != 1 && pressSelects) selection.set(item);
  } else if (listViewMode == 0) {
    if (item->selected)
      selection.remove(item);
    else
      selection.add(item);
  }
  // Also sent when the release changed nothing, so listeners may hear of one click twice, on press
  // and on release.
  emitSelectionChanged();
  QMouseEvent copy = atContent(event, c);
  item->mouseReleaseEvent(&copy);
}

void CIconView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (CViewItem* item = itemAtViewPos(p)) {
    QMouseEvent copy = atContent(event, contentPos(p));
    item->mouseDoubleClickEvent(&copy);
  }
}

void CIconView::wheelEvent(QWheelEvent* event) {
  // The base class ignores the event; accepting it at the end keeps the parent from handling the
  // same wheel turn.
  QWidget::wheelEvent(event);
  // Any wheel scrolls the list up and down: it is one column of families.
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  // A usual wheel notch reports 120, which gives 2 * 15 = 30 pixels. Turning away from the user is
  // positive and scrolls up.
  owner->vBar->setValue(owner->vBar->value() - 2 * (delta / 8));
  event->accept();
}

// Guards the callers that take the last index as size minus one.
bool CIconView::canMove() const { return model && model->size() > 0 && !model->displayOrder.isEmpty(); }

// Null for an index out of range and for a target without a tile. Since moveTo ignores null,
// callers pass the result straight on.
CViewItem* CIconView::tileAt(int index) const {
  if (!model || index < 0 || index >= model->displayOrder.size()) return nullptr;
  return tileOf(model->displayOrder.at(index));
}

void CIconView::moveTo(CViewItem* tile, bool extend) {
  if (!tile) return;
  ensureItemVisible(tile);
  if (extend)
    selection.add(tile);
  else
    selection.set(tile);
  emitSelectionChanged();
}

void CIconView::selectNext(bool extend) {
  if (!canMove()) return;
  // Stepping starts at the last selected tile: from index 6 it goes to 7, which replaces the
  // selection or, when extending, joins it. At the end of the list nothing changes.
  CViewItem* anchor = selection.items.isEmpty() ? tileAt(0) : selection.lastSelectedTile();
  const int i = displayIndex(anchor);
  if (i < 0 || i + 1 >= model->displayOrder.size()) return;
  moveTo(tileAt(i + 1), extend);
}

void CIconView::selectPrevious(bool extend) {
  if (!canMove()) return;
  CViewItem* anchor =
      selection.items.isEmpty() ? tileAt(static_cast<int>(model->displayOrder.size()) - 1) : selection.firstSelectedTile();
  const int i = displayIndex(anchor);
  // Covers both an anchor without an index and the first target, which has nothing before it.
  if (i <= 0) return;
  moveTo(tileAt(i - 1), extend);
}

namespace {

// The first tile of the family's first styling group.
CViewItem* firstTileOf(CFontFamilyPanel* family) {
  CViewItem* group = family ? family->firstChild() : nullptr;
  return group ? group->firstChild() : nullptr;
}

}  // namespace

// Steps through root's list of families rather than the display order. A next family without a
// first tile yields null, and the selection stays.
void CIconView::selectNextFamily() {
  if (!canMove()) return;
  if (selection.items.isEmpty()) {
    moveTo(tileAt(0), false);
    return;
  }
  auto* tile = dynamic_cast<CTargetItemPanel*>(selection.lastSelectedTile());
  if (!tile) return;
  const qsizetype i = root->families.indexOf(tile->group->family);
  if (i < 0 || i + 1 >= root->families.size()) return;
  moveTo(firstTileOf(root->families.at(i + 1)), false);
}

// With nothing selected this goes to the family of the last displayed target; otherwise to the one
// before the current family, and from the first family nowhere.
void CIconView::selectPreviousFamily() {
  if (!canMove()) return;
  CFontFamilyPanel* family = nullptr;
  if (selection.items.isEmpty()) {
    auto* last = dynamic_cast<CTargetItemPanel*>(tileAt(static_cast<int>(model->displayOrder.size()) - 1));
    if (last) family = last->group->family;
  } else {
    auto* tile = dynamic_cast<CTargetItemPanel*>(selection.lastSelectedTile());
    if (!tile) return;
    const qsizetype i = root->families.indexOf(tile->group->family);
    if (i <= 0) return;
    family = root->families.at(i - 1);
  }
  moveTo(firstTileOf(family), false);
}

void CIconView::selectLast() {
  if (canMove()) moveTo(tileAt(static_cast<int>(model->displayOrder.size()) - 1), false);
}

void CIconView::selectFirst() {
  if (canMove()) moveTo(tileAt(0), false);
}

void CIconView::keyPressEvent(QKeyEvent* event) {
  using K = QKeySequence;
  // The tiles form one sequence, so right and down do the same. Each Select variant is matched a
  // second time to decide whether the selection is extended.
  if (event->matches(K::MoveToNextChar) || event->matches(K::SelectNextChar) || event->matches(K::MoveToNextLine) ||
      event->matches(K::SelectNextLine)) {
    selectNext(event->matches(K::SelectNextChar) || event->matches(K::SelectNextLine));
  } else if (event->matches(K::MoveToPreviousChar) || event->matches(K::SelectPreviousChar) ||
             event->matches(K::MoveToPreviousLine) || event->matches(K::SelectPreviousLine)) {
    selectPrevious(event->matches(K::SelectPreviousChar) || event->matches(K::SelectPreviousLine));
  } else if (event->matches(K::MoveToNextPage)) {
    selectNextFamily();
  } else if (event->matches(K::MoveToPreviousPage)) {
    selectPreviousFamily();
  } else if (event->matches(K::MoveToEndOfDocument)) {
    selectLast();
  } else if (event->matches(K::MoveToStartOfDocument)) {
    selectFirst();
  } else if (event->matches(K::Delete)) {
    // Nothing is removed here; the listener decides what to delete.
    emit owner->deleteClicked();
  }
  // Accepted even if no branch matched, so no key travels on to the parent widget.
  event->accept();
}

bool CIconView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QPoint p = mapFromGlobal(help->globalPos());
  CViewItem* item = itemAtViewPos(p);
  if (!item) {
    QToolTip::hideText();
    // Returning true ends the handling here, while the ignored event tells Qt that no tooltip was
    // shown.
    event->ignore();
    return true;
  }
  const QString text = item->toolTip(contentPos(p));
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text);
  return true;
}

void CIconView::focusInEvent(QFocusEvent*) {
  emit owner->gotFocus(true);
  // The frame that marks the focus is drawn only in paintContent, so gaining or losing the focus
  // needs a repaint.
  update();
}

void CIconView::focusOutEvent(QFocusEvent*) {
  emit owner->gotFocus(false);
  update();
}

void CIconView::contextMenuEvent(QContextMenuEvent* event) { emit owner->contextMenuRequested(event->globalPos()); }

// ------------------------------------------------------------ CIconViewWidget

CIconViewWidget::CIconViewWidget(QWidget* parent) : QWidget(parent) {
  // Both bars are still unset while the view is constructed, so its constructor must not reach for
  // them through the owner.
  view = new CIconView(this);
  setFocusPolicy(Qt::NoFocus);
  // Giving this widget the focus passes it to the view, which handles the keys.
  setFocusProxy(view);
  hBar = new QScrollBar(Qt::Horizontal, this);
  vBar = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {hBar, vBar}) {
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setRange(0, 0);
    bar->hide();
  }
  connect(hBar, &QScrollBar::valueChanged, view, &CIconView::onHScroll);
  connect(vBar, &QScrollBar::valueChanged, view, &CIconView::onVScroll);
  auto* grid = new QGridLayout(this);
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(view, 0, 0);
  grid->addWidget(hBar, 1, 0);
  grid->addWidget(vBar, 0, 1);
  // The grid's lower right cell stays empty, so this widget's own background shows between the two
  // bars and has to match the view's fill.
  QPalette pal = palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setBrush(g, QPalette::Base, QBrush(QColor(60, 60, 60)));
    pal.setBrush(g, QPalette::Window, QBrush(QColor(60, 60, 60)));
  }
  setPalette(pal);
  setAutoFillBackground(true);
}

// Only the pointer is kept, so the model must outlive its use by the view. Null empties the view.
void CIconViewWidget::setModel(CModel* model) {
  view->model = model;
  view->updateModel();
}

void CIconViewWidget::updateModel() { view->updateModel(); }

void CIconViewWidget::restoreSelection() {
  view->selection.set(nullptr);
  view->root->restoreSelection();
}

void CIconViewWidget::storeSelection() {
  CModel* model = view->model;
  if (!model) return;
  // Both lists are taken before the model's flags are cleared, and the clearing drops the flags of
  // targets no longer selected.
  const QList<CStylingGroupPanel*> groups = view->selection.selectedGroups();
  QList<CTargetItemPanel*> tiles = view->selection.selectedTiles();
  model->clearSelection();
  // A selected group stands for all its tiles. A tile that is listed twice does no harm, as its
  // flag is just set again.
  for (CStylingGroupPanel* g : groups) tiles.append(g->tiles);
  // A target whose font cannot be read is never flagged. What the source
  // knows decides: a selection of many large fonts reads none of them here.
  for (CTargetItemPanel* tile : tiles)
    if (tile->target && !tile->target->placeholder && tile->target->source.readable()) tile->target->selected = true;
}

void CIconViewWidget::selectItem(CViewItem* item, bool notify) {
  view->selection.set(item);
  if (notify) emit selectionChanged();
}

// Reads the panels as they are now, so it has to run before the rebuild. The snapshots are not
// used up: each later rebuild applies them until the next call replaces them.
void CIconViewWidget::storeSnapshot() {
  view->snapshots.clear();
  CModel* model = view->model;
  for (CFontFamilyPanel* f : view->root->families)
    view->snapshots.append(
        {f->collapsed, f->familyName, model ? static_cast<int>(model->targets(f->familyName, QString()).size()) : 0});
}

void CIconViewWidget::setMessage(const QString& text) { view->root->emptyText = text; }

void CIconViewWidget::selectAll() {
  view->selection.set(nullptr);
  view->root->selectAll();
  emit selectionChanged();
}

void CIconViewWidget::deselect() {
  view->selection.set(nullptr);
  emit selectionChanged();
}

// The counterpart of storeSelection: it selects the tiles whose targets carry the selected flag,
// including tiles built after the flags were stored.
void CIconViewWidget::loadSelectionFromItems() {
  view->selection.set(nullptr);
  for (CFontFamilyPanel* f : view->root->families)
    for (CStylingGroupPanel* g : f->groups)
      for (CTargetItemPanel* tile : g->tiles)
        if (tile->target && tile->target->selected) view->selection.add(tile);
}

// A family that is not shown has no panel, and the call then does nothing.
void CIconViewWidget::editTFN(const QString& tfn) {
  if (CFontFamilyPanel* f = view->root->findFamilyPanel(tfn)) f->activateNameEditor();
}

void CIconViewWidget::editSGN(const QString& tfn, CTargetItem* item) {
  if (CFontFamilyPanel* f = view->root->findFamilyPanel(tfn)) f->activateGroupEditor(item);
}

void CIconViewWidget::saveToSVG(const QString& fileName) { view->root->saveToSVG(fileName); }

// The bars clamp to the ranges set by the last layout, so a position restored after a rebuild must
// be set once the layout has run.
void CIconViewWidget::setScrollPos(const QPoint& p) {
  hBar->setValue(p.x());
  vBar->setValue(p.y());
}

CViewItem* CIconViewWidget::firstSelectedItem() {
  return view->selection.items.isEmpty() ? nullptr : view->selection.firstSelectedTile();
}

// Tries the target's own tile first and falls back to the group that holds it; a null target
// scrolls to the start.
void CIconViewWidget::ensureVisible(CTargetItem* target) {
  if (!target) {
    view->ensureItemVisible(nullptr);
    return;
  }
  if (CTargetItemPanel* tile = tileOf(target)) {
    view->ensureItemVisible(tile);
    return;
  }
  // Not shown (filtered out or in a collapsed family): its box, if any.
  CFontFamilyPanel* family = view->root->findFamilyPanel(target->tfn);
  if (!family) return;
  view->ensureItemVisible(family->groupHolding(target));
}

CViewItem* CIconViewWidget::findFamilyPanel(const QString& name) { return view->root->findFamilyPanel(name); }

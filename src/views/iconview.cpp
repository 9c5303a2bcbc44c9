#include <QHash>
#include <QMouseEvent>
#include <QPainter>

#include "app/model/cmodel.h"
#include "views/viewitems.h"

CIconView::CIconView(CModel* model, QWidget* parent)
    : QWidget(parent), model(model), root(new CIconViewPanel(this)), selection(this) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CIconView::~CIconView() {
  freePanels(root->families);
  root->clearFamilyPanels();
  delete root;
}

// Superseded panels are freed without their tiles touching any target: an
// undo may already have deleted the targets, and copies of a target carry
// the old tile in their back-reference.
void CIconView::freePanels(const QList<CFontFamilyPanel*>& panels) {
  for (CFontFamilyPanel* f : panels)
    for (CStylingGroupPanel* g : f->groups)
      for (CTargetItemPanel* t : g->tiles) t->release();
  qDeleteAll(panels);
}

void CIconView::rebuild() {
  QHash<QString, FamilySnapshot> snapshots;
  for (CFontFamilyPanel* f : root->families) snapshots.insert(f->familyName, {f->collapsed, f->nameRow->fontCount});
  selection.items.clear();
  pressed_ = nullptr;
  const QList<CFontFamilyPanel*> old = root->families;
  root->clearFamilyPanels();
  freePanels(old);
  if (model) {
    for (CTargetItem* t : model->targetList) t->panel = nullptr;
    model->displayOrder.clear();
    for (const QString& name : model->filteredFamilyNames()) {
      CFontFamilyPanel* f = root->addFamilyPanel(name);
      auto it = snapshots.constFind(name);
      // A family keeps its collapsed state only while it shows as many fonts.
      if (it != snapshots.constEnd() && it->count == f->nameRow->fontCount) f->collapsed = it->collapsed;
    }
  }
  updateLayout();
  root->restoreSelection();
  update();
}

QSize CIconView::contentSize() const { return QSize(width(), root->rect.height()); }

void CIconView::updateLayout() {
  root->setRect(QRect(0, 0, std::max(1, width()), std::max(1, height())));
}

void CIconView::setScrollPos(int x, int y) {
  const int maxY = std::max(0, root->rect.height() - height());
  hScroll = std::max(0, x);
  vScroll = std::clamp(y, 0, maxY);
  root->scrolledHorizontally(hScroll);
  root->scrolledVertically(vScroll);
  update();
}

void CIconView::clearSelection() {
  selection.set(nullptr);
  if (model) model->clearSelection();
  emit selectionChanged();
}

void CIconView::drawElidedText(QPainter* painter, const QRect& r, int flags, const QString& text) {
  const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(0, r.width()));
  painter->drawText(r, flags, shown);
}

void CIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(60, 60, 60));
  painter.translate(-hScroll, -vScroll);
  root->paint(&painter);
}

void CIconView::resizeEvent(QResizeEvent*) {
  updateLayout();
  setScrollPos(hScroll, vScroll);
}

namespace {

// The targets of the selection's tiles get the lasting selected flag.
void storeTargetSelection(CModel* model, const CViewItemSelection& selection) {
  if (!model) return;
  model->clearSelection();
  for (CViewItem* item : selection.items)
    if (item->type == CViewItem::Target) {
      auto* tile = static_cast<CTargetItemPanel*>(item);
      if (tile->target) tile->target->selected = true;
    }
}

}  // namespace

void CIconView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint() + QPoint(hScroll, vScroll);
  CViewItem* item = root->itemAt(p);
  pressed_ = item;
  if (!item || item->canHandleClick()) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::ControlModifier) {
    if (item->selected)
      selection.remove(item);
    else
      selection.add(item);
  } else if ((mods & Qt::ShiftModifier) && item->type == CViewItem::Target && model) {
    auto* tile = static_cast<CTargetItemPanel*>(item);
    CViewItem* anchor = selection.firstSelectedTile();
    if (anchor && tile->target) {
      const qsizetype a = model->displayOrder.indexOf(static_cast<CTargetItemPanel*>(anchor)->target);
      const qsizetype b = model->displayOrder.indexOf(tile->target);
      for (qsizetype i = std::min(a, b); i >= 0 && i <= std::max(a, b); ++i)
        if (auto* t = dynamic_cast<CTargetItemPanel*>(model->displayOrder.at(i)->panel)) selection.add(t);
    } else {
      selection.set(item);
    }
  } else if (!item->selected || item->type != CViewItem::Target) {
    selection.set(item->isSelectable() ? item : nullptr);
  }
  storeTargetSelection(model, selection);
  emit selectionChanged();
}

void CIconView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint() + QPoint(hScroll, vScroll);
  CViewItem* item = pressed_;
  pressed_ = nullptr;
  if (item && item == root->itemAt(p) && item->handlesClick(p)) storeTargetSelection(model, selection);
}

/*
 * Builds, lays out, draws and hit-tests the nested items of a font view: a root holds families, a
 * family holds its name row, boxes and drop zones, and a box holds tiles that point at the model's
 * fonts. Constructors pull the fonts from the model; setRect() then hands out rectangles from the
 * root down, using the heights heightForWidth() gives. paint() and itemAt() walk the same tree, so
 * they need a finished layout. List rows also decide during painting which columns and buttons
 * fit, and later hit tests read those flags. Selection lives twice, as a flag on the item and as a
 * list in the view's selection object, and the methods here keep the two in step.
 */
#include "views/viewitems.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QIcon>
#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>

#include "appmodel/cmodel.h"
#include "appmodel/logcategory.h"
#include "appmodel/uizoom.h"
#include "views/iconview.h"
#include "views/panelsupport.h"

// Zero shows boxes with four slots, other values show rows. Constructors pick the tiles by it
// while layout and painting read it anew, so the panels have to be rebuilt after a change.
int listViewMode = 0;
// Matters here just in list mode, where zero gives each family a single nameless group instead of
// one group per name.
int listSortOrder = 1;

// Rounds toward zero, so a sum of zoomed parts can differ from the zoomed sum: at zoom 1.5,
// zoomed(3) + zoomed(3) is 8 but zoomed(6) is 9. Layout, painting and hit tests must therefore add
// up the same pieces.
int zoomed(double n) { return static_cast<int>(n * uiZoom()); }

namespace {

using panels::edges;
using panels::pixelFont;

// Is the rectangle, moved into widget coordinates, on the painted area?
bool visible(CIconView* view, QPainter* painter, const QRect& r) {
  // Without a view there is no scroll position to subtract, so the item counts as visible and gets
  // drawn.
  if (!view) return true;
  return r.translated(-view->hScroll, -view->vScroll).intersects(painter->viewport());
}

}  // namespace

// ---------------------------------------------------------------- CViewItem

CViewItem::CViewItem(int type, CIconView* view, QObject* parent) : QObject(parent), type(type), view(view) {}
// The defaults from here on refuse or do nothing, so a subclass overrides just what it supports.
bool CViewItem::canHandlePress(const QPoint&) { return false; }
bool CViewItem::canHandleClick() { return false; }
bool CViewItem::handlesClick(const QPoint&) { return false; }
// Sets the flag alone. Keeping the list of selected items in step is the work of
// CViewItemSelection or of an override.
void CViewItem::setSelected(bool on) { selected = on; }
void CViewItem::setRect(const QRect& r) { rect = r; }
void CViewItem::storeSelection() {}
void CViewItem::selectAll() {}
QString CViewItem::toolTip(const QPoint&) { return QString(); }
CViewItem* CViewItem::firstChild() { return nullptr; }
CViewItem* CViewItem::lastChild() { return nullptr; }
CViewItem* CViewItem::firstTarget() { return nullptr; }
// A null rectangle contains no point, so an item not laid out is never hit.
CViewItem* CViewItem::itemAt(const QPoint& pos) { return rect.contains(pos) ? this : nullptr; }
void CViewItem::paint(QPainter*) {}
int CViewItem::heightForWidth(int) { return 0; }
void CViewItem::mousePressEvent(QMouseEvent*) {}
void CViewItem::mouseMoveEvent(QMouseEvent*) {}
void CViewItem::mouseReleaseEvent(QMouseEvent*) {}
void CViewItem::mouseDoubleClickEvent(QMouseEvent*) {}
bool CViewItem::isSelectable() { return false; }
bool CViewItem::isDraggable() { return false; }
void CViewItem::dragEnterEvent(QDragEnterEvent* event) { reinterpret_cast<QEvent*>(event)->ignore(); }
void CViewItem::dragMoveEvent(QDragMoveEvent*) {}
void CViewItem::dragLeaveEvent(QDragLeaveEvent*) {}
void CViewItem::dropEvent(QDropEvent*) {}
void CViewItem::scrolledHorizontally(int) {}
void CViewItem::scrolledVertically(int) {}

// ------------------------------------------------------- CViewItemSelection

void CViewItemSelection::repaint() {
  if (view) view->update();
}

// Replaces the whole selection by one item. A null or unselectable item, such as a box whose four
// slots are empty, leaves nothing selected.
CViewItemSelection& CViewItemSelection::set(CViewItem* item) {
  // Deselecting a tile may take it (or its box) out of the live list.
  const QList<CViewItem*> old = items;
  for (CViewItem* i : old) i->setSelected(false);
  items.clear();
  if (item && item->isSelectable()) {
    item->setSelected(true);
    // Selecting a group adds its tiles through add() first, so the group itself ends up behind
    // them in the list. The test keeps an item single should its setSelected() have listed it
    // already.
    if (!items.contains(item)) items.append(item);
  }
  repaint();
  return *this;
}

// Takes an item only when both its flag and the list say it is not selected yet, so adding twice
// is harmless.
CViewItemSelection& CViewItemSelection::add(CViewItem* item) {
  if (!item || items.contains(item)) return *this;
  if (item->isSelectable() && !item->selected) {
    item->setSelected(true);
    items.append(item);
    repaint();
  }
  return *this;
}

// Flag and list must both say selected, which also ends the recursion from a tile. Removing a tile
// calls its setSelected(false), which takes the tile out of the list and removes its group; the
// removeOne() below then finds nothing left to do.
CViewItemSelection& CViewItemSelection::remove(CViewItem* item) {
  if (item && item->selected && items.contains(item)) {
    item->setSelected(false);
    items.removeOne(item);
    repaint();
  }
  return *this;
}

CViewItem* CViewItemSelection::at(int index) const {
  return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

namespace {
// Goes from a font back to the tile showing it. The cast gives null when the font has no panel or
// the panel is of another type.
CViewItem* tileOf(const CTargetItem* t) {
  return t ? dynamic_cast<CTargetItemPanel*>(t->panel) : nullptr;
}
}  // namespace

// The model decides which font comes first, not the order in which items were added to the list.
CViewItem* CViewItemSelection::firstSelectedTile() const {
  auto* v = dynamic_cast<CIconView*>(view);
  return v && v->model ? tileOf(v->model->firstSelected()) : nullptr;
}

CViewItem* CViewItemSelection::lastSelectedTile() const {
  auto* v = dynamic_cast<CIconView*>(view);
  return v && v->model ? tileOf(v->model->lastSelected()) : nullptr;
}

QList<CTargetItemPanel*> CViewItemSelection::selectedTiles() const {
  QList<CTargetItemPanel*> out;
  for (CViewItem* i : items)
    if (i->type == CViewItem::Target) {
      auto* tile = static_cast<CTargetItemPanel*>(i);
      // A tile whose group is selected too is left out, since selectedGroups() already stands for
      // it. With a full box selected this returns none of its tiles, and a caller handling both
      // lists meets each font once.
      if (!items.contains(tile->group)) out.append(tile);
    }
  return out;
}

QList<CStylingGroupPanel*> CViewItemSelection::selectedGroups() const {
  QList<CStylingGroupPanel*> out;
  for (CViewItem* i : items)
    if (i->type == CViewItem::StylingGroup) out.append(static_cast<CStylingGroupPanel*>(i));
  return out;
}

// --------------------------------------------------------- CTargetItemPanel

CTargetItemPanel::CTargetItemPanel(CStylingGroupPanel* group, int slot, CTargetItem* target)
    : CViewItem(Target, group->view), group(group), slot(slot), target(target) {
  if (target) target->panel = this;
  createParametersMenu();
}

CTargetItemPanel::~CTargetItemPanel() {
  // Another tile may have taken over the target since, and its link must survive the end of this
  // one.
  if (target && target->panel == this) target->panel = nullptr;
}

// Null turns the tile into an empty slot. Otherwise the link is made in both directions, and the
// target's panel names the tile that took it last.
void CTargetItemPanel::setTarget(CTargetItem* t) {
  // A target this tile no longer shows must not keep pointing at it.
  if (target && target != t && target->panel == this) target->panel = nullptr;
  target = t;
  if (t) t->panel = this;
  if (view) view->update();
}

bool CTargetItemPanel::canHandlePress(const QPoint&) { return false; }

// A selected group means that its tiles are selected, so deselecting one tile has to deselect the
// group as well.
void CTargetItemPanel::setSelected(bool on) {
  selected = on;
  if (!on && view) {
    // Also when the caller went round the selection object.
    view->selection.items.removeOne(this);
    // This ends in the group's setSelected(false), which clears just its own flag. The other three
    // tiles of a box therefore stay selected when one is dropped from the selection.
    view->selection.remove(group);
  }
}

bool CTargetItemPanel::isDraggable() { return listViewMode == 0 && target; }

int CTargetItemPanel::heightForWidth(int) {
  // At zoom 1 a tile is 97 pixels high, 80 for the sample and 17 for the style name; a list row
  // has 28. The width plays no part.
  return listViewMode == 0 ? zoomed(80) + zoomed(17) : zoomed(28);
}

QRect CTargetItemPanel::sampleRect() const {
  // edges() takes top, left, bottom and right, with the last two inclusive, hence the - 1 for a
  // square of 80 pixels.
  return edges(rect.top(), rect.left(), rect.top() + zoomed(80) - 1, rect.left() + zoomed(80) - 1);
}

QRect CTargetItemPanel::labelRect() const {
  const int t = rect.top() + zoomed(80);
  return edges(t, rect.left(), t + zoomed(17) - 1, rect.right());
}

QRect CTargetItemPanel::weightRect() const {
  // At zoom 1 the band covers rows 68 to 77 of the sample's 0 to 79, so the weight sits just above
  // the lower edge, over the picture.
  const int y = static_cast<int>(rect.top() + zoomed(80) - 1 - 11 * uiZoom());
  return edges(y, rect.left(), y + zoomed(10) - 1, rect.left() + zoomed(80) - 1);
}

QRect CTargetItemPanel::styleNameRect() const {
  const QString tsn = target ? target->tsn : QString();
  const int w = QFontMetrics(pixelFont(QFont(), zoomed(11))).horizontalAdvance(tsn);
  if (listViewMode == 0) {
    // Centres a strip as wide as the text. In a tile of 80 pixels a name of 50 gives d = 15 on
    // both sides. A name wider than the tile makes d negative and the strip sticks out, but the
    // group tests the tile's rectangle first, so the overhang is not hit.
    const int d = (rect.width() - w) / 2;
    const QRect band = labelRect();
    return edges(band.top(), rect.left() + d, band.bottom(), rect.right() - d);
  }
  // In a row the name starts at the left of its column, and the part that can be hit ends with the
  // text or the column, whichever comes first.
  QRect c = styleNameColumn();
  c.setRight(std::min(c.right(), c.left() + w - 1));
  return c;
}

int CTargetItemPanel::textStart() const {
  // 144 pixels from the left at zoom 1: a margin of 16, the sample of 120, and a gap of 4 on
  // either side of the dividing line.
  return rect.left() + zoomed(16) + zoomed(120) + zoomed(4) + zoomed(4);
}

int CTargetItemPanel::textEnd() const {
  const int r = rect.right();
  // With buttons this must equal paintEnd in paintList(), or the text would run out of step with
  // the lines drawn there. At zoom 1 both are right - 106: 6 margin, 80 for the buttons, 12
  // between them and 8 before them.
  return buttonsShown ? r - zoomed(6) - 5 * zoomed(4) - 4 * zoomed(20) : r - 1 - zoomed(6);
}

QRect CTargetItemPanel::buttonRect(int i) const {
  const int s = zoomed(20);
  // Counts back from the right edge: at zoom 1 button 0 starts at right - 98, and each further one
  // 24 pixels on, so button 3 covers right - 26 to right - 7.
  const int l = rect.right() - zoomed(6) - 4 * s - 3 * zoomed(4) + i * (s + zoomed(4));
  const int t = rect.top() + (rect.height() - s) / 2;
  return QRect(l, t, s, s);
}

int CTargetItemPanel::split() const {
  // With a single column there is nothing to divide, so the split falls on the end of the text.
  return twoColumns ? (textStart() + textEnd()) / 2 : textEnd();
}

QRect CTargetItemPanel::styleNameColumn() const {
  int c0 = textEnd();
  // Leaves room for the three icons in front of the split. At zoom 1 the name ends at split - 56
  // and iconRect(0) starts at split - 52.
  if (twoColumns) c0 = iconsShown ? split() - 2 * zoomed(4) - 3 * zoomed(16) : split() - zoomed(4);
  return edges(rect.top(), textStart(), rect.bottom(), c0);
}

QRect CTargetItemPanel::groupNameColumn() const {
  return edges(rect.top(), split() + zoomed(4), rect.bottom(), textEnd());
}

QRect CTargetItemPanel::iconRect(int i) const {
  // The icons for weight, width and slope, numbered 0 to 2, stand side by side and end just before
  // the split.
  const int x = split() - zoomed(4) - 3 * zoomed(16) + i * zoomed(16);
  return edges(rect.top(), x, rect.bottom(), x + zoomed(16) - 1);
}

// In a box only the sample square and the text of the name belong to the tile. A click beside the
// name returns null here, and the group then takes it for itself. An empty slot can still be hit
// on its square.
CViewItem* CTargetItemPanel::itemAt(const QPoint& pos) {
  if (listViewMode != 0) return rect.contains(pos) ? this : nullptr;
  if (sampleRect().contains(pos)) return this;
  if (target && styleNameRect().contains(pos)) return this;
  return nullptr;
}

QString CTargetItemPanel::toolTip(const QPoint& pos) {
  if (!target) return QString();
  // The icon areas come from the last paint, so they count only if that paint showed icons.
  // Elsewhere on the row the general text below applies.
  if (listViewMode != 0 && iconsShown) {
    if (iconRect(0).contains(pos))
      return QStringLiteral("%1 (%2)").arg(target->weightName).arg(target->weight, 0, 'g', 6);
    if (iconRect(1).contains(pos)) return target->widthName;
    if (iconRect(2).contains(pos)) return target->slopeName;
  }
  static const char* const kLinks[] = {"Regular", "Italic", "Bold", "Bold Italic"};
  // Slots run regular, italic, bold, bold italic. A slot outside 0 to 3 leaves the link name empty
  // instead of reading past the table.
  const QString link = slot >= 0 && slot < 4 ? QString::fromLatin1(kLinks[slot]) : QString();
  // The nine texts go in with one arg() call, which replaces the markers in a single pass. Chained
  // calls would take a "%1" inside a font name for a marker.
  return QStringLiteral("T: %1, %2\nS: %3, %4\nP: %5 (%6); %7; %8; %9")
      .arg(target->tfn, target->tsn, target->sgn, link, target->weightName,
           QString::number(static_cast<long long>(target->weight)), target->widthName, target->slopeName,
           target->otherWords);
}

void CTargetItemPanel::paint(QPainter* painter) {
  if (listViewMode != 0) {
    paintList(painter);
  } else if (target) {
    paintIcon(painter);
  } else {
    paintEmptySlot(painter);
  }
}

void CTargetItemPanel::paintIcon(QPainter* painter) {
  const QRect s = sampleRect();
  // The tint marks a font whose nameFlag is set; list rows use the same colour.
  painter->fillRect(s, target->nameFlag ? QColor(255, 200, 200) : QColor(Qt::white));
  if (!target->source.iconImage.isNull()) painter->drawPixmap(s.topLeft(), target->source.iconImage);
  const QFont base = painter->font();
  QFont wf = pixelFont(base, zoomed(8));
  wf.setUnderline(weightHover);
  painter->setFont(wf);
  painter->setPen(QColor(Qt::lightGray));
  const QRect band = weightRect();
  // The fraction is cut off, so 450.5 appears as 450 here, while the tooltip of the weight icon
  // shows it in full.
  painter->drawText(band, Qt::AlignHCenter | Qt::AlignTop, QString::number(static_cast<long long>(target->weight)));
  if (selected) {
    painter->setPen(QPen(QColor("#FCCF3F"), 3));
    painter->setBrush(Qt::NoBrush);
    // Drawn after the picture, which would otherwise cover the inner part of the three pixel
    // frame.
    painter->drawRect(s.adjusted(-1, -1, 1, 1));
  }
  // Field 1 is the style name. Its text is left out while it is being edited.
  if (editedField != 1 && visible(view, painter, labelRect())) {
    painter->setFont(pixelFont(view ? view->font() : QFont(), zoomed(11)));
    painter->setPen(Qt::white);
    CIconView::drawElidedText(painter, labelRect(), Qt::AlignCenter, target->tsn);
  }
  // Only the font is put back. Pen and brush stay changed, so whatever is painted next has to set
  // its own.
  painter->setFont(base);
}

void CTargetItemPanel::paintEmptySlot(QPainter* painter) {
  const QRect s = sampleRect();
  const QColor colour = dragHover ? QColor("#FCCF3F") : slot == 3 ? QColor(36, 36, 36) : QColor(196, 196, 196);
  const QFont base = view ? view->font() : QFont();
  QFont f = pixelFont(base, zoomed(13));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(colour, 1, Qt::DashLine));
  painter->setBrush(Qt::NoBrush);
  // The half pixel puts a line of width 1 on pixel centres; on whole coordinates antialiasing
  // would smear it over two pixels.
  painter->drawRoundedRect(QRectF(s.x() + 0.5, s.y() + 0.5, s.width() - 1, s.height() - 1), zoomed(8), zoomed(8));
  const int h = QFontMetrics(f).height();
  const int ym = (s.top() + s.bottom()) / 2;
  static const char* const kWords[] = {"regular", "italic", "bold", "bold italic"};
  // The slot is clamped because it indexes the word table directly.
  const QString lines[] = {QObject::tr("drag here"), QObject::tr("to link as"),
                           QString::fromLatin1(kWords[std::clamp(slot, 0, 3)])};
  // Centres three lines on the square. With h = 16 and rows 0 to 79, ym is 39 and the lines start
  // at 15, 31 and 47.
  const int tops[] = {static_cast<int>(ym - 1.5 * h), static_cast<int>(ym - 0.5 * h), static_cast<int>(ym + 0.5 * h)};
  for (int i = 0; i < 3; ++i) {
    QFont lf = f;
    if (i == 2) {
      // The last word is set in the style it names: slots 1 and 3 in italics, slots 2 and 3 in
      // bold.
      lf.setItalic(slot == 1 || slot == 3);
      lf.setBold(slot >= 2);
    }
    painter->setFont(lf);
    painter->drawText(QRect(s.left(), tops[i], s.width(), h), Qt::AlignHCenter | Qt::AlignTop, lines[i]);
  }
  painter->restore();
}

// Works from right to left: first whether the buttons fit, then whether the rest holds two
// columns, then whether the icons fit. Each answer is needed by the next one and by the column
// rectangles.
void CTargetItemPanel::paintList(QPainter* painter) {
  painter->save();
  const int t = rect.top();
  const int b = rect.bottom();
  const int r = rect.right();
  if (selected) {
    // Selection wins over the tint for nameFlag. A row with neither paints no background and shows
    // the stripe its group has filled in.
    painter->fillRect(rect, QColor("#3573de"));
  } else if (target && target->nameFlag) {
    painter->fillRect(rect, QColor(255, 200, 200));
  }
  if (target && !target->source.listImage.isNull()) {
    QImage sample = target->source.listImage.toImage();
    // Turns dark text on white into light text on the selection colour. InvertRgb leaves the alpha
    // channel alone, so transparent parts stay transparent.
    if (selected) sample.invertPixels(QImage::InvertRgb);
    painter->drawImage(QPoint(rect.left() + zoomed(16), t), sample);
  }
  const int x1 = rect.left() + zoomed(16) + zoomed(120) + zoomed(4);
  painter->setPen(QColor(Qt::lightGray));
  painter->drawLine(QLineF(x1 - 0.5, t, x1 - 0.5, b));
  // Does not depend on the flags, so it may be used to work them out. At zoom 1 the buttons take
  // 91 pixels and must stay under half of the space, which needs r - xs of at least 184.
  const int xs = textStart();
  // The flags of this paint decide the hit tests until the next one.
  buttonsShown = 4 * zoomed(20) + 3 * zoomed(4) - 1 < (r - xs) / 2;
  const QFont base = view ? view->font() : QFont();
  int paintEnd = r;
  if (buttonsShown) {
    static const char* const kLabels[] = {"R", "I", "B", "BI"};
    for (int i = 0; i < 4; ++i) {
      // The highlighted button shows the font's slv. A value outside 0 to 3 highlights none.
      const bool current = target && i == target->slv;
      const QRect br = buttonRect(i);
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setBrush(current ? (selected ? QColor(110, 110, 110) : QColor(235, 235, 235)) : QColor(Qt::transparent));
      painter->setPen(current ? (selected ? QColor("#909090") : QColor("#d3d3d3"))
                              : (selected ? QColor("#a0a0a0") : QColor("#ebebeb")));
      painter->drawRoundedRect(QRectF(br.x() + 0.5, br.y() + 0.5, br.width() - 1, br.height() - 1), 3, 3);
      QFont f = pixelFont(base, zoomed(8));
      f.setItalic(i == 1 || i == 3);
      f.setWeight(i >= 2 ? QFont::Bold : QFont::Normal);
      painter->setFont(f);
      painter->setPen(selected ? Qt::white : Qt::black);
      painter->drawText(br, Qt::AlignCenter, QString::fromLatin1(kLabels[i]));
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(Qt::lightGray));
    const double sx = buttonRect(0).left() - zoomed(4) - 0.5;
    painter->drawLine(QLineF(sx, t, sx, b));
    paintEnd = buttonRect(0).left() - 2 * zoomed(4);
  }
  // More than 220 pixels at zoom 1. The flag has to be set before the names are drawn, since
  // split() and both column rectangles read it.
  twoColumns = paintEnd - xs > 20 * zoomed(11);
  if (twoColumns) {
    painter->setPen(QColor(Qt::lightGray));
    const double sx = (paintEnd + xs) / 2 - 0.5;
    painter->drawLine(QLineF(sx, t, sx, b));
  }
  const int areaEnd = twoColumns ? (paintEnd + xs) / 2 : paintEnd;
  // The style name's area must be wider than 120 pixels at zoom 1. A text area of 300 split in two
  // leaves 150 and shows the icons; one of 230 leaves 115 and does not.
  iconsShown = buttonsShown && (areaEnd - xs) > 2.5 * 3 * zoomed(16);
  painter->setFont(pixelFont(base, zoomed(11)));
  painter->setPen(selected ? Qt::white : Qt::black);
  if (target) {
    if (editedField != 1)
      CIconView::drawElidedText(painter, styleNameColumn(), Qt::AlignLeft | Qt::AlignVCenter, target->tsn);
    if (twoColumns && editedField != 2)
      CIconView::drawElidedText(painter, groupNameColumn(), Qt::AlignLeft | Qt::AlignVCenter, target->sgn);
  }
  if (iconsShown && target) {
    // The parameter entries' own pictures, not zoomed.
    painter->setOpacity(0.75);
    QAction* const actions[] = {weightAction(target->weight), widthAction(target->width),
                                slopeAction(target->slopeName)};
    for (int i = 0; i < 3; ++i) {
      // A value without a matching menu entry leaves its place blank, and the other icons keep
      // their positions.
      if (!actions[i]) continue;
      QImage icon = actions[i]->icon().pixmap(16, 16).toImage();
      if (selected) icon.invertPixels(QImage::InvertRgb);
      // The picture stays 16 pixels high at any zoom and is centred in the row, with 6 pixels
      // above it in a row of 28.
      painter->drawImage(QPoint(iconRect(i).left(), t + (b + 1 - t - 16) / 2), icon);
    }
    painter->setOpacity(1.0);
  }
  painter->restore();
}

// ------------------------------------------------------- CStylingGroupPanel

int CStylingGroupPanel::boxWidth() { return zoomed(12) + 2 * zoomed(11) + 2 * zoomed(80); }
int CStylingGroupPanel::boxHeight() {
  // 230 pixels at zoom 1: title 24, two tiles of 80 + 17, 6 between the rows, 3 above the title
  // and 3 at the bottom. setRect() places the tiles by the same sums, so the two must change
  // together.
  return zoomed(6) + zoomed(24) + 2 * zoomed(17) + 2 * zoomed(3) + 2 * zoomed(80);
}

// Building a group also appends its fonts to the model's displayOrder, so groups have to be built
// in the order in which they are shown.
CStylingGroupPanel::CStylingGroupPanel(CFontFamilyPanel* family, const QString& name)
    : CViewItem(StylingGroup, family->view), family(family), name(name) {
  CModel* model = view ? view->model : nullptr;
  if (!model) return;
  // The model reads an empty group name as "any group": only the single list
  // of a typographically sorted family takes them all. Placeholders keep a
  // family or group visible but are no fonts to show.
  const bool wholeFamily = listViewMode != 0 && listSortOrder == 0;
  QList<CTargetItem*> targets;
  for (CTargetItem* t : family->targets())
    if (!t->placeholder && (wholeFamily || t->sgn == name)) targets.append(t);
  if (listViewMode != 0) {
    for (CTargetItem* t : targets) {
      model->displayOrder.append(t);
      // A list has one row per font and no limit; the slot is merely noted for the tooltip.
      tiles.append(new CTargetItemPanel(this, t->slv, t));
    }
    return;
  }
  // A box has four tiles from the start, and the index of a tile equals its slot. The placing
  // below relies on that.
  for (int s = 0; s < 4; ++s) tiles.append(new CTargetItemPanel(this, s, nullptr));
  // Looks at the first four fonts at most, and one with an slv outside 0 to 3 gets no tile. If two
  // fonts share an slv, the later one takes the slot and setTarget() unlinks the earlier.
  for (int i = 0; i < std::min<qsizetype>(4, targets.size()); ++i) {
    CTargetItem* t = targets.at(i);
    if (t->slv >= 0 && t->slv < 4) tiles.at(t->slv)->setTarget(t);
  }
  // Done after the slots are filled, so the display order follows the slots: a bold font listed
  // before the regular one still comes after it.
  for (CTargetItemPanel* tile : tiles)
    if (tile->target) model->displayOrder.append(tile->target);
}

CStylingGroupPanel::~CStylingGroupPanel() { qDeleteAll(tiles); }

// Selecting the group pulls in its tiles, but deselecting leaves them alone. A tile that is
// deselected drops its group, and the siblings must not go with it.
void CStylingGroupPanel::setSelected(bool on) {
  selected = on;
  if (on && view)
    for (CTargetItemPanel* tile : tiles)
      if (tile->isSelectable()) view->selection.add(tile);
}

void CStylingGroupPanel::setRect(const QRect& r) {
  rect = r;
  if (listViewMode != 0) {
    const int h = zoomed(28);
    for (int k = 0; k < tiles.size(); ++k)
      tiles.at(k)->setRect(edges(r.top() + k * h, r.left(), r.top() + (k + 1) * h - 1, r.right()));
    return;
  }
  for (CTargetItemPanel* tile : tiles) {
    const int s = tile->slot;
    // Slots 2 and 3 form the lower row, odd slots the right column. At zoom 1 slot 3 lies 130
    // pixels down and 103 across from the corner of the box.
    const int top = r.top() + zoomed(3) + zoomed(24) + (s >= 2 ? zoomed(80) + zoomed(17) + zoomed(6) : 0);
    const int left = r.left() + zoomed(11) + (s % 2 == 1 ? zoomed(80) + zoomed(12) : 0);
    tile->setRect(QRect(left, top, zoomed(80), zoomed(80) + zoomed(17)));
  }
}

void CStylingGroupPanel::selectAll() {
  if (view) view->selection.add(this);
}

// Skips the empty slots of a box, so the answer is a tile with a font or null.
CViewItem* CStylingGroupPanel::firstChild() {
  for (CTargetItemPanel* tile : tiles)
    if (listViewMode != 0 || tile->target) return tile;
  return nullptr;
}

CViewItem* CStylingGroupPanel::lastChild() {
  for (auto it = tiles.crbegin(); it != tiles.crend(); ++it)
    if (listViewMode != 0 || (*it)->target) return *it;
  return nullptr;
}

CViewItem* CStylingGroupPanel::itemAt(const QPoint& pos) {
  for (CTargetItemPanel* tile : tiles)
    if (tile->rect.contains(pos)) {
      if (CViewItem* hit = tile->itemAt(pos)) return hit;
      // Tiles do not overlap, so a miss inside this one, beside its name for instance, cannot hit
      // another and falls to the group.
      break;
    }
  return rect.contains(pos) ? this : nullptr;
}

int CStylingGroupPanel::heightForWidth(int) {
  return listViewMode != 0 ? static_cast<int>(tiles.size()) * zoomed(28) : boxHeight();
}

// A group without a selectable tile cannot be selected itself, so add() passes over it.
bool CStylingGroupPanel::isSelectable() {
  return std::any_of(tiles.cbegin(), tiles.cend(), [](CTargetItemPanel* t) { return t->isSelectable(); });
}

void CStylingGroupPanel::scrolledHorizontally(int x) {
  for (CTargetItemPanel* tile : tiles) tile->scrolledHorizontally(x);
}

void CStylingGroupPanel::scrolledVertically(int y) {
  for (CTargetItemPanel* tile : tiles) tile->scrolledVertically(y);
}

// Rebuilds the view's selection from the flags kept in the model's fonts, which outlive the
// panels. A group comes back as its tiles, not as a selected group. The target is read right after
// isSelectable(), which must therefore be false for an empty slot.
void CStylingGroupPanel::restoreSelection() {
  if (!view) return;
  for (CTargetItemPanel* tile : tiles)
    if (tile->isSelectable() && tile->target->selected) view->selection.add(tile);
}

bool CStylingGroupPanel::holds(const CTargetItem* target) const {
  if (!target) return false;
  for (CTargetItemPanel* tile : tiles)
    if (tile->target == target) return true;
  // A font can belong to the group without having a tile, such as the fifth one of a box, so the
  // name decides as well.
  return target->sgn == name;
}

void CStylingGroupPanel::paint(QPainter* painter) {
  if (!visible(view, painter, rect)) return;
  if (listViewMode != 0) {
    // Colours alternate by the group's position in its family, so the rows of one group share a
    // background. It is filled before the rows, which would otherwise vanish under it.
    const bool odd = family->groups.indexOf(this) % 2 == 1;
    painter->fillRect(rect, odd ? QColor(240, 243, 245) : QColor(Qt::white));
    for (CTargetItemPanel* tile : tiles) tile->paint(painter);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), 8, 8);
  painter->fillPath(path, QColor(100, 100, 100));
  if (selected) painter->strokePath(path, QPen(QColor("#FCCF3F"), 2));
  painter->restore();
  for (CTargetItemPanel* tile : tiles) tile->paint(painter);
  const QRect band = edges(rect.top(), rect.left(), rect.top() + zoomed(24), rect.right());
  // The title is tested on its own, since the box can be partly in sight with its title scrolled
  // away.
  if (!editing && visible(view, painter, band)) {
    painter->save();
    painter->setFont(pixelFont(QFont(), zoomed(12)));
    painter->setPen(Qt::white);
    CIconView::drawElidedText(painter, band, Qt::AlignCenter, name);
    painter->restore();
  }
}

// ---------------------------------------------------------- CFamilyNamePanel

CFamilyNamePanel::CFamilyNamePanel(CFontFamilyPanel* family, int fontCount)
    : CViewItem(FamilyName, family->view), family(family), fontCount(fontCount) {}

QString CFamilyNamePanel::countText(int count) {
  if (count == 0) return QObject::tr("(no fonts)");
  if (count == 1) return QObject::tr("(one font)");
  return QObject::tr("(%1 fonts)").arg(count);
}

// The row has no children of its own and hands out those of its family.
CViewItem* CFamilyNamePanel::firstChild() { return family->firstChild(); }
CViewItem* CFamilyNamePanel::lastChild() { return family->lastChild(); }
CViewItem* CFamilyNamePanel::firstTarget() { return family->firstTarget(); }

QRect CFamilyNamePanel::nameRect() const {
  const QFontMetrics fm(pixelFont(view ? view->font() : QFont(), zoomed(17)));
  // The base line lies 21 pixels below the top at zoom 1. countRect() uses the same one, so the
  // large name and the small count stand on one line.
  const int y0 = rect.top() + zoomed(21);
  const int left = zoomed(20);
  // The extra letter leaves some slack, so that the name is not elided for want of a pixel.
  return edges(y0 - fm.ascent(), left, y0 + fm.descent(),
               left + fm.horizontalAdvance(family->familyName + QLatin1Char('I')) - 1);
}

QRect CFamilyNamePanel::countRect() const {
  const QFontMetrics fm(pixelFont(view ? view->font() : QFont(), zoomed(11)));
  const int y0 = rect.top() + zoomed(21);
  // The count follows the name, so its place shifts with the name's length.
  const int nr = nameRect().right();
  return edges(y0 - fm.ascent(), nr + 2, y0 + fm.descent(), nr + 1 + fm.horizontalAdvance(countText(fontCount)));
}

// The strip that toggles is 20 pixels at any zoom.
QRect CFamilyNamePanel::toggleRect() const { return QRect(rect.left(), rect.top(), 20, rect.height()); }

bool CFamilyNamePanel::handlesClick(const QPoint& pos) {
  // Tested first because the toggling strip lies within the row, where a click otherwise selects
  // the family.
  if (toggleRect().contains(pos)) {
    family->setCollapsed(!family->collapsed);
    return true;
  }
  if (!rect.contains(pos) || !view) return false;
  // Shift keeps what is already selected and adds this family to it. The change is signalled once,
  // after all groups are in.
  if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier)) view->clearSelection();
  family->selectAll();
  view->emitSelectionChanged();
  return true;
}

void CFamilyNamePanel::paint(QPainter* painter) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->fillRect(rect, QColor(100, 100, 100));
  // The light line separates the row from what is above it, so it is left out when the row stands
  // at the very top of the painted area.
  if (painter->transform().map(rect.topLeft()).y() != 0) {
    painter->setPen(QColor(160, 160, 160));
    painter->drawLine(rect.topLeft(), rect.topRight());
  }
  painter->setPen(QColor(30, 30, 30));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setRenderHint(QPainter::Antialiasing, true);
  const double z = uiZoom();
  // The sides swap with the state: at zoom 1 a collapsed family has a triangle 6 wide and 9 high
  // pointing right, an open one 9 wide and 6 high pointing down.
  const double w = family->collapsed ? zoomed(6) : zoomed(9);
  const double t = family->collapsed ? zoomed(9) : zoomed(6);
  const double x0 = (static_cast<int>(10 * z) + rect.left()) - w / 2;
  const double y1 = ((rect.top() + rect.bottom()) / 2) - t / 2;
  QPolygonF tri;
  if (family->collapsed)
    tri << QPointF(x0, y1 + t) << QPointF(x0, y1) << QPointF(x0 + w, y1 + t / 2);
  else
    tri << QPointF(x0, y1) << QPointF(x0 + w, y1) << QPointF(x0 + w / 2, y1 + t);
  painter->setPen(Qt::NoPen);
  painter->setBrush(Qt::white);
  painter->drawPolygon(tri);
  if (!editing) {
    const QFont base = view ? view->font() : QFont();
    painter->setFont(pixelFont(base, zoomed(17)));
    painter->setPen(Qt::white);
    CIconView::drawElidedText(painter, nameRect(), Qt::AlignLeft | Qt::AlignVCenter, family->familyName);
    painter->setFont(pixelFont(base, zoomed(11)));
    painter->setPen(QColor(Qt::lightGray));
    painter->drawText(countRect(), Qt::AlignLeft | Qt::AlignVCenter, countText(fontCount));
  }
  painter->restore();
}

// ------------------------------------------------------ CFontFamilyDropTarget

CFontFamilyDropTarget::CFontFamilyDropTarget(CFontFamilyPanel* family)
    : CViewItem(DropZone, family->view), family(family) {}

// Has two faces. In a family without groups it is a dashed box that is always shown; between
// groups nothing is drawn until the zone is highlighted.
void CFontFamilyDropTarget::paint(QPainter* painter) {
  const QColor hi("#FCCF3F");
  painter->save();
  if (family->groups.isEmpty()) {
    const QColor colour = highlighted ? hi : QColor(196, 196, 196);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QBrush(colour), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    const QRectF box(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1);
    painter->drawRoundedRect(box, zoomed(8), zoomed(8));
    painter->setFont(pixelFont(painter->font(), zoomed(13)));
    painter->drawText(box, Qt::AlignCenter, QObject::tr("drop items here"));
  } else if (highlighted) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QBrush(hi), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    const int t = marker.top(), l = marker.left(), b = marker.bottom(), r = marker.right();
    // The marker's shape gives the direction: an upright bar between boxes of one row, a flat one
    // between rows. Only its middle line and its ends count, and the sizes here are not zoomed.
    if (marker.height() > marker.width()) {
      const int xm = (l + r) / 2;
      painter->drawEllipse(edges(t - 4, xm - 4, t + 3, xm + 3));
      painter->drawEllipse(edges(b - 4, xm - 4, b + 3, xm + 3));
      painter->fillRect(edges(t + 3, xm - 1, b - 5, xm), hi);
    } else {
      const int ym = (t + b) / 2;
      painter->drawEllipse(edges(ym - 4, l - 4, ym + 3, l + 3));
      painter->drawEllipse(edges(ym - 4, r - 4, ym + 3, r + 3));
      painter->fillRect(edges(ym - 1, l + 3, ym, r - 5), hi);
    }
  }
  painter->restore();
}

// ---------------------------------------------------------- CFontFamilyPanel

int CFontFamilyPanel::pitch() { return CStylingGroupPanel::boxWidth() + gap(); }

CFontFamilyPanel::CFontFamilyPanel(CViewItem* root, const QString& name)
    : CViewItem(Family, root->view), familyName(name) {
  // Needs the view, which the base constructor has set by now. The count leaves out placeholders,
  // as they are no fonts.
  const QList<CTargetItem*> targets = this->targets();
  const int count = static_cast<int>(
      std::count_if(targets.cbegin(), targets.cend(), [](const CTargetItem* t) { return !t->placeholder; }));
  if (listViewMode != 0 && listSortOrder == 0) {
    groups.append(new CStylingGroupPanel(this, QString()));
  } else {
    QStringList names;
    // A placeholder without group name keeps only the family itself.
    for (const CTargetItem* t : targets)
      if (!(t->placeholder && t->sgn.isEmpty()) && !names.contains(t->sgn)) names.append(t->sgn);
    // One group per distinct name, in the order the names first turn up. A name carried just by a
    // placeholder gives a group without fonts.
    for (const QString& g : names) groups.append(new CStylingGroupPanel(this, g));
  }
  nameRow = new CFamilyNamePanel(this, count);
}

CFontFamilyPanel::~CFontFamilyPanel() {
  qDeleteAll(dropZones);
  qDeleteAll(groups);
  delete nameRow;
}

// One gap is taken off for the left edge, and each box then brings the gap to its right. With a
// gap of 10 at zoom 1, a width of 640 gives 630 / 204 = 3. A narrow view gives 0, which the
// callers treat as one single row.
int CFontFamilyPanel::columns(int width) const { return (width - gap()) / pitch(); }

int CFontFamilyPanel::heightForWidth(int width) {
  // The extra pixel is the one the next family overlaps when the root stacks them.
  const int h = nameRow->heightForWidth(width) + 1;
  if (collapsed) return h;
  if (listViewMode != 0) {
    int sum = h;
    for (CStylingGroupPanel* g : groups) sum += g->heightForWidth(width);
    return sum;
  }
  if (groups.isEmpty()) return h + gap() + 5 * zoomed(5);
  const int n = static_cast<int>(groups.size());
  const int c = columns(width);
  // Division rounded up: 7 groups in 3 columns need 3 rows. setRect() repeats this formula, and
  // the two must agree or the boxes would not fit the height.
  const int rows = c <= 0 ? 1 : (n + c - 1) / c;
  return h + gap() + rows * (CStylingGroupPanel::boxHeight() + gap());
}

void CFontFamilyPanel::setRect(const QRect& r) {
  rect = r;
  const int h = nameRow->heightForWidth(r.width());
  QRect row(r.left(), r.top(), r.width(), h);
  const int v = view ? view->vScroll : 0;
  // Keeps the name row in sight while its family is scrolled through, but not past the family's
  // end. With a family at 0 to 299 and a row of 30, a scroll of 100 puts the row at 100, and one
  // of 290 puts it at 269.
  if (!collapsed && v >= r.top()) row.moveTop(std::min(v, r.bottom() - h));
  nameRow->setRect(row);
  // Groups and zones keep their old rectangles while the family is collapsed, so itemAt() and
  // paint() have to check collapsed before they look at them.
  if (collapsed) return;
  // The view may still point at the old zones (the one a drag hovers, the
  // one last pressed): it lets go of them before they are freed.
  if (view)
    for (CFontFamilyDropTarget* z : dropZones) view->forgetItem(z);
  qDeleteAll(dropZones);
  dropZones.clear();
  if (listViewMode != 0) {
    int y = r.top() + h;
    for (CStylingGroupPanel* g : groups) {
      const int gh = g->heightForWidth(r.width());
      g->setRect(edges(y, r.left(), y + gh - 1, r.right()));
      y += gh;
    }
    return;
  }
  const int G = gap();
  const int f5 = zoomed(5);
  // The zone is the area that catches a drop, the marker the smaller one that is drawn. The index
  // counts the places between groups: i lies before group i, and n after the last.
  auto addZone = [this](int index, const QRect& zone, const QRect& marker) {
    auto* z = new CFontFamilyDropTarget(this);
    z->index = index;
    z->setRect(zone);
    z->marker = marker;
    dropZones.append(z);
  };
  if (groups.isEmpty()) {
    const QRect zone = edges(r.top() + h + zoomed(3), r.left() + G, r.bottom() - f5, r.right() - G);
    addZone(0, zone, zone);
    return;
  }
  const int n = static_cast<int>(groups.size());
  const int c = columns(r.width());
  const int rows = c <= 0 ? 1 : (n + c - 1) / c;
  const int GW = CStylingGroupPanel::boxWidth();
  const int GH = CStylingGroupPanel::boxHeight();
  for (int i = 0; i < n; ++i) {
    // With 7 groups in 3 columns, i = 5 gives row 1 and column 2. With no full column the boxes
    // all stay in row 0 and run on to the right.
    const int row = c <= 0 ? 0 : i / c;
    const int column = c <= 0 ? i : i - row * c;
    const bool last = row == rows - 1;
    const int t = r.top() + h + G + row * (GH + G);
    const int l = r.left() + G + column * pitch();
    const int b = t + GH - 1;
    const int e = l + GW - 1;
    groups.at(i)->setRect(edges(t, l, b, e));
    // In the last row the side zones reach down through the bottom gap as well, so its corners
    // catch drops too.
    const int extra = last ? G : 0;
    addZone(i, edges(t - G, l, t - 1, e), edges(t - G + f5, l, t - 1 - f5, e));
    addZone(i, edges(t - G, l - G, b + extra, l - 1), edges(t, l - G + f5, b, l - 1 - f5));
    // A drop below the last row appends at the end, whichever box it is under.
    if (last) addZone(n, edges(b, l, b + G - 1, e), edges(b + f5, l, b + G - 1 - f5, e));
    // A row ends at its last column or at the last group. The zone there stretches to the family's
    // right edge, while its marker stays within the width of one gap.
    const bool rowEnd = (c > 0 && column == c - 1) || i == n - 1;
    if (rowEnd)
      addZone(i + 1, edges(t - G, e, b + extra, r.right() - 1), edges(t, e + f5, b, e + G - f5));
  }
}

void CFontFamilyPanel::selectAll() {
  if (!view) return;
  for (CStylingGroupPanel* g : groups) view->selection.add(g);
}

CViewItem* CFontFamilyPanel::firstChild() { return groups.isEmpty() ? nullptr : groups.first(); }
CViewItem* CFontFamilyPanel::lastChild() { return groups.isEmpty() ? nullptr : groups.last(); }
CViewItem* CFontFamilyPanel::firstTarget() { return groups.isEmpty() ? nullptr : groups.first()->firstTarget(); }

CViewItem* CFontFamilyPanel::itemAt(const QPoint& pos) {
  // The name row comes first because it can lie over the groups when scrolling has moved it down.
  if (nameRow->rect.contains(pos)) return nameRow->itemAt(pos);
  if (collapsed) return rect.contains(pos) ? this : nullptr;
  // Groups go before zones, as some zones share an edge pixel with a box and the box should win
  // there.
  for (CStylingGroupPanel* g : groups)
    if (g->rect.contains(pos)) return g->itemAt(pos);
  for (CFontFamilyDropTarget* z : dropZones)
    if (z->rect.contains(pos)) return z;
  return rect.contains(pos) ? this : nullptr;
}

void CFontFamilyPanel::paint(QPainter* painter) {
  if (!visible(view, painter, rect)) return;
  if (!collapsed) {
    painter->fillRect(rect, QColor(60, 60, 60));
    for (CStylingGroupPanel* g : groups) g->paint(painter);
    for (CFontFamilyDropTarget* z : dropZones) z->paint(painter);
  }
  // Painted last, so that a row moved down by scrolling covers the groups beneath it.
  nameRow->paint(painter);
}

void CFontFamilyPanel::scrolledHorizontally(int x) {
  for (CStylingGroupPanel* g : groups) g->scrolledHorizontally(x);
}

void CFontFamilyPanel::scrolledVertically(int y) {
  for (CStylingGroupPanel* g : groups) g->scrolledVertically(y);
  if (collapsed) return;
  QRect row = nameRow->rect;
  const int k = row.height();
  // Moves the row without a new layout, held between the family's two ends. For a family at 500 to
  // 799 and a row of 30, y = 100 gives 500, 600 gives 600 and 790 gives 769.
  row.moveTop(std::min(std::max(y, rect.top()), rect.bottom() - k));
  nameRow->setRect(row);
}

void CFontFamilyPanel::restoreSelection() {
  for (CStylingGroupPanel* g : groups) g->restoreSelection();
}

void CFontFamilyPanel::setCollapsed(bool c) {
  if (collapsed == c) return;
  collapsed = c;
  const int top = rect.top();
  if (!view) return;
  view->updateLayout();
  view->update();
  // The name row may have been followed far down the family. Once the groups are gone, scrolling
  // to the family's top keeps the row in sight.
  if (c) view->setScrollPos(QPoint(0, top));
}

CStylingGroupPanel* CFontFamilyPanel::groupHolding(const CTargetItem* target) const {
  if (!target) return nullptr;
  for (CStylingGroupPanel* g : groups)
    if (g->holds(target)) return g;
  return nullptr;
}

QList<CTargetItem*> CFontFamilyPanel::targets() const {
  QList<CTargetItem*> out;
  if (!view || !view->model) return out;
  // The empty group name asks the model for fonts of any group. The comparison below then admits
  // exact matches of the family name alone.
  for (CTargetItem* t : view->model->targets(familyName, QString()))
    if (t->tfn == familyName) out.append(t);
  return out;
}

void CFontFamilyPanel::activateNameEditor() { nameRow->activateNameEditor(); }

void CFontFamilyPanel::activateGroupEditor(CTargetItem* item) {
  CStylingGroupPanel* g = groupHolding(item);
  if (!g) return;
  // List mode draws no group names, and a typographically sorted family has
  // one nameless list: the row's own group-name column is the field there.
  if (listViewMode != 0)
    for (CTargetItemPanel* tile : g->tiles)
      if (tile->target == item && tile->twoColumns) {
        tile->editGroupName();
        return;
      }
  // Also reached in list mode, when the font's row shows one column and so has no group name to
  // edit.
  g->activateNameEditor();
}

// ------------------------------------------------------------ CIconViewPanel

CIconViewPanel::CIconViewPanel(CIconView* view)
    : CViewItem(Root, view),
      emptyText(QObject::tr("drag font files\nor folders here\nto add fonts\nfor conversion")) {}

void CIconViewPanel::setRect(const QRect& r) {
  // Without families the root fills the area it is given, and paintEmpty() draws its frame into
  // that.
  if (families.isEmpty()) {
    rect = r;
    return;
  }
  const int W = r.width();
  int y = 0;
  for (CFontFamilyPanel* f : families) {
    const int h = f->heightForWidth(W);
    f->setRect(edges(y, 0, y + h - 1, W - 1));
    // The next family starts on this one's last pixel row.
    y += h - 1;
  }
  rect = QRect(0, 0, W, y);
}

void CIconViewPanel::selectAll() {
  for (CFontFamilyPanel* f : families) f->selectAll();
}

CViewItem* CIconViewPanel::itemAt(const QPoint& pos) {
  // On the pixel row that two neighbours share, the upper family is asked first.
  for (CFontFamilyPanel* f : families)
    if (f->rect.contains(pos))
      if (CViewItem* hit = f->itemAt(pos)) return hit;
  return nullptr;
}

int CIconViewPanel::heightForWidth(int width) {
  int sum = 0;
  for (CFontFamilyPanel* f : families) sum += f->heightForWidth(width);
  return sum;
}

void CIconViewPanel::scrolledHorizontally(int x) {
  for (CFontFamilyPanel* f : families) f->scrolledHorizontally(x);
}

void CIconViewPanel::scrolledVertically(int y) {
  for (CFontFamilyPanel* f : families) f->scrolledVertically(y);
}

// Families are laid out in the order of these calls, and their fonts enter the display order in
// the same sequence.
CFontFamilyPanel* CIconViewPanel::addFamilyPanel(const QString& name) {
  auto* f = new CFontFamilyPanel(this, name);
  families.append(f);
  return f;
}

// An empty name does not look for a nameless family but for the first one without groups.
CFontFamilyPanel* CIconViewPanel::findFamilyPanel(const QString& name) const {
  for (CFontFamilyPanel* f : families)
    if (name.isEmpty() ? f->groups.isEmpty() : f->familyName == name) return f;
  return nullptr;
}

void CIconViewPanel::restoreSelection() {
  for (CFontFamilyPanel* f : families) f->restoreSelection();
}

void CIconViewPanel::paint(QPainter* painter) {
  if (families.isEmpty()) {
    paintEmpty(painter);
    return;
  }
  for (CFontFamilyPanel* f : families) f->paint(painter);
}

void CIconViewPanel::paintEmpty(QPainter* painter) {
  const double z = uiZoom();
  // Loaded at the first paint that needs it. If that fails the image stays null and the text is
  // shown alone.
  if (emptyImage.isNull()) emptyImage.load(QStringLiteral(":/images/add_font_big.png"));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->fillRect(rect, QColor(60, 60, 60));
  const int m = zoomed(12);
  const QRect frame = rect.adjusted(m, m, -m, -m);
  painter->setPen(QPen(QBrush(QColor(196, 196, 196)), 3.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(QRectF(frame.left(), frame.top(), frame.width(), frame.height()), zoomed(8), zoomed(8));
  QFont f = painter->font();
  f.setWeight(QFont::Bold);
  // Qt accepts only pixel sizes above zero, which a very small zoom would miss. The font must be
  // set before the text is measured below.
  f.setPixelSize(std::max(1, zoomed(13)));
  painter->setFont(f);
  const int w3 = frame.width() / 3;
  const int textHeight = qRound(painter->boundingRect(QRectF(0, 0, w3, frame.height()),
                                                      Qt::AlignHCenter | Qt::AlignTop, emptyText).height());
  bool withImage = !emptyImage.isNull();
  // The image is dropped when it would fill more than two thirds of the frame. At zoom 1, an image
  // of 100 and a text of 64 need 172: a frame of 300 allows 200 and keeps it, one of 240 allows
  // 160 and shows the text alone, starting at 86.
  int needed = static_cast<int>(8 * z + emptyImage.height() + textHeight);
  if (!withImage || needed > (2 * frame.height()) / 3) {
    withImage = false;
    needed = static_cast<int>(textHeight + 4 * z);
  }
  int offset = (frame.height() - needed) / 2;
  if (withImage) {
    painter->drawImage(frame.left() + (frame.width() - emptyImage.width()) / 2, frame.top() + offset, emptyImage);
    // The text goes below the image, with a gap of 8 zoomed pixels between them.
    offset = static_cast<int>(offset + 8 * z + emptyImage.height());
  }
  painter->drawText(edges(frame.top() + offset, frame.left() + w3, frame.bottom(), frame.left() + 2 * w3 - 1),
                    Qt::AlignHCenter | Qt::AlignTop, emptyText);
  painter->restore();
}

void CIconViewPanel::saveToSVG(const QString& fileName) {
  qCDebug(lcApp).noquote() << "Save to SVG: \"" + fileName + "\"";
  QByteArray bytes;
  {
    // The inner block ends painter, generator and buffer, so the SVG in bytes is complete before
    // it is changed.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(rect.size());
    generator.setViewBox(rect);
    QPainter painter(&generator);
    paint(&painter);
    painter.end();
  }
  // Replaces the system's internal name for the interface font by the family name that other
  // programs can look up. This is why the drawing goes through memory and not straight into the
  // file.
  bytes.replace(".Lucida Grande UI", "Lucida Grande");
  QFile file(fileName);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

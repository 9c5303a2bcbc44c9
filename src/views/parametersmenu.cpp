// The shared parameters menu: slope, weight and width entries that the tiles
// paint as icons and pop up, and the main window shows for the selection.
#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "views/iconview.h"
#include "views/viewitems.h"

// One menu with three exclusive action groups is built on first use and shared through these
// static pointers, so its check marks hold the values of whichever target was loaded last.
// checkParameters ticks the entries that fit a target, a popup lets the user change one,
// readParameters turns the ticks back into values, and applyParameters writes them to the target
// between the view's two change signals. Since the ticks are shared, they have to be loaded just
// before a popup opens and read just after it closes.
QMenu* CTargetItemPanel::parametersMenu = nullptr;
QActionGroup* CTargetItemPanel::slopeGroup = nullptr;
QActionGroup* CTargetItemPanel::weightGroup = nullptr;
QActionGroup* CTargetItemPanel::widthGroup = nullptr;

namespace {

// The main window's undo text for this change code is "Change Parameters".
constexpr int kChangeParameters = 11;

struct Entry {
  const char* label;
  int data;
  const char* icon;
};

const Entry kSlopes[] = {{"Plain", 0, "slopeR"}, {"Italic", 1, "slopeI"}, {"Oblique", 1, "slopeO"}};

// Keep the data ascending: weightAction takes the first midpoint that is not below the weight, and
// uses the position in this table as the position in weightGroup.
const Entry kWeights[] = {
    {"Thin", 100, "weightT"},      {"Extra Light", 200, "weightEL"}, {"Light", 300, "weightL"},
    {"Semi Light", 350, "weightSL"}, {"Regular", 400, "weightR"},     {"News", 450, "weightR"},
    {"Medium", 500, "weightM"},    {"Semi Bold", 600, "weightSB"},   {"Bold", 700, "weightB"},
    {"Extra Bold", 800, "weightEB"}, {"Heavy", 850, "weightH"},       {"Black", 900, "weightBL"},
    {"Extra Black", 950, "weightUB"},
};

// The data is the negated width: -5 stands for width 5, and widthAction and readParameters both
// flip the sign back.
const Entry kWidths[] = {
    {"Ultra Condensed", -1, "widthUC"}, {"Extra Condensed", -2, "widthEC"}, {"Condensed", -3, "widthC"},
    {"Semi Condensed", -4, "widthSC"},  {"Normal", -5, "widthR"},           {"Semi Expanded", -6, "widthSE"},
    {"Expanded", -7, "widthE"},         {"Extra Expanded", -8, "widthEE"},   {"Ultra Expanded", -9, "widthUE"},
};

template <std::size_t N>
void addEntries(QMenu* menu, QActionGroup* group, const Entry (&entries)[N]) {
  for (const Entry& e : entries) {
    // An action created with a QActionGroup as parent joins that group by itself, so the group's
    // actions() follow the order of the table.
    auto* action = new QAction(QIcon(QObject::tr(":/fontstyles/resources/%1.png").arg(QLatin1String(e.icon))),
                               QObject::tr(e.label), group);
    action->setCheckable(true);
    action->setData(e.data);
    menu->addAction(action);
  }
}

}  // namespace

void CTargetItemPanel::createParametersMenu() {
  if (parametersMenu) return;
  parametersMenu = new QMenu;
  QFont f = parametersMenu->font();
  f.setPixelSize(std::max(1, zoomed(11)));
  parametersMenu->setFont(f);
  slopeGroup = new QActionGroup(parametersMenu);
  weightGroup = new QActionGroup(parametersMenu);
  widthGroup = new QActionGroup(parametersMenu);
  for (QActionGroup* g : {slopeGroup, weightGroup, widthGroup}) g->setExclusive(true);
  addEntries(parametersMenu, slopeGroup, kSlopes);
  parametersMenu->addSeparator();
  addEntries(parametersMenu, weightGroup, kWeights);
  parametersMenu->addSeparator();
  QMenu* widths = parametersMenu->addMenu(QObject::tr("Width"));
  widths->setFont(f);
  addEntries(widths, widthGroup, kWidths);
}

// A weight of 320 passes the midpoints 150 and 250, then stops at 325 and gives Light; anything
// above 925 falls through to Extra Black.
QAction* CTargetItemPanel::weightAction(double weight) {
  createParametersMenu();
  const QList<QAction*> actions = weightGroup->actions();
  const int n = static_cast<int>(std::size(kWeights));
  // Up to the integer midpoint between two entries the lighter one wins.
  for (int i = 0; i + 1 < n; ++i)
    if (weight <= (kWeights[i].data + kWeights[i + 1].data) / 2) return actions.at(i);
  return actions.at(n - 1);
}

// The fraction is dropped, so 5.7 gives Normal; a value that truncates to something outside 1 to 9
// has no entry and gives null.
QAction* CTargetItemPanel::widthAction(double width) {
  createParametersMenu();
  if (!std::isfinite(width)) return nullptr;
  const double cls = std::trunc(width);
  for (QAction* a : widthGroup->actions())
    if (-a->data().toInt() == cls) return a;
  return nullptr;
}

QAction* CTargetItemPanel::slopeAction(const QString& slope) {
  createParametersMenu();
  for (QAction* a : slopeGroup->actions())
    if (a->text().compare(slope, Qt::CaseInsensitive) == 0) return a;
  return nullptr;
}

// Ticking an entry unticks the previous one of its exclusive group. Some weight entry is always
// found, while width and slope may have none.
void CTargetItemPanel::checkParameters(const QString& slope, double weight, double width) {
  weightAction(weight)->setChecked(true);
  if (QAction* a = widthAction(width)) a->setChecked(true);
  if (QAction* a = slopeAction(slope)) a->setChecked(true);
}

// A group without a ticked entry leaves the caller's value as it was, so the arguments must hold
// usable values on entry.
void CTargetItemPanel::readParameters(double& weight, double& width, QString& slope) {
  createParametersMenu();
  if (QAction* a = weightGroup->checkedAction()) weight = a->data().toInt();
  if (QAction* a = widthGroup->checkedAction()) width = -a->data().toInt();
  // The label, not the data: "Italic" and "Oblique" share their value.
  if (QAction* a = slopeGroup->checkedAction()) slope = a->text();
}

// Target and view are copied out first because modelChanged may rebuild the panels and delete the
// tile; after that signal the tile must not be touched.
bool CTargetItemPanel::applyParameters(CTargetItemPanel* tile, const QString& slope, double weight, double width) {
  CTargetItem* t = tile ? tile->target : nullptr;
  CIconView* view = tile ? tile->view : nullptr;
  if (!t || !view) return false;
  // No change, no undo step.
  if (weight == t->weight && width == t->width && slope == t->slopeName) return false;
  view->emitModelChanging(kChangeParameters);
  t->setWidthAndWeight(width, weight);
  t->setSlope(slope);
  t->buildTSN();
  t->rebuildNames();
  view->emitModelChanged();
  return true;
}

void CTargetItemPanel::showParametersMenu() {
  if (listViewMode != 0 || !target || !view) return;
  double weight = target->weight;
  double width = std::trunc(target->width);
  QString slope = target->slopeName;
  checkParameters(slope, weight, width);
  const QPoint at = QPoint(rect.left(), weightRect().bottom()) - view->scrollOffset();
  // The menu runs its own event loop; the tile may be rebuilt away meanwhile.
  QPointer<CTargetItemPanel> self(this);
  // Choosing an entry ticks it before exec returns, so the ticks then hold the new choice beside
  // the values loaded for the other two groups.
  QAction* chosen = parametersMenu->exec(view->mapToGlobal(at));
  if (!chosen || !self) return;
  readParameters(weight, width, slope);
  applyParameters(this, slope, weight, width);
}

bool CTargetItemPanel::runIconMenu(int icon) {
  if (!target || !view) return false;
  double weight = target->weight;
  double width = std::trunc(target->width);
  QString slope = target->slopeName;
  checkParameters(slope, weight, width);
  QActionGroup* const groups[] = {weightGroup, widthGroup, slopeGroup};
  // The temporary menu borrows one group's shared actions without owning them, so they outlive it.
  QMenu menu(view);
  menu.setFont(parametersMenu->font());
  menu.addActions(groups[icon]->actions());
  const QRect r = iconRect(icon);
  QPointer<CTargetItemPanel> self(this);
  QAction* chosen = menu.exec(view->mapToGlobal(QPoint(r.left(), r.bottom()) - view->scrollOffset()));
  // True tells handlesClick that the click is used up: a tile deleted during the menu must not be
  // handled further, while a dismissed menu on a living tile gives false.
  if (!chosen || !self) return !self;
  readParameters(weight, width, slope);
  return applyParameters(this, slope, weight, width);
}

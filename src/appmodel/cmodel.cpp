/*
 * Keeps the list of conversion targets and the rules for their names. targetList owns its targets;
 * one taken out by removeSelected or removeTargets moves to dropped_ and lives until clear, while
 * displayOrder only borrows pointers. Families and styling groups are not stored: queries such as
 * targets work them out from tfn and sgn on each call. organize sorts the list, settles clashing
 * tsn values family by family, then hands the targets to a StylingGroupManager. A name that had to
 * be numbered, or that clashes and may not be changed, is marked through nameFlag.
 */
#include "appmodel/cmodel.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include "appmodel/ctargetitem.h"
#include "appmodel/stylinggroup.h"

namespace {

// The first of base + " 2", " 3", ... that `taken` rejects not.
template <class Taken>
QString firstFreeNumbered(const QString& base, Taken taken) {
  // Numbering starts at 2 because the bare base counts as the first: with "Bold" and "Bold 2"
  // taken, the result is "Bold 3".
  for (int n = 2;; ++n) {
    QString candidate = base + QLatin1Char(' ') + QString::number(n);
    if (!taken(candidate)) return candidate;
  }
}

QStringList filterWords(const QString& text) {
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  return text.split(kSpaces, Qt::KeepEmptyParts);
}

// Whether the target's family passes every non-empty word of the filter:
// a word is hit when a word of the family starts with it, in any case; a
// word with a leading '-' must not be hit.
bool passesFilter(const QStringList& words, const QString& family) {
  // The filter "rob -cond" keeps "Roboto Slab" and rejects "Roboto Condensed", whose second word
  // starts with "cond".
  const QStringList familyWords = filterWords(family);
  for (const QString& raw : words) {
    if (raw.isEmpty()) continue;
    QString word = raw.toLower();
    const bool negated = word.startsWith(QLatin1Char('-'));
    if (negated) word.remove(0, 1);
    bool hit = false;
    for (const QString& f : familyWords) {
      if (f.startsWith(word, Qt::CaseInsensitive)) {
        hit = true;
        break;
      }
    }
    // Rejects both a plain word that found nothing and a negated word that found something.
    if (hit == negated) return false;
  }
  return true;
}

// Resolves links and ".." so that two spellings of one file compare equal.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

bool targetLessThan(const CTargetItem* a, const CTargetItem* b) {
  // Two nulls compare as equal, which a strict order needs.
  if (!a || !b) return !a && b;
  if (a->width != b->width) return a->width < b->width;
  if (a->weight != b->weight) return a->weight < b->weight;
  if (a->sgn != b->sgn) return a->sgn < b->sgn;
  if (a->slv != b->slv) return a->slv < b->slv;
  return a->tsn < b->tsn;
}

// The copy starts with an empty displayOrder, so selectedTargets and firstSelected find nothing in
// it until a view assigns one.
CModel::CModel(const CModel& other) { copyFrom(other); }

CModel::~CModel() { clear(); }

int CModel::size() const {
  return static_cast<int>(std::count_if(targetList.begin(), targetList.end(),
                                        [](const CTargetItem* t) { return !t->placeholder; }));
}

void CModel::clear() {
  qDeleteAll(targetList);
  targetList.clear();
  // Dropped targets are freed here too, so no tile may use one after this.
  qDeleteAll(dropped_);
  dropped_.clear();
  filteredCount = 0;
  filter.clear();
}

void CModel::releaseAll() {
  for (CTargetItem* target : targetList) target->source.release();
  clear();
}

void CModel::copyFrom(const CModel& other) {
  // Without this test a copy onto itself would delete the targets before reading them.
  if (&other == this) return;
  clear();
  for (const CTargetItem* target : other.targetList) targetList.append(new CTargetItem(*target));
}

CTargetItem* CModel::addCopy(const CTargetItem& target) {
  auto* copy = new CTargetItem(target);
  targetList.append(copy);
  return copy;
}

void CModel::removeSelected() {
  QList<CTargetItem*> kept;
  for (CTargetItem* target : targetList) {
    if (target->selected || (target->panel && target->panel->isTileSelected()))
      dropped_.append(target);
    else
      kept.append(target);
  }
  targetList = kept;
}

void CModel::removeTargets(const QList<CTargetItem*>& targets) {
  QList<CTargetItem*> kept;
  for (CTargetItem* target : targetList) {
    if (targets.contains(target))
      dropped_.append(target);
    else
      kept.append(target);
  }
  targetList = kept;
}

CTargetItem* CModel::findById(int id) const {
  for (CTargetItem* target : targetList)
    if (target->id == id) return target;
  return nullptr;
}

CTargetItem* CModel::findTargetForSource(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  const QString wanted = canonical(path);
  // A file that does not exist has no canonical form; it matches nothing.
  if (wanted.isEmpty()) return nullptr;
  // Going through targets() makes the match the first in sorted order, even while targetList
  // itself is unsorted.
  for (CTargetItem* target : targets(QString(), QString())) {
    const std::string& source = target->source.record.path;
    if (!source.empty() && canonical(QString::fromStdString(source)) == wanted)
      return target;
  }
  return nullptr;
}

QStringList CModel::filteredFamilyNames() {
  const QStringList words = filterWords(filter);
  QStringList names;
  filteredCount = 0;
  for (const CTargetItem* target : targetList) {
    if (!filter.isEmpty() && !passesFilter(words, target->tfn)) continue;
    // Counts targets, not families: three passing fonts of one family add 3 here but a single name
    // to the result.
    ++filteredCount;
    names.append(target->tfn);
  }
  names.removeDuplicates();
  std::stable_sort(names.begin(), names.end());
  return names;
}

QStringList CModel::stylingGroupNames(const QString& family) const {
  QStringList names;
  for (const CTargetItem* target : targetList)
    if (target->tfn == family) names.append(target->sgn);
  names.removeDuplicates();
  std::stable_sort(names.begin(), names.end());
  return names;
}

void CModel::clearSelection() {
  for (CTargetItem* target : targetList) target->selected = false;
}

void CModel::forgetTiles() {
  for (CTargetItem* target : targetList) target->panel = nullptr;
  for (CTargetItem* target : dropped_) target->panel = nullptr;
}

void CModel::clearRenamed() {
  for (CTargetItem* target : targetList) target->nameFlag = false;
}

CTargetItem* CModel::firstSelected() const {
  for (CTargetItem* target : displayOrder)
    if (target->selected) return target;
  return nullptr;
}

CTargetItem* CModel::lastSelected() const {
  for (auto it = displayOrder.rbegin(); it != displayOrder.rend(); ++it)
    if ((*it)->selected) return *it;
  return nullptr;
}

// Counts over targetList and includes placeholders and tile selection, so the number can exceed
// the length of selectedTargets. It reads through panel, which is why forgetTiles must run before
// the tiles are freed.
int CModel::selectedCount() const {
  return static_cast<int>(std::count_if(targetList.begin(), targetList.end(), [](const CTargetItem* t) {
    return t->selected || (t->panel && t->panel->isTileSelected());
  }));
}

QList<CTargetItem*> CModel::selectedTargets() const {
  QList<CTargetItem*> result;
  for (CTargetItem* target : displayOrder)
    if (target->selected && !target->placeholder) result.append(target);
  return result;
}

QList<CTargetItem*> CModel::targets(const QString& family, const QString& group) const {
  QList<CTargetItem*> result;
  for (CTargetItem* t : targetList) {
    if (!family.isEmpty() && family != t->tfn) continue;
    // A real target with an empty sgn belongs to no group and is left out of every result; a
    // placeholder with an empty sgn may pass.
    if (!t->placeholder && t->sgn.isEmpty()) continue;
    if (!group.isEmpty() && group != t->sgn) continue;
    if (!family.isEmpty() && !group.isEmpty() && t->placeholder) continue;
    result.append(t);
  }
  // Stable: a comparison involving NaN counts as not less, which no
  // unstable sort may be handed safely.
  std::stable_sort(result.begin(), result.end(), targetLessThan);
  return result;
}

void CModel::sortTargets() { std::stable_sort(targetList.begin(), targetList.end(), targetLessThan); }

void CModel::moveToFamily(CTargetItem* target, const QString& family) {
  if (!target) return;
  if (family == target->tfn) {
    // Counting the target itself makes its present sgn taken, which forces a different name and so
    // a new group.
    assignUniqueSGN(target, target->sgn, true);
    target->buildTSN();
    return;
  }
  // The sgn and tsn are carried over unchanged; a style name that clashes in the new family is
  // left for organize to settle.
  target->tfn = family;
  target->buildFullName();
  target->buildPostScriptName();
}

// Tries the requested name, then the one derived from the target, then numbers the derived one.
// With "Foo" requested but taken and "Foo Light" derived, the result is "Foo Light" if free, else
// "Foo Light 2". Only the numbered outcome sets nameFlag.
void CModel::assignUniqueSGN(CTargetItem* target, const QString& requested, bool countSelf) {
  if (!target) return;
  if (requested.isEmpty()) {
    target->buildSGN();
    return;
  }
  auto taken = [&](const QString& name) {
    for (const CTargetItem* t : targetList) {
      if (t->placeholder || t->tfn != target->tfn) continue;
      // Unless countSelf is set, a target may keep the name it already bears.
      if (t == target && !countSelf) continue;
      if (t->sgn == name) return true;
    }
    return false;
  };
  if (!taken(requested)) {
    target->sgn = requested;
    return;
  }
  const QString derived =
      QString::fromStdString(target->toTarget().legacyFamilyName(CTargetItem::kNameLimit));
  if (!derived.isEmpty() && !taken(derived)) {
    target->sgn = derived;
    return;
  }
  target->sgn = firstFreeNumbered(derived, taken);
  target->nameFlag = true;
}

void CModel::assignUniqueTSN(CTargetItem* target, const QString& requested) {
  if (!target) return;
  auto taken = [&](const QString& name) {
    for (const CTargetItem* t : targetList)
      if (t != target && !t->placeholder && t->tfn == target->tfn && t->tsn == name) return true;
    return false;
  };
  if (!taken(requested)) {
    target->tsn = requested;
  } else {
    target->tsn = firstFreeNumbered(requested, taken);
    target->nameFlag = true;
  }
  // The name built for an empty request is not compared with the family here; organizeFamily makes
  // that check.
  if (target->tsn.isEmpty()) target->buildTSN();
  target->buildFullName();
  target->buildPostScriptName();
}

void CModel::organize(bool rename, bool join) {
  sortTargets();
  // Only families that pass the current filter are organized, and the call also refreshes
  // filteredCount.
  for (const QString& family : filteredFamilyNames()) organizeFamily(family, rename, join);
  // Renaming can change sgn and tsn, both sort keys, so the first sort may no longer hold.
  if (rename) sortTargets();
}

void CModel::organizeFamily(const QString& family, bool rename, bool join) {
  // This is a sorted copy, so changing names below does not disturb the walk.
  const QList<CTargetItem*> list = targets(family, QString());
  // Placeholders are never written, so their style names clash with nothing.
  auto bearer = [&](const CTargetItem* target, const QString& tsn) -> const CTargetItem* {
    for (const CTargetItem* t : list)
      if (t != target && !t->placeholder && t->tsn == tsn) return t;
    return nullptr;
  };
  auto borneByOther = [&](const CTargetItem* target, const QString& tsn) { return bearer(target, tsn) != nullptr; };
  // Walking from the back lets the first target in sorted order keep its name. Three fonts of the
  // same words, all called "Bold", end as "Bold", "Bold 3" and "Bold 2": the last is numbered
  // first, and the middle one then finds 2 taken.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CTargetItem* target = *it;
    if (target->placeholder) continue;
    const CTargetItem* other = bearer(target, target->tsn);
    if (!other) continue;
    // With renaming off no name gives way, so every real target in the clash gets flagged, the
    // first included.
    if (!rename) {
      target->nameFlag = true;
      continue;
    }
    // A name shared with a font of other style words gives way to the name
    // its own words make. A font of the same words (a copy of a listed font)
    // keeps the name it came with, numbered: the name its words make would
    // tell the two apart no better, and loses the font's own ("Slanted"
    // would become "Italic").
    if (target->derivedTSN() != other->derivedTSN()) {
      target->buildTSN();
      target->rebuildNames();
      // The name built from the words may itself be taken; then it becomes the base for numbering.
      if (!borneByOther(target, target->tsn)) continue;
    }
    target->tsn = firstFreeNumbered(target->tsn, [&](const QString& name) { return borneByOther(target, name); });
    target->rebuildNames();
    target->nameFlag = true;
  }
  // The targets that fit their own group are placed first, in order; those
  // that must move (a copy of a listed font) follow them. A numbered group
  // then skips every group a target holds already: a third copy of a font
  // goes to group 3 with its style 3, not to a group 2 whose member is a
  // later copy's.
  StylingGroupManager manager;
  QList<CTargetItem*> moving;
  for (CTargetItem* target : list) {
    if (target->sgn.isEmpty() && target->placeholder) continue;
    if (join && !manager.hasRoom(target))
      moving.append(target);
    else
      manager.addTarget(target, rename, join);
  }
  for (CTargetItem* target : moving) manager.addTarget(target, rename, join);
}

void CModel::normalizeStyleLinks(bool apply) {
  for (const QString& family : filteredFamilyNames()) {
    for (const QString& group : stylingGroupNames(family)) {
      // Indexed by slv, where bold adds 2 and italic adds 1. If two targets share an slv, the last
      // in sorted order takes the slot and the other is left as it is.
      CTargetItem* styleSlots[4] = {nullptr, nullptr, nullptr, nullptr};
      for (CTargetItem* target : targets(family, group))
        if (target->slv >= 0 && target->slv < 4) styleSlots[target->slv] = target;
      // A group needs a member in slot 0, so the lowest occupied slot moves there. A group of only
      // 2 and 3 (bold and bold italic) becomes 0 and 1: 2 moves here, then 3 moves to the free
      // slot 1 below.
      if (!styleSlots[0]) {
        for (int i = 1; i < 4; ++i) {
          if (styleSlots[i]) {
            // Emptying the old slot matters: a target left in both would have its slv set back by
            // the loop below.
            styleSlots[0] = std::exchange(styleSlots[i], nullptr);
            break;
          }
        }
      }
      if (styleSlots[3] && !styleSlots[1]) styleSlots[1] = std::exchange(styleSlots[3], nullptr);
      for (int i = 0; i < 4; ++i) {
        if (!styleSlots[i]) continue;
        if (apply)
          styleSlots[i]->slv = i;
        else if (styleSlots[i]->slv != i)
          styleSlots[i]->nameFlag = true;
      }
    }
  }
  // slv is a sort key, so the new values can change the order.
  if (apply) sortTargets();
}

// A placeholder gives way to a real target in its group or, when its sgn is empty, to any real
// target or named group of its family. Two placeholders with the same tfn and sgn do not make each
// other redundant.
bool CModel::isPlaceholderRedundant(const CTargetItem* p) const {
  for (const CTargetItem* t : targetList) {
    if (t == p || t->tfn != p->tfn) continue;
    if (!t->placeholder && (p->sgn.isEmpty() || t->sgn == p->sgn)) return true;
    if (t->placeholder && !t->sgn.isEmpty() && p->sgn.isEmpty()) return true;
  }
  return false;
}

void CModel::removeRedundantPlaceholders() {
  // Collected first, since removing while walking targetList would upset the loop.
  QList<CTargetItem*> redundant;
  for (CTargetItem* target : targetList)
    if (target->placeholder && isPlaceholderRedundant(target)) redundant.append(target);
  for (CTargetItem* target : redundant) {
    targetList.removeOne(target);
    // Unlike the targets removeSelected drops, these are freed at once, so no pointer to them may
    // stay in displayOrder.
    displayOrder.removeAll(target);
    delete target;
  }
}

void CModel::renderImages() {
  CTargetSource::forgetSampleTexts();
  for (CTargetItem* target : targetList) {
    // The local keeps the package alive while renderImages works through its address; a target
    // that yields no package passes null.
    const std::optional<ku::Package> font = target->package();
    target->source.renderImages(font ? &*font : nullptr);
  }
}

#include "appmodel/stylinggroup.h"

#include <QRegularExpression>

#include "appmodel/ctargetitem.h"

namespace {

// A style-link value used as a slot index; values outside 0-3 have no slot.
bool validSlot(int slv) { return slv >= 0 && slv < 4; }

}  // namespace

StylingGroup::StylingGroup(CTargetItem* target) : styleSlots(4, nullptr) {
  if (!target) return;
  name = target->sgn;
  if (validSlot(target->slv)) styleSlots[target->slv] = target;
}

bool StylingGroup::hasRoom(const CTargetItem* target) const {
  if (!target) return true;
  const int s = target->slv;
  if (!validSlot(s)) return false;
  if (!styleSlots[s]) return true;
  // Only a heavier font earns the bold slot. Of two of equal weight (a copy
  // of a listed font, two nameless fonts) neither is bold: moving one there
  // would write the bold bits and name on a font that is not, and take the
  // listed font's slot from it. The newcomer finds no room here instead.
  return !styleSlots[s ^ 2] && target->weight != styleSlots[s]->weight;
}

bool StylingGroup::setStyle(CTargetItem* target) {
  if (!target) return true;
  if (!hasRoom(target)) return false;
  const int s = target->slv;
  if (!styleSlots[s]) {
    styleSlots[s] = target;
    return true;
  }
  CTargetItem* resident = styleSlots[s];
  const int c = s ^ 2;
  const int low = s < c ? s : c;
  const int high = s < c ? c : s;
  CTargetItem* heavier = target->weight > resident->weight ? target : resident;
  CTargetItem* lighter = heavier == target ? resident : target;
  styleSlots[high] = heavier;
  styleSlots[low] = lighter;
  heavier->slv = high;
  lighter->slv = low;
  return true;
}

StylingGroup* StylingGroupManager::findGroup(const QString& name) {
  for (StylingGroup& group : groups)
    if (group.name == name) return &group;
  return nullptr;
}

bool StylingGroupManager::hasRoom(const CTargetItem* target) const {
  for (const StylingGroup& group : groups)
    if (group.name == target->sgn) return group.hasRoom(target);
  return true;
}

bool StylingGroupManager::checkTarget(const QString& name, const CTargetItem* target) const {
  for (const StylingGroup& group : groups) {
    if (group.name != name) continue;
    return validSlot(target->slv) && !group.styleSlots[target->slv];
  }
  return true;
}

void StylingGroupManager::addTarget(CTargetItem* target, bool rename, bool join) {
  if (!target) return;
  StylingGroup* group = findGroup(target->sgn);
  if (!group) {
    groups.append(StylingGroup(target));
    return;
  }
  if (join) {
    if (group->setStyle(target)) return;
    target->buildSGN();
    StylingGroup* derived = findGroup(target->sgn);
    if (!derived) {
      groups.append(StylingGroup(target));
      return;
    }
    if (derived->setStyle(target)) return;
  }
  if (!rename) {
    target->nameFlag = true;
    return;
  }
  // Renumber: a trailing " 2" .. " 999" is replaced, longer numbers are kept.
  static const QRegularExpression kNumberEnding(QStringLiteral(" [0-9]{1,3}$"));
  QString base = target->sgn;
  if (base.size() >= 3) {
    const QRegularExpressionMatch m = kNumberEnding.match(base);
    if (m.hasMatch()) base.truncate(m.capturedStart());
  }
  QString numbered;
  for (int n = 2;; ++n) {
    numbered = base + QLatin1Char(' ') + QString::number(n);
    if (checkTarget(numbered, target)) break;
  }
  target->setSGN(numbered);
  target->nameFlag = true;
  addTarget(target, false, true);
}

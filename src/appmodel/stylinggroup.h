#pragma once

#include <QList>
#include <QString>
#include <QVector>

class CTargetItem;

// Up to four fonts that share a styling-group name, linked as Regular,
// Italic, Bold and Bold Italic: the styleSlots are indexed by style-link value.
class StylingGroup {
 public:
  QString name;
  // Not owned.
  QVector<CTargetItem*> styleSlots;

  // Named after the target's SGN; the target (when not null) takes the slot
  // of its SLV.
  explicit StylingGroup(CTargetItem* target);

  // Places the target in the slot of its SLV; when that is taken and the
  // bold counterpart is free, the heavier of the two takes the bold slot
  // (two of equal weight find no room).
  // False when there is no room (nothing changes).
  bool setStyle(CTargetItem* target);
  // Whether setStyle would find room for the target.
  bool hasRoom(const CTargetItem* target) const;
};

// Sorts the targets of one family, in the order they are added, into styling
// groups. The groups are thrown away afterwards: what remains are the SGNs,
// SLVs and name flags written into the targets.
class StylingGroupManager {
 public:
  QList<StylingGroup> groups;

  // True when no group bears the name, else whether the first group of
  // that name has a free slot for the target's SLV.
  bool checkTarget(const QString& name, const CTargetItem* target) const;
  // Whether the group of the target's SGN (when there is one) has room for
  // it, the bold counterpart counted.
  bool hasRoom(const CTargetItem* target) const;
  // With join, a target whose slot is taken moves to the bold counterpart
  // or to the group of its derived name; with rename, a target that still
  // finds no room goes to a numbered group; otherwise it is only flagged.
  void addTarget(CTargetItem* target, bool rename, bool join);

 private:
  StylingGroup* findGroup(const QString& name);
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CTargetItem;

// Strict order of targets in the list: width class, weight class, SGN, SLV,
// TSN; a null target first.
bool targetLessThan(const CTargetItem* a, const CTargetItem* b);

// The conversion list: every target the user has added, the order the view
// shows them in, and the view's filter text. A family is the set of targets
// with one TFN (exact comparison); a styling group the targets of a family
// with one SGN. After every change the model is organized: style names made
// unique within each family and the targets sorted into styling groups.
class CModel {
 public:
  // Owned.
  QList<CTargetItem*> targetList;
  // Assigned by the view; not owned.
  QList<CTargetItem*> displayOrder;
  QString filter;
  // Targets that passed the filter at the last filteredFamilyNames.
  int filteredCount = 0;

  CModel() = default;
  // Copies the targets only (not the display order or the filter).
  CModel(const CModel& other);
  CModel& operator=(const CModel&) = delete;
  virtual ~CModel();

  // Targets that are not placeholders.
  int size() const;
  // Deletes every target and empties the filter; the display order stays.
  void clear();
  // Drops the cached fonts of the targets (no file is read for it), then
  // clears the model.
  void releaseAll();
  // Forgets the two sample texts and renders every target's sample
  // pictures again from its font.
  void renderImages();
  void copyFrom(const CModel& other);
  // Appends a copy of the target and returns it.
  CTargetItem* addCopy(const CTargetItem& target);
  // Drops the targets that are selected or shown in a selected tile from the
  // list; they stay alive, since tiles still refer to them.
  void removeSelected();
  // Drops these targets from the list in the same way.
  void removeTargets(const QList<CTargetItem*>& targets);
  CTargetItem* findById(int id) const;
  // The first target in list order whose source is the file `path`; both
  // sides in canonical form, compared exactly.
  CTargetItem* findTargetForSource(const QString& path) const;

  // Sorted distinct TFNs of the targets that pass the filter.
  QStringList filteredFamilyNames();
  // Sorted distinct SGNs of the family's targets, placeholders included.
  QStringList stylingGroupNames(const QString& family) const;

  void clearSelection();
  void clearRenamed();
  // Clears the tile back-reference of every target, also of those
  // removeSelected dropped: the view calls it before it frees the tiles.
  void forgetTiles();
  CTargetItem* firstSelected() const;
  CTargetItem* lastSelected() const;
  int selectedCount() const;
  QList<CTargetItem*> selectedTargets() const;
  // An empty family or group matches any; a family alone lists its
  // placeholders too, a family and a group only real targets. Sorted.
  QList<CTargetItem*> targets(const QString& family, const QString& group) const;

  // Moves the target to the family; into its own family it becomes a new
  // styling group.
  void moveToFamily(CTargetItem* target, const QString& family);
  void assignUniqueSGN(CTargetItem* target, const QString& requested, bool countSelf);
  void assignUniqueTSN(CTargetItem* target, const QString& requested);

  void organize(bool rename, bool join);
  void organizeFamily(const QString& family, bool rename, bool join);
  void normalizeStyleLinks(bool apply);
  void removeRedundantPlaceholders();
  bool isPlaceholderRedundant(const CTargetItem* placeholder) const;

 private:
  void sortTargets();

  // Targets removeSelected dropped from the list: tiles may still refer to
  // them, so they live until the model is cleared.
  QList<CTargetItem*> dropped_;
};

#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/backgroundrelease.h"
#include "appmodel/ctargetsource.h"
#include "model/package.h"

class CModel;
class CTargetItem;

// The fonts a selection shows whole (the preview's, the glyph map's), got
// without holding the window: those at hand (in the package cache, or
// shown by the selection before) come at once, the others are read again
// one at a time on a thread of their own while the window answers, each
// once. A font read here joins the cache and its target, as a re-read on
// the window's thread would.
//
// What it holds stays within the package cache's bound: the fonts asked
// for are taken in order until their cost reaches it (the first always),
// and the rest are not read for the selection. A font leaves as soon as no
// selection asks for it; what only the selection held is freed on a thread
// of its own and its memory goes back to the system.
class SelectionFonts : public QObject {
  Q_OBJECT
 public:
  explicit SelectionFonts(CModel& model, QObject* parent = nullptr);
  // Waits for the read under way.
  ~SelectionFonts() override;

  // Asks for these targets' fonts, in this order, in place of those asked
  // for before. What is at hand is there when this returns; `arrived` is
  // emitted for each font read afterwards.
  void request(const QList<CTargetItem*>& targets);
  // The fonts there so far, in the order asked, without those not there
  // (yet, or for good).
  QList<ku::Package> packages() const;
  // The first target's font, when it is there.
  std::optional<ku::Package> first() const;
  // Whether every font asked for is there or known to be unreadable.
  bool complete() const;

 signals:
  void arrived();

 private:
  struct Read {
    std::optional<ku::Package> package;
    std::string logLines;
  };
  CTargetItem* nextToRead() const;
  void readNext();
  void readDone(const std::shared_ptr<Read>& read);

  struct Asked {
    CTargetItem* target;
    // The font's id when asked (0 for none), or the id it got when read.
    unsigned id;
  };

  struct Held {
    ku::Package package;
    qsizetype cost = 0;
  };
  // Whether a font of this cost may join those held.
  bool roomFor(qsizetype cost) const;

  CModel& model_;
  QList<Asked> asked_;
  // The fonts there, by id: only those asked for now, and what they cost
  // together in the package cache's units.
  QHash<unsigned, Held> got_;
  qsizetype heldCost_ = 0;
  // A font asked for had no room: no more are read for this selection.
  bool full_ = false;
  CTargetItem* reading_ = nullptr;
  std::thread thread_;
  // The fonts the last selections held and the present one does not, to be
  // let go of once the window has shown the change.
  io::Parser::Held dropped_;
  // Declared last: it goes first, once the reading thread has ended.
  BackgroundRelease release_;
};

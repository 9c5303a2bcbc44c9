#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "outline/limits.h"
#include "outline/overlaps.h"

namespace ku {
class Glyph;
class Shape;
}  // namespace ku

namespace outline {

// One WorkBudget divided among the items (glyphs) of one font whose overlap
// removals run side by side on the worker pool. Items go in runs of a fixed
// length; before a run each of its items is given a portion of what is left in
// proportion to its segments, and after it what each did is charged. What an
// item may do so depends on the font alone, never on the threads' number or
// speed, nor on how the caller cuts its work into chunks.
class WorkShares {
public:
  static constexpr std::size_t kRun = 256;

  // One entry per item: the segments of its outlines. The budget is
  // WorkBudget::forSegments of their sum and `perSegment`; items go in runs
  // of `run`. A longer run keeps the worker threads busier, and gives an
  // item less: never below its portion by segments of all that is left.
  explicit WorkShares(std::vector<std::uint64_t> segments, std::uint64_t perSegment = kSharedStepsPerSegment,
                      std::size_t run = kRun);
  // One entry per glyph (none for a null one): the segments of its own
  // outline, the points of a TrueType outline not yet made native, else the
  // nodes of its "Body" layer.
  static WorkShares forGlyphs(const std::vector<ku::Glyph*>& glyphs, std::uint64_t perSegment = kSharedStepsPerSegment,
                              std::size_t run = kRun);

  std::size_t size() const { return segments_.size(); }

  // Runs work(item, share) for the items [begin, end) on the worker pool
  // (`costPerItem` as ku::forEachItem takes it); work returns the steps the
  // item took. Calls go in order, each beginning where the last one ended:
  // a run's shares are set when its first item comes, and charged when its
  // last one is done.
  void run(std::size_t begin, std::size_t end,
           const std::function<std::uint64_t(std::size_t item, std::uint64_t share)>& work,
           std::size_t costPerItem);

private:
  std::vector<std::uint64_t> segments_;
  std::size_t run_;
  std::vector<std::uint64_t> shares_;  // of the run under way
  std::vector<std::uint64_t> steps_;   // of the run under way
  WorkBudget budget_;
  std::size_t planned_ = SIZE_MAX;  // the first item of the run under way
};

// The overlap removals of one item within its share (0: none, the engine's
// own limits alone): each is given what the ones before it left.
class ShareOfWork {
public:
  explicit ShareOfWork(std::uint64_t share) : share_(share) {}

  // outline::removeOverlaps on what is left; once the share is spent the
  // shape stays as it is and the report gives kPathWorkBudget with
  // WorkBudget::spentReason().
  void removeOverlaps(ku::Shape& shape, OverlapReport& report,
                      CrossingSearch search = CrossingSearch::kPlainThenCareful);

  std::uint64_t steps() const { return steps_; }

private:
  std::uint64_t share_;
  std::uint64_t steps_ = 0;
};

}  // namespace outline

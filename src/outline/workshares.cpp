#include "outline/workshares.h"

#include <algorithm>
#include <utility>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/workers.h"

namespace outline {

WorkShares::WorkShares(std::vector<std::uint64_t> segments, std::uint64_t perSegment, std::size_t run)
    : segments_(std::move(segments)), run_(std::max<std::size_t>(1, run)), budget_(0) {
  std::uint64_t all = 0;
  for (std::uint64_t n : segments_) all += n;
  budget_ = WorkBudget::forSegments(all, perSegment);
}

namespace {

std::uint64_t segmentsOf(const ku::Glyph& glyph) {
  // An outline still to be made from TrueType points has about one segment
  // per point.
  const ku::TrueTypeData* points = glyph.findTrueTypeData();
  if (glyph.nativeOutlinePending() && !glyph.nativeOutlinePacked() && points) return points->points.size();
  const ku::KumoData* data = glyph.findKumoData();
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  std::uint64_t n = 0;
  if (body)
    for (const ku::Shape& shape : body->shapes) n += shape.nodesCount();
  return n;
}

}  // namespace

WorkShares WorkShares::forGlyphs(const std::vector<ku::Glyph*>& glyphs, std::uint64_t perSegment, std::size_t run) {
  std::vector<std::uint64_t> segments(glyphs.size());
  ku::forEachItem(
      glyphs.size(), [&](std::size_t i, unsigned) { segments[i] = glyphs[i] ? segmentsOf(*glyphs[i]) : 0; }, 5);
  return WorkShares(std::move(segments), perSegment, run);
}

void WorkShares::run(std::size_t begin, std::size_t end,
                     const std::function<std::uint64_t(std::size_t item, std::uint64_t share)>& work,
                     std::size_t costPerItem) {
  end = std::min(end, segments_.size());
  while (begin < end) {
    const std::size_t runStart = begin - begin % run_;
    const std::size_t runEnd = std::min(segments_.size(), runStart + run_);
    if (runStart != planned_) {
      // The run's shares, from what the runs before it left.
      std::uint64_t runSegments = 0;
      for (std::size_t i = runStart; i < runEnd; ++i) runSegments += segments_[i];
      shares_.assign(runEnd - runStart, 0);
      steps_.assign(runEnd - runStart, 0);
      for (std::size_t i = runStart; i < runEnd; ++i) {
        const auto portion =
            static_cast<unsigned __int128>(budget_.left()) * segments_[i] / std::max<std::uint64_t>(runSegments, 1);
        shares_[i - runStart] = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(portion));
      }
      planned_ = runStart;
    }
    const std::size_t sliceEnd = std::min(end, runEnd);
    ku::forEachItem(
        sliceEnd - begin,
        [&](std::size_t k, unsigned) {
          const std::size_t at = begin + k - runStart;
          steps_[at] = work(begin + k, shares_[at]);
        },
        costPerItem);
    if (sliceEnd == runEnd)
      for (std::uint64_t steps : steps_) budget_.charge(steps);
    begin = sliceEnd;
  }
}

void ShareOfWork::removeOverlaps(ku::Shape& shape, OverlapReport& report, CrossingSearch search) {
  if (share_ && steps_ >= share_) {
    report = OverlapReport();
    report.status = kPathWorkBudget;
    report.reason = WorkBudget::spentReason();
    return;
  }
  outline::removeOverlaps(shape, &report, share_ ? share_ - steps_ : 0, search);
  steps_ += report.steps;
}

}  // namespace outline

#include "opentype/export/ttoutline.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <utility>

#include "hinting/truetype/ttcommand.h"
#include "model/bitmap.h"
#include "model/componentbudget.h"
#include "model/contour.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/workers.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "postscript/picturetrace.h"

namespace ot {

namespace {

const std::string kBodyLayerName = "Body";

// Console progress is only worth printing for very large fonts.
constexpr std::size_t kConsoleGlyphs = 10000;
// Glyphs prepared together on several threads between two looks at the
// progress callback. Their unpacked outlines are held until the batch is
// packed again: megabytes for a CJK face.
constexpr std::size_t kPreparedTogether = 1024;
// A CJK glyph's preparation (its curves converted, its contours turned)
// takes some sixteen light steps, packing its copy's outline again up to
// half that: at the default weight of one, a batch counted as one thread's
// work and was prepared on this thread alone.
constexpr std::size_t kPreparationCost = 16;
constexpr std::size_t kPackingCost = 8;

// Rounded half away from zero into 16 bits; `clamped` is set when the
// value did not fit (or was not a number).
std::int16_t toInt16(double v, bool& clamped) { return ku::clampTo<std::int16_t>(ku::roundHalfAway(v), clamped); }

// The layer whose shapes are exported: "Body", else the first layer.
const ku::Layer* exportedLayer(const ku::KumoData& kumo) {
  if (const ku::Layer* body = kumo.findLayer(kBodyLayerName)) return body;
  return kumo.findLayer(std::string());
}

bool autohintingSwitchedOff(const ku::Glyph& glyph) {
  const auto it = glyph.flags.find("no_autohinting");
  return it != glyph.flags.end() && it->second;
}

}  // namespace

// --- ExportSplines -----------------------------------------------------------

void ExportSplines::yield(const ku::Point& p, bool onCurve) {
  if (onCurve) segmentStart_ = p;
  const std::int16_t x = toInt16(p.x, clamped_);
  const std::int16_t y = toInt16(p.y, clamped_);
  target_->xMin = std::min(target_->xMin, x);
  target_->yMin = std::min(target_->yMin, y);
  target_->xMax = std::max(target_->xMax, x);
  target_->yMax = std::max(target_->yMax, y);
  if (!nodeName_.empty()) target_->values[nodeName_.str()] = static_cast<std::int32_t>(target_->points.size());
  ku::TrueTypePoint point;
  point.x = x;
  point.y = y;
  point.flags = onCurve ? 1 : 0;
  target_->points.push_back(point);
}

void ExportSplines::finish() {
  if (state_ == 2) {
    segmentEnd_ = contourStart_;
    nodeName_ = ku::NameHandle();
    curveTo(ku::Curve(segmentStart_, firstControl_, secondControl_, segmentEnd_));
  }
  state_ = 0;
}

void ExportSplines::beginContour(const ku::Point& p) {
  contourStart_ = p;
  segmentStart_ = p;
  nodeName_ = ku::NameHandle();
  state_ = 0;
}

void ExportSplines::node(const ku::Node& n, const ku::Matrix& t) {
  const ku::Point p = n.point.transformed(t);
  switch (n.kind) {
    case ku::Node::Move:
      nodeName_ = n.name;
      contourStart_ = p;
      yield(p, true);
      state_ = 0;
      break;
    case ku::Node::Line:
      if (state_ == 2) {
        segmentEnd_ = p;
        nodeName_ = ku::NameHandle();
        curveTo(ku::Curve(segmentStart_, firstControl_, secondControl_, segmentEnd_));
        if (!n.name.empty() && !target_->points.empty())
          target_->values[n.name.str()] = static_cast<std::int32_t>(target_->points.size() - 1);
      } else {
        // A lone cubic control before an on-curve node has no segment to
        // belong to and is dropped.
        nodeName_ = n.name;
        yield(p, true);
      }
      state_ = 0;
      break;
    case ku::Node::Off:
      nodeName_ = n.name;
      yield(p, false);
      state_ = 0;
      segmentStart_ = p;
      break;
    case ku::Node::Cubic:
      if (state_ == 0) {
        firstControl_ = p;
        state_ = 1;
      } else {
        secondControl_ = p;
        state_ = 2;
      }
      break;
  }
}

// --- TrueTypeOutlines ----------------------------------------------------------

TrueTypeOutlines::TrueTypeOutlines(const ku::Options::OpenType& options)
    : console(&std::cout),
      reverseContours_(options.fixDirection),
      sbix_(options.sbix),
      tracePictures_(options.tracePictures),
      quiet_(options.quiet) {}

void TrueTypeOutlines::fillGlyphMap(const std::vector<ku::Glyph*>& glyphs) {
  glyphsByName_.clear();
  decisions_.clear();
  for (ku::Glyph* g : glyphs)
    if (g && !g->name.empty()) glyphsByName_[g->name] = g;
}

void TrueTypeOutlines::prepareGlyphs(const std::vector<ku::Glyph*>& glyphs,
                                     const std::function<void(ku::Glyph&)>& collect) {
  const bool showProgress = !quiet_ && console && glyphs.size() > kConsoleGlyphs;
  if (showProgress) *console << "Preparing glyphs  : " << std::flush;
  fillGlyphMap(glyphs);
  needsAutohinting_ = false;

  std::vector<bool> decompose(glyphs.size(), false);
  // The points decomposition makes count against one budget for the font,
  // in glyph order. A glyph past it keeps its components where records can
  // draw it (it was to be decomposed only for the glyphs it visits), and
  // is left out where they cannot.
  const ku::GlyphSet set(&glyphsByName_);
  ku::ComponentBudget budget(set, input);
  std::vector<std::string> keptAsRecords, leftOut;
  leftOut_.clear();
  for (std::size_t n = 0; n < glyphs.size(); ++n) {
    const ku::Glyph* g = glyphs[n];
    if (!g) continue;
    const Decision decision = decideRoot(g);
    decompose[n] = decision.decompose;
    if (decompose[n] && !budget.take(*g)) {
      if (decision.forced) {
        leftOut_.insert(g);
        leftOut.push_back(g->name);
      } else {
        decompose[n] = false;
        keptAsRecords.push_back(g->name);
      }
    }
    if (!decompose[n]) {
      // Glyphs that keep outlines or instructions of their own are not
      // autohinted; only new outlines are.
      if (!g->nativeHasBody(true)) continue;
      const ku::TrueTypeData* tt = g->findTrueTypeData();
      if (tt && (tt->kind == ku::TrueTypeData::kOutline || tt->kind == ku::TrueTypeData::kDecomposed) &&
          (!tt->instructions.empty() || !tt->hintCommands.empty()))
        continue;
    }
    if (!autohintingSwitchedOff(*g)) needsAutohinting_ = true;
  }
  budget.log("TrueType output", "keep their components", keptAsRecords);
  budget.log("TrueType output", "are written without outline", leftOut);

  // Glyphs read from TrueType sources keep their points and instructions.
  std::vector<char> untraced(glyphs.size(), 0);
  auto prepare = [&](std::size_t n) {
    ku::Glyph* g = glyphs[n];
    if (!g) return;
    const ku::TrueTypeData* tt = std::as_const(*g).findTrueTypeData();
    if (decompose[n] || !tt ||
        (tt->kind != ku::TrueTypeData::kOutline && tt->kind != ku::TrueTypeData::kDecomposed) ||
        g->nativeHasPictures())
      untraced[n] = !prepareGlyph(g, decompose[n]);
  };
  // The glyphs are prepared on several threads, a batch at a time; the
  // progress calls, the console and `collect` stay on this thread, in glyph
  // order. Glyphs with components read the data of other glyphs while
  // those are prepared, and what they read depends on which came first:
  // they and every glyph they reach stay on this thread, in glyph order.
  const std::vector<bool> inOrder = glyphsInComponentTrees(glyphs);
  // Every glyph without TrueType data gets it here, in glyph order: those
  // small objects then lie together, apart from the points the workers
  // make, so that the pages of the points can be given back once 'glyf'
  // lets them go (tGlyf::releaseOutlinesWhenPut).
  for (ku::Glyph* g : glyphs)
    if (g && !std::as_const(*g).findTrueTypeData()) g->trueTypeData();
  std::vector<std::size_t> spread;
  spread.reserve(kPreparedTogether);
  std::size_t shown = 0;
  for (std::size_t start = 0; start < glyphs.size(); start += kPreparedTogether) {
    const std::size_t end = std::min(glyphs.size(), start + kPreparedTogether);
    for (std::size_t n = start; n < end; ++n) {
      if (n % 100 == 0 && progress && progress(0, static_cast<int>(100 * n / glyphs.size())))
        throw Exception(Exception::kCancelled);
    }
    spread.clear();
    for (std::size_t n = start; n < end; ++n)
      if (!inOrder[n]) spread.push_back(n);
    ku::forEachItem(spread.size(), [&](std::size_t i, unsigned) { prepare(spread[i]); }, kPreparationCost);
    for (std::size_t n = start; n < end; ++n)
      if (inOrder[n]) prepare(n);
    for (std::size_t n = start; n < end; ++n) {
      ku::Glyph* g = glyphs[n];
      if (!g) continue;
      if (showProgress && shown++ % 1000 == 0) *console << '-' << std::flush;
      if (collect) collect(*g);
      // Read from here on only by the hinting pass, one glyph at a time:
      // the copy's outline waits packed until then.
      if (inOrder[n]) g->packOutline();
    }
    // Glyphs no other glyph reads are packed on the workers: packing is
    // about a third of this pass, and on this thread it held up the rest.
    ku::forEachItem(
        spread.size(),
        [&](std::size_t i, unsigned) {
          if (ku::Glyph* g = glyphs[spread[i]]) g->packOutline();
        },
        kPackingCost);
  }
  if (showProgress) *console << std::endl;
  std::vector<std::string> names;
  for (std::size_t n = 0; n < glyphs.size(); ++n)
    if (untraced[n]) names.push_back(glyphs[n]->name);
  ps::logUntracedPictures("OpenType output", names);
}

std::vector<bool> TrueTypeOutlines::glyphsInComponentTrees(const std::vector<ku::Glyph*>& glyphs) const {
  std::vector<bool> marked(glyphs.size(), false);
  // Each glyph with its place in the list, sorted by glyph: a big font's
  // tens of thousands of glyphs are looked up without a node each.
  std::vector<std::pair<const ku::Glyph*, std::size_t>> indices;
  indices.reserve(glyphs.size());
  std::vector<const ku::Glyph*> pending;
  for (std::size_t n = 0; n < glyphs.size(); ++n) {
    if (!glyphs[n]) continue;
    indices.emplace_back(glyphs[n], n);
    if (!glyphs[n]->components.empty()) pending.push_back(glyphs[n]);
  }
  std::sort(indices.begin(), indices.end());
  // A glyph listed twice is prepared twice: keep everything in order.
  for (std::size_t k = 1; k < indices.size(); ++k)
    if (indices[k].first == indices[k - 1].first) return std::vector<bool>(glyphs.size(), true);
  while (!pending.empty()) {
    const ku::Glyph* g = pending.back();
    pending.pop_back();
    const auto at = std::lower_bound(indices.begin(), indices.end(), std::make_pair(g, std::size_t{0}));
    if (at == indices.end() || at->first != g || marked[at->second]) continue;
    marked[at->second] = true;
    for (const ku::Component& c : g->components) {
      const auto it = glyphsByName_.find(c.baseName);
      if (it != glyphsByName_.end()) pending.push_back(it->second);
    }
  }
  return marked;
}

bool TrueTypeOutlines::needsDecomposition(const ku::Glyph* glyph) { return decideRoot(glyph).decompose; }

TrueTypeOutlines::Decision TrueTypeOutlines::decideRoot(const ku::Glyph* glyph) {
  // A glyph without components is drawn as it is: its points matter only
  // to the composites that use it, which count them when they are decided
  // (counting them unpacks the outline of every glyph of a big font).
  if (!glyph || glyph->components.empty()) return {};
  ku::ComponentWalk walk(kTrueTypeOutlineWalk);
  return decide(walk, glyph);
}

TrueTypeOutlines::Decision TrueTypeOutlines::decide(ku::ComponentWalk& walk, const ku::Glyph* glyph) {
  if (!glyph) return {};
  if (glyph->components.empty()) {
    // Its points as TrueType will hold them: those it has, or (a curve
    // becoming quadratics) about two per node; counted once however many
    // composites use the glyph.
    if (const auto known = decisions_.find(glyph); known != decisions_.end()) return known->second;
    std::uint64_t points = 0;
    const ku::TrueTypeData* tt = glyph->findTrueTypeData();
    if (tt && tt->kind == ku::TrueTypeData::kOutline) {
      points = tt->points.size();
    } else if (const ku::KumoData* kumo = glyph->findKumoData()) {
      if (const ku::Layer* layer = exportedLayer(*kumo))
        for (const ku::Shape& shape : layer->shapes) points += 2 * std::uint64_t(shape.nodesCount());
    }
    return decisions_[glyph] = {false, false, 1, 0, points};
  }
  // TrueType cannot mix components and contours in one glyph.
  if (glyph->hasBody(true)) return {true, true, 1, 0};
  // A component that leads back to a glyph on the path cannot be written
  // as records (readers would follow it without end): the tree is drawn as
  // one outline, where the cycle is cut.
  if (walk.onPath(glyph)) return {true, true, 1, 0};
  if (const auto known = decisions_.find(glyph); known != decisions_.end()) return known->second;
  const ku::ComponentWalk::Step step(walk, glyph);
  // Below the walk's depth the answer is that of a tree too deep (the
  // glyphs above it are too deep as well); it is not kept for the glyph.
  if (!step) return {true, true, 1, 0};
  Decision decision{false, false, 1, 0};
  // Records that would only visit too many glyphs are still looked through:
  // whether they could draw the tree at all decides what a glyph past the
  // font's component budget becomes.
  for (auto component = glyph->components.begin(); !decision.forced && component != glyph->components.end();
       ++component) {
    const ku::Component& c = *component;
    const auto it = glyphsByName_.find(c.baseName);
    if (it == glyphsByName_.end()) continue;
    // A zero scale on either axis is decomposed (the records leave such
    // components out); a quarter turn, whose scales are 0 beside its
    // rotation, is a two-by-two record like any other.
    const bool rotated = c.matrix.b != 0.0 || c.matrix.c != 0.0;
    const Decision below = decide(walk, it->second);
    decision.visits = std::min(decision.visits + below.visits, kTrueTypeCompositeVisits + 1);
    decision.levels = std::max(decision.levels, below.levels + 1);
    decision.points = std::min<std::uint64_t>(decision.points + below.points, 0x10000);
    // A tree deeper than readers follow, or holding more points than a
    // composite may count (16 bits), is drawn as one outline too.
    decision.forced = (!rotated && (c.matrix.a == 0.0 || c.matrix.d == 0.0)) || below.forced ||
                      decision.levels > kTrueTypeOutlineWalk.depth || decision.points > 0xFFFF;
    decision.decompose = decision.forced || below.decompose || decision.visits > kTrueTypeCompositeVisits;
  }
  decisions_[glyph] = decision;
  return decision;
}

bool TrueTypeOutlines::prepareGlyph(ku::Glyph* glyph, bool decompose) {
  ku::TrueTypeData& data = *glyph->trueTypeData();
  const ku::KumoData* kumo = std::as_const(*glyph).findKumoData();
  // Without points of its own, stored hint commands name outline nodes.
  const bool commandsNameNodes = data.kind == ku::TrueTypeData::kNoOutline;
  data.clear(false);
  Problems problems;
  bool& clamped = problems.clamped;

  data.advanceWidth = ku::clampTo<std::uint16_t>(ku::roundHalfAway(glyph->advance.x), clamped);
  if (data.linearThreshold == 1 && !data.deviceWidths.empty())
    data.linearThreshold = static_cast<std::uint8_t>(std::min(data.deviceWidths.rbegin()->first + 1, 255));

  if (!glyph->components.empty() && !decompose) {
    // Written as a composite record: only the box is needed here.
    const ku::Rect box = glyph->boundingBox(ku::GlyphSet(&glyphsByName_), ku::Matrix(), true);
    if (box.isValid()) {
      data.xMin = toInt16(std::floor(box.x0), clamped);
      data.yMin = toInt16(std::floor(box.y0), clamped);
      data.xMax = toInt16(std::ceil(box.x1), clamped);
      data.yMax = toInt16(std::ceil(box.y1), clamped);
    } else {
      data.xMin = data.yMin = data.xMax = data.yMax = 0;
    }
  } else {
    // The points are gathered in a buffer this thread keeps from glyph to
    // glyph, so its growth is paid once; the glyph then gets them at their
    // exact count (curve conversion makes a count known only at the end).
    thread_local std::vector<ku::TrueTypePoint> gathered;
    gathered.clear();
    data.points.swap(gathered);
    data.xMin = data.yMin = INT16_MAX;
    data.xMax = data.yMax = INT16_MIN;
    // One direction for the whole glyph: TrueType wants outer contours
    // clockwise, and reversing every contour or none keeps the area the
    // non-zero rule fills, overlapping and mirrored parts included.
    if (decompose && leftOut_.count(glyph)) {
      // Past the font's budget (named when decided): nothing is drawn.
      data.kind = ku::TrueTypeData::kDecomposed;
    } else if (decompose) {
      ku::ComponentWalk areaWalk(kTrueTypeOutlineWalk);
      problems.reverse = reverseContours_ && outlineArea(areaWalk, glyph, ku::Matrix()) > 0;
      ku::ComponentWalk walk(kTrueTypeOutlineWalk);
      addComponentOutlines(walk, glyph, data, ku::Matrix(), problems);
      if (problems.treeTooLarge || problems.cyclic) {
        // Part of a tree would be another glyph: none of it is drawn (and
        // no component record either).
        data.points.clear();
        data.endPtsOfContours.clear();
        data.kind = ku::TrueTypeData::kDecomposed;
        if (problems.cyclic)
          logLine("Glyph \"" + glyph->name + "\": its components lead back to a glyph they are part of; " +
                  "its outline is left out");
        else if (walk.spent())
          ku::logComponentTreeLeftOut(glyph->name, walk, true);
        else
          logLine("Glyph \"" + glyph->name + "\": its components nest deeper than " +
                  std::to_string(kTrueTypeOutlineWalk.depth) + " levels; its outline is left out");
      }
    } else if (kumo) {
      if (const ku::Layer* layer = exportedLayer(*kumo)) {
        double area = 0;
        for (const ku::Shape& shape : layer->shapes) area += shapeArea(shape, layer->matrix);
        problems.reverse = reverseContours_ && area > 0;
        // Stored hint commands of an outline not yet in points name its
        // nodes; the points drop each closing node that repeats its
        // contour's start, so the commands are renumbered.
        std::vector<std::int32_t> nodePoints;
        const bool renumber = commandsNameNodes && !data.hintCommands.empty();
        if (renumber) problems.nodePoints = &nodePoints;
        const bool skipPictures = !sbix_ && ps::drawsOutline(*layer);
        for (const ku::Shape& shape : layer->shapes)
          if (!skipPictures || !ps::isPictureShape(shape)) addShape(shape, data, layer->matrix, problems);
        problems.nodePoints = nullptr;
        if (renumber && !data.hintCommands.empty()) {
          const int dropped =
              ku::renumberCommandPoints(data.hintCommands, nodePoints, static_cast<int>(data.points.size()));
          if (dropped > 0)
            logLine("Glyph \"" + glyph->name + "\": " + std::to_string(dropped) +
                    " hint command(s) on points the TrueType outline does not have left out");
        }
      }
      data.kind = data.points.empty() ? ku::TrueTypeData::kNoOutline : ku::TrueTypeData::kOutline;
    }
    std::vector<ku::TrueTypePoint> exact(data.points.begin(), data.points.end());
    data.points.swap(gathered);
    data.points = std::move(exact);
    if (data.points.empty()) data.xMin = data.yMin = data.xMax = data.yMax = 0;
  }

  data.leftSideBearing = data.xMin;
  if (glyph->advance.y != 0) {
    data.topSideBearing = toInt16(glyph->advance.y - data.yMax, clamped);
    data.advanceHeight = toInt16(glyph->advance.y - glyph->verticalOffset, clamped);
  } else {
    data.topSideBearing = 0;
    data.advanceHeight = 0;
  }

  if (clamped) logLine("Glyph \"" + glyph->name + "\": values beyond the TrueType range were clamped");
  if (problems.tooManyPoints) logLine("Glyph \"" + glyph->name + "\": contours beyond 65536 points were left out");
  return !problems.untraced;
}

void TrueTypeOutlines::addComponentOutlines(ku::ComponentWalk& walk, const ku::Glyph* glyph, ku::TrueTypeData& data,
                                            const ku::Matrix& m, Problems& problems) {
  if (problems.treeTooLarge || problems.cyclic) return;
  if (walk.onPath(glyph)) {
    problems.cyclic = true;
    return;
  }
  const ku::ComponentWalk::Step step(walk, glyph);
  if (!step || !walk.visit()) {
    problems.treeTooLarge = true;
    return;
  }
  if (const ku::KumoData* kumo = glyph->findKumoData()) {
    if (const ku::Layer* layer = exportedLayer(*kumo)) {
      std::uint64_t points = 0;
      for (const ku::Shape& shape : layer->shapes) points += 1 + shape.nodesCount();
      if (!walk.addPoints(glyph, points)) {
        problems.treeTooLarge = true;
        return;
      }
      const bool skipPictures = !sbix_ && ps::drawsOutline(*layer);
      for (const ku::Shape& shape : layer->shapes)
        if (!skipPictures || !ps::isPictureShape(shape))
          addShape(shape, data, layer->matrix.multiplied(m), problems);
    }
  }
  for (const ku::Component& c : glyph->components) {
    data.kind = ku::TrueTypeData::kDecomposed;
    const auto it = glyphsByName_.find(c.baseName);
    if (it != glyphsByName_.end()) addComponentOutlines(walk, it->second, data, c.matrix.multiplied(m), problems);
  }
}

double TrueTypeOutlines::shapeArea(const ku::Shape& shape, const ku::Matrix& m) const {
  // Picture-only shapes give the glyph a box or traced outlines; only
  // outlines count.
  return shape.area(shape.matrix.multiplied(m));
}

double TrueTypeOutlines::outlineArea(ku::ComponentWalk& walk, const ku::Glyph* glyph, const ku::Matrix& m) const {
  // The decomposition itself reports a tree past its bounds.
  const ku::ComponentWalk::Step step(walk, glyph);
  if (!step || !walk.visit()) return 0;
  double sum = 0;
  if (const ku::KumoData* kumo = glyph->findKumoData())
    if (const ku::Layer* layer = exportedLayer(*kumo))
      for (const ku::Shape& shape : layer->shapes) sum += shapeArea(shape, layer->matrix.multiplied(m));
  for (const ku::Component& c : glyph->components) {
    const auto it = glyphsByName_.find(c.baseName);
    if (it != glyphsByName_.end()) sum += outlineArea(walk, it->second, c.matrix.multiplied(m));
  }
  return sum;
}

void TrueTypeOutlines::addShape(const ku::Shape& shape, ku::TrueTypeData& data, const ku::Matrix& m,
                                Problems& problems) {
  const ku::Shape* source = &shape;
  ku::Shape made;
  // The shape's nodes start unmapped; those that become one point each are
  // mapped below.
  std::size_t nodeAt = 0;
  if (problems.nodePoints) {
    nodeAt = problems.nodePoints->size();
    problems.nodePoints->resize(nodeAt + shape.nodesCount(), -1);
  }
  const bool hasClosed =
      std::any_of(shape.contours.begin(), shape.contours.end(), [](const ku::Contour& c) { return !c.open; });
  if (!hasClosed) {
    if (shape.picture.isEmpty()) return;
    if (sbix_) {
      // The picture goes to the sbix table; the outline only gives the
      // glyph a box: two single-point contours at opposite corners.
      for (const ku::Point& corner : {ku::Point(0, 0), ku::Point(shape.picture.width(), shape.picture.height())}) {
        ku::Contour c;
        c.nodes.emplace_back(ku::Node::Move, corner);
        made.contours.push_back(c);
      }
    } else if (tracePictures_ && tracePicture) {
      if (!tracePicture(shape, made) || made.contours.empty()) {
        problems.untraced = true;
        return;
      }
    } else {
      return;
    }
    made.matrix = shape.matrix;
    source = &made;
  }

  data.points.reserve(data.points.size() + source->nodesCount() + source->contours.size());
  data.endPtsOfContours.reserve(data.endPtsOfContours.size() + source->contours.size());
  const ku::Matrix t = source->matrix.multiplied(m);
  // A traced picture is its own outline, turned on its own.
  const bool reverse = source == &shape ? problems.reverse : reverseContours_ && source->area(t) > 0;

  ExportSplines splines(&data);
  // One contour per thread for the reversed copies, its nodes' room kept.
  thread_local ku::Contour reversed;
  for (const ku::Contour& original : source->contours) {
    const std::size_t firstNode = nodeAt;
    if (source == &shape) nodeAt += original.nodes.size();
    if (original.open) continue;
    // Stored hint commands name point numbers that no longer hold once the
    // points are reordered or new ones come from curve conversion.
    const ku::Contour* contour = &original;
    if (reverse) {
      reversed = original;
      reversed.reverse();
      contour = &reversed;
      data.hintCommands.clear();
    } else if (original.hasCubic()) {
      data.hintCommands.clear();
    }
    if (contour->nodes.empty()) continue;

    const std::size_t first = data.points.size();
    splines.beginContour(contour->nodes.front().point.transformed(t));
    std::int32_t* mapped =
        problems.nodePoints && contour == &original && source == &shape ? problems.nodePoints->data() + firstNode : nullptr;
    for (std::size_t k = 0; k < contour->nodes.size(); ++k) {
      const std::size_t before = data.points.size();
      splines.node(contour->nodes[k], t);
      if (mapped && data.points.size() == before + 1) mapped[k] = static_cast<std::int32_t>(before);
    }
    if (splines.hasPendingCurve()) splines.finish();
    // A contour that produced no point adds no end point either: an end
    // point repeating the previous one would make an invalid glyph.
    if (data.points.size() == first) continue;

    std::size_t last = data.points.size() - 1;
    const ku::TrueTypePoint& end = data.points[last];
    if (last >= first + 2 && end.onCurve() && end.x == data.points[first].x && end.y == data.points[first].y) {
      // The closing point repeats the start; a node name on it now names
      // the start point, which stands for it.
      for (auto& [name, index] : data.values)
        if (index == static_cast<std::int32_t>(last)) index = static_cast<std::int32_t>(first);
      if (mapped)
        for (std::size_t k = 0; k < contour->nodes.size(); ++k)
          if (mapped[k] == static_cast<std::int32_t>(last)) mapped[k] = static_cast<std::int32_t>(first);
      data.points.pop_back();
      --last;
    }
    if (last > UINT16_MAX) {
      // Point numbers are 16-bit in the glyf table.
      data.points.resize(first);
      std::erase_if(data.values, [first](const auto& v) { return v.second >= static_cast<std::int32_t>(first); });
      if (mapped) std::fill(mapped, mapped + contour->nodes.size(), -1);
      problems.tooManyPoints = true;
      continue;
    }
    data.endPtsOfContours.push_back(static_cast<std::uint16_t>(last));
  }
  if (splines.clamped()) problems.clamped = true;
}

}  // namespace ot

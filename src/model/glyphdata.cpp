#include "model/glyphdata.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "model/contour.h"
#include "model/contourflags.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/transfer.h"

namespace ku {

const std::string kBodyLayer = "Body";
const std::string kBlackLayer = "Black";

namespace {

const std::string kMask = "Mask";

// Whether a contour's point repeats the two points before it (position and
// kind): 'glyf' stores such a point in no byte at all (a repeated flag, no
// coordinates), so a few bytes could ask for millions of zero-length
// segments. A run of equal points is loaded as its first two: two equal
// off-curve points still put an on-curve point between them, and the
// segments the rest would add have no length. Real fonts repeat a point
// once at most (DejaVu Sans, Cantarell) and keep every point.
bool repeatsTwice(const TrueTypePoint* points, std::size_t first, std::size_t j) {
  if (j < first + 2) return false;
  const TrueTypePoint &p = points[j], &q = points[j - 1], &r = points[j - 2];
  return p.x == q.x && p.y == q.y && p.onCurve() == q.onCurve() && q.x == r.x && q.y == r.y &&
         q.onCurve() == r.onCurve();
}

// The nodes the loader makes of the contour of points first..end (three or
// more): one per point that does not repeat the two before it, plus a start
// node when the first point is off the curve.
std::size_t contourNodes(const TrueTypePoint* points, std::size_t first, std::size_t end) {
  const bool startsOff = !points[first].onCurve(), endsOff = !points[end].onCurve();
  const std::size_t last = startsOff && !endsOff ? end - 1 : end;
  std::size_t nodes = startsOff ? 1 : 0;
  for (std::size_t j = first; j <= last; ++j) nodes += repeatsTwice(points, first, j) ? 0 : 1;
  return nodes;
}

// Deferred outlines are made under one of a few locks picked by the
// object's address: a lock per object would grow every glyph, one lock for
// all would make threads that first use different glyphs wait.
std::mutex& outlineLock(const void* object) {
  static std::array<std::mutex, 64> locks;
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  return locks[(address >> 6) % locks.size()];
}

}  // namespace

// ---------------------------------------------------------------------------
// KumoData

KumoData::~KumoData() {
  // Only a link to this object is cut: an outline made from the points
  // (and maybe packed since) keeps its source, which may have been
  // promised to another outline meanwhile.
  if (pending_.load(std::memory_order_acquire) && pendingSource_) {
    const KumoData* self = this;
    pendingSource_->deferred_.outline.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  }
}

Object* KumoData::copy() const {
  if (pending_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(outlineLock(this));
    if (pending_.load(std::memory_order_relaxed) && packed_) {
      auto* result = new KumoData;
      result->packed_ = packed_;
      for (const bool exact : {true, false}) {
        Rect box;
        if (const std::uint8_t state = readKeptBox(exact, box)) result->keepBox(state, box);
      }
      result->pending_.store(true, std::memory_order_release);
      return result;
    }
  }
  makeOutline();
  auto* result = new KumoData;
  result->layers_ = layers_;
  // The same layers come from the same bytes.
  result->packed_ = packed_;
  result->edited_ = edited_;
  return result;
}

void KumoData::updated() {
  makeOutline();
  edited();
  keepBox(KeptBox::kNone, Rect());
}

void KumoData::deferTrueTypeOutline(TrueTypeData* source) {
  makeOutline();
  if (!source) return;
  // Only a fresh object waits: loading into existing layers, or points that
  // the loader refuses with a log line, are handled now.
  if (!layers_.empty() || !source->hasValidContours()) {
    loadTrueTypeOutline(source);
    return;
  }
  // A source already promised to another outline is not shared: that one
  // is made first so its points may be edited again.
  source->makeDeferredOutline();
  layers_.clear();
  keepBox(KeptBox::kNone, Rect());
  // Bytes an earlier outline was unpacked from are not this one's.
  packed_.reset();
  pendingSource_ = Ref<TrueTypeData>::share(source);
  source->deferred_.outline.store(this, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

void KumoData::makeOutline() const {
  if (!pending_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(outlineLock(this));
  if (!pending_.load(std::memory_order_relaxed)) return;
  // The object is never made const itself; only its outline is late. A
  // waiting object has no layers (deferTrueTypeOutline, compact), so the
  // "Body" layer is appended as bodyLayer() would, without asking for the
  // outline again under the lock.
  auto* self = const_cast<KumoData*>(this);
  self->layers_.emplace_back(kBodyLayer);
  if (packed_) {
    packed_->unpack(self->layers_.back());
    edited_ = false;
  } else {
    self->layers_.back().loadTrueTypeOutline(pendingSource_.get());
    pendingSource_->deferred_.outline.store(nullptr, std::memory_order_release);
  }
  pending_.store(false, std::memory_order_release);
}

bool KumoData::compact() {
  if (pending_.load(std::memory_order_acquire)) return true;
  if (layers_.size() != 1) return false;
  // Unpacked to be read and left as it was (a writer's copy between
  // passes): the bytes it came from serve again, and copies keep sharing
  // them. Packing is exact and the same layer always packs to the same
  // bytes, so an edited outline that packs to the old bytes is the old one.
  if (edited_ || !packed_) {
    std::shared_ptr<const CompactOutline> packed = CompactOutline::pack(layers_.front());
    if (!packed) return false;
    if (!packed_ || !packed->sameBytes(*packed_)) packed_ = std::move(packed);
  }
  layers_.clear();
  edited_ = false;
  pending_.store(true, std::memory_order_release);
  return true;
}

bool KumoData::packTrueTypeOutline() {
  const TrueTypeData* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(outlineLock(this));
    if (!pending_.load(std::memory_order_relaxed)) return false;
    if (packed_) return true;
    source = pendingSource_.get();
  }
  // Made in a layer of its own, outside the lock: threads packing other
  // glyphs that share the lock do not wait.
  Layer body(kBodyLayer);
  body.loadTrueTypeOutline(source);
  std::shared_ptr<const CompactOutline> packed = CompactOutline::pack(body);
  if (!packed) return false;
  std::lock_guard<std::mutex> lock(outlineLock(this));
  // Made meanwhile (its points about to be edited, or a reader): that
  // outline stands.
  if (!pending_.load(std::memory_order_relaxed)) return false;
  if (!packed_) {
    packed_ = std::move(packed);
    // The points may be edited from now on without making this outline.
    const KumoData* self = this;
    pendingSource_->deferred_.outline.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  }
  return true;
}

bool KumoData::outlinePacked() const {
  if (!pending_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(outlineLock(this));
  return pending_.load(std::memory_order_relaxed) && packed_ != nullptr;
}

unsigned KumoData::pendingCounts(int& closedContours) const {
  if (packed_) {
    closedContours = packed_->hasShape() ? packed_->closedContours() : 0;
    return packed_->hasShape() ? packed_->nodes() : 0;
  }
  // The loader skips contours of one or two points; every other contour
  // is closed.
  closedContours = 0;
  unsigned nodes = 0;
  const std::vector<TrueTypePoint>& points = pendingSource_->points;
  std::size_t first = 0;
  for (std::uint16_t end : pendingSource_->endPtsOfContours) {
    if (end - first >= 2) {
      ++closedContours;
      nodes += static_cast<unsigned>(contourNodes(points.data(), first, end));
    }
    first = std::size_t(end) + 1;
  }
  return nodes;
}

std::list<Layer>& KumoData::editLayers() {
  makeOutline();
  edited();
  return layers_;
}

Layer* KumoData::findLayer(const std::string& name) {
  editLayers();
  return const_cast<Layer*>(std::as_const(*this).findLayer(name));
}

const Layer* KumoData::findLayer(const std::string& name) const {
  for (const Layer& layer : layers())
    if (name.empty() || layer.name == name) return &layer;
  return nullptr;
}

// The editing members below all reach the layers through editLayers.

Layer& KumoData::bodyLayer() {
  std::list<Layer>& all = editLayers();
  if (Layer* body = findLayer(kBodyLayer)) return *body;
  all.emplace_back(kBodyLayer);
  return all.back();
}

Layer* KumoData::maskLayer(bool create) {
  std::list<Layer>& all = editLayers();
  if (Layer* mask = findLayer(kMask)) return mask;
  if (!create) return nullptr;
  Layer mask(kMask);
  mask.thirdFlag = true;
  all.push_front(mask);
  return &all.front();
}

Shape& KumoData::addShape(const Shape& shape) {
  Layer& body = bodyLayer();
  body.shapes.push_back(shape);
  return body.shapes.back();
}

Contour& KumoData::addContour(const Contour& contour) { return bodyLayer().addContour(contour); }

void KumoData::loadTrueTypeOutline(const TrueTypeData* data) { bodyLayer().loadTrueTypeOutline(data); }

const Layer* KumoData::filledBody() const {
  const Layer* body = findLayer(kBodyLayer);
  return body && !body->shapes.empty() ? body : nullptr;
}

unsigned KumoData::bodyCounts(int& closedContours) const {
  if (outlinePending()) return pendingCounts(closedContours);
  closedContours = 0;
  const Layer* body = filledBody();
  if (!body) return 0;
  // Both counts in one walk: writers ask this of every glyph.
  unsigned nodes = 0;
  int closed = 0;
  for (const Shape& shape : body->shapes)
    for (const Contour& contour : shape.contours) {
      nodes += static_cast<unsigned>(contour.nodes.size());
      closed += contour.open ? 0 : 1;
    }
  closedContours = closed;
  return nodes;
}

namespace {

// Whether any contour of the layer has a node (its node count is not 0),
// found without counting them all.
bool hasNodes(const Layer& layer) {
  for (const Shape& shape : layer.shapes)
    for (const Contour& contour : shape.contours)
      if (!contour.nodes.empty()) return true;
  return false;
}

}  // namespace

// A deferred outline is one "Body" layer of plain contours: its answers
// come from the points without making it.
bool KumoData::hasBody(bool exact) const {
  if (outlinePending()) {
    int closedContours = 0;
    return pendingCounts(closedContours) > 0;
  }
  if (exact) {
    const Layer* body = filledBody();
    return body && hasNodes(*body);
  }
  for (const Layer& layer : layers_) {
    if (!layer.firstFlag || layer.name == kMask) continue;
    if (hasNodes(layer) || layer.hasPictures()) return true;
  }
  return false;
}

bool KumoData::hasPictures() const {
  if (outlinePending()) return false;
  const Layer* body = filledBody();
  return body && body->hasPictures();
}

bool KumoData::hasColors() const {
  if (outlinePending()) return false;
  const Layer* body = filledBody();
  return body && body->hasColors();
}

bool KumoData::hasHints() const {
  if (outlinePending()) return packed_ && packed_->hasHints();
  const Layer* body = filledBody();
  return body && !body->hints.empty();
}

bool KumoData::hasHintReplacement() const {
  // Outlines made from TrueType points have no hint commands.
  if (outlinePending()) return packed_ && packed_->hasHintReplacement();
  const Layer* body = findLayer(kBodyLayer);
  return body && std::any_of(body->hintCommands.begin(), body->hintCommands.end(),
                             [](const HintCommand& c) { return c.code == 3; });
}

unsigned KumoData::countPictures() const {
  if (outlinePending()) return 0;
  const Layer* body = filledBody();
  return body ? body->countPictures() : 0;
}

std::uint8_t KumoData::readKeptBox(bool exact, Rect& box) const {
  const std::uint32_t version = kept_.version.load(std::memory_order_acquire);
  if (version & 1) return KeptBox::kNone;
  const std::uint8_t state = kept_.state.load(std::memory_order_relaxed);
  const Rect read(kept_.x0.load(std::memory_order_relaxed), kept_.y0.load(std::memory_order_relaxed),
                  kept_.x1.load(std::memory_order_relaxed), kept_.y1.load(std::memory_order_relaxed));
  std::atomic_thread_fence(std::memory_order_acquire);
  if (kept_.version.load(std::memory_order_relaxed) != version) return KeptBox::kNone;
  if ((state & (KeptBox::kExact | KeptBox::kNotExact)) != (exact ? KeptBox::kExact : KeptBox::kNotExact))
    return KeptBox::kNone;
  box = read;
  return state;
}

void KumoData::keepBox(std::uint8_t state, const Rect& box) {
  const std::uint32_t version = kept_.version.load(std::memory_order_relaxed);
  kept_.version.store(version + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  kept_.state.store(state, std::memory_order_relaxed);
  kept_.x0.store(box.x0, std::memory_order_relaxed);
  kept_.y0.store(box.y0, std::memory_order_relaxed);
  kept_.x1.store(box.x1, std::memory_order_relaxed);
  kept_.y1.store(box.y1, std::memory_order_relaxed);
  kept_.version.store(version + 2, std::memory_order_release);
}

Rect KumoData::boundingBox(const Matrix& m, bool exact) {
  // Glyphs read one another's boxes (components) from several threads
  // while an export is spread over them. The box is worked out outside
  // the object's lock (only the layers are read), so threads measuring
  // different glyphs do not wait for each other; two threads measuring the
  // same glyph get the same box.
  Rect kept;
  if (readKeptBox(exact, kept)) return kept.transformed(m);
  Rect box;
  auto measure = [&box, exact](const Layer& layer) {
    if (exact ? layer.name != kBodyLayer : (!layer.firstFlag || layer.name == kMask)) return;
    const Rect layerBox = layer.boundingBox(exact).transformed(layer.matrix);
    if (layerBox.isValid()) box.unite(layerBox);
  };
  // A packed outline is measured from an unpacking of its own and stays
  // packed: writers ask every glyph for its box.
  std::shared_ptr<const CompactOutline> packed;
  if (pending_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(outlineLock(this));
    if (pending_.load(std::memory_order_relaxed)) packed = packed_;
  }
  if (packed) {
    Layer body(kBodyLayer);
    packed->unpack(body);
    measure(body);
  } else {
    for (const Layer& layer : layers()) measure(layer);
  }
  // The box replaces the one kept for the other flag; an empty one is
  // worked out again when next asked for. Whether the outline has a body
  // goes with it: glyph boxes ask both (uniteBodyBox).
  std::uint8_t state = KeptBox::kNone;
  if (box.isValid())
    state = (exact ? KeptBox::kExact : KeptBox::kNotExact) | (hasBody(exact) ? KeptBox::kBody : KeptBox::kNone);
  {
    std::lock_guard<std::mutex> lock(outlineLock(this));
    keepBox(state, box);
  }
  return box.transformed(m);
}

void KumoData::uniteBodyBox(Rect& box, const Matrix& m, bool exact) {
  Rect kept;
  if (const std::uint8_t state = readKeptBox(exact, kept)) {
    if (state & KeptBox::kBody) box.unite(kept.transformed(m));
    return;
  }
  if (hasBody(exact)) box.unite(boundingBox(m, exact));
}

void KumoData::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  for (Layer& layer : editLayers()) layer.transform(m);
}

// ---------------------------------------------------------------------------
// TrueTypeData

Object* TrueTypeData::copy() const {
  auto* result = new TrueTypeData;
  *result = *this;
  return result;
}

bool TrueTypeData::hasBody(bool /*exact*/) const {
  return (kind == kOutline || kind == kDecomposed) && !points.empty();
}

Rect TrueTypeData::boundingBox(const Matrix& m, bool /*exact*/) {
  if (kind != kOutline && kind != kDecomposed) return Rect();
  const int shift = inkShift();
  if ((m.b != 0 || m.c != 0) && !points.empty()) {
    Rect box;
    for (const TrueTypePoint& p : points) box.add(m.map(Point(p.x + shift, p.y)));
    return box;
  }
  // The corners are mapped but not re-ordered: a mirroring matrix gives an
  // inverted box, which unions ignore.
  const Rect ink = inkBox();
  if (m.isIdentity()) return ink;
  const Point low = m.map(Point(ink.x0, ink.y0));
  const Point high = m.map(Point(ink.x1, ink.y1));
  return Rect(low.x, low.y, high.x, high.y);
}

void TrueTypeData::clear(bool full) {
  kind = kNoOutline;
  advanceWidth = 0;
  leftSideBearing = 0;
  advanceHeight = 0;
  topSideBearing = 0;
  endPtsOfContours.clear();
  points.clear();
  instructions.clear();
  values.clear();
  if (full) {
    deviceWidths.clear();
    linearThreshold = 1;
    xMin = yMin = xMax = yMax = 0;
  }
}

void TrueTypeData::makeDeferredOutline() {
  if (const KumoData* outline = deferred_.outline.load(std::memory_order_acquire)) outline->makeOutline();
}

void TrueTypeData::clearInstructions() {
  instructions.clear();
  deviceWidths.clear();
  linearThreshold = 1;
}

bool TrueTypeData::hasValidContours() const {
  long previous = -1;
  for (std::uint16_t end : endPtsOfContours) {
    if (end <= previous) return false;
    previous = end;
  }
  return previous < static_cast<long>(points.size());
}

void TrueTypeData::transfer(Transfer* t, const Glyph* glyph) const {
  const Layer* hintSource = nullptr;
  if (glyph) {
    if (const KumoData* kumo = glyph->findKumoData()) hintSource = kumo->findLayer(kBodyLayer);
  }
  if (!t || !t->glyph_begin("ttdata", 1)) return;
  t->glyph_metrics(Point(advanceWidth, 0));
  if (t->layer_begin(kBodyLayer, true, false, 1)) {
    if (t->shape_begin(std::string(), static_cast<int>(endPtsOfContours.size()), false)) {
      std::size_t next = 0;
      for (std::uint16_t end : endPtsOfContours) {
        if (next >= points.size()) break;
        // A refused contour is skipped whole: no points, no end event.
        if (!t->contour_begin(false, -1)) {
          next = std::size_t(end) + 1;
          continue;
        }
        t->move(Point(points[next].x, points[next].y), false);
        for (++next; next <= end && next < points.size(); ++next) {
          Point p(points[next].x, points[next].y);
          if (points[next].onCurve())
            t->line(p, false);
          else
            t->off(p, false);
        }
        t->contour_end();
      }
      t->shape_end();
    }
    if (hintSource)
      for (const Hint& hint : hintSource->hints) t->hint(hint.position, hint.width, hint.horizontal);
    t->layer_end();
  }
  t->glyph_end();
}

// ---------------------------------------------------------------------------
// TrueType outline into a native layer

void Layer::loadTrueTypeOutline(const TrueTypeData* data) {
  if (!data) return;
  shapes.clear();
  // End points that go backwards or past the point list would make contours
  // without nodes or reads beyond the points: such an outline is dropped.
  if (!data->hasValidContours()) {
    logLine("TrueType outline ignored: contour end points out of order or beyond " +
            std::to_string(data->points.size()) + " points");
    return;
  }
  std::size_t next = 0;
  const double shift = data->inkShift();
  if (shapes.empty()) shapes.emplace_back();
  shapes.front().contours.reserve(data->endPtsOfContours.size());
  for (std::uint16_t end : data->endPtsOfContours) {
    std::size_t first = next;
    next = std::size_t(end) + 1;
    // One or two points enclose no area.
    if (end - first <= 1) continue;
    Contour& contour = addContour(Contour());
    // The outline model starts a contour with a move node on the curve. A
    // contour whose first point is off the curve starts at its last point
    // instead when that one is on the curve (the point then moves from the
    // end to the start, without its name), else at the middle of the two.
    // The nodes are written in that final order at once.
    const TrueTypePoint* const points = data->points.data();
    auto at = [&](std::size_t j) { return Point(points[j].x + shift, points[j].y); };
    const bool startsOff = !points[first].onCurve(), endsOff = !points[end].onCurve();
    const std::size_t last = startsOff && !endsOff ? std::size_t(end) - 1 : std::size_t(end);
    std::vector<Node>& nodes = contour.nodes;
    // Reserved for the nodes kept: a few bytes of repeated points must not
    // take room for all of them.
    nodes.reserve(contourNodes(points, first, end));
    if (startsOff) nodes.emplace_back(Node::Move, endsOff ? (at(first) + at(end)) * 0.5 : at(end));
    for (std::size_t j = first; j <= last; ++j)
      if (!repeatsTwice(points, first, j))
        nodes.emplace_back(points[j].onCurve() ? Node::Line : Node::Off, at(j)).name =
            NameHandle::number(static_cast<std::uint32_t>(j));
    if (!startsOff) nodes.front().kind = Node::Move;
    detectSmoothAndExtremes(contour);
  }
}

}  // namespace ku

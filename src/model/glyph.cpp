#include "model/glyph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "model/layer.h"
#include "model/limits.h"
#include "model/programlog.h"
#include "model/stringhash.h"
#include "model/workers.h"

namespace ku {
namespace {

// Ids are drawn from every thread that makes glyphs; this lock guards the
// state below and the draw from rand(), which the C library does not
// promise to make safe. Workers make glyphs at once (a font's records are
// read in parallel) and an id takes a moment: a short lock.
ShortLock idLock;
IdClock idClock = &std::clock;
// Reading the processor clock is a system call that costs more than all
// the rest of an id, so it is read again only after this many ids. Ids
// drawn between two reads differ by their rand() values alone, as ids
// drawn within one clock tick always did.
constexpr unsigned kIdsPerClockRead = 256;
unsigned idsUntilClockRead = 0;
std::uint32_t clockTextHash = 0;

}  // namespace

void setIdClock(IdClock clock) {
  std::lock_guard<ShortLock> lock(idLock);
  idClock = clock ? clock : &std::clock;
  idsUntilClockRead = 0;  // the next id reads the new clock
}

std::uint32_t makeUniqueId() {
  std::lock_guard<ShortLock> lock(idLock);
  if (idsUntilClockRead == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(idClock()));
    clockTextHash = static_cast<std::uint32_t>(stringHash(text));
    idsUntilClockRead = kIdsPerClockRead;
  }
  --idsUntilClockRead;
  // Unsigned arithmetic: the sum wraps around in 32 bits.
  return clockTextHash + static_cast<std::uint32_t>(std::rand());
}

// ---------------------------------------------------------------------------
// GlyphDataDict

GlyphDataDict::GlyphDataDict(const GlyphDataDict& other) : inlineCount_(other.inlineCount_), spilled_(other.spilled_) {
  for (std::size_t i = 0; i < inlineCount_; ++i) inline_[i] = other.inline_[i];
}

GlyphDataDict::GlyphDataDict(GlyphDataDict&& other) noexcept
    : inline_(std::move(other.inline_)),
      inlineCount_(std::exchange(other.inlineCount_, 0)),
      spilled_(std::move(other.spilled_)) {
  other.spilled_.clear();
}

GlyphDataDict& GlyphDataDict::operator=(const GlyphDataDict& other) {
  if (this != &other) *this = GlyphDataDict(other);
  return *this;
}

GlyphDataDict& GlyphDataDict::operator=(GlyphDataDict&& other) noexcept {
  if (this == &other) return *this;
  clear();
  inline_ = std::move(other.inline_);
  inlineCount_ = std::exchange(other.inlineCount_, 0);
  spilled_ = std::move(other.spilled_);
  other.spilled_.clear();
  return *this;
}

void GlyphDataDict::clear() {
  for (std::size_t i = 0; i < inlineCount_; ++i) inline_[i].second.reset();
  inlineCount_ = 0;
  spilled_.clear();
}

GlyphDataDict::iterator GlyphDataDict::find(GlyphDataType kind) {
  for (iterator it = begin(), last = end(); it != last; ++it)
    if (it->first == kind) return it;
  return end();
}

GlyphDataDict::const_iterator GlyphDataDict::find(GlyphDataType kind) const {
  for (const_iterator it = begin(), last = end(); it != last; ++it)
    if (it->first == kind) return it;
  return end();
}

Ref<GlyphData>& GlyphDataDict::operator[](GlyphDataType kind) { return emplace(kind, nullptr).first->second; }

std::pair<GlyphDataDict::iterator, bool> GlyphDataDict::emplace(GlyphDataType kind, Ref<GlyphData> object) {
  iterator it = begin();
  const iterator last = end();
  while (it != last && it->first < kind) ++it;
  if (it != last && it->first == kind) return {it, false};
  const std::size_t pos = static_cast<std::size_t>(it - begin());
  if (!spilled_.empty()) {
    auto inserted = spilled_.emplace(spilled_.begin() + static_cast<std::ptrdiff_t>(pos), kind, std::move(object));
    return {&*inserted, true};
  }
  if (inlineCount_ < kInline) {
    for (std::size_t i = inlineCount_; i > pos; --i) inline_[i] = std::move(inline_[i - 1]);
    inline_[pos] = value_type(kind, std::move(object));
    ++inlineCount_;
    return {&inline_[pos], true};
  }
  // The array is full: every entry moves to the heap.
  spilled_.reserve(kInline + 1);
  for (std::size_t i = 0; i < pos; ++i) spilled_.push_back(std::move(inline_[i]));
  spilled_.emplace_back(kind, std::move(object));
  for (std::size_t i = pos; i < kInline; ++i) spilled_.push_back(std::move(inline_[i]));
  inlineCount_ = 0;
  return {&spilled_[pos], true};
}

GlyphDataDict::iterator GlyphDataDict::erase(const_iterator position) {
  const std::size_t pos = static_cast<std::size_t>(position - begin());
  if (!spilled_.empty()) {
    spilled_.erase(spilled_.begin() + static_cast<std::ptrdiff_t>(pos));
    return begin() + pos;  // the array's start when none is left
  }
  for (std::size_t i = pos; i + 1 < inlineCount_; ++i) inline_[i] = std::move(inline_[i + 1]);
  --inlineCount_;
  inline_[inlineCount_].second.reset();
  return inline_.data() + pos;
}

std::size_t GlyphDataDict::erase(GlyphDataType kind) {
  const_iterator it = find(kind);
  if (it == end()) return 0;
  erase(it);
  return 1;
}

void GlyphDataDict::assign(std::vector<value_type>&& entries) {
  clear();
  if (entries.size() > kInline) {
    spilled_ = std::move(entries);
    return;
  }
  for (value_type& entry : entries) inline_[inlineCount_++] = std::move(entry);
}

void GlyphDataDict::copyFrom(const GlyphDataDict& other) {
  // Copy first: `other` may be this dictionary.
  std::vector<value_type> copies;
  copies.reserve(other.size());
  for (const auto& [kind, object] : other) {
    if (!object) continue;
    Object* copied = object->copy();
    if (!copied) continue;
    auto* data = dynamic_cast<GlyphData*>(copied);
    if (!data) {
      copied->remove();
      continue;
    }
    copies.emplace_back(kind, Ref<GlyphData>::adopt(data));
  }
  assign(std::move(copies));
}

// ---------------------------------------------------------------------------
// Glyph: construction and copies

Glyph::Glyph() { init(); }

Glyph::Glyph(const Glyph& other) : Glyph(other, ShareData()) {
  // Independent: deep copies of the data, edited in place.
  copyOnWrite_ = false;
  dataDict.copyFrom(other.dataDict);
}

Glyph::Glyph(const Glyph& other, ShareData)
    : Object(other),
      name(other.name),
      rawData(other.rawData),
      advance(other.advance),
      verticalOffset(other.verticalOffset),
      index(-1),
      mark(other.mark),
      values(other.values),
      flags(other.flags),
      numbers(other.numbers),
      unicodes(other.unicodes),
      components(other.components),
      otClass(other.otClass),
      extraValues(other.extraValues),
      markAttachClass(other.markAttachClass),
      carets(other.carets),
      copyOnWrite_(true) {
  // The kinds a deep copy leaves out (copy() gives nothing) are left out
  // here too.
  // A packed outline is not shared but copied (the copy shares its bytes):
  // reading the copy then unpacks the copy's outline, which its user may
  // pack again, and leaves the other glyph's packed.
  for (const auto& [kind, object] : other.dataDict) {
    if (!object || kind == kPlainGlyphData) continue;
    if (kind == kKumoGlyphData && object->getType() == kKumoGlyphData &&
        static_cast<const KumoData*>(object.get())->outlinePacked()) {
      if (auto* data = dynamic_cast<GlyphData*>(object->copy())) {
        dataDict.emplace(kind, Ref<GlyphData>::adopt(data));
        continue;
      }
    }
    dataDict.emplace(kind, object);
  }
  generateId();
}

Glyph& Glyph::operator=(const Glyph& other) {
  if (this == &other) return *this;
  name = other.name;
  rawData = other.rawData;
  advance = other.advance;
  verticalOffset = other.verticalOffset;
  index = other.index;
  mark = other.mark;
  values = other.values;
  flags = other.flags;
  numbers = other.numbers;
  unicodes = other.unicodes;
  components = other.components;
  otClass = other.otClass;
  extraValues = other.extraValues;
  markAttachClass = other.markAttachClass;
  carets = other.carets;
  uniqueId = other.uniqueId;
  dataDict = other.dataDict;  // shares the data objects
  return *this;
}

Glyph::~Glyph() = default;

void Glyph::init() {
  index = -1;
  mark = 0;
  verticalOffset = 0;
  generateId();
}

void Glyph::generateId() { uniqueId = makeUniqueId(); }

// ---------------------------------------------------------------------------
// Glyph data access

namespace {

// A native outline handed out whole is made first when it was deferred.
GlyphData* withOutline(GlyphData* data) {
  if (data && data->getType() == kKumoGlyphData) static_cast<KumoData*>(data)->makeOutline();
  return data;
}

}  // namespace

bool Glyph::hasData(GlyphDataType kind) const { return dataDict.count(kind) != 0; }

GlyphData* Glyph::findData(GlyphDataType kind) const {
  auto it = dataDict.find(kind);
  return it == dataDict.end() ? nullptr : withOutline(it->second.get());
}

GlyphData* Glyph::ownData(GlyphDataDict::iterator it) {
  GlyphData* shared = it->second.get();
  if (!copyOnWrite_ || !shared || shared->refCount() <= 1) {
    // Edited in place: an outline still to be made from these points is
    // made from them as they are now.
    if (shared && shared->getType() == kTrueTypeGlyphData) static_cast<TrueTypeData*>(shared)->makeDeferredOutline();
    return withOutline(shared);
  }
  Object* copied = shared->copy();
  auto* data = dynamic_cast<GlyphData*>(copied);
  if (!data) {
    if (copied) copied->remove();
    return withOutline(shared);
  }
  it->second = Ref<GlyphData>::adopt(data);
  return data;
}

GlyphData* Glyph::editable(GlyphDataType kind) {
  auto it = dataDict.find(kind);
  return it == dataDict.end() ? nullptr : ownData(it);
}

GlyphData* Glyph::data(GlyphDataType kind) {
  if (GlyphData* found = editable(kind)) return found;
  Ref<GlyphData> created;
  if (kind == kKumoGlyphData)
    created = Ref<GlyphData>::adopt(new KumoData);
  else if (kind == kTrueTypeGlyphData)
    created = Ref<GlyphData>::adopt(new TrueTypeData);
  else
    return nullptr;
  GlyphData* result = created.get();
  dataDict.emplace(kind, std::move(created));  // not there: editable found nothing
  return result;
}

KumoData* Glyph::findKumoData() { return static_cast<KumoData*>(editable(kKumoGlyphData)); }
const KumoData* Glyph::findKumoData() const { return static_cast<const KumoData*>(findData(kKumoGlyphData)); }
KumoData* Glyph::kumoData() { return static_cast<KumoData*>(data(kKumoGlyphData)); }

TrueTypeData* Glyph::findTrueTypeData() { return static_cast<TrueTypeData*>(editable(kTrueTypeGlyphData)); }
const TrueTypeData* Glyph::findTrueTypeData() const {
  return static_cast<const TrueTypeData*>(findData(kTrueTypeGlyphData));
}
TrueTypeData* Glyph::trueTypeData() { return static_cast<TrueTypeData*>(data(kTrueTypeGlyphData)); }

bool Glyph::removeData(GlyphDataType kind) { return dataDict.erase(kind) != 0; }

void Glyph::dataUpdated(GlyphDataType kind) {
  for (auto it = dataDict.begin(); it != dataDict.end();) {
    if (it->first == kind) {
      if (GlyphData* own = ownData(it)) own->updated();
      ++it;
    } else if (!it->second || it->second->modified()) {
      it = dataDict.erase(it);
    } else {
      ++it;
    }
  }
}

Layer* Glyph::bodyLayer() {
  KumoData* kumo = findKumoData();
  return kumo ? kumo->findLayer(kBodyLayer) : nullptr;
}

const Layer* Glyph::bodyLayer() const {
  const KumoData* kumo = findKumoData();
  return kumo ? kumo->findLayer(kBodyLayer) : nullptr;
}

// ---------------------------------------------------------------------------
// Code points and components

void Glyph::addUnicode(std::uint32_t code) {
  if (std::find(unicodes.begin(), unicodes.end(), code) == unicodes.end()) unicodes.push_back(code);
}

void Glyph::removeUnicode(std::uint32_t code) { std::erase(unicodes, code); }

std::list<Component>::iterator Glyph::findComponent(const std::string& base) {
  return std::find_if(components.begin(), components.end(),
                      [&](const Component& c) { return c.baseName == base; });
}

// ---------------------------------------------------------------------------
// Geometry

namespace {

// The native data as stored, its outline made or not: for the questions
// KumoData answers without making it.
const KumoData* storedKumoData(const Glyph& glyph) {
  auto it = glyph.dataDict.find(kKumoGlyphData);
  if (it == glyph.dataDict.end() || !it->second || it->second->getType() != kKumoGlyphData) return nullptr;
  return static_cast<const KumoData*>(it->second.get());
}

KumoData* storedKumoData(Glyph& glyph) { return const_cast<KumoData*>(storedKumoData(std::as_const(glyph))); }

// The native data of these glyphs whose outline still waits to be made
// from TrueType points.
std::vector<KumoData*> waitingOutlines(const std::list<Glyph*>& glyphs) {
  std::vector<KumoData*> waiting;
  for (Glyph* g : glyphs)
    if (KumoData* kumo = g ? storedKumoData(*g) : nullptr; kumo && kumo->outlinePending() && !kumo->outlinePacked())
      waiting.push_back(kumo);
  return waiting;
}

}  // namespace

bool Glyph::nativeHasBody(bool exact) const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->hasBody(exact);
}

bool Glyph::nativeHasPictures() const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->hasPictures();
}

bool Glyph::nativeHasColors() const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->hasColors();
}

bool Glyph::nativeHasHintReplacement() const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->hasHintReplacement();
}

bool Glyph::nativeOutlinePending() const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->outlinePending();
}

bool Glyph::nativeOutlinePacked() const {
  const KumoData* kumo = storedKumoData(*this);
  return kumo && kumo->outlinePacked();
}

bool Glyph::packOutline() {
  auto it = dataDict.find(kKumoGlyphData);
  if (it == dataDict.end() || !it->second || it->second->getType() != kKumoGlyphData ||
      it->second->refCount() != 1)
    return false;
  auto* kumo = static_cast<KumoData*>(it->second.get());
  return kumo->compact() && kumo->outlinePacked();
}

bool Glyph::usePlainOutline(bool keepTrueTypePoints) {
  // An outline still to be made from TrueType points is plain already;
  // asking for it would make it.
  if (nativeOutlinePending()) return false;
  // TrueType points the glyph still has are its own outline already, and
  // come with its instructions. A composite or a blank glyph has no points:
  // its plain outline is what "Black" holds (nothing beside its components).
  if (keepTrueTypePoints) {
    const TrueTypeData* tt = std::as_const(*this).findTrueTypeData();
    if (tt && tt->hasBody(true)) return false;
  }
  const KumoData* seen = std::as_const(*this).findKumoData();
  if (!seen || !seen->findLayer(kBlackLayer) || !seen->findLayer(kBodyLayer)) return false;
  KumoData* kumo = findKumoData();  // the copy's own from here on
  auto black = std::find_if(kumo->editLayers().begin(), kumo->editLayers().end(), [](const Layer& l) { return l.name == kBlackLayer; });
  Layer plain = std::move(*black);
  kumo->editLayers().erase(black);
  plain.name = kBodyLayer;
  plain.thirdFlag = false;
  *kumo->findLayer(kBodyLayer) = std::move(plain);
  dataUpdated(kKumoGlyphData);
  return true;
}

bool Glyph::hasBody(bool exact) const {
  if (!components.empty() && !exact) return true;
  for (const auto& [kind, object] : dataDict)
    if (object && object->hasBody(exact)) return true;
  return false;
}

void Glyph::transform(const Matrix& m) {
  if (m.isIdentity()) return;
  for (Component& c : components) c.matrix.multiply(m);
  for (auto it = dataDict.begin(); it != dataDict.end(); ++it)
    if (GlyphData* own = ownData(it)) own->transform(m);
  advance.transform(m);
}

namespace {

// `box` united with the boxes of the glyph's own outline data.
Rect withOwnBox(const Glyph& glyph, const Matrix& m, bool exact, Rect box = Rect()) {
  for (const auto& [kind, object] : glyph.dataDict)
    if (object) object->uniteBodyBox(box, m, exact);
  return box;
}

}  // namespace

Rect Glyph::boundingBox(const GlyphSet& set, const Matrix& m, bool exact) const {
  // Without components the walk has nothing to limit (the root is always
  // entered and visited): most glyphs are measured without making one.
  static_assert(kBoxWalk.visits > 0 && kBoxWalk.depth >= 1);
  if (components.empty()) return withOwnBox(*this, m, exact);
  int visits = 0;
  Rect box;
  if (boxStep(0, visits, set, m, exact, box)) return box;
  // A tree that shares its components level after level (a chain of glyphs
  // each drawing the next twice) would be walked once per path through it,
  // for every glyph that draws it: its components' trees are measured once
  // for the set and moved into place.
  box = Rect();
  for (const Component& c : components) {
    if (c.baseName == name) break;
    const Glyph* base = set.find(c.baseName);
    if (!base) continue;
    box.unite(set.treeBox(*base, kBoxWalk.depth - 1, exact).transformed(c.matrix.multiplied(m)));
  }
  return withOwnBox(*this, m, exact, box);
}

bool Glyph::boxStep(int depth, int& visits, const GlyphSet& set, const Matrix& m, bool exact, Rect& box) const {
  // A glyph deeper than the limit is not entered. The walk is made per
  // glyph measured: counting in place needs no memory.
  box = Rect();
  if (depth > kBoxWalk.depth) return true;
  if (visits++ >= kBoxWalk.visits) return false;
  for (const Component& c : components) {
    // A glyph drawn from itself would never end; the rest of its component
    // list is ignored with it.
    if (c.baseName == name) break;
    const Glyph* base = set.find(c.baseName);
    if (!base) continue;
    Rect part;
    if (!base->boxStep(depth + 1, visits, set, c.matrix.multiplied(m), exact, part)) return false;
    box.unite(part);
  }
  box = withOwnBox(*this, m, exact, box);
  return true;
}

void logComponentTreeLeftOut(const std::string& glyph, const ComponentWalk& walk, bool wholeOutline) {
  const std::string what = walk.pointsSpent()
                               ? "make an outline of more than " + std::to_string(walk.pointBudget()) +
                                     " points, far more than the glyphs they come from hold"
                               : "draw more than " + std::to_string(walk.visitBudget()) + " glyphs";
  logLine("Glyph \"" + glyph + "\": its components " + what + "; " +
          (wholeOutline ? "its outline is left out" : "its components are left out"));
}

bool Glyph::decomposeComponents(const GlyphSet& set) {
  if (components.empty()) return false;
  KumoData* target = kumoData();
  // What the glyph held before, so that a tree past its point budget can
  // be taken back out.
  const std::size_t ownLayers = target->layers().size();
  std::vector<std::pair<std::size_t, std::size_t>> ownCounts;
  for (const Layer& layer : target->layers()) ownCounts.emplace_back(layer.shapes.size(), layer.hints.size());
  ComponentWalk walk(kDecomposeWalk);
  mergeComponentLayers(walk, target, Matrix(), this, set);
  components.clear();
  if (walk.spent()) {
    std::list<Layer>& layers = target->editLayers();
    layers.resize(ownLayers);
    auto count = ownCounts.begin();
    for (Layer& layer : layers) {
      layer.shapes.resize(count->first);
      layer.hints.resize(count->second);
      ++count;
    }
    dataUpdated(kKumoGlyphData);
    logComponentTreeLeftOut(name, walk, false);
  }
  return false;
}

void Glyph::mergeComponentLayers(ComponentWalk& walk, KumoData* target, const Matrix& m, const Glyph* g,
                                 const GlyphSet& set) {
  if (!g || !target || walk.spent()) return;
  const ComponentWalk::Step step(walk, g);
  if (!step) return;
  const KumoData* source = g->findKumoData();
  // Only components contribute layers; the decomposed glyph keeps its own.
  if (walk.depth() > 0 && source) {
    std::uint64_t points = 0;
    for (const Layer& layer : source->layers())
      for (const Shape& shape : layer.shapes) points += 1 + shape.nodesCount();
    if (!walk.addPoints(g, points)) return;
    // A component that shares the target's data (the decomposed glyph
    // reached again through a cycle, or a twin made by assignment) is read
    // from a snapshot: appending to the lists being walked would never end.
    std::list<Layer> snapshot;
    const std::list<Layer>* from = &source->layers();
    if (source == target) {
      snapshot = source->layers();
      from = &snapshot;
    }
    for (const Layer& layer : *from) {
      Layer* into = target->findLayer(layer.name);
      if (!into) {
        Layer added(layer.name);
        added.matrix = layer.matrix;
        added.firstFlag = layer.firstFlag;
        target->editLayers().push_back(std::move(added));
        into = &target->editLayers().back();
      }
      for (const Shape& shape : layer.shapes) {
        // Copied once, straight into its place.
        const Matrix placed = shape.matrix.multiplied(m);
        into->shapes.push_back(shape);
        into->shapes.back().matrix = placed;
      }
      for (const Hint& hint : layer.hints) into->hints.push_back(hint.transformed(m));
    }
  }
  if (!walk.visit()) return;
  for (const Component& c : g->components) {
    if (c.baseName == g->name) continue;
    const Glyph* base = set.find(c.baseName);
    if (base) mergeComponentLayers(walk, target, c.matrix.multiplied(m), base, set);
  }
}

// ---------------------------------------------------------------------------
// GlyphSet

struct GlyphSet::TreeBoxes {
  struct Key {
    const Glyph* glyph;
    int levels;
    bool exact;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const Glyph*>()(k.glyph) ^ (std::size_t(k.levels) << 1 | std::size_t(k.exact));
    }
  };
  std::unordered_map<Key, Rect, KeyHash> boxes;
};

GlyphSet::GlyphSet(const GlyphSet& other)
    : byName_(other.byName_),
      hashed_(other.hashed_),
      vector_(other.vector_),
      list_(other.list_),
      nameIndex_(other.nameIndex_),
      indexed_(other.indexed_) {}

GlyphSet& GlyphSet::operator=(const GlyphSet& other) {
  if (this == &other) return *this;
  byName_ = other.byName_;
  hashed_ = other.hashed_;
  vector_ = other.vector_;
  list_ = other.list_;
  nameIndex_ = other.nameIndex_;
  indexed_ = other.indexed_;
  const std::lock_guard<std::mutex> lock(treeBoxesLock_);
  treeBoxes_.reset();
  return *this;
}

GlyphSet::~GlyphSet() = default;

void GlyphSet::TreeBoxesDeleter::operator()(TreeBoxes* boxes) const { delete boxes; }

Rect GlyphSet::treeBox(const Glyph& glyph, int levels, bool exact) const {
  // Only trees past the box walk's visits come here: one lock for the set
  // costs the fonts that do nothing.
  const std::lock_guard<std::mutex> lock(treeBoxesLock_);
  if (!treeBoxes_) treeBoxes_.reset(new TreeBoxes);
  return treeBoxLocked(*treeBoxes_, glyph, levels, exact);
}

Rect GlyphSet::treeBoxLocked(TreeBoxes& boxes, const Glyph& glyph, int levels, bool exact) const {
  if (levels < 0) return Rect();
  const TreeBoxes::Key key{&glyph, levels, exact};
  if (const auto known = boxes.boxes.find(key); known != boxes.boxes.end()) return known->second;
  // The levels count down, so the recursion is as deep as the walk's.
  Rect box;
  for (const Component& c : glyph.components) {
    if (c.baseName == glyph.name) break;
    const Glyph* base = find(c.baseName);
    if (!base) continue;
    box.unite(treeBoxLocked(boxes, *base, levels - 1, exact).transformed(c.matrix));
  }
  box = withOwnBox(glyph, Matrix(), exact, box);
  boxes.boxes.emplace(key, box);
  return box;
}

template <typename Predicate>
Glyph* GlyphSet::findIf(Predicate matches) const {
  if (vector_) {
    auto it = std::find_if(vector_->begin(), vector_->end(), matches);
    return it == vector_->end() ? nullptr : *it;
  }
  if (list_) {
    auto it = std::find_if(list_->begin(), list_->end(), matches);
    return it == list_->end() ? nullptr : *it;
  }
  return nullptr;
}

Glyph* GlyphSet::find(const std::string& name) const {
  if (name.empty()) return nullptr;
  if (byName_) {
    auto it = byName_->find(name);
    return it == byName_->end() ? nullptr : it->second;
  }
  if (hashed_) {
    auto it = hashed_->find(name);
    return it == hashed_->end() ? nullptr : it->second;
  }
  buildIndex();
  auto it = nameIndex_.find(name);
  return it == nameIndex_.end() ? nullptr : it->second;
}

void GlyphSet::buildIndex() const {
  if (byName_ || hashed_) return;
  if (!indexed_) {
    auto add = [&](Glyph* g) {
      if (g && !g->name.empty()) nameIndex_.try_emplace(g->name, g);
    };
    if (vector_) {
      nameIndex_.reserve(vector_->size());
      for (Glyph* g : *vector_) add(g);
    } else if (list_) {
      for (Glyph* g : *list_) add(g);
    }
    indexed_ = true;
  }
}

Glyph* GlyphSet::findByUnicode(std::uint32_t code) const {
  if (code == 0xFFFFFFFFu || byName_ || hashed_) return nullptr;
  return findIf([&](const Glyph* g) {
    return g && std::find(g->unicodes.begin(), g->unicodes.end(), code) != g->unicodes.end();
  });
}

unsigned GlyphSet::averageCounts(double& nodes, double& closedContours, long extraNodes) const {
  nodes = 0;
  closedContours = 0;
  std::vector<const Glyph*> glyphs;
  if (byName_) {
    glyphs.reserve(byName_->size());
    for (const auto& [key, g] : *byName_) glyphs.push_back(g);
  } else if (hashed_) {
    glyphs.reserve(hashed_->size());
    for (const auto& [key, g] : *hashed_) glyphs.push_back(g);
  } else if (vector_) {
    glyphs.assign(vector_->begin(), vector_->end());
  } else if (list_) {
    glyphs.assign(list_->begin(), list_->end());
  }
  // Counted on the workers, each into sums of its own: a writer asks this
  // of the whole font while nothing else runs. The sums are of whole
  // numbers, exact in any order.
  struct Sums {
    std::uint64_t nodes = 0, contours = 0, counted = 0;
  };
  std::vector<Sums> sums(kMaxWorkers);
  forEachItem(glyphs.size(), [&](std::size_t i, unsigned slot) {
    const KumoData* kumo = glyphs[i] ? storedKumoData(*glyphs[i]) : nullptr;
    if (!kumo) return;
    int closed = 0;
    Sums& into = sums[slot];
    into.nodes += kumo->bodyCounts(closed);
    into.contours += static_cast<std::uint64_t>(closed);
    ++into.counted;
  });
  Sums total;
  for (const Sums& part : sums) {
    total.nodes += part.nodes;
    total.contours += part.contours;
    total.counted += part.counted;
  }
  if (total.counted == 0) return 0;
  const double counted = static_cast<double>(total.counted);
  nodes = (static_cast<double>(total.nodes) + static_cast<double>(extraNodes)) / counted;
  closedContours = static_cast<double>(total.contours) / counted;
  return static_cast<unsigned>(total.counted);
}

std::unordered_map<std::string, Glyph*> componentBases(const std::vector<Glyph*>& glyphs, bool lastWins,
                                                       bool* repeated) {
  if (repeated) *repeated = false;
  std::unordered_map<std::string, Glyph*> bases;
  for (const Glyph* g : glyphs)
    if (g)
      for (const Component& c : g->components)
        if (!c.baseName.empty()) bases.try_emplace(c.baseName, nullptr);
  if (bases.empty()) return bases;
  // Every glyph's name is looked up on the workers (the map is only read
  // there); the glyphs found are put in place after, in order.
  std::vector<Glyph**> places(glyphs.size(), nullptr);
  forEachItem(glyphs.size(), [&](std::size_t i, unsigned) {
    if (!glyphs[i]) return;
    if (auto it = bases.find(glyphs[i]->name); it != bases.end()) places[i] = &it->second;
  });
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!places[i]) continue;
    if (!*places[i])
      *places[i] = glyphs[i];
    else {
      if (repeated) *repeated = true;
      if (lastWins) *places[i] = glyphs[i];
    }
  }
  return bases;
}

std::unordered_map<std::string, Glyph*> componentBases(const std::list<Glyph*>& glyphs, bool lastWins,
                                                       bool* repeated) {
  return componentBases(std::vector<Glyph*>(glyphs.begin(), glyphs.end()), lastWins, repeated);
}

const std::unordered_map<std::string, Glyph*>* MeasuredGlyphs::basesFor(const std::vector<Glyph*>& glyphs) const {
  if (!made || repeated || over.size() != glyphs.size()) return nullptr;
  if (!std::equal(glyphs.begin(), glyphs.end(), over.begin())) return nullptr;
  return &byName;
}

void makeNativeOutlines(const std::list<Glyph*>& glyphs, bool measure) {
  const std::vector<KumoData*> waiting = waitingOutlines(glyphs);
  forEachItem(waiting.size(), [&waiting, measure](std::size_t i, unsigned) {
    waiting[i]->makeOutline();
    if (measure) waiting[i]->boundingBox(Matrix(), true);
  });
}

void packNativeOutlines(const std::list<Glyph*>& glyphs) {
  const std::vector<KumoData*> waiting = waitingOutlines(glyphs);
  forEachItem(waiting.size(), [&waiting](std::size_t i, unsigned) { waiting[i]->packTrueTypeOutline(); });
}

int findGlyphIndex(const std::vector<Glyph*>& glyphs, const std::string& name) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i] && glyphs[i]->name == name) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Rendered bitmaps

void dumpRenderedBitmap(const RenderedBitmap& rendered, std::ostream& out) {
  out << "Rendered: " << rendered.ppem << std::endl;
  out << "Metrics: " << rendered.advance << std::endl;
  out << "Position: " << rendered.position.x << ", " << rendered.position.y << std::endl;
  rendered.bitmap.print(out);
}

}  // namespace ku

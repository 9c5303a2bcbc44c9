#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/bitmap.h"
#include "model/componentwalk.h"
#include "model/glyphdata.h"
#include "model/matrix.h"
#include "model/object.h"
#include "model/otvalue.h"
#include "model/point.h"
#include "model/rect.h"

namespace ku {

class GlyphSet;
class Layer;

// A reference to another glyph, drawn transformed by its placement.
struct Component {
  std::string baseName;
  Matrix matrix;  // placement
  // Flags of a TrueType component record that say how renderers treat the
  // component rather than how the record is laid out (grid rounding of the
  // offset, whose metrics the composite takes, overlap, offset scaling);
  // kept so that a TrueType font written again draws the same. 0 for
  // components made any other way.
  uint16_t trueTypeFlags = 0;

  Component() = default;
  Component(const std::string& base, const Matrix& placement) : baseName(base), matrix(placement) {}
  bool operator==(const Component&) const = default;
};

// A ligature caret position.
struct Caret {
  OtValue position;
  std::string name;

  bool operator==(const Caret&) const = default;
};

// A glyph's outline data objects, at most one per kind, walked in kind
// order. The dictionary holds one reference to each object. Assignment and
// copy construction share the other dictionary's objects; copyFrom makes
// independent deep copies.
//
// A glyph holds one to three kinds: they sit in a sorted array inside the
// dictionary, which costs no allocation where a tree would cost one per
// kind, and is read without following pointers (more kinds than the array
// holds move to the heap). Inserting or erasing moves the entries after it,
// so iterators past that point are stale afterwards.
class GlyphDataDict {
public:
  using value_type = std::pair<GlyphDataType, Ref<GlyphData>>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  GlyphDataDict() = default;
  GlyphDataDict(const GlyphDataDict& other);
  GlyphDataDict(GlyphDataDict&& other) noexcept;
  GlyphDataDict& operator=(const GlyphDataDict& other);
  GlyphDataDict& operator=(GlyphDataDict&& other) noexcept;
  ~GlyphDataDict() = default;

  iterator begin() { return spilled_.empty() ? inline_.data() : spilled_.data(); }
  iterator end() { return begin() + size(); }
  const_iterator begin() const { return spilled_.empty() ? inline_.data() : spilled_.data(); }
  const_iterator end() const { return begin() + size(); }
  std::size_t size() const { return spilled_.empty() ? inlineCount_ : spilled_.size(); }
  bool empty() const { return size() == 0; }
  void clear();

  iterator find(GlyphDataType kind);
  const_iterator find(GlyphDataType kind) const;
  std::size_t count(GlyphDataType kind) const { return find(kind) != end() ? 1 : 0; }
  // The entry of that kind, made empty (null) when there was none.
  Ref<GlyphData>& operator[](GlyphDataType kind);
  // Inserts unless the kind is there; the entry of the kind and whether it
  // was inserted.
  std::pair<iterator, bool> emplace(GlyphDataType kind, Ref<GlyphData> object);
  // The next entry.
  iterator erase(const_iterator position);
  // How many entries were released (0 or 1).
  std::size_t erase(GlyphDataType kind);

  // Replaces the content with deep copies of the other's objects; kinds
  // whose copy() gives nothing (the plain base kind) are not carried over.
  void copyFrom(const GlyphDataDict& other);

private:
  static constexpr std::size_t kInline = 3;

  // Replaces the content by these entries, in kind order.
  void assign(std::vector<value_type>&& entries);

  // Used while they fit; unused entries hold null references.
  std::array<value_type, kInline> inline_{};
  std::uint8_t inlineCount_ = 0;
  // All the entries once there are more than the array holds (never empty
  // then).
  std::vector<value_type> spilled_;
};

// One glyph of a font: name, code points, advance, OpenType classes,
// components, carets, named values and its outline data objects.
//
// Copy construction makes an independent glyph (deep-copied data, index -1,
// a new unique id); assignment makes a twin (same index and id, the data
// objects shared, so edits through one are seen by the other).
class Glyph : public Object {
public:
  // Tag of the shared-data copy below.
  struct ShareData {};

  Glyph();
  Glyph(const Glyph& other);
  // A copy like the one above whose data objects stay shared with `other`
  // until the copy edits them: the first non-const access to a kind (find*,
  // the plain accessors, bodyLayer, transform, dataUpdated) gives the copy
  // its own deep copy of that object. The const accessors only read. Writers
  // take such copies so that preparing an export never touches the user's
  // glyphs and copies only what an export step changes.
  Glyph(const Glyph& other, ShareData);
  Glyph& operator=(const Glyph& other);
  ~Glyph() override;

  // Index -1, mark 0, vertical offset 0 and a new unique id.
  void init();
  void generateId();

  // Glyph data. find* only looks up; the plain accessors create an empty
  // object of kind 1 or 2 when none is stored (other kinds give null).
  // findData is the reading access: on a shared-data copy it gives the
  // shared object (editing it would edit the original's); editable gives
  // the glyph's own object.
  // A native outline may wait to be made from TrueType points
  // (KumoData::deferTrueTypeOutline): every accessor that gives out kind 1,
  // const ones too, makes it first, and so does editing those points in
  // place, so it is always the outline the points gave when it was deferred.
  bool hasData(GlyphDataType kind) const;
  GlyphData* findData(GlyphDataType kind) const;
  GlyphData* editable(GlyphDataType kind);
  GlyphData* data(GlyphDataType kind);
  KumoData* findKumoData();
  const KumoData* findKumoData() const;
  KumoData* kumoData();
  TrueTypeData* findTrueTypeData();
  const TrueTypeData* findTrueTypeData() const;
  TrueTypeData* trueTypeData();
  // Releases the data of that kind; false when there was none.
  bool removeData(GlyphDataType kind);
  // The data of `kind` was edited: it drops its cached state and every other
  // kind, now stale, is released.
  void dataUpdated(GlyphDataType kind);
  // The native "Body" layer, or null; never creates anything.
  Layer* bodyLayer();
  const Layer* bodyLayer() const;

  // Appends the code point unless the glyph has it already.
  void addUnicode(std::uint32_t code);
  // Removes every occurrence; the other code points keep their order.
  void removeUnicode(std::uint32_t code);
  // First component naming `base`; components.end() when there is none.
  std::list<Component>::iterator findComponent(const std::string& base);

  // Components count unless `exact`; otherwise any data object's own body.
  bool hasBody(bool exact) const;
  // findKumoData() with hasBody(exact), hasPictures() or hasColors() on
  // it, answered without making a native outline still to be made from
  // TrueType points or its packed form.
  bool nativeHasBody(bool exact) const;
  bool nativeHasPictures() const;
  bool nativeHasColors() const;
  // KumoData::hasHintReplacement of the native outline, without making it.
  bool nativeHasHintReplacement() const;
  // Whether the native outline is still to be made (from TrueType points
  // or from its packed form).
  bool nativeOutlinePending() const;
  // Whether it waits packed (so not from TrueType points).
  bool nativeOutlinePacked() const;
  // Packs the native outline again (KumoData::compact) when this glyph
  // alone holds its data object: for a writer's copy once a pass has read
  // it. Nobody may read the glyph on another thread meanwhile. True when
  // the outline waits packed now.
  bool packOutline();
  // For outputs without colour layers: a colour glyph that keeps its plain
  // outline as "Black" makes that outline its "Body" (the coloured shapes
  // are dropped from this glyph, which should be a writer's copy). A glyph
  // whose outline is still to be made from TrueType points, or that keeps
  // them when `keepTrueTypePoints`, is plain already. True when it changed.
  bool usePlainOutline(bool keepTrueTypePoints);
  // Applies m to components, outline data and the advance.
  void transform(const Matrix& m);
  // Box of the glyph and its components (found in `set`) under m. Self
  // references and deep or cyclic component trees are cut off (kBoxWalk):
  // glyphs at most 10 levels down contribute. A tree of more glyph visits
  // than the walk's budget is measured from its components' tree boxes
  // instead (GlyphSet::treeBox), each walked once per set.
  Rect boundingBox(const GlyphSet& set, const Matrix& m, bool exact) const;
  // Replaces the components by copies of their native layers, following the
  // components at most 16 levels down (kDecomposeWalk). A tree past the
  // walk's visit or point budget adds nothing: the components are dropped
  // and the glyph named in the log. Always returns false.
  bool decomposeComponents(const GlyphSet& set);
  // Merges the layers of g (when it is a component of the glyph being
  // decomposed) and, recursively, of its components into `target`.
  void mergeComponentLayers(ComponentWalk& walk, KumoData* target, const Matrix& m, const Glyph* g,
                            const GlyphSet& set);

  std::string name;
  std::vector<char> rawData;  // bytes kept from the maker's own format
  Point advance;              // x: advance width; y: vertical advance
  double verticalOffset = 0;
  std::int32_t index = -1;
  std::int32_t mark = 0;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::map<std::string, double> numbers;
  std::vector<std::uint32_t> unicodes;
  std::list<Component> components;
  std::int32_t otClass = 0;  // GDEF glyph class
  std::vector<std::uint16_t> extraValues;
  std::int32_t markAttachClass = 0;
  std::vector<Caret> carets;
  std::uint32_t uniqueId = 0;
  GlyphDataDict dataDict;

private:
  // Gives the glyph its own copy of every data object it still shares with
  // the glyph it was copied from (see the ShareData constructor).
  GlyphData* ownData(GlyphDataDict::iterator it);

  // Set by the shared-data copy: data objects are copied on first edit.
  bool copyOnWrite_ = false;

  // One glyph of a box walk `depth` levels below its root; `visits` counts
  // the walk's glyph visits (kBoxWalk's limits, as a ComponentWalk counts
  // them, without the path the box never looks at). False once the visits
  // are spent: `box` is then not the whole tree's.
  bool boxStep(int depth, int& visits, const GlyphSet& set, const Matrix& m, bool exact, Rect& box) const;
};

// A non-owning view to find glyphs by name or code point. It uses the first
// of its three containers that is set; with none it finds nothing.
// A read-only view over a font's glyphs for resolving component and
// Unicode references. Over a vector or a list the first name lookup builds
// a name index, so resolving every component of a font stays linear: the
// viewed container must not change while the set is in use.
class GlyphSet {
public:
  GlyphSet() = default;
  // A copy views the same glyphs; it remembers no tree boxes of its own yet.
  GlyphSet(const GlyphSet& other);
  GlyphSet& operator=(const GlyphSet& other);
  ~GlyphSet();
  explicit GlyphSet(const std::map<std::string, Glyph*>* byName) : byName_(byName) {}
  // The same over a hashed name map, for the writers that only look names
  // up: it answers as the ordered one does.
  explicit GlyphSet(const std::unordered_map<std::string, Glyph*>* byName) : hashed_(byName) {}
  explicit GlyphSet(const std::vector<Glyph*>* vector) : vector_(vector) {}
  explicit GlyphSet(const std::list<Glyph*>* list) : list_(list) {}

  // Null for an empty name.
  Glyph* find(const std::string& name) const;
  // Builds the name index now: a set read from several threads at once
  // must have it before they start.
  void buildIndex() const;
  Glyph* findByName(const std::string& name) const { return find(name); }
  // Null for 0xFFFFFFFF and always for a set over a name map (either kind).
  Glyph* findByUnicode(std::uint32_t code) const;
  // Over the glyphs with native data: mean node and closed-contour counts of
  // their "Body" layers; returns how many glyphs were counted. `extraNodes`
  // joins the node total (nodes a later step adds or removes).
  unsigned averageCounts(double& nodes, double& closedContours, long extraNodes = 0) const;

  // The box of the glyph and of the glyphs at most `levels` below it, in
  // the glyph's own coordinates: each component's box is its base's tree
  // box moved by the component's matrix (a box around the moved box where
  // the matrix turns it). Remembered per glyph and level for the life of
  // the set, so that measuring every glyph of a font whose glyphs share
  // big trees reads each glyph's components a few times, not once per
  // path to it. Safe from several threads at once.
  Rect treeBox(const Glyph& glyph, int levels, bool exact) const;

private:
  struct TreeBoxes;
  // Defined where TreeBoxes is, so that the inline constructors need not see it.
  struct TreeBoxesDeleter {
    void operator()(TreeBoxes* boxes) const;
  };
  Rect treeBoxLocked(TreeBoxes& boxes, const Glyph& glyph, int levels, bool exact) const;

  // The first glyph of the vector or list the predicate accepts.
  template <typename Predicate>
  Glyph* findIf(Predicate matches) const;

  const std::map<std::string, Glyph*>* byName_ = nullptr;
  const std::unordered_map<std::string, Glyph*>* hashed_ = nullptr;
  const std::vector<Glyph*>* vector_ = nullptr;
  const std::list<Glyph*>* list_ = nullptr;
  // Name -> first glyph of that name, built by the first lookup.
  mutable std::unordered_map<std::string, Glyph*> nameIndex_;
  mutable bool indexed_ = false;
  // Made by the first treeBox.
  mutable std::unique_ptr<TreeBoxes, TreeBoxesDeleter> treeBoxes_;
  mutable std::mutex treeBoxesLock_;
};

// The names the glyphs' components use, each with a glyph of that name (the
// first in the range, or with `lastWins` the last) or null where none has
// it: a GlyphSet over it resolves every component, and costs far less to
// make than an index of every glyph's name.
// With `repeated`, whether some name of the map is found on more than one
// glyph (only then do the first and the last differ).
std::unordered_map<std::string, Glyph*> componentBases(const std::vector<Glyph*>& glyphs, bool lastWins,
                                                       bool* repeated = nullptr);
std::unordered_map<std::string, Glyph*> componentBases(const std::list<Glyph*>& glyphs, bool lastWins,
                                                       bool* repeated = nullptr);

// What measuring a font's glyphs for its box found, kept with the glyph
// list it was made over for a later pass over the same glyphs: a font's
// export measures them twice. `byName` is the componentBases map the
// components were resolved by; `boxes` each glyph's exact box, kept only
// when the glyphs were measured as they stand (no matrix).
struct MeasuredGlyphs {
  std::unordered_map<std::string, Glyph*> byName;
  std::vector<const Glyph*> over;
  std::vector<Rect> boxes;
  bool repeated = false;
  bool made = false;

  // The map, when it answers for `glyphs` as componentBases would with
  // either winner: made over the same glyphs in the same order, each name
  // on one glyph only. Null otherwise. The glyphs must not have been
  // edited since, which would also leave the boxes stale.
  const std::unordered_map<std::string, Glyph*>* basesFor(const std::vector<Glyph*>& glyphs) const;
};

// Makes every native outline of these glyphs that still waits to be made
// from TrueType points, spread over the workers: for roads that read every
// outline, which would otherwise make them one by one on a single thread.
// With `measure`, each outline made is measured at once, while its points
// are still in the cache of the thread that made them (its exact box is
// kept): for roads that go on to measure every glyph.
void makeNativeOutlines(const std::list<Glyph*>& glyphs, bool measure = false);
// Fonts of more glyphs than this keep outlines that nobody draws packed
// (CompactOutline): writers then read them through copies a few at a time.
// Smaller fonts keep them whole, as unpacking and packing them again on
// every writer pass would cost more than they take.
inline constexpr std::size_t kPackedOutlineGlyphs = 10000;
// Packs every native outline of these glyphs that still waits to be made
// from TrueType points straight from the points, spread over the workers
// (KumoData::packTrueTypeOutline): for roads that read every outline
// through their own copies, which share the packed bytes.
void packNativeOutlines(const std::list<Glyph*>& glyphs);

// Index of the first non-null glyph with that name; -1 for an empty name or
// when none matches.
int findGlyphIndex(const std::vector<Glyph*>& glyphs, const std::string& name);

// The processor clock used for unique ids; tests replace it to get fixed ids.
// Setting it makes the next id read it.
using IdClock = std::clock_t (*)();
void setIdClock(IdClock clock);
// A new run-wide identifier: the hash of the clock's "%X" text plus rand().
// The clock is read once per few hundred ids (a read is a system call);
// safe to call from several threads at once.
std::uint32_t makeUniqueId();

// One character rendered from a bitmap font.
struct RenderedBitmap {
  Bitmap bitmap;
  std::int32_t ppem = 0;
  Point position;  // offset of the bitmap
  double advance = 0;
};

// Diagnostic print of a rendered character and its bitmap.
void dumpRenderedBitmap(const RenderedBitmap& rendered, std::ostream& out);

}  // namespace ku

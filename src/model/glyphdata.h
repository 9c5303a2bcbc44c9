#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "model/compactoutline.h"
#include "model/layer.h"
#include "model/matrix.h"
#include "model/object.h"
#include "model/rect.h"

namespace ku {

class Contour;
class Glyph;
class Shape;
class Transfer;
class TrueTypeData;

// The kinds of glyph data a glyph can hold, at most one of each. Walks over
// a glyph's data go in this numeric order.
enum GlyphDataType : std::int32_t {
  kPlainGlyphData = 0,     // the base kind; never created by the model
  kKumoGlyphData = 1,      // native outline layers (KumoData)
  kTrueTypeGlyphData = 2,  // TrueType points and metrics (TrueTypeData)
};

// Polymorphic outline data of a glyph. The base answers "nothing": no body,
// no pictures, an empty box, and copy() gives null.
class GlyphData : public Object {
public:
  GlyphData() = default;
  GlyphData(const GlyphData&) = default;
  GlyphData& operator=(const GlyphData&) = default;
  ~GlyphData() override = default;

  virtual GlyphDataType getType() const { return kPlainGlyphData; }
  // The data was edited: drop what was derived from it (the cached box).
  virtual void updated() {}
  // Whether the data may differ from data of other kinds derived from the
  // same outline; a glyph drops such kinds when another kind is edited.
  virtual bool modified() { return true; }
  // Outline content: with `exact` only the "Body" layer's outline counts.
  virtual bool hasBody(bool /*exact*/) const { return false; }
  virtual bool hasPictures() const { return false; }
  virtual bool hasColors() const { return false; }
  virtual bool hasHints() const { return false; }
  virtual unsigned countPictures() const { return 0; }
  virtual Rect boundingBox(const Matrix& /*m*/, bool /*exact*/) { return Rect(); }
  // Unites boundingBox(m, exact) into `box` when hasBody(exact) holds: what
  // a glyph's box takes from each of its data objects.
  virtual void uniteBodyBox(Rect& box, const Matrix& m, bool exact) {
    if (hasBody(exact)) box.unite(boundingBox(m, exact));
  }
  virtual void transform(const Matrix& /*m*/) {}
};

// The names of a glyph's outline layer and of its black colour layer, made
// once: writers look layers up by them for every glyph.
extern const std::string kBodyLayer;
extern const std::string kBlackLayer;

// Native outline data: named layers in drawing order. "Body" is the glyph
// outline that writers export, "Mask" a background layer.
//
// An outline read from TrueType points may be left to be made on first use
// (deferTrueTypeOutline): conversions that write the points back never
// need it. A plain outline may also wait packed (compact), a few bytes a
// node, while nobody draws it. Every member function makes it first, except
// the questions a waiting outline answers without it (hasBody, bodyCounts,
// hasPictures, hasColors, hasHints, countPictures) and copy, which shares
// a packed outline.
//
// An outline unpacked to be read is packed again for nothing: the object
// keeps the bytes it was unpacked from until something asks for the layers
// in a way that can change them. Every member that hands out the layers,
// a layer, a shape or a contour to edit, or edits them itself, counts as
// an edit (the non-const ones below, editLayers among them); reading
// through the const members does not. compact then keeps the old bytes of
// an outline nobody could have edited.
class KumoData : public GlyphData {
public:
  KumoData() = default;
  ~KumoData() override;

  // A deep copy of the layers with an empty cached box.
  Object* copy() const override;
  GlyphDataType getType() const override { return kKumoGlyphData; }
  // Empties the cached box so that the next boundingBox recomputes it.
  void updated() override;

  // Leaves the "Body" layer to be loaded from `source`'s points (as
  // loadTrueTypeOutline would now) when it is first needed. Loads at once
  // into an object that has layers and points the loader refuses. Whoever
  // edits `source` in place makes the outline first
  // (TrueTypeData::makeDeferredOutline).
  void deferTrueTypeOutline(TrueTypeData* source);
  // The points a deferred outline is to be made from (null for none); the
  // object holds a reference to them.
  const TrueTypeData* pendingSource() const { return pendingSource_.get(); }
  // Packs a plain outline (one "Body" layer of the kind CompactOutline
  // takes) and lets its layers go; it is unpacked, exactly as it was, when
  // next needed. False, changing nothing, for any other outline. Nobody
  // may hold a pointer into the layers, or read them on another thread,
  // while it runs. An outline still to be made stays as it is (true). An
  // outline unpacked and not edited since, or edited back to the same
  // bytes, keeps the bytes it came from (copies go on sharing them).
  bool compact();
  // Packs an outline still to be made from TrueType points straight from
  // the points, as compact would once it was made, without making it on
  // this object: roads that read every outline through copies then share
  // the bytes. Safe while other threads use the object. True when the
  // outline waits packed now.
  bool packTrueTypeOutline();
  // Whether the outline is still to be made (from TrueType points or from
  // its packed form).
  bool outlinePending() const { return pending_.load(std::memory_order_acquire); }
  // Whether the outline waits in packed form: a copy of the object then
  // shares the packed bytes instead of making the outline.
  bool outlinePacked() const;
  // Makes a deferred outline now. Safe when several threads first use the
  // same object at once.
  void makeOutline() const;

  // The first layer of that name; for an empty name the first layer.
  Layer* findLayer(const std::string& name);
  const Layer* findLayer(const std::string& name) const;
  // The "Body" layer, appended when missing.
  Layer& bodyLayer();
  // The "Mask" layer; when missing and `create` is set, a new one (marked as
  // not being the glyph's own drawing) goes to the front.
  Layer* maskLayer(bool create);

  // Append to the "Body" layer (created when missing).
  Shape& addShape(const Shape& shape);
  Contour& addContour(const Contour& contour);
  void loadTrueTypeOutline(const TrueTypeData* data);

  // Node count of the "Body" layer; `closedContours` gets its closed-contour
  // count. Both 0 without a "Body" layer with shapes.
  unsigned bodyCounts(int& closedContours) const;

  bool hasBody(bool exact) const override;
  bool hasPictures() const override;
  bool hasColors() const override;
  bool hasHints() const override;
  // Whether the "Body" layer has a hint replacement point (a hint command
  // of code 3); an outline still to be made answers without being made.
  bool hasHintReplacement() const;
  unsigned countPictures() const override;
  // The box of the layers (glyph coordinates, cached per exact flag) mapped
  // through m.
  Rect boundingBox(const Matrix& m, bool exact) override;
  // A kept box answers both questions at once, without asking for the
  // layers.
  void uniteBodyBox(Rect& box, const Matrix& m, bool exact) override;
  // Transforms every layer's shapes. Leaves the cached box alone: whoever
  // edits outlines calls updated().
  void transform(const Matrix& m) override;

  // The layers in drawing order, to read.
  const std::list<Layer>& layers() const {
    makeOutline();
    return layers_;
  }
  // The same, to edit.
  std::list<Layer>& editLayers();

private:
  // The layers may differ from the bytes they were unpacked from.
  void edited() { edited_ = true; }
  // The "Body" layer when it exists and has at least one shape.
  const Layer* filledBody() const;
  // bodyCounts of the outline still to be made, from its points.
  unsigned pendingCounts(int& closedContours) const;

  // The last valid box worked out (glyph coordinates), for one exact flag,
  // and whether hasBody held for that flag then. Every glyph's box is asked
  // for from several threads at once while an export is spread over them:
  // it is read without a lock, by its version (odd while it is written,
  // changed by every write), and written under the object's lock.
  struct KeptBox {
    static constexpr std::uint8_t kNone = 0, kExact = 1, kNotExact = 2, kBody = 4;
    std::atomic<std::uint32_t> version{0};
    std::atomic<std::uint8_t> state{kNone};  // kExact or kNotExact, with kBody
    std::atomic<double> x0{0}, y0{0}, x1{0}, y1{0};
  };
  // The kept box's state and box when it holds one for `exact`; kNone
  // otherwise.
  std::uint8_t readKeptBox(bool exact, Rect& box) const;
  // Replaces the kept box (state kNone forgets it).
  void keepBox(std::uint8_t state, const Rect& box);
  KeptBox kept_;
  // The points a deferred outline is made from; kept for the object's life
  // (reference counts are not touched from the thread that makes it).
  Ref<TrueTypeData> pendingSource_;
  // Or the packed outline it is made from; shared by copies of the object
  // and kept until the next compact, so that questions asked while another
  // thread makes the outline read it safely.
  std::shared_ptr<const CompactOutline> packed_;
  mutable std::atomic<bool> pending_{false};
  // Whether the layers may no longer be what packed_ unpacks to: false
  // once they are unpacked from it, true from the first access that can
  // edit them. Written by makeOutline under its lock and by the editing
  // members, which nobody calls beside a reader of the same object.
  mutable bool edited_ = false;
  std::list<Layer> layers_;
};

// One point of TrueType glyph data.
struct TrueTypePoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t flags = 0;  // bit 0: on-curve

  bool onCurve() const { return (flags & 1) != 0; }
  bool operator==(const TrueTypePoint&) const = default;
};

// A glyph as the TrueType tables store it. Transforming a glyph leaves this
// data unchanged; writers rebuild it from the native outline when stale.
class TrueTypeData : public GlyphData {
public:
  enum Kind : std::int32_t {
    kNoOutline = 0,
    kOutline = 1,     // a glyph outline (read from glyf or made by the export)
    kDecomposed = 2,  // a composite whose components were collected into points
  };

  TrueTypeData() { clear(true); }
  TrueTypeData(const TrueTypeData&) = default;
  TrueTypeData& operator=(const TrueTypeData&) = default;
  ~TrueTypeData() override = default;

  Object* copy() const override;
  GlyphDataType getType() const override { return kTrueTypeGlyphData; }
  // Kind 1 or 2 with at least one point; the flag plays no part.
  bool hasBody(bool exact) const override;
  // For kind 1 or 2, the box of the drawn outline (moved by inkShift) under
  // m: the stored box's corners when m only moves or scales, else the box of
  // the mapped points, which a rotation or shear would otherwise overstate.
  // Empty otherwise.
  Rect boundingBox(const Matrix& m, bool exact) override;
  // Unmoved, the stored box straight, as boundingBox gives it: every
  // glyph's box asks this.
  void uniteBodyBox(Rect& box, const Matrix& m, bool exact) override {
    if (!TrueTypeData::hasBody(exact)) return;
    box.unite(m.isIdentity() ? inkBox() : TrueTypeData::boundingBox(m, exact));
  }

  // Empties the outline, metrics and programs; `full` also clears the
  // device widths, the stored box and the linear threshold. The hint
  // commands always stay.
  void clear(bool full);
  // Empties the instructions and the device widths; linear from size 1.
  void clearInstructions();
  // Whether the contour end points increase strictly and stay inside the
  // point list (an empty outline is well-formed).
  bool hasValidContours() const;
  // Replays the data as one glyph with a "Body" layer; the hints come from
  // `glyph`'s native "Body" layer when there is one.
  void transfer(Transfer* t, const Glyph* glyph) const;
  // A native outline waits to be made from these points: it is made now, so
  // that editing the points in place cannot change it.
  void makeDeferredOutline();
  // How far right of its stored points a renderer draws a glyph read from
  // 'glyf': renderers place the stored box's left edge at the 'hmtx' side
  // bearing, so a box that disagrees with the side bearing moves the ink.
  // The points stay as stored (a TrueType road writes them back as they
  // are); native outlines and boxes add this shift. 0 for data the export
  // made, whose side bearing is its box's left edge.
  int inkShift() const { return kind == kOutline ? int(leftSideBearing) - int(xMin) : 0; }
  // The stored box moved by inkShift.
  Rect inkBox() const {
    const int shift = inkShift();
    return Rect(xMin + shift, yMin, xMax + shift, yMax);
  }

  std::int32_t kind = kNoOutline;
  std::uint16_t advanceWidth = 0;
  std::int16_t leftSideBearing = 0;
  std::int16_t advanceHeight = 0;
  std::int16_t topSideBearing = 0;
  std::vector<char> hintCommands;
  std::int16_t xMin = 0;
  std::int16_t yMin = 0;
  std::int16_t xMax = 0;
  std::int16_t yMax = 0;
  std::vector<std::uint16_t> endPtsOfContours;
  std::vector<TrueTypePoint> points;
  std::map<std::string, std::int32_t> values;
  std::vector<std::uint8_t> instructions;
  std::uint8_t linearThreshold = 1;  // LTSH yPel
  std::map<std::uint8_t, std::uint8_t> deviceWidths;  // hdmx: ppem -> pixels

private:
  friend class KumoData;
  // The outline waiting to be made from these points; a copy of the data
  // has none.
  struct DeferredLink {
    std::atomic<const KumoData*> outline{nullptr};
    DeferredLink() = default;
    DeferredLink(const DeferredLink&) {}
    DeferredLink& operator=(const DeferredLink&) { return *this; }
  };
  DeferredLink deferred_;
};

}  // namespace ku

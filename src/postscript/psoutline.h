#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/curves/tocurve.h"
#include "model/hint.h"
#include "model/matrix.h"
#include "model/node.h"
#include "model/point.h"
#include "model/rect.h"
#include "model/transfer.h"
#include "postscript/charstring.h"
#include "postscript/item.h"
#include "postscript/pshint.h"
#include "postscript/pslimits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class AutohintGlyph;

namespace ku {
class Contour;
struct Component;
class Glyph;
class GlyphSet;
class Hint;
class Layer;
class Shape;
}  // namespace ku

namespace ps {

class psCurves;
struct ShapeRoom;

// Per glyph, the Type 1 subroutine of each command of its "Body" layer's
// hint commands (-1 for none), kept beside the glyphs so that they go on
// sharing their outline data; a glyph not listed uses the numbers stored in
// its commands.
using HintSubroutines = std::unordered_map<const ku::Glyph*, std::vector<int32_t>>;

// The per-glyph working state of the charstring encoders: the glyph
// collected as relative items and stems, then turned into a list of
// charstring operators. Settings (mode, matrix, widths, precision) persist
// across glyphs; reset empties the per-glyph state.
class PsOutline {
public:
  PsOutline();

  void reset();

  // Collects the glyph's "Body" layer (outlines and/or hints) and then its
  // components, looked up in the set, under the matrix, within
  // kCharstringComponentWalk; a tree past its visit or point budget adds
  // nothing (the glyph is named in the log).
  void collectGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m, bool outlines,
                    bool hints);
  void collectGlyph(ku::ComponentWalk& walk, const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m,
                    bool outlines, bool hints);
  // Appends the shape's closed contours under m (which includes the
  // shape's own matrix). With fixDirection, inside a collected glyph they are
  // reversed when the whole glyph is (glyphArea); a shape collected on its
  // own is reversed when its own drawn area is negative.
  void collectShape(const ku::Shape& shape, const ku::Matrix& m);
  // The signed area of the glyph's "Body" outline and its components' as
  // drawn under m, within kCharstringComponentWalk. Contour direction is
  // decided for the whole glyph from it: reversing every contour or none
  // keeps the area the non-zero rule fills, overlaps and mirrored
  // components included, which deciding shape by shape does not.
  static double glyphArea(const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m);
  // Adds a stem (mapped by the matrix) unless an equal one is there.
  void addHint(const ku::Hint& hint, const ku::Matrix& m);
  // Appends the item and moves the current point by its displacements.
  // Inline: the curve converter hands out every segment through it.
  void addItem(const Item& item) {
    items.push_back(item);
    current.x += item.dx1 + item.dx2 + item.dx3;
    current.y += item.dy1 + item.dy2 + item.dy3;
  }

  // The box of the items' points (both controls of a curve included), as
  // Rect::add makes it point by point; empty without items.
  ku::Rect itemsBox() const;

  // Whether the glyph can be written as one base glyph plus one accent
  // (seac / endchar with four operands); records the two parts.
  bool isAccented(const ku::Glyph* glyph, const ku::GlyphSet* set);

  // The operator list of the glyph's charstring (after reset).
  void generate(const ku::Glyph* glyph, const ku::GlyphSet* set);
  // generate, and the operators appended to `out` as
  // PsEncoder::writeOperators appends them. A Type 1 path goes there
  // straight from the items, never becoming operators: `operators` then
  // holds only what follows it.
  void generate(const ku::Glyph* glyph, const ku::GlyphSet* set, Charstring& out);
  // The operator list of one Type 1 hint-replacement subroutine.
  void generateHints(const ku::Layer* layer, const std::vector<int>& hIndices, const std::vector<int>& vIndices,
                     bool sideBearing);
  // The same with the vstems taken relative to the given side bearing: the
  // one the glyph's own charstring uses (the x0 of its items' box), so that
  // replaced stems stand where the glyph's first ones do.
  void generateHintsAt(const ku::Layer* layer, const std::vector<int>& hIndices, const std::vector<int>& vIndices,
                       double sideBearingX);

  // The operator list packed as, per operator, a 16-bit operand count, the
  // 16-bit id and the operands as doubles, in machine byte order. Lives in
  // memory only, between adding a glyph and finishing the font.
  void getOperators(std::vector<uint8_t>& packed) const;
  void setOperators(const std::vector<uint8_t>& packed);

  // Set while a glyph is collected with fixDirection: reverse all of its
  // contours (1) or none (0); -1 outside a glyph.
  int reverseGlyph = -1;
  // Set by a caller that knows it: what glyphArea would decide for the
  // next glyph collected with fixDirection (1 reverse, 0 keep), so that it
  // is not measured again; -1 (the default) measures it.
  int knownReversal = -1;
  bool type2 = false;
  bool secondSwitch = true;  // stored for the writers; encoding ignores it
  bool cidKeyed = false;
  bool decompose = false;
  AutohintGlyph* autohinter = nullptr;  // not owned
  // A worker's own copy of the autohinter (see useOwnAutohinter).
  std::shared_ptr<AutohintGlyph> ownAutohinter;
  // Gives this outline a clone of its autohinter: copies of one outline
  // working on other threads must not share the hinter's glyph state.
  void useOwnAutohinter();
  const HintSubroutines* hintSubroutines = nullptr;  // not owned
  // Set by a caller whose glyphs and their components stay as they are, at
  // the same addresses, for as long as this outline lives: a shape that
  // collectParts draws is then remembered with the matrix it was drawn
  // under, and the next composite placing it so takes its items again
  // instead of drawing it. A copy of an outline starts with none
  // remembered.
  bool rememberParts = false;
  // Quadratic runs fitted in earlier glyphs; the copies of an outline that
  // workers encode with share it with the outline, so that a shape fitted
  // on one worker serves all.
  std::shared_ptr<ku::FitMemo> fitMemo = std::make_shared<ku::FitMemo>();
  ku::Rect box;
  int32_t precision = 0;
  bool fixDirection = false;
  ku::Matrix matrix;
  double defaultWidthX = 0;
  double nominalWidthX = 0;

  ku::Point current;
  std::vector<Item> items;
  std::vector<int32_t> nodeItems;
  std::map<int32_t, int32_t> replacementSubrs;
  double sbx = 0, sby = 0;
  std::vector<Operator> operators;
  std::vector<ku::PsHint> hstems;
  std::vector<ku::PsHint> vstems;

  // Type 2 hint replacement. A stem of one hint set, in encoder space.
  struct SetStem {
    bool horizontal = false;
    ku::PsHint stem;
    bool operator==(const SetStem&) const = default;
  };
  // The sets of layers with hint-replacement commands (or of the
  // autohinter's output), by the item each comes into force at; a later
  // set for the same item replaces the earlier one.
  std::map<int32_t, std::vector<SetStem>> hintSets;
  // Hints of collected layers without commands: in force throughout.
  std::vector<SetStem> steadyStems;
  // The hint masks to write before items, worked out by generate.
  std::vector<std::pair<int32_t, Operands>> hintMasks;
  // Records one set of layer hints (mapped by m) coming into force at the
  // item and declares its stems.
  void addHintSet(int32_t item, const std::vector<const ku::Hint*>& set, const ku::Matrix& m);

  // Type 2 stem operators from hstems and vstems (relative pairs, each
  // operator within the operand limit; a pending width operand counts).
  void writeType2Stems(int widthFlag);
  // Type 2 path operators for `items`, merged into the shortest forms,
  // with hintMasks (hintmask operators whose operands are the mask bytes)
  // before the items they name.
  void writeType2Path();
  // The same path as the bytes Charstring::putOperators would write for
  // those operators (hint masks as plain bytes), appended to `out` without
  // the operators being made; `operators` must be empty, as it is after a
  // flush, and stays so. The CFF builder writes every glyph's path so.
  void writeType2Path(Charstring& out);
  // The same for `count` items standing elsewhere (hint masks, if any, are
  // placed by their index among them).
  void writeType2Path(Charstring& out, Item* first, std::size_t count);
  // The same bytes for items whose every coordinate is a whole number
  // within 16 bits (a Type 2 charstring's whole-number forms), made without
  // testing each for the forms other numbers take. False when a move
  // follows another with no hint mask between them (which a reader of the
  // bytes takes as one move).
  bool writeWholeType2Path(Charstring& out, Item* first, std::size_t count);
  // The Type 1 path as bytes, appended to `out` (a Type 1 charstring):
  // nothing while leaveType1Path is set.
  void writeType1Path(Charstring& out);
  // Set by a caller that takes the collected items on another road (the
  // Type 1 writer handing glyphs to the CFF builder as Type 2): generate
  // then makes a Type 1 charstring (or its operators) without its path, to
  // which the caller adds it with writeType1Path (the flag cleared) when it
  // must.
  bool leaveType1Path = false;
  // Fills hintMasks from hintSets and steadyStems when the sets differ,
  // after the stems are sorted; with more stems than a mask holds only the
  // first set's stems (and the steady ones) are kept.
  // False when the sets were cut so.
  bool prepareHintMasks();

  // Set by isAccented.
  const ku::Component* baseComponent = nullptr;
  const ku::Component* accentComponent = nullptr;
  const ku::Glyph* baseGlyph = nullptr;
  const ku::Glyph* accentGlyph = nullptr;
  int32_t baseCode = -1;
  int32_t accentCode = -1;

private:
  // collectShape's working room (its curve converter and a contour to
  // reverse), made on first use and kept from shape to shape and glyph to
  // glyph. A copy of an outline, one per worker, starts without one: the
  // converter feeds the outline it belongs to.
  class ShapeRoomHolder {
  public:
    ShapeRoomHolder();
    ShapeRoomHolder(const ShapeRoomHolder&);
    ShapeRoomHolder& operator=(const ShapeRoomHolder&);
    ~ShapeRoomHolder();
    std::unique_ptr<ShapeRoom> room;
  };
  ShapeRoomHolder shapeRoom_;

  // collectGlyph for a composite of glyphs without components small enough
  // for any walk to take whole, drawn part by part without one; false
  // (nothing collected) for any other.
  bool collectParts(const ku::Glyph* glyph, const ku::GlyphSet& set, const ku::Matrix& m, bool outlines, bool hints);
  struct Part {
    const ku::Glyph* glyph;
    const ku::Layer* layer;
    const ku::Component* component;
  };
  std::vector<Part> parts_;  // collectParts' room
  // The glyph's own "Body" layer (outlines and/or hints) under m, which
  // the layer's matrix joins; `part`: a component's, drawn through
  // collectPart.
  void collectLayer(const ku::Glyph* glyph, const ku::Layer& layer, const ku::Matrix& m, bool outlines, bool hints,
                    bool part = false);
  // The room shapes are drawn in, made on first use.
  ShapeRoom& shapeRoom();
  // Whether the shape's contours are drawn reversed under m.
  bool reverses(const ku::Shape& shape, const ku::Matrix& m) const;
  // collectShape with the contours reversed or not, as it decides.
  void drawShape(const ku::Shape& shape, const ku::Matrix& m, bool reversed);
  // collectShape for a shape of a component: with rememberParts, the items
  // it gave last time under the same matrix, when they are sure to be what
  // drawing it again gives.
  void collectPart(const ku::Shape& shape, const ku::Matrix& m);
  // `subroutines`: the numbers of the layer's commands (null: those the
  // commands hold).
  void collectHints(const ku::Layer& layer, const ku::Matrix& m, size_t nodeBase,
                    const std::vector<int32_t>* subroutines);
  // Runs the autohinter over the collected items and adds its hints.
  void autohintItems();
  // Stem operators: Type 1 (hsbw-relative vstems, stem3 forms).
  void writeType1Stems();
  void writeType1Path();
  // The Type 1 path's steps in order, for both of the above: call(n) for a
  // hint replacement by subroutine n, close() for a closepath, and
  // segment(item, kind) for each item (the first move made relative to the
  // side bearing point).
  template <class Call, class Close, class Segment>
  void walkType1Path(Call&& call, Close&& close, Segment&& segment);
  // The Type 2 path's operators in order, for both writeType2Path forms:
  // the sink opens an operator (open(id)), renames the open one
  // (rename(id)), adds an item's operands to it (putItem), puts a hint mask
  // (mask) and tells the open operator's id and operand count (lastId,
  // count; -1 and 0 before any).
  template <class Sink>
  void walkType2Path(Sink& sink, Item* path, std::size_t count);
  // The bytes of a walk of the items by a sink that writes them in place;
  // the sink as the walk left it.
  template <class Sink>
  Sink writePathBytes(Charstring& out, Item* first, std::size_t count);
  // generate, with a Type 1 path written to `direct` when it is given.
  void generateInto(const ku::Glyph* glyph, const ku::GlyphSet* set, Charstring* direct);
  Operator& addOperator(int32_t id);
};

// ku::roundHalfAway to the bit, a zero's sign included, without its floor
// and ceiling: after the half is added, truncation is the floor of a
// positive sum and the ceiling of a negative one, and from 2^52 on the sum
// is whole already. Every point of every outline is rounded so.
inline double roundHalfAwayFast(double v) {
  if (v > 0) {
    const double x = v + 0.5;
    return x < 0x1p52 ? static_cast<double>(static_cast<int64_t>(x)) : x;
  }
  const double x = v - 0.5;
  // Whole already, or not a number.
  if (!(x > -0x1p52)) return x;
  const double r = static_cast<double>(static_cast<int64_t>(x));
  // The ceiling of a sum in (-1, -0.5] is -0.
  return r == 0.0 ? -0.0 : r;
}

// roundHalfAwayFast on both coordinates of a point at once. A coordinate
// above 0 becomes the truncation of itself plus a half; any other the
// truncation of its negation plus a half, negated: that sum is the
// negation of the coordinate minus a half to the bit (rounding to nearest
// treats both signs alike), and negating a truncation to 0 gives the -0
// the ceiling gives. Sums of 2^31 and more, and not numbers, go the one
// way truncation to 32 bits cannot take.
// The other way, out of line: the steps that draw every node round their
// points here, and stay small enough to be inlined into the drawing loop.
[[gnu::cold]] ku::Point roundPointHalfAwayScalar(const ku::Point& p);
inline ku::Point roundPointHalfAway(const ku::Point& p) {
#if defined(__SSE2__)
  static_assert(sizeof(ku::Point) == 2 * sizeof(double));
  const __m128d v = _mm_loadu_pd(&p.x);
  const __m128d flip = _mm_andnot_pd(_mm_cmpgt_pd(v, _mm_setzero_pd()), _mm_set1_pd(-0.0));
  const __m128d sum = _mm_add_pd(_mm_xor_pd(v, flip), _mm_set1_pd(0.5));
  if (_mm_movemask_pd(_mm_cmplt_pd(sum, _mm_set1_pd(0x1p31))) == 3) {
    ku::Point r;
    _mm_storeu_pd(&r.x, _mm_xor_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(sum)), flip));
    return r;
  }
#endif
  return roundPointHalfAwayScalar(p);
}

// Feeds contour nodes into a PsOutline: cubic segments are taken as they
// stand, quadratic runs go through the curve converter.
class psCurves final : public ku::ToCurve {
public:
  explicit psCurves(PsOutline* outline) : outline_(outline) { memo = outline->fitMemo.get(); }

  // Ready for a shape: no pending run, the default tolerance and the
  // outline's memo (which may have been replaced since).
  void begin() {
    reset();
    memo = outline_->fitMemo.get();
    pending_ = 0;
    muted_ = false;
    hasFirstMove_ = false;
  }
  // The rounded point of the shape's first move, once there is one.
  const ku::Point& firstMove() const { return firstMove_; }

  // The next node of the contour, its point already drawn under the
  // shape's matrix.
  void node(const ku::Point& p, ku::Node::Kind kind, bool first);
  // node for a line or off-curve node that does not start its contour,
  // inline: those are nearly every node of a quadratic outline, and
  // node's call cost them more than their own work.
  [[gnu::always_inline]] void nextNode(const ku::Point& p, ku::Node::Kind kind) {
    if (kind == ku::Node::Off) {
      outline_->nodeItems.push_back(static_cast<int32_t>(outline_->items.size()));
      push(p, false);
      pending_ = 0;
    } else if (kind == ku::Node::Line && pending_ != 2) {
      outline_->nodeItems.push_back(static_cast<int32_t>(outline_->items.size()));
      onCurve(p);
      pending_ = 0;
    } else {
      node(p, kind, false);
    }
  }
  // Draws a contour whose nodes the node walk would pass on as they came
  // (ku::PlainNodes), forwards or reversed, and finishes it.
  void drawPlain(const ku::Contour& contour, bool reversed);
  void yield(const ku::Curve& c) override;
  void yield(const ku::Point& p) override;
  void finish() override;

private:
  // Whole units but at a precision; inline, as every point goes through it.
  ku::Point rounded(const ku::Point& p) const {
    if (outline_->precision != 0)
      return p;
    return roundPointHalfAway(p);
  }
  // A curve item from the current point through the two pending controls.
  void cubicTo(const ku::Point& p);
  // The items yield adds: a line to p, a curve through c's points. Inline
  // for onCurve, which is never muted.
  void addLine(const ku::Point& p) {
    const ku::Point q = rounded(p);
    Item item;
    item.dx1 = q.x - outline_->current.x;
    item.dy1 = q.y - outline_->current.y;
    outline_->addItem(item);
  }
  void addCurve(const ku::Curve& c) {
    const ku::Point c1 = rounded(c.p1), c2 = rounded(c.p2), end = rounded(c.p3);
    Item item;
    item.isCurve = true;
    item.dx1 = c1.x - outline_->current.x;
    item.dy1 = c1.y - outline_->current.y;
    item.dx2 = c2.x - c1.x;
    item.dy2 = c2.y - c1.y;
    item.dx3 = end.x - c2.x;
    item.dy3 = end.y - c2.y;
    outline_->addItem(item);
  }
  // push(p, true), out of line: the run it ends is fitted there, a call
  // anyway, and onCurve stays small enough to be inlined.
  [[gnu::noinline]] void pushOnCurve(const ku::Point& p);
  // An on-curve point of a quadratic contour. Lines and single quadratic
  // segments, most of an outline, go to the items here, straight.
  void onCurve(const ku::Point& p) {
    ku::Curve c;
    switch (pushPlain(p, c)) {
      case Plain::kNone: return;
      case Plain::kLine: addLine(p); return;
      case Plain::kCurve: addCurve(c); return;
      case Plain::kOther: pushOnCurve(p); return;
    }
  }
  PsOutline* outline_;
  int pending_ = 0;
  ku::Point controls_[2];
  ku::Point first_;
  bool muted_ = false;
  ku::Point firstMove_;
  bool hasFirstMove_ = false;
};

// Receives the hints and hint commands an autohinter produces for an
// outline; finish adds them to it. Type 2 charstrings get every set, for
// hint masks; Type 1 ones, made here without replacement subroutines, only
// the first set, so that no two stems in force overlap.
class appendHints : public ku::Transfer {
public:
  explicit appendHints(PsOutline* outline) : outline_(outline) {}
  void hint(double position, double width, bool horizontal) override;
  void hintCommand(int kind, int index) override;
  void finish();

  // The item of each point the autohinter was sent, in order: the points
  // number the commands' replacement points.
  std::vector<int32_t> pointItems;

private:
  PsOutline* outline_;
  std::vector<ku::Hint> hints_;
  std::vector<std::pair<int, int>> commands_;
};

}  // namespace ps

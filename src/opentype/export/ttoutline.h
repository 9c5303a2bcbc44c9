#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/curves/tospline.h"
#include "model/componentwalk.h"
#include "model/inputbudget.h"
#include "model/matrix.h"
#include "model/namehandle.h"
#include "model/point.h"
#include "opentype/sfnt/fontfile.h"

namespace ku {
class Bitmap;
class Glyph;
class Node;
class Shape;
class TrueTypeData;
}  // namespace ku
namespace ku::Options {
struct OpenType;
}

namespace ot {

// Feeds outline nodes into TrueType glyph data: quadratic points rounded to
// int16 font units, cubic segments converted through ku::ToSpline. Every
// point appended grows the data's bounding box, which the caller starts at
// xMin = yMin = 32767, xMax = yMax = -32768.
class ExportSplines : public ku::ToSpline {
public:
  explicit ExportSplines(ku::TrueTypeData* target) : target_(target) {}

  // Appends one point (rounded half away from zero; coordinates outside
  // the int16 range are clamped and noted in clamped()).
  void yield(const ku::Point& p, bool onCurve) override;
  // Ends a contour: a cubic segment whose two controls are pending is
  // completed to the contour's start.
  void finish() override;

  // Resets the per-contour state for a contour whose first point is p
  // (after the matrix); node() of a move node does the same.
  void beginContour(const ku::Point& p);
  // Feeds one node, its point mapped through t: a move starts the contour,
  // a line ends the pending cubic (or is a straight segment), an off-curve
  // node is passed on as it is, a cubic control waits for its segment.
  void node(const ku::Node& n, const ku::Matrix& t);

  // Whether a pending cubic segment has both controls.
  bool hasPendingCurve() const { return state_ == 2; }
  // Whether a point had to be clamped to the int16 range.
  bool clamped() const { return clamped_; }

private:
  ku::TrueTypeData* target_;
  ku::Point contourStart_;
  // Name given to the next point yield appends.
  ku::NameHandle nodeName_;
  ku::Point segmentStart_;
  ku::Point firstControl_;
  ku::Point secondControl_;
  ku::Point segmentEnd_;
  // 0 nothing pending, 1 one cubic control seen, 2 two controls seen.
  int state_ = 0;
  bool clamped_ = false;
};

// Turns picture-only shapes into outlines; gets the picture shape (its
// picture and coverage) and a shape to fill and returns false when it
// cannot. The writer plugs the outline
// library's tracer in here with its export options; it must be reentrant,
// as glyphs are prepared on several threads.
using PictureTracer = std::function<bool(const ku::Shape& picture, ku::Shape& outline)>;

// The TrueType outline preparation of an export: gives every copied glyph
// TrueType data (quadratic int16 points, contour ends, box, metrics).
// Glyphs that already carry TrueType outlines keep them with their
// instructions; native outlines are converted, with their outer contours
// turned clockwise when the options ask for it, and components that
// TrueType cannot express are decomposed.
//
// Entry point: prepareGlyphs over the outline table's glyph list. The other
// operations are its steps, public for the writer's own use and for tests.
class TrueTypeOutlines {
public:
  // Takes the contour-direction, sbix, trace-pictures and quiet flags.
  explicit TrueTypeOutlines(const ku::Options::OpenType& options);

  // Both passes over the glyph list: decomposition decisions, then the
  // preparation of every glyph that needs it. `collect` is called for
  // every non-null glyph after its preparation (the hinting pass gathers
  // stems there). Glyphs to be decomposed count against the font's
  // ku::ComponentBudget in glyph order; past it a glyph stays component
  // records where records can draw it, else it gets no outline (both named
  // in one line each). Exception 29 for deep or cyclic components, 34 when
  // the progress callback asks to stop.
  void prepareGlyphs(const std::vector<ku::Glyph*>& glyphs,
                     const std::function<void(ku::Glyph&)>& collect = {});

  // Copied glyphs with a non-empty name, by name (a later glyph of the same
  // name wins). prepareGlyphs fills it first.
  void fillGlyphMap(const std::vector<ku::Glyph*>& glyphs);
  const std::map<std::string, ku::Glyph*>& glyphsByName() const { return glyphsByName_; }
  // Hands the map over, leaving this one's empty (for a caller that keeps
  // it past the preparation: tens of thousands of names are not copied).
  std::map<std::string, ku::Glyph*> takeGlyphsByName() { return std::move(glyphsByName_); }

  // Whether some glyph got new outlines that may be autohinted (set by the
  // first pass of prepareGlyphs).
  bool needsAutohinting() const { return needsAutohinting_; }

  // Whether the glyph must become one simple glyph holding its components'
  // outlines: it mixes components and contours, some component in its
  // tree is scaled by 0 on an axis, or the tree is deeper than
  // kTrueTypeOutlineWalk follows, it leads back to a glyph on its own
  // path (a cycle), or drawing it as records would visit more than
  // kTrueTypeCompositeVisits glyphs. Each glyph is decided once per glyph
  // map, so a tree that shares components is walked in linear time.
  bool needsDecomposition(const ku::Glyph* glyph);
  // Rebuilds the glyph's TrueType data from its native outline (or its
  // components' outlines with `decompose`); a composite that is kept gets
  // only its box and metrics. False when a picture that was to be traced
  // gave no outline (no ink, or the tracer refused it).
  bool prepareGlyph(ku::Glyph* glyph, bool decompose);
  // Problems met while one glyph is prepared, logged once per glyph.
  struct Problems {
    bool clamped = false;
    bool tooManyPoints = false;
    // Every contour of the glyph is reversed (decided once per glyph).
    bool reverse = false;
    // A picture to be traced gave no outline.
    bool untraced = false;
    // The decomposed tree spent a budget of its walk, or met a glyph on
    // its own component path.
    bool treeTooLarge = false;
    bool cyclic = false;
    // When set: per node of the glyph's exported layer, in order, the
    // point it became, or -1.
    std::vector<std::int32_t>* nodePoints = nullptr;
  };
  // The signed area a shape's closed contours fill under m (after the
  // shape's own matrix), and the same summed over a glyph's exported layer
  // and its components' (within the walk).
  double shapeArea(const ku::Shape& shape, const ku::Matrix& m) const;
  double outlineArea(ku::ComponentWalk& walk, const ku::Glyph* glyph, const ku::Matrix& m) const;
  // Appends the glyph's own outline and, recursively, its components'
  // under m, within the walk's budgets; a spent budget or a cycle stops
  // the walk (problems says which) and the caller leaves the outline out.
  void addComponentOutlines(ku::ComponentWalk& walk, const ku::Glyph* glyph, ku::TrueTypeData& data,
                            const ku::Matrix& m, Problems& problems);
  // Appends the closed contours of one shape under m (applied after the
  // shape's own matrix), reversed when problems.reverse says so.
  void addShape(const ku::Shape& shape, ku::TrueTypeData& data, const ku::Matrix& m, Problems& problems);

  // Progress (stage 0) every 100 glyphs of the second pass; may be empty.
  ProgressCallback progress;
  // Used for picture-only shapes when pictures are traced; without one
  // such shapes add nothing.
  PictureTracer tracePicture;
  // Console progress for fonts of more than 10000 glyphs (unless quiet).
  std::ostream* console;
  // What the font's input may make (ku::Font::inputBudget); the component
  // budget charges its own copy. A font made in memory takes the floor.
  ku::InputBudget input;

private:
  // Whether a glyph is decomposed, the glyphs a reader visits to draw it
  // as records (itself and its components' trees, counted each time) and
  // the component levels below it.
  struct Decision {
    bool decompose = false;
    // Records cannot draw the tree at all (contours beside components, a
    // zero scale, a cycle, too deep, too many points): not only too many
    // visits.
    bool forced = false;
    std::uint64_t visits = 0;
    int levels = 0;
    std::uint64_t points = 0;  // drawn, about (saturating past 16 bits)
  };
  Decision decide(ku::ComponentWalk& walk, const ku::Glyph* glyph);
  // decide for a glyph at the top of its tree.
  Decision decideRoot(const ku::Glyph* glyph);
  // Marks the glyphs with components and every glyph their component
  // trees reach (through glyphsByName).
  std::vector<bool> glyphsInComponentTrees(const std::vector<ku::Glyph*>& glyphs) const;

  bool reverseContours_;
  bool sbix_;
  bool tracePictures_;
  bool quiet_;
  bool needsAutohinting_ = false;
  std::map<std::string, ku::Glyph*> glyphsByName_;
  // needsDecomposition's answers for the current glyph map.
  std::unordered_map<const ku::Glyph*, Decision> decisions_;
  // Glyphs to be decomposed that the font's component budget left out.
  std::unordered_set<const ku::Glyph*> leftOut_;
};

}  // namespace ot

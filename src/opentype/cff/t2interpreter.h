#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

#include "otcore/limits.h"

namespace ku {
class Contour;
class Glyph;
class Hint;
class Layer;
}  // namespace ku

namespace ot {

class CffIndex;
class CharstringReader;

// Executes one Type 2 charstring and draws it into a glyph: cubic contours
// and stem hints with their hint-replacement commands into the "Body"
// layer, the advance width into the glyph, and the accented-character form
// of endchar as two components named by their StandardEncoding codes.
//
// One interpreter serves one glyph. Subroutine calls recurse through run on
// the same interpreter (same stack, same current point); operands flow in
// and out of subroutines. Failures throw ot::Exception; what was finished
// before stays in the glyph, the contour being drawn is dropped.
class CharstringInterpreter {
public:
  // Subroutine calls nest at most this deep (the format's own limit); a
  // deeper call, such as a subroutine calling itself, is Exception 46.
  static constexpr int kMaxSubroutineDepth = ot::kMaxSubroutineDepth;
  // Operators one glyph may execute, subroutines included. Calls can fan
  // out (each level calling the next several times), so depth alone does
  // not bound the work; a glyph over budget fails with Exception 45.
  static constexpr long kMaxOperators = kMaxCharstringOperators;

  // Takes the glyph's "Body" layer (created when missing) when the glyph is
  // not null. The subroutine INDEXes may be null.
  CharstringInterpreter(CharstringReader* reader, ku::Glyph* glyph, const CffIndex* globalSubroutines,
                        const CffIndex* localSubroutines);
  ~CharstringInterpreter();
  CharstringInterpreter(const CharstringInterpreter&) = delete;
  CharstringInterpreter& operator=(const CharstringInterpreter&) = delete;

  // Interprets from the reader's position. True when the charstring ended
  // with endchar or return, or when its bytes ran out (a subroutine's end
  // counts as its return, a glyph's end as its endchar); false when run
  // after endchar or when a called subroutine failed.
  bool run();

  // Finishes the working contour into the layer (nothing without nodes).
  void closeContour();
  // With entries on the stack: the bottom one plus the nominal width
  // becomes the advance width, and the stack is emptied.
  void takeWidth();

  double nominalWidth = 0;
  // The random operator draws from a generator of this glyph's own, started
  // from this seed, so a glyph gets the same numbers whichever thread runs
  // it and whatever was drawn before.
  std::uint32_t randomSeed = 0;

private:
  void requireReader() const;
  void requireTarget() const;
  void addNode(int kind);
  void stems(bool horizontal);
  void hintMask(bool counter);
  void endChar();
  void callSubroutine(const CffIndex* subroutines, bool& stop, bool& result);
  void curveTo(double dxa, double dya, double dxb, double dyb, double dxc, double dyc);
  void alternatingCurves(bool startHorizontal);
  void arithmetic(int op);
  void flexOperator(int op);

  // What the glyph gets, grown here (per thread, its room kept from glyph
  // to glyph) and handed to the layer at its exact size when the
  // interpreter is done: hints, hint commands and finished contours.
  struct Drawing;
  Drawing& drawing();
  // The hint at `index` of the layer's hints followed by the new ones.
  const ku::Hint& hintAt(std::size_t index) const;
  std::size_t hintCount() const;
  void handOver();

  Drawing* drawing_ = nullptr;
  std::unique_ptr<Drawing> ownDrawing_;  // when the thread's is taken
  std::size_t layerHints_ = 0;           // hints the layer had before
  bool ended_ = false;
  CharstringReader* reader_;
  const CffIndex* globalSubroutines_;
  const CffIndex* localSubroutines_;
  ku::Glyph* glyph_;
  ku::Layer* layer_ = nullptr;
  ku::Contour* contour_ = nullptr;  // the one being drawn, in the drawing
  int nodesSoFar_ = 0;
  std::minstd_rand random_;
  bool randomStarted_ = false;
  double x_ = 0;
  double y_ = 0;
  int horizontalHints_ = 0;
  int verticalHints_ = 0;
  int depth_ = 0;
  long operators_ = 0;
};

}  // namespace ot

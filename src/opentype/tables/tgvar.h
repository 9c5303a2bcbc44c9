#pragma once

#include <cstdint>
#include <vector>

#include "model/designspace.h"
#include "model/glyphdata.h"
#include "otcore/reader.h"
#include "opentype/sfnt/table.h"

namespace ot {

class tGvar;
class tName;

// The 'fvar' table: the axes and named instances of a variable font. It
// fills the design space of the 'gvar' table it is given; it is never
// written (a converted font is its default instance).
class tFvar : public Table {
public:
  tFvar(const Tag& tag, FontFile* fontFile);
  void get(Stream* stream) override;
  void put(Stream* stream) override;
  void recalc() override;

  tGvar* gvar = nullptr;  // the table whose design space is filled; not owned
};

// The 'gvar' table: every tuple variation of a glyph becomes an extra layer
// of that glyph (its TrueType outline moved by the tuple's deltas), marked as
// not being the glyph's own drawing, so variation outlines can be seen and
// kept. Never written.
class tGvar : public Table {
public:
  tGvar(const Tag& tag, FontFile* fontFile);
  void get(Stream* stream) override;
  void put(Stream* stream) override;
  void recalc() override;

  ku::DesignSpace designSpace;
  std::vector<ku::Instance> instances;
};

// --- the variation data formats, exposed for tests -------------------------

// Axes and instances of an 'fvar' table; names from `names` when given.
// Fonts declaring more axes than kMaxVariationAxes have their variation data
// refused (their corner masters alone would number 2^axes): Exception 9.
void readFvar(Reader table, tName* names, ku::DesignSpace& space, std::vector<ku::Instance>& instances);

// The default coordinate of each axis of an 'fvar' table, in the units
// readFvar gives instance coordinates in: the position a variable font's
// outlines are stored at. Exception 9 beyond kMaxVariationAxes axes.
std::vector<double> readFvarDefaults(Reader table);

// A packed point-number set. Empty `points` with a true result means "every
// point". Numbers are bounded by nothing but their 16 bits.
bool readPackedPoints(Reader& in, std::vector<uint16_t>& points);
// Up to `count` packed deltas, fewer when the data ends first (the rest are
// 0, as the caller's zero-filled vector holds them).
void readPackedDeltas(Reader& in, std::size_t count, std::vector<int16_t>& deltas);

// `base` moved by the deltas of the referenced points: `points` (empty for
// every point) with `dx`/`dy` in the same order. Points a tuple does not
// reference are inferred per contour, as the variation format defines:
// between two referenced neighbours (wrapping around the contour) a point
// is interpolated when its coordinate lies between theirs and otherwise
// takes the delta of the nearer one; a contour with one referenced point
// moves whole; one with none stays. Numbers at or beyond the outline's
// point count (the phantom points) move nothing.
void applyTupleDeltas(ku::TrueTypeData& data, const std::vector<uint16_t>& points,
                      const std::vector<int16_t>& dx, const std::vector<int16_t>& dy);

}  // namespace ot

/*
 * Turns a variable font's axes, named instances and per-glyph point deltas into a design space and
 * extra outline layers. Reading starts in tGvar::get, which has the 'fvar' table fill the design
 * space and instances held by the tGvar, then checks its own axis count against them. Each tuple
 * of a glyph's data is unpacked into point numbers and deltas, applied to a copy of the glyph's
 * TrueType points and stored as a layer on that glyph. The glyph list of 'glyf' therefore has to
 * be filled beforehand.
 */
#include "opentype/tables/tgvar.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "model/glyph.h"
#include "model/numbers.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/glyphtables.h"
#include "opentype/tables/tname.h"

namespace ot {

namespace {

// More axes than any published font uses; each axis doubles the corner
// masters, so the bound keeps a hostile 'fvar' from asking for 2^40 of them.
constexpr std::size_t kMaxVariationAxes = 16;
// Points of all variation layers of one font together. Real fonts stay far
// below; a tuple header of four bytes can otherwise copy a whole outline.
constexpr std::size_t kMaxVariationPoints = 32u << 20;

// The first two constants split a glyph's count word: 0x8003 means three tuples and a shared point
// list. The next four split a tuple's index word, the two after them a point run's control byte,
// and the last three a delta run's.
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kTupleCountMask = 0x0FFF;
constexpr uint16_t kEmbeddedPeakTuple = 0x8000;
constexpr uint16_t kIntermediateRegion = 0x4000;
constexpr uint16_t kPrivatePointNumbers = 0x2000;
constexpr uint16_t kTupleIndexMask = 0x0FFF;
constexpr uint8_t kPointsAreWords = 0x80;
constexpr uint8_t kPointRunCountMask = 0x7F;
constexpr uint8_t kDeltasAreZero = 0x80;
constexpr uint8_t kDeltasAreWords = 0x40;
constexpr uint8_t kDeltaRunCountMask = 0x3F;

// A 16.16 value in thousandths of a design unit, rounded half away from 0.
double designUnits(uint32_t fixed) {
  // The signed cast must come before the division, or negative coordinates would turn into huge
  // positive ones: 0xFFFF8000 is -0.5 and gives -500, while 400.0 gives 400000.
  double value = static_cast<int32_t>(fixed) / 65536.0 * 1000.0;
  return static_cast<double>(ku::roundHalfAway(value));
}

// The new coordinate of an unreferenced point at `p`, between referenced
// points at `a` and `b` whose new coordinates are `na` and `nb`.
int16_t infer(int16_t p, int16_t a, int16_t b, int16_t na, int16_t nb) {
  // Both references at one coordinate: their common delta, or none when
  // they disagree (what renderers do).
  if (a == b) return na - a == nb - b ? static_cast<int16_t>(p + (na - a)) : p;
  // Each reference is swapped together with its new coordinate, so the pairs stay matched. From
  // here a < b holds strictly, which keeps the divisor below above zero.
  if (a > b) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  // Outside the two references a point takes the whole delta of the nearer one: with a = 0 moved
  // to 10, a point at -5 goes to 5.
  if (p <= a) return static_cast<int16_t>(p + (na - a));
  if (p >= b) return static_cast<int16_t>(p + (nb - b));
  // Between them the position is kept in proportion: with a = 0 moved to 10 and b = 100 moved to
  // 130, a point at 50 has t = 0.5 and goes to 70.
  double t = static_cast<double>(p - a) / (b - a);
  return static_cast<int16_t>(ku::roundHalfAway(na + t * (nb - na)));
}

}  // namespace

// --- fvar ---------------------------------------------------------------------

tFvar::tFvar(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kNew; }

// Nothing goes to the stream and recalc derives nothing; both just move the state on.
void tFvar::put(Stream*) { state = kWritten; }
void tFvar::recalc() { state = kRecalculated; }

// Needs gvar set by the caller, because the axes and instances are stored there and not in this
// table.
void tFvar::get(Stream* stream) {
  if (!gvar) throw Exception(Exception::kNoFontFile);
  if (!stream && !(fontFile && fontFile->input)) throw Exception(Exception::kReadFailed);
  // A stream alone is not enough: the names of axes and instances are looked up through the font
  // file.
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  const TableBytes bytes = fetch(stream);
  auto* names = fontFile->getTableAs<tName>("name", true);
  readFvar(bytes.reader(), names, gvar->designSpace, gvar->instances);
  state = kRead;
}

// Appends to space and instances instead of replacing their contents. tGvar::get compares the
// number of axes with its own count, so the space must hold no axes before the call.
void readFvar(Reader table, tName* names, ku::DesignSpace& space, std::vector<ku::Instance>& instances) {
  table.skip(4);  // version: any is read
  const uint16_t axesArrayOffset = table.u16();
  table.skip(2);
  const uint16_t axisCount = table.u16();
  table.skip(2);  // axis size: records are read as 20 bytes
  const uint16_t instanceCount = table.u16();
  const uint16_t instanceSize = table.u16();
  // Tested before anything is appended, so a refused table leaves the design space as it was. It
  // also bounds the corner loop at the end to 2^16 = 65536 masters.
  if (axisCount > kMaxVariationAxes) {
    logLine("fvar: " + std::to_string(axisCount) + " axes, more than the " + std::to_string(kMaxVariationAxes) +
            " variation data is read for; variations left out");
    throw Exception(Exception::kAxisCountMismatch);
  }

  Reader axes = table.sub(axesArrayOffset, std::size_t(axisCount) * 20);
  space.axes.reserve(space.axes.size() + axisCount);
  // Each pass consumes exactly 20 bytes (4 + 4 + 4 + 4 + 2 + 2), which is what brings the reader
  // to the next record; a skipped field must still be stepped over.
  for (uint16_t i = 0; i < axisCount; ++i) {
    Tag tag = axes.tag();
    const uint32_t minimum = axes.u32();
    axes.skip(4);  // the default is not kept
    const uint32_t maximum = axes.u32();
    axes.skip(2);
    const uint16_t nameId = axes.u16();
    ku::Axis axis(tag.str());
    // The mapping runs from scaled design units to 0..1: an axis from 100 to 900 gets the points
    // (100000, 0) and (900000, 1).
    axis.mapping.push_back(ku::Point(designUnits(minimum), 0));
    axis.mapping.push_back(ku::Point(designUnits(maximum), 1));
    if (names) {
      // The axis keeps its tag as its name when there is no name table or the lookup comes back
      // empty.
      std::string name = names->getName(nameId, false, true, true);
      if (!name.empty()) axis.name = name;
    }
    space.axes.push_back(std::move(axis));
  }

  // Each record is instanceSize bytes; it must hold at least the fields read.
  const std::size_t recordNeeds = 4 + std::size_t(axisCount) * 4;
  // Instance records follow the axis records directly: with the axes at 16 and two of them, the
  // first instance is at 16 + 40 = 56.
  const std::size_t firstInstance = std::size_t(axesArrayOffset) + std::size_t(axisCount) * 20;
  // A record may be longer than needed. Two axes need 12 bytes, so a size of 14 leaves two bytes
  // unread, and the stride of instanceSize still finds the next record.
  if (instanceCount && instanceSize < recordNeeds) table.fail();
  Reader records = table.sub(firstInstance, std::size_t(instanceCount) * instanceSize);
  instances.reserve(instances.size() + instanceCount);
  for (uint16_t i = 0; i < instanceCount; ++i) {
    Reader record = records.sub(std::size_t(i) * instanceSize, instanceSize);
    const uint16_t subfamilyNameId = record.u16();
    record.skip(2);
    ku::Instance instance;
    instance.coordinates.reserve(axisCount);
    // Same scale as the x values of the axis mapping, not the 0..1 positions used for masters.
    for (uint16_t a = 0; a < axisCount; ++a) instance.coordinates.push_back(designUnits(record.u32()));
    if (names) instance.name = names->getName(subfamilyNameId, false, true, true);
    instances.push_back(std::move(instance));
  }

  // The corners of the design space, after the default "Untitled" master.
  const std::size_t corners = std::size_t(1) << axisCount;
  // Without axes there is still one corner, with an empty position.
  space.masters.reserve(space.masters.size() + corners);
  for (std::size_t m = 0; m < corners; ++m) {
    ku::DesignPosition position(axisCount, 0.0);
    // Bit a of m chooses the end of axis a: with two axes, m = 2 gives the position (0, 1).
    for (std::size_t a = 0; a < axisCount; ++a) position[a] = (m >> a) & 1;
    space.masters.push_back(ku::Master{space.instanceName(position), 1, position});
  }
}

// Supplies the defaults that readFvar drops, in axis order and in the same thousandths, without
// touching a design space.
std::vector<double> readFvarDefaults(Reader table) {
  table.skip(4);
  const uint16_t axesArrayOffset = table.u16();
  table.skip(2);
  const uint16_t axisCount = table.u16();
  if (axisCount > kMaxVariationAxes) throw Exception(Exception::kAxisCountMismatch);
  Reader axes = table.sub(axesArrayOffset, std::size_t(axisCount) * 20);
  std::vector<double> defaults;
  defaults.reserve(axisCount);
  for (uint16_t i = 0; i < axisCount; ++i) {
    axes.skip(8);  // tag, minimum
    defaults.push_back(designUnits(axes.u32()));
    axes.skip(8);  // maximum, flags, name
  }
  return defaults;
}

// --- gvar ---------------------------------------------------------------------

tGvar::tGvar(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { state = kNew; }

void tGvar::put(Stream*) { state = kWritten; }
void tGvar::recalc() { state = kRecalculated; }

// An empty list stands for every point, not for none; applyTupleDeltas and tGvar::get both rely on
// this.
bool readPackedPoints(Reader& in, std::vector<uint16_t>& points) {
  points.clear();
  uint32_t count = in.u8();
  if (count == 0) return true;  // every point
  // The high bit marks a two-byte count: 0x81 0x02 gives 258.
  if (count & 0x80) count = ((count & 0x7F) << 8) | in.u8();
  // Each number takes at least one byte: a count beyond the data is damage.
  if (count > in.left()) in.fail();
  points.reserve(count);
  // Stored numbers are steps from the previous point, and the sum carries on across runs: 3, 2, 5
  // yields points 3, 5, 10.
  uint16_t number = 0;
  while (points.size() < count) {
    const uint8_t control = in.u8();
    // The run length is stored less one, so control 0x82 announces three two-byte steps.
    const std::size_t run = (control & kPointRunCountMask) + 1u;
    for (std::size_t i = 0; i < run && points.size() < count; ++i) {
      number = static_cast<uint16_t>(number + ((control & kPointsAreWords) ? in.u16() : in.u8()));
      points.push_back(number);
    }
  }
  return true;
}

// Takes the number of x and y deltas together, since a run may cross from the x values into the y
// values. Whatever the data does not reach stays 0.
void readPackedDeltas(Reader& in, std::size_t count, std::vector<int16_t>& deltas) {
  deltas.assign(count, 0);
  std::size_t filled = 0;
  // Data that ends early is accepted. The single byte left of a cut word is skipped and counts as
  // 0, otherwise this loop would take it for a control byte.
  while (filled < count && !in.atEnd()) {
    const uint8_t control = in.u8();
    const std::size_t run = (control & kDeltaRunCountMask) + 1u;
    for (std::size_t i = 0; i < run && filled < count; ++i) {
      // Zero runs store no delta bytes: control 0x83 alone stands for four zeros. This bit is
      // tested first, so it wins when the word bit is set too.
      if (control & kDeltasAreZero)
        deltas[filled++] = 0;
      else if (control & kDeltasAreWords)
        deltas[filled++] = in.has(2) ? in.s16() : (in.skip(in.left()), int16_t(0));
      else
        deltas[filled++] = in.has(1) ? in.s8() : int16_t(0);
    }
  }
}

// Moves data.points in place. Referenced points take their deltas, the others follow contour by
// contour, and a contour without a referenced point stays put. dx and dy run parallel to points.
void applyTupleDeltas(ku::TrueTypeData& data, const std::vector<uint16_t>& points,
                      const std::vector<int16_t>& dx, const std::vector<int16_t>& dy) {
  const std::size_t n = data.points.size();
  // Inference needs the old and the new coordinates of the references side by side, so the old
  // ones are kept.
  const std::vector<ku::TrueTypePoint> original = data.points;
  std::vector<char> touched(n, 0);
  // For an empty list the deltas themselves set the count, which includes those of the four
  // phantom points past the outline.
  const std::size_t referenced = points.empty() ? dx.size() : points.size();
  for (std::size_t k = 0; k < referenced && k < dx.size() && k < dy.size(); ++k) {
    const std::size_t p = points.empty() ? k : points[k];
    if (p >= n) continue;  // phantom points move nothing here
    data.points[p].x = static_cast<int16_t>(original[p].x + dx[k]);
    data.points[p].y = static_cast<int16_t>(original[p].y + dy[k]);
    touched[p] = 1;
  }

  std::size_t start = 0;
  for (uint16_t endPoint : data.endPtsOfContours) {
    const std::size_t end = std::min<std::size_t>(endPoint, n - 1);
    // Without points, n - 1 above wraps to a huge value, so the loop must leave before any point
    // is indexed. An end point before its start also stops the inference for all later contours.
    if (n == 0 || end < start) break;
    std::vector<std::size_t> refs;
    for (std::size_t p = start; p <= end; ++p)
      if (touched[p]) refs.push_back(p);
    // A single reference shifts its whole contour by its own delta; the reference itself comes out
    // unchanged.
    if (refs.size() == 1) {
      const std::size_t r = refs[0];
      for (std::size_t p = start; p <= end; ++p) {
        data.points[p].x = static_cast<int16_t>(original[p].x + (data.points[r].x - original[r].x));
        data.points[p].y = static_cast<int16_t>(original[p].y + (data.points[r].y - original[r].y));
      }
    } else if (refs.size() > 1) {
      const std::size_t length = end - start + 1;
      // Each reference is paired with the next, and the last with the first. In a contour of
      // points 4 to 9 with references 5 and 8, the pair (5, 8) fills 6 and 7, and (8, 5) fills 9
      // and then 4.
      for (std::size_t i = 0; i < refs.size(); ++i) {
        const std::size_t a = refs[i];
        const std::size_t b = refs[(i + 1) % refs.size()];
        // The untouched points after a, up to b, wrapping around the contour.
        for (std::size_t p = start + (a - start + 1) % length; p != b; p = start + (p - start + 1) % length) {
          data.points[p].x = infer(original[p].x, original[a].x, original[b].x, data.points[a].x, data.points[b].x);
          data.points[p].y = infer(original[p].y, original[a].y, original[b].y, data.points[a].y, data.points[b].y);
        }
      }
    }
    start = end + 1;
  }
}

void tGvar::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  if (!stream && !fontFile->input) throw Exception(Exception::kReadFailed);
  auto* fvar = dynamic_cast<tFvar*>(fontFile->getTable("fvar"));
  if (!fvar) throw Exception(Exception::kNoFvar);
  // The link has to be in place before fvar->get, which throws without it. That call fills
  // designSpace, which the axis count check and the layer names below depend on.
  fvar->gvar = this;
  fvar->get(nullptr);
  Table* glyf = fontFile->getTable("glyf");
  std::vector<ku::Glyph*>* glyphs = glyf ? glyf->glyphVector() : nullptr;
  if (!glyphs) throw Exception(Exception::kNoGlyphList);

  const TableBytes bytes = fetch(stream);
  Reader table = bytes.reader();
  table.skip(4);  // version: any is read
  const uint16_t axisCount = table.u16();
  if (axisCount != designSpace.axes.size()) throw Exception(Exception::kAxisCountMismatch);
  const uint16_t sharedTupleCount = table.u16();
  const uint32_t sharedTuplesOffset = table.u32();
  const uint16_t glyphCount = table.u16();
  const uint16_t flags = table.u16();
  const uint32_t dataArrayOffset = table.u32();
  // One more offset than glyphs, so that the last glyph's data has an end as well.
  std::vector<uint32_t> offsets(std::size_t(glyphCount) + 1);
  // Short offsets are stored halved: 25 means byte 50.
  for (uint32_t& offset : offsets) offset = flags == 1 ? table.u32() : uint32_t(table.u16()) * 2;

  std::vector<ku::DesignPosition> sharedTuples;
  sharedTuples.reserve(sharedTupleCount);
  Reader tuples = table.sub(sharedTuplesOffset, std::size_t(sharedTupleCount) * axisCount * 2);
  for (uint16_t i = 0; i < sharedTupleCount; ++i) {
    ku::DesignPosition position(axisCount, 0.0);
    // Signed 2.14 values: 0x4000 is 1.0 and 0xC000 is -1.0.
    for (uint16_t a = 0; a < axisCount; ++a) position[a] = tuples.s16() / 16384.0;
    sharedTuples.push_back(std::move(position));
  }

  const Reader dataArray = table.sub(dataArrayOffset);
  // Shared by all glyphs. Each layer costs its glyph's full point count, however few points its
  // tuple moves.
  std::size_t budget = kMaxVariationPoints;
  std::size_t damaged = 0;
  for (uint16_t j = 0; j < glyphCount; ++j) {
    // Equal offsets mean a glyph without variations. Decreasing ones are passed over too, which
    // keeps the size computed below from wrapping.
    if (offsets[j] >= offsets[j + 1] || j >= glyphs->size() || !(*glyphs)[j]) continue;
    ku::Glyph* glyph = (*glyphs)[j];
    const ku::TrueTypeData* source = glyph->findTrueTypeData();
    // Damage ends the reading of this glyph alone; layers already added for its earlier tuples
    // stay.
    try {
      Reader data = dataArray.sub(offsets[j], offsets[j + 1] - offsets[j]);
      // Four phantom points follow the outline's own: a tuple for every point of a 10-point glyph
      // carries 14 x and 14 y deltas.
      const std::size_t pointCount = source && !source->points.empty() ? source->points.size() + 4 : 0;
      const uint16_t countWord = data.u16();
      const uint16_t dataOffset = data.u16();
      struct Header {
        uint16_t size;
        uint16_t tupleIndex;
      };
      std::vector<Header> headers;
      const std::size_t tupleCount = countWord & kTupleCountMask;
      headers.reserve(tupleCount);
      for (std::size_t k = 0; k < tupleCount; ++k) {
        // The braces matter: they guarantee that the size is read before the index, an order that
        // constructor parentheses would not fix.
        Header h{data.u16(), data.u16()};
        // The peak takes one two-byte value per axis and the intermediate region two. They are
        // stepped over just to reach the next header.
        if (h.tupleIndex & kEmbeddedPeakTuple) data.skip(std::size_t(axisCount) * 2);
        if (h.tupleIndex & kIntermediateRegion) data.skip(std::size_t(axisCount) * 4);
        headers.push_back(h);
      }
      Reader serialized = data.sub(dataOffset);
      std::vector<uint16_t> sharedPoints;
      if (countWord & kSharedPointNumbers) readPackedPoints(serialized, sharedPoints);
      // The shared point list is stored once ahead of the tuples' data, so the first tuple starts
      // where that list ended.
      std::size_t position = serialized.pos();

      for (std::size_t k = 0; k < headers.size(); ++k) {
        const Header& h = headers[k];
        // A tuple runs for its stated size, cut at the end of the glyph's data.
        Reader tuple = serialized.sub(position, std::min<std::size_t>(h.size, serialized.size() - position));
        // Advances by the tuple's size and not by what was read from it, so unread bytes in one
        // tuple do not shift the next.
        position += tuple.size();
        std::vector<uint16_t> privatePoints;
        if (h.tupleIndex & kPrivatePointNumbers) readPackedPoints(tuple, privatePoints);
        // The flag decides, not whether the list is empty: an empty private list means every point
        // and must not fall back to the shared one.
        const std::vector<uint16_t>& points = (h.tupleIndex & kPrivatePointNumbers) ? privatePoints : sharedPoints;
        const std::size_t count = points.empty() ? pointCount : points.size();
        std::vector<int16_t> deltas;
        readPackedDeltas(tuple, count * 2, deltas);
        // Read over: a glyph without TrueType points gets no layers (a
        // composite's variations move its components, which no layer shows).
        if (!source || source->points.empty()) continue;
        // Compared before subtracting, as the unsigned budget would wrap. Running out ends the
        // whole table, not just this glyph: layers made so far are kept and the table counts as
        // read.
        if (source->points.size() > budget) {
          logLine("gvar: variation outlines beyond " + std::to_string(kMaxVariationPoints) +
                  " points in all are left out");
          state = kRead;
          return;
        }
        budget -= source->points.size();

        std::string name;
        // The low 12 bits pick the shared tuple whose position names the layer. An index past the
        // list leaves the numbered name, master2 for the third tuple.
        const std::size_t shared = h.tupleIndex & kTupleIndexMask;
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "master%zu", k);
        ku::KumoData* kumo = glyph->kumoData();
        if (sharedTuples.empty() || shared >= sharedTuples.size() || kumo->findLayer(numbered))
          name = numbered;
        else
          name = designSpace.instanceName(sharedTuples[shared]);

        // Every tuple starts from a fresh copy of the unvaried outline, so deltas do not add up
        // from layer to layer and the glyph's own points stay as read.
        ku::TrueTypeData moved(*source);
        // The first half of the deltas is x, the second y: with count 3, entries 0 to 2 go to dx
        // and 3 to 5 to dy.
        std::vector<int16_t> dx(deltas.begin(), deltas.begin() + static_cast<std::ptrdiff_t>(count));
        std::vector<int16_t> dy(deltas.begin() + static_cast<std::ptrdiff_t>(count), deltas.end());
        applyTupleDeltas(moved, points, dx, dy);
        ku::Layer layer(name);
        layer.loadTrueTypeOutline(&moved);
        layer.thirdFlag = true;
        kumo->editLayers().push_back(std::move(layer));
      }
    } catch (const Exception&) {
      ++damaged;  // this glyph's variations are left out; the others are read
    }
  }
  if (damaged)
    logLine("gvar: the variation data of " + std::to_string(damaged) + " glyph" + (damaged == 1 ? "" : "s") +
            " cannot be read and is left out");
  state = kRead;
}

}  // namespace ot

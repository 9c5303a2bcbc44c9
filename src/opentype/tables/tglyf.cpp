#include "opentype/tables/tglyf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/heap.h"
#include "model/loggednames.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/programlog.h"
#include "model/rect.h"
#include "model/workers.h"
#include "otcore/exception.h"
#include "otcore/fixed.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tloca.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tpost.h"

namespace ot {

namespace {

constexpr uint8_t kFlagBits = tGlyf::kOnCurve | tGlyf::kXShortVector | tGlyf::kYShortVector |
                              tGlyf::kXSameOrPositive | tGlyf::kYSameOrPositive;
constexpr int kMaxRepeat = 255;  // one count byte

// How many points after `first` a flag byte written at `first` repeats
// for: those of the same flag bits, as many as one count byte says.
std::size_t repeatsAfter(const std::vector<uint8_t>& flags, std::size_t first, std::size_t count) {
  const uint8_t f = flags[first] & kFlagBits;
  std::size_t run = 0;
  while (first + 1 + run < count && run < kMaxRepeat && (flags[first + 1 + run] & kFlagBits) == f) ++run;
  return run;
}

// The coordinate bytes a point's flags call for: x in the low 32 bits, y
// in the high ones (a record's 65 536 points need at most 2^17 a side).
constexpr std::array<uint64_t, 256> kCoordinateBytes = [] {
  std::array<uint64_t, 256> table{};
  for (unsigned flag = 0; flag < 256; ++flag) {
    const uint64_t x = (flag & tGlyf::kXShortVector) ? 1 : (flag & tGlyf::kXSameOrPositive) ? 0 : 2;
    const uint64_t y = (flag & tGlyf::kYShortVector) ? 1 : (flag & tGlyf::kYSameOrPositive) ? 0 : 2;
    table[flag] = x | (y << 32);
  }
  return table;
}();

// A glyph record that cannot be read as it stands.
struct DamagedGlyph {
  std::string reason;
};

// A composite read ahead that needs a component not read ahead: it is read
// in the pass in glyph order instead.
struct NotReadAhead {};

// A composite record costs about half a simple one to read, but its pass
// runs right after the simple glyphs', on threads still awake: a font of a
// thousand-odd composites already gains from spreading them.
constexpr std::size_t kCompositeReadCost = 3;

// The next `n` bytes of a record.
void takeBytes(Reader& in, std::vector<uint8_t>& out, std::size_t n) {
  const std::span<const uint8_t> bytes = in.take(n);
  out.assign(bytes.begin(), bytes.end());
}

double f2dot14(int16_t v) { return F2Dot14::toDouble(uint16_t(v)); }

// Rounds halves away from zero and holds the result inside 16 bits,
// saying so when it had to.
int16_t roundToShort(double v, const char* what, uint32_t glyph) {
  return ku::clampLogged<int16_t>(std::round(v), [&] { return "glyf: glyph " + std::to_string(glyph) + ": " + what; });
}

// 2.14 coefficients lie in [-2, 2); larger ones would wrap into others.
uint16_t toF2Dot14(double v, uint32_t glyph) {
  constexpr double kMax = 32767.0 / 16384.0;
  // NaN compares false both ways: it is out of range too, and written as 0.
  if (std::isnan(v)) {
    logLine("glyf: glyph " + std::to_string(glyph) + ": component scale is not a number; written as 0");
    return 0;
  }
  if (v < -2.0 || v > kMax) {
    logLine("glyf: glyph " + std::to_string(glyph) + ": component scale " + std::to_string(v) +
            " is outside the 2.14 range; clamped");
    v = std::clamp(v, -2.0, kMax);
  }
  // Nearest, halves up: a coefficient read from a record is written back as
  // it was (F2Dot14's rounding moves negative values one step toward zero,
  // so -1 would come back as -0.99994 and move mirrored components).
  return uint16_t(int32_t(std::floor(v * 16384.0 + 0.5)) & 0xFFFF);
}

// A component whose record asks for a scaled offset is moved by its
// offset times the lengths of the matrix's rows (a renderer's reading;
// asking for both kinds leaves the offset as stored).
bool scalesOffset(uint16_t flags) {
  return (flags & tGlyf::kScaledComponentOffset) && !(flags & tGlyf::kUnscaledComponentOffset);
}
ku::Point offsetScale(const ku::Matrix& m) { return ku::Point(std::hypot(m.a, m.c), std::hypot(m.d, m.b)); }

// Marks a glyph as being read for as long as it is.
class ReadingMark {
public:
  ReadingMark(std::vector<bool>& marks, uint32_t index) : marks_(marks), index_(index) { marks_[index_] = true; }
  ~ReadingMark() { marks_[index_] = false; }
  ReadingMark(const ReadingMark&) = delete;
  ReadingMark& operator=(const ReadingMark&) = delete;

private:
  std::vector<bool>& marks_;
  uint32_t index_;
};

}  // namespace

tGlyf::tGlyf(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

tGlyf::~tGlyf() {
  for (ku::Glyph* g : glyphs)
    if (g) g->remove();
}

void tGlyf::init() {
  glyphs.clear();
  state = kNew;
}

int tGlyf::getGlyphIndex(const std::string& name) const {
  auto it = glyphIndices.find(name);
  return it == glyphIndices.end() ? -1 : it->second;
}

void tGlyf::buildGlyphIndices() {
  glyphIndices.clear();
  glyphIndices.reserve(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i] && !glyphs[i]->name.empty()) glyphIndices[glyphs[i]->name] = int(i);
}

bool tGlyf::hinting() const {
  return fontFile && fontFile->exportOptions && fontFile->exportOptions->hasTrueTypeHinting();
}

// --- reading ----------------------------------------------------------------------

void tGlyf::get(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  maxp = &fontFile->require<tMaxp>("maxp", Exception::kNoMaxp);
  loca = &fontFile->require<tLoca>("loca", Exception::kNoLoca);
  hmtx = &fontFile->require<tHmtx>("hmtx", Exception::kNoHmtx);
  post = &fontFile->require<tPost>("post", Exception::kNoPost);
  bytes_ = fetch(stream);
  haveBytes_ = true;

  for (ku::Glyph* g : glyphs)
    if (g) g->remove();
  glyphs.assign(maxp->numGlyphs, nullptr);
  reading_.assign(glyphs.size(), false);
  readDepth_ = 0;
  readOutlineGlyphs();
  for (uint32_t i = 0; i < glyphs.size(); ++i) getGlyph(i, stream);
  readAhead_.clear();

  bool unnamed = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!glyphs[i]) continue;
    try {
      post->assignGlyphName(uint16_t(i), glyphs[i]->name);
    } catch (const Exception& e) {
      if (e.code != Exception::kBadGlyphId) throw;
      unnamed = true;
    }
  }
  if (unnamed) logLine("glyf: 'post' has no names for some glyphs; they stay unnamed");
  state = kRead;
}

ku::Glyph* tGlyf::getGlyph(uint32_t index, Stream* stream) {
  if (index >= glyphs.size()) throw Exception(Exception::kGlyphIndexRange);
  if (glyphs[index]) return glyphs[index];
  // A composite read ahead was read as from the top: reached deeper than
  // its components may nest, it is read again (its components are then
  // dropped).
  if (index < readAhead_.size() && readAhead_[index].glyph &&
      (!readAhead_[index].composite || readDepth_ < kMaxComponentDepth)) {
    logHeldLines(readAhead_[index].log);
    glyphs[index] = readAhead_[index].glyph.release();
    return glyphs[index];
  }
  glyphs[index] = makeGlyph(index, stream).release();
  return glyphs[index];
}

void tGlyf::readOutlineGlyphs() {
  readAhead_.clear();
  if (!haveBytes_ || !loca || !hmtx) return;
  readAhead_.resize(glyphs.size());
  const Reader table = bytes_.reader();
  auto isComposite = [&](std::size_t i) {
    const tLoca::GlyphLocation where = i < loca->locations.size() ? loca->locations[i] : tLoca::GlyphLocation{};
    return where.length >= 2 && where.offset < table.size() && table.size() - where.offset >= 2 &&
           int16_t(table.u16At(where.offset)) < 0;
  };
  std::atomic<std::size_t> composites{0};
  ku::forEachItem(glyphs.size(), [&](std::size_t i, unsigned) {
    // A composite reads its components on the way: it waits for the pass
    // in glyph order, or for the composites' own pass below.
    if (isComposite(i)) {
      composites.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    ReadAhead& ahead = readAhead_[i];
    std::string* outer = captureLogLines(&ahead.log);
    try {
      ahead.glyph = makeGlyph(static_cast<uint32_t>(i), nullptr);
      ku::TrueTypeData* data = deferOutlines ? ahead.glyph->findTrueTypeData() : nullptr;
      if (data && data->hasValidContours()) ahead.glyph->kumoData()->deferTrueTypeOutline(data);
    } catch (...) {
      captureLogLines(outer);
      throw;
    }
    captureLogLines(outer);
  });
  if (ku::workersFor(composites.load(), kCompositeReadCost) < 2) return;
  std::vector<uint32_t> indices;
  indices.reserve(composites.load());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (isComposite(i)) indices.push_back(static_cast<uint32_t>(i));
  readCompositesAhead(indices);
}

bool tGlyf::componentsReadAhead(uint32_t index) const {
  const tLoca::GlyphLocation where = index < loca->locations.size() ? loca->locations[index] : tLoca::GlyphLocation{};
  const Reader table = bytes_.reader();
  if (where.offset >= table.size()) return false;
  const uint8_t* const bytes = table.data() + where.offset;
  const std::size_t size = std::min<std::size_t>(where.length, table.size() - where.offset);
  auto u16 = [bytes](std::size_t at) { return uint16_t(bytes[at] << 8 | bytes[at + 1]); };
  // The component records after the 10-byte header; one cut short leaves
  // the whole record to the pass in glyph order, which reports it.
  std::size_t at = 10;
  uint16_t flags = 0;
  do {
    if (size < 4 || at > size - 4) return false;
    flags = u16(at);
    const uint16_t component = u16(at + 2);
    if (component >= readAhead_.size() || !readAhead_[component].glyph || !readAhead_[component].log.empty())
      return false;
    at += 4 + ((flags & kArg1And2AreWords) ? 4 : 2);
    if (flags & kWeHaveAScale)
      at += 2;
    else if (flags & kWeHaveAnXAndYScale)
      at += 4;
    else if (flags & kWeHaveATwoByTwo)
      at += 8;
  } while (flags & kMoreComponents);
  return at <= size;
}

void tGlyf::readCompositesAhead(const std::vector<uint32_t>& indices) {
  // The results wait here: a composite may name another composite as its
  // component, whose entry in readAhead_ must stay empty meanwhile.
  std::vector<ReadAhead> read(indices.size());
  compositesAhead_ = true;
  ku::forEachItem(
      indices.size(),
      [&](std::size_t k, unsigned) {
        if (!componentsReadAhead(indices[k])) return;
        ReadAhead& ahead = read[k];
        std::string* outer = captureLogLines(&ahead.log);
        try {
          ahead.glyph = makeGlyph(indices[k], nullptr);
        } catch (...) {
          // Left to the pass in glyph order, which reads it again and meets
          // whatever went wrong in its place.
          ahead.glyph = ku::Ref<ku::Glyph>();
          ahead.log.clear();
        }
        captureLogLines(outer);
      },
      kCompositeReadCost);
  compositesAhead_ = false;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (!read[k].glyph) continue;
    read[k].composite = true;
    readAhead_[indices[k]] = std::move(read[k]);
  }
}

ku::Ref<ku::Glyph> tGlyf::makeGlyph(uint32_t index, Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  if (!loca) loca = &fontFile->require<tLoca>("loca", Exception::kNoLoca);
  if (!hmtx) hmtx = &fontFile->require<tHmtx>("hmtx", Exception::kNoHmtx);
  if (reading_.size() != glyphs.size()) reading_.assign(glyphs.size(), false);

  auto glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph());
  glyph->index = int32_t(index);
  // A fresh object: cleared already.
  ku::TrueTypeData* data = glyph->trueTypeData();
  if (index < hmtx->hMetrics.size()) {
    const auto& metric = hmtx->hMetrics[index];
    glyph->advance.x = metric.advanceWidth;
    data->advanceWidth = metric.advanceWidth;
    data->leftSideBearing = metric.lsb;
  }

  const tLoca::GlyphLocation where =
      index < loca->locations.size() ? loca->locations[index] : tLoca::GlyphLocation{};
  if (where.length > 0) {
    if (!haveBytes_) {
      bytes_ = fetch(stream);
      haveBytes_ = true;
    }
    const Reader table = bytes_.reader();
    // A record running past the table is read as far as it goes; the
    // parser decides whether what is there makes a glyph.
    const Reader record = where.offset < table.size()
                              ? table.sub(where.offset, std::min<std::size_t>(where.length, table.size() - where.offset))
                              : Reader();
    // Only a composite can come back to itself; glyphs read ahead on the
    // workers are never composites and leave the shared marks alone.
    const bool composite = record.size() >= 2 && int16_t(record.u16At(0)) < 0;
    std::optional<ReadingMark> mark;
    // Composites read ahead take only glyphs read ahead as components,
    // never themselves: they need no mark.
    if (composite && !compositesAhead_) mark.emplace(reading_, index);
    std::string damage;
    try {
      readRecord(*glyph, *data, record);
    } catch (const DamagedGlyph& damaged) {
      damage = damaged.reason;
    } catch (const Exception& e) {
      // Only the record's own reads fail with the read error: a component
      // read on the way catches its own damage.
      if (e.code != record.errorCode()) throw;
      damage = "its data is cut off";
    }
    if (!damage.empty()) {
      logLine("glyf: glyph " + std::to_string(index) + " is damaged (" + damage + "); read as empty");
      const uint16_t advance = data->advanceWidth;
      const int16_t lsb = data->leftSideBearing;
      data->clear(true);
      data->advanceWidth = advance;
      data->leftSideBearing = lsb;
      glyph->components.clear();
    }
  }
  data->kind = ku::TrueTypeData::kOutline;
  return glyph;
}

void tGlyf::readRecord(ku::Glyph& glyph, ku::TrueTypeData& data, Reader in) {
  const int16_t numberOfContours = in.s16();
  data.xMin = in.s16();
  data.yMin = in.s16();
  data.xMax = in.s16();
  data.yMax = in.s16();

  if (numberOfContours >= 0) {
    if (numberOfContours == 0) return;
    data.endPtsOfContours.reserve(data.endPtsOfContours.size() + std::size_t(numberOfContours));
    for (int i = 0; i < numberOfContours; ++i) data.endPtsOfContours.push_back(in.u16());
    const std::size_t count = std::size_t(data.endPtsOfContours.back()) + 1;
    data.points.resize(count);
    if (!data.hasValidContours()) throw DamagedGlyph{"its contour end points do not increase"};
    takeBytes(in, data.instructions, in.u16());

    // Flags and coordinates are read straight from the record's bytes: a
    // big font holds hundreds of thousands of points, and a check per byte
    // costs as much as the decoding. The flags say how many coordinate
    // bytes follow, so those are checked once for each axis; a record that
    // ends early fails as a cut-off read, wherever it ends.
    const uint8_t* const bytes = in.data();
    const std::size_t size = in.size();
    std::size_t at = in.pos();
    ku::TrueTypePoint* const points = data.points.data();
    // Both axes' byte counts in one sum: x in the low half, y in the high.
    uint64_t coordinateBytes = 0;
    for (std::size_t i = 0; i < count;) {
      if (at >= size) in.fail();
      const uint8_t flag = bytes[at++];
      points[i++].flags = flag;
      const uint64_t perPoint = kCoordinateBytes[flag];
      coordinateBytes += perPoint;
      if (!(flag & kRepeat)) continue;
      if (at >= size) in.fail();
      const std::size_t repeat = bytes[at++];
      if (repeat > count - i) throw DamagedGlyph{"a flag repeats past its points"};
      for (std::size_t k = 0; k < repeat; ++k)
        points[i++].flags = k + 1 == repeat ? uint8_t(flag & ~kRepeat) : flag;
      coordinateBytes += repeat * perPoint;
    }
    const std::size_t xBytes = coordinateBytes & 0xFFFFFFFFu, yBytes = coordinateBytes >> 32;
    auto readAxis = [&](std::size_t need, uint8_t shortBit, uint8_t sameBit, int16_t ku::TrueTypePoint::*axis) {
      if (need > size - at) in.fail();
      int16_t sum = 0;
      for (std::size_t i = 0; i < count; ++i) {
        ku::TrueTypePoint& p = points[i];
        if (p.flags & shortBit) {
          const int delta = bytes[at++];
          sum = int16_t(sum + ((p.flags & sameBit) ? delta : -delta));
        } else if (!(p.flags & sameBit)) {
          sum = int16_t(sum + int16_t((bytes[at] << 8) | bytes[at + 1]));
          at += 2;
        }
        p.*axis = sum;
      }
    };
    readAxis(xBytes, kXShortVector, kXSameOrPositive, &ku::TrueTypePoint::x);
    readAxis(yBytes, kYShortVector, kYSameOrPositive, &ku::TrueTypePoint::y);
    in.seek(at);
    // A box that is inside out comes from damaged data: it would misplace
    // the outline below and be written back where readers refuse it. The
    // points give the box instead.
    if (data.xMin > data.xMax || data.yMin > data.yMax) {
      data.xMin = data.yMin = INT16_MAX;
      data.xMax = data.yMax = INT16_MIN;
      for (const auto& p : data.points) {
        data.xMin = std::min(data.xMin, p.x);
        data.yMin = std::min(data.yMin, p.y);
        data.xMax = std::max(data.xMax, p.x);
        data.yMax = std::max(data.yMax, p.y);
      }
      logLine("glyf: glyph " + std::to_string(glyph.index) + " has an inverted box; the box of its points is used");
    }
    // The points stay as stored: a box that disagrees with the 'hmtx' side
    // bearing moves the drawn glyph (TrueTypeData::inkShift), not the points.
    return;
  }

  // Composite: the components placed so far, for components positioned by
  // matching points. Such placements are rare, so the point of the placed
  // components (in their order) that one names is worked out when asked.
  struct Placed {
    const ku::TrueTypeData* data;
    ku::Matrix matrix;
  };
  // Most composites have a few components: those are kept in place, and
  // only a longer list takes a block of its own.
  constexpr std::size_t kPlacedInPlace = 4;
  std::array<Placed, kPlacedInPlace> firstPlaced;
  std::size_t placedCount = 0;
  std::vector<Placed> laterPlaced;
  auto place = [&](const Placed& component) {
    if (placedCount < kPlacedInPlace)
      firstPlaced[placedCount] = component;
    else
      laterPlaced.push_back(component);
    ++placedCount;
  };
  std::size_t gatheredCount = 0;
  auto gatheredPoint = [&](std::size_t k) {
    for (std::size_t i = 0; i < placedCount; ++i) {
      const Placed& component = i < kPlacedInPlace ? firstPlaced[i] : laterPlaced[i - kPlacedInPlace];
      const std::vector<ku::TrueTypePoint>& points = component.data->points;
      if (k < points.size()) return component.matrix.map(ku::Point(points[k].x, points[k].y));
      k -= points.size();
    }
    return ku::Point();  // k lies below gatheredCount
  };
  uint16_t flags = 0;
  do {
    flags = in.u16();
    const uint16_t componentIndex = in.u16();
    int argument1, argument2;
    if (flags & kArg1And2AreWords) {
      argument1 = in.s16();
      argument2 = in.s16();
    } else {
      const uint16_t both = in.u16();
      argument1 = both >> 8;
      argument2 = both & 0xFF;
      if (flags & kArgsAreXyValues) {
        argument1 = int8_t(argument1);
        argument2 = int8_t(argument2);
      }
    }
    ku::Matrix matrix;
    if (flags & kWeHaveAScale) {
      matrix.a = matrix.d = f2dot14(in.s16());
    } else if (flags & kWeHaveAnXAndYScale) {
      matrix.a = f2dot14(in.s16());
      matrix.d = f2dot14(in.s16());
    } else if (flags & kWeHaveATwoByTwo) {
      matrix.a = f2dot14(in.s16());
      matrix.b = f2dot14(in.s16());
      matrix.c = f2dot14(in.s16());
      matrix.d = f2dot14(in.s16());
    }

    if (componentIndex >= glyphs.size()) throw Exception(Exception::kGlyphIndexRange);
    if (reading_[componentIndex]) {
      logLine("glyf: glyph " + std::to_string(glyph.index) + " refers to itself through its components; component " +
              std::to_string(componentIndex) + " dropped");
      continue;
    }
    if (readDepth_ >= kMaxComponentDepth) {
      logLine("glyf: glyph " + std::to_string(glyph.index) + ": components nest deeper than " +
              std::to_string(kMaxComponentDepth) + " levels; component " + std::to_string(componentIndex) +
              " dropped");
      continue;
    }
    ku::Glyph* component;
    if (compositesAhead_) {
      // Read ahead, a composite only takes glyphs read in the first pass
      // that wrote nothing to the log: taking one changes nothing, so the
      // pass in glyph order finds everything as it would have.
      const ReadAhead& ahead = readAhead_[componentIndex];
      if (!ahead.glyph || !ahead.log.empty()) throw NotReadAhead{};
      component = ahead.glyph.get();
    } else {
      ++readDepth_;
      try {
        component = getGlyph(componentIndex);
      } catch (...) {
        --readDepth_;
        throw;
      }
      --readDepth_;
    }
    // Only read: a component's outline may be waiting to be made from
    // these points (deferOutlines), and asking for them to edit would make it.
    const ku::TrueTypeData* componentData = std::as_const(*component).findTrueTypeData();

    // Renderers place components by their stored points and move the
    // whole composite by its own box's disagreement with its side bearing.
    // The flags that say how renderers treat the component are kept for
    // writing; a placement by matching points is kept as a plain offset.
    uint16_t kept = flags & kKeptComponentFlags;
    if (flags & kArgsAreXyValues) {
      const ku::Point scale = scalesOffset(flags) ? offsetScale(matrix) : ku::Point(1, 1);
      matrix.e = argument1 * scale.x;
      matrix.f = argument2 * scale.y;
    } else {
      kept &= uint16_t(~(kScaledComponentOffset | kUnscaledComponentOffset));
      if (componentData && std::size_t(argument1) < gatheredCount &&
          std::size_t(argument2) < componentData->points.size()) {
        // The component's point is taken after its scale or rotation.
        const auto& own = componentData->points[std::size_t(argument2)];
        const ku::Point moved =
            ku::Matrix(matrix.a, matrix.b, matrix.c, matrix.d, 0, 0).map(ku::Point(own.x, own.y));
        const ku::Point target = gatheredPoint(std::size_t(argument1));
        matrix.e = target.x - moved.x;
        matrix.f = target.y - moved.y;
      }
    }
    if (componentData) {
      place({componentData, matrix});
      gatheredCount += componentData->points.size();
    }
    // The model draws every glyph moved by its ink shift; the component's
    // placement takes back the component's shift and adds the composite's
    // (componentOffset undoes this when the record is written).
    // (The composite's data is marked as an outline only once it is read.)
    const ku::Point placed = modelOffset(matrix, int(data.leftSideBearing) - int(data.xMin),
                                         componentData ? componentData->inkShift() : 0);
    matrix.e = placed.x;
    matrix.f = placed.y;

    glyph.components.emplace_back(component->name.empty() ? std::to_string(componentIndex) : component->name,
                                  matrix);
    glyph.components.back().trueTypeFlags = kept;
  } while (flags & kMoreComponents);

  if (flags & kWeHaveInstructions) takeBytes(in, data.instructions, in.u16());
}

ku::Point tGlyf::modelOffset(const ku::Matrix& m, int own, int theirs) {
  return ku::Point(m.e + own - m.a * theirs, m.f - m.b * theirs);
}

ku::Point tGlyf::componentOffset(const ku::Matrix& m, const ku::TrueTypeData& composite,
                                 const ku::TrueTypeData* component) {
  const int own = composite.inkShift(), theirs = component ? component->inkShift() : 0;
  return ku::Point(m.e - own + m.a * theirs, m.f + m.b * theirs);
}

// --- recalculation ------------------------------------------------------------------

std::vector<uint8_t> tGlyf::pointFlags(const std::vector<ku::TrueTypePoint>& points, std::size_t count) {
  std::vector<uint8_t> flags;
  pointFlags(points, count, flags);
  return flags;
}

void tGlyf::pointFlags(const std::vector<ku::TrueTypePoint>& points, std::size_t count, std::vector<uint8_t>& flags) {
  count = std::min(count, points.size());
  flags.resize(count);
  int previousX = 0, previousY = 0;
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t f = points[i].flags & kOnCurve;
    const int dx = points[i].x - previousX, dy = points[i].y - previousY;
    if (dx == 0)
      f |= kXSameOrPositive;
    else if (std::abs(dx) <= 255)
      f |= kXShortVector | (dx > 0 ? kXSameOrPositive : 0);
    if (dy == 0)
      f |= kYSameOrPositive;
    else if (std::abs(dy) <= 255)
      f |= kYShortVector | (dy > 0 ? kYSameOrPositive : 0);
    flags[i] = f;
    previousX = points[i].x;
    previousY = points[i].y;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if ((flags[i + 1] & kFlagBits) == (flags[i] & kFlagBits)) flags[i] |= kRepeat;
}

namespace {

struct CompositeTotals {
  uint32_t points = 0;
  uint32_t contours = 0;
  uint32_t composites = 0;
  ku::Rect box;
};

}  // namespace

void tGlyf::recalc() {
  if (!fontFile) throw Exception(Exception::kNoMaxp);
  tMaxp& maxpTable = fontFile->requirePrepared<tMaxp>("maxp", Exception::kNoMaxp);
  tHead& head = fontFile->requirePrepared<tHead>("head", Exception::kNoHead);
  if (glyphs.size() > 0xFFFF) throw Exception(Exception::kCountMismatch);
  maxp = &maxpTable;
  maxp->numGlyphs = uint16_t(glyphs.size());
  buildGlyphIndices();
  const bool hinted = hinting();
  auto raise = [](uint16_t& field, std::size_t value) {
    field = uint16_t(std::max<std::size_t>(field, std::min<std::size_t>(value, 0xFFFF)));
  };

  // Walks a component tree. Cycles and runaway depth are cut off: glyph
  // lists reach this from other sources than the reader.
  std::vector<int> path;
  bool needBox = false;  // the composite walked gets a computed box
  auto walk = [&](auto& self, const ku::Glyph& g, const ku::Matrix& m, CompositeTotals& totals) -> void {
    const ku::TrueTypeData* d = g.findTrueTypeData();
    if (d) {
      totals.points += uint32_t(d->points.size());
      totals.contours += uint32_t(d->endPtsOfContours.size());
    }
    if (!g.components.empty() && !(d && d->kind == ku::TrueTypeData::kDecomposed)) {
      ++totals.composites;
      for (const ku::Component& c : g.components) {
        const int i = getGlyphIndex(c.baseName);
        if (i < 0 || std::size_t(i) >= glyphs.size() || !glyphs[std::size_t(i)]) continue;
        if (path.size() >= kGlyfTotalsDepth || std::find(path.begin(), path.end(), i) != path.end()) continue;
        path.push_back(i);
        self(self, *glyphs[std::size_t(i)], c.matrix.multiplied(m), totals);
        path.pop_back();
      }
    } else if (d && (d->kind == ku::TrueTypeData::kOutline || d->kind == ku::TrueTypeData::kDecomposed)) {
      // The mapped points: the mapped corners of a rotated or sheared
      // component's box reach past its outline.
      if (needBox) {
        const int shift = d->inkShift();
        for (const ku::TrueTypePoint& p : d->points) totals.box.add(m.map(ku::Point(p.x + shift, p.y)));
      }
    }
  };

  std::vector<std::size_t> flagged;  // glyphs whose point flags are checked
  for (std::size_t index = 0; index < glyphs.size(); ++index) {
    ku::Glyph* glyph = glyphs[index];
    if (!glyph) continue;
    // Only a composite's box is written back; the other glyphs are read.
    const ku::TrueTypeData* found = std::as_const(*glyph).findTrueTypeData();
    const bool composite =
        !glyph->components.empty() && (!found || found->kind != ku::TrueTypeData::kDecomposed);
    ku::TrueTypeData* edited = composite || !found ? glyph->trueTypeData() : nullptr;
    const ku::TrueTypeData& data = edited ? *edited : *found;
    if (composite) {
      raise(maxp->maxComponentElements, glyph->components.size());
      CompositeTotals totals;
      // A composite read from 'glyf' keeps its stored box: renderers place
      // the glyph by it, so a new box would move the ink. A stored box
      // whose minimum lies past its maximum holds nothing and is refused by
      // validators: it is made again from the parts, as for the composites
      // the export made.
      const bool stored = edited->kind == ku::TrueTypeData::kOutline;
      const bool storedBoxHolds = edited->xMin <= edited->xMax && edited->yMin <= edited->yMax;
      needBox = !stored || !storedBoxHolds;
      path.assign(1, int(index));
      walk(walk, *glyph, ku::Matrix(), totals);
      // The side bearing of a composite the export made follows its box;
      // one read keeps its origin (the box's left edge less the bearing)
      // where the source put it.
      const int16_t storedXMin = edited->xMin;
      if (needBox && totals.box.isValid()) {
        const auto i = uint32_t(index);
        edited->xMin = roundToShort(totals.box.x0, "box", i);
        edited->yMin = roundToShort(totals.box.y0, "box", i);
        edited->xMax = roundToShort(totals.box.x1, "box", i);
        edited->yMax = roundToShort(totals.box.y1, "box", i);
        if (!stored) edited->leftSideBearing = edited->xMin;
      } else if (needBox && stored) {
        edited->xMin = edited->yMin = edited->xMax = edited->yMax = 0;
      }
      if (needBox && stored)
        edited->leftSideBearing =
            ku::clampTo<int16_t>(double(edited->leftSideBearing) + double(edited->xMin) - double(storedXMin));
      raise(maxp->maxComponentDepth, totals.composites);
      raise(maxp->maxCompositePoints, totals.points);
      raise(maxp->maxCompositeContours, totals.contours);
    }
    if (data.kind == ku::TrueTypeData::kOutline || data.kind == ku::TrueTypeData::kDecomposed) {
      raise(maxp->maxPoints, data.points.size());
      raise(maxp->maxContours, data.endPtsOfContours.size());
      if (hinted) raise(maxp->maxSizeOfInstructions, data.instructions.size());
      head.xMin = std::min(head.xMin, data.xMin);
      head.yMin = std::min(head.yMin, data.yMin);
      head.xMax = std::max(head.xMax, data.xMax);
      head.yMax = std::max(head.yMax, data.yMax);
      if (!data.endPtsOfContours.empty()) flagged.push_back(index);
    }
  }
  setPointFlags(flagged);
  state = kRecalculated;
}

void tGlyf::setPointFlags(const std::vector<std::size_t>& indices) {
  // A glyph gets its own copy of shared data before its flags change
  // (unless no one reads them: sharedFlagsUnread), and a glyph listed
  // twice must not be written from two threads: both are left to this
  // thread, after the others are done on the workers.
  std::vector<const ku::Glyph*> sorted;
  sorted.reserve(indices.size());
  for (std::size_t index : indices) sorted.push_back(glyphs[index]);
  std::sort(sorted.begin(), sorted.end());
  auto listedTwice = [&sorted](const ku::Glyph* g) {
    const auto range = std::equal_range(sorted.begin(), sorted.end(), g);
    return range.second - range.first > 1;
  };
  std::vector<uint8_t> later(indices.size(), 0);
  auto update = [&](std::size_t k, bool onWorker) {
    ku::Glyph& glyph = *glyphs[indices[k]];
    const ku::TrueTypeData& data = *std::as_const(glyph).findTrueTypeData();
    if (sharedFlagsUnread && data.refCount() > 1) return;
    // One flag buffer per thread, its room kept from glyph to glyph.
    thread_local std::vector<uint8_t> flags;
    pointFlags(data.points, data.points.size(), flags);
    bool same = flags.size() == data.points.size();
    for (std::size_t i = 0; same && i < flags.size(); ++i) same = data.points[i].flags == flags[i];
    if (same) return;
    if (onWorker && (data.refCount() > 1 || listedTwice(&glyph))) {
      later[k] = 1;
      return;
    }
    ku::TrueTypeData& own = *glyph.trueTypeData();
    for (std::size_t i = 0; i < flags.size(); ++i) own.points[i].flags = flags[i];
  };
  ku::forEachItem(indices.size(), [&](std::size_t k, unsigned) { update(k, true); });
  for (std::size_t k = 0; k < indices.size(); ++k)
    if (later[k]) update(k, false);
}

// --- writing ------------------------------------------------------------------------

uint16_t tGlyf::componentFlags(int remaining, const ku::TrueTypeData* data, const ku::Matrix& m) const {
  uint16_t flags = kArgsAreXyValues;
  if (remaining > 0)
    flags |= kMoreComponents;
  else if (data && !data->instructions.empty() && hinting())
    flags |= kWeHaveInstructions;
  if (std::abs(std::round(m.e)) > 127 || std::abs(std::round(m.f)) > 127) flags |= kArg1And2AreWords;
  if (m.b != 0 || m.c != 0)
    flags |= kWeHaveATwoByTwo;
  else if (m.a != m.d)
    flags |= kWeHaveAnXAndYScale;
  else if (m.a != 1)
    flags |= kWeHaveAScale;
  return flags;
}

namespace {

// Glyph records encoded together on the workers before they are written in
// glyph order; bounds the room their buffers take at once.
constexpr std::size_t kRecordsTogether = 4096;
// The stage the writing of the records reports to the progress callback.
constexpr int kPutProgressStage = 4;
// Points encoded in about the time of one light step of the workers.
constexpr std::size_t kPointsPerStep = 25;
// The heap keeps what is freed for reuse, and nothing in put reuses the
// outlines' room (the table's bytes grow in a block of their own): the
// pages are given back once this much has been let go since the last time.
// Giving back costs a system call and a flush of every thread's address
// cache per free range, so not after every batch; the peak of a CJK face
// grows by a few megabytes for it. What is let go after the last time
// stays with the heap: nothing after 'glyf' comes near its peak.
constexpr std::size_t kReleasedBeforeReturn = std::size_t{12} << 20;

// At least the bytes of the glyph's record and its padding: every point
// at its largest (a flag byte and two words).
std::size_t recordBound(const ku::Glyph& glyph, const ku::TrueTypeData& data) {
  const std::size_t header = 10 + 2 + data.instructions.size() + 3;
  if (glyph.components.empty() || data.kind == ku::TrueTypeData::kDecomposed)
    return header + 2 * data.endPtsOfContours.size() + 5 * data.points.size();
  // flags, index, two word offsets and a 2x2 matrix per component.
  return header + 16 * glyph.components.size();
}

}  // namespace

void tGlyf::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.requireOutput();
  buildGlyphIndices();

  // Records are encoded on the workers, a batch at a time, then laid out
  // in glyph order; the log lines and the failure of the first bad glyph
  // come as a run in glyph order gives them. The output buffer gets its
  // room once, from a bound on every record's size.
  if (out.sink) {
    std::size_t bound = out.sink->size();
    for (const ku::Glyph* glyph : glyphs)
      if (const ku::TrueTypeData* data = glyph ? glyph->findTrueTypeData() : nullptr)
        bound += recordBound(*glyph, *data);
    if (bound + 1 > out.sink->capacity()) {
      out.sink->reserve(bound + 1);
      // A big font's table is tens of megabytes written once, front to back.
      ku::preferLargePages(out.sink->data(), out.sink->capacity());
    }
  }
  std::vector<std::vector<uint8_t>> records(std::min(glyphs.size(), kRecordsTogether));
  // Per record of a batch: its flag taking a component's metrics was
  // dropped. The glyphs are named in one line at the end.
  std::vector<char> metricsDropped(records.size());
  ku::LoggedNames metricsDroppedNames(10);

  // A glyph listed again further on keeps its outline for that record.
  std::vector<bool> listedAgain;
  if (releaseOutlinesWhenPut) {
    std::vector<std::pair<const ku::Glyph*, std::size_t>> listed;
    listed.reserve(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i)
      if (glyphs[i]) listed.emplace_back(glyphs[i], i);
    std::sort(listed.begin(), listed.end());
    listedAgain.assign(glyphs.size(), false);
    for (std::size_t k = 0; k + 1 < listed.size(); ++k)
      if (listed[k].first == listed[k + 1].first) listedAgain[listed[k].second] = true;
  }

  const std::streamoff start = out.tellp();
  std::vector<tLoca::GlyphLocation> written(glyphs.size() + 1);
  // Bytes of outlines let go since the heap last gave its pages back.
  std::size_t released = 0;
  for (std::size_t first = 0; first < glyphs.size(); first += kRecordsTogether) {
    // A large font's records take seconds: the caller hears of each batch
    // and may stop the writing.
    if (first > 0 && fontFile && fontFile->progress &&
        fontFile->progress(kPutProgressStage, static_cast<int>(100 * first / glyphs.size())))
      throw Exception(Exception::kCancelled);
    const std::size_t count = std::min(kRecordsTogether, glyphs.size() - first);
    // A record takes about one light step per few dozen points: a CJK
    // face's batches spread over every worker, a Latin font's over a few.
    std::size_t points = 0;
    for (std::size_t k = 0; k < count; ++k)
      // Read only: asked of the glyph as editable, shared data would be
      // copied.
      if (const ku::TrueTypeData* data =
              glyphs[first + k] ? std::as_const(*glyphs[first + k]).findTrueTypeData() : nullptr)
        points += data->points.size();
    const std::size_t recordCost = std::max<std::size_t>(1, points / count / kPointsPerStep);
    ku::forEachItem(count, [&](std::size_t k, unsigned) {
      std::vector<uint8_t>& record = records[k];
      record.clear();
      metricsDropped[k] = 0;
      const ku::Glyph* glyph = glyphs[first + k];
      if (!glyph) return;
      const ku::TrueTypeData* data = glyph->findTrueTypeData();
      if (!data) throw Exception(Exception::kNoTrueTypeData, "glyph \"" + glyph->name + "\"");
      Stream recordOut(&record);
      if (glyph->components.empty() || data->kind == ku::TrueTypeData::kDecomposed) {
        writeSimple(recordOut, *data, uint32_t(first + k));
      } else {
        record.reserve(recordBound(*glyph, *data));
        metricsDropped[k] = writeComposite(recordOut, *glyph, *data, uint32_t(first + k));
      }
    }, recordCost);
    for (std::size_t k = 0; k < count; ++k) {
      if (metricsDropped[k]) {
        const std::string& name = glyphs[first + k]->name;
        metricsDroppedNames.add(name.empty() ? "glyph " + std::to_string(first + k) : name);
      }
      const std::streamoff at = out.tellp();
      tLoca::GlyphLocation& location = written[first + k];
      location.offset = uint32_t(at - start);
      if (!glyphs[first + k]) continue;
      out.write(records[k].data(), records[k].size());
      pad(&out);
      location.length = uint32_t(out.tellp() - at);
    }
    if (releaseOutlinesWhenPut) released += releaseOutlines(first, count, listedAgain);
    if (released >= kReleasedBeforeReturn) {
      ku::returnFreedMemory();
      released = 0;
    }
  }
  if (!metricsDroppedNames.empty())
    logLine("glyf: " + std::to_string(metricsDroppedNames.count()) +
            " composite glyph(s) whose advance no longer matches the component whose metrics they took; that "
            "component's flag is dropped: " + metricsDroppedNames.text());
  const std::streamoff end = out.tellp();
  written.back().offset = uint32_t(end - start);
  // A font whose glyphs are all empty (a bitmap-only font) still gets glyf
  // bytes: sanitisers and Windows refuse a zero-length table. 'loca' keeps
  // ending at 0, so the filler belongs to no glyph.
  if (end == start) out.putByte(0);
  locations = std::move(written);
  state = kWritten;
}

std::size_t tGlyf::releaseOutlines(std::size_t first, std::size_t count, const std::vector<bool>& listedAgain) {
  std::size_t bytes = 0;
  for (std::size_t k = first; k < first + count; ++k) {
    if (listedAgain[k]) continue;
    ku::Glyph* glyph = glyphs[k];
    const ku::TrueTypeData* data = glyph ? std::as_const(*glyph).findTrueTypeData() : nullptr;
    // Data shared with another glyph (a copy's source) is not this
    // table's to let go.
    if (!data || data->refCount() > 1) continue;
    ku::TrueTypeData& own = *glyph->trueTypeData();
    bytes += own.points.capacity() * sizeof(ku::TrueTypePoint) +
             own.endPtsOfContours.capacity() * sizeof(std::uint16_t) + own.instructions.capacity() +
             own.hintCommands.capacity();
    std::vector<ku::TrueTypePoint>().swap(own.points);
    std::vector<std::uint16_t>().swap(own.endPtsOfContours);
    std::vector<std::uint8_t>().swap(own.instructions);
    std::vector<char>().swap(own.hintCommands);
  }
  return bytes;
}

void tGlyf::writeSimple(Stream& out, const ku::TrueTypeData& data, uint32_t position) {
  if (data.kind == ku::TrueTypeData::kNoOutline || data.endPtsOfContours.empty()) return;
  // Made only for a log line: most glyphs never need it.
  auto name = [position] { return "glyf: glyph " + std::to_string(position); };
  if (!data.hasValidContours()) {
    logLine(name() + " has contour end points that do not increase or reach past its points; written empty");
    return;
  }
  if (data.endPtsOfContours.size() > 0x7FFF) {
    logLine(name() + " has more than 32767 contours; written empty");
    return;
  }
  const std::size_t count = std::size_t(data.endPtsOfContours.back()) + 1;
  // One flag buffer per thread, its room kept from glyph to glyph.
  thread_local std::vector<uint8_t> flags;
  pointFlags(data.points, count, flags);
  // The record gets room for its exact size: the bound of five bytes a
  // point would hold many times the record where runs of one flag and
  // coordinates that stay put store points in few bytes or none.
  if (out.sink) {
    std::size_t flagBytes = 0;
    uint64_t coordinateBytes = 0;  // x in the low half, y in the high
    for (std::size_t i = 0; i < count;) {
      const std::size_t run = repeatsAfter(flags, i, count);
      flagBytes += run > 0 ? 2 : 1;
      coordinateBytes += (run + 1) * kCoordinateBytes[flags[i] & kFlagBits];
      i += 1 + run;
    }
    out.sink->reserve(out.sink->size() + 12 + 2 * data.endPtsOfContours.size() + data.instructions.size() +
                      flagBytes + (coordinateBytes & 0xFFFFFFFFu) + (coordinateBytes >> 32));
  }

  out.putShort(int16_t(data.endPtsOfContours.size()));
  out.putShort(data.xMin);
  out.putShort(data.yMin);
  out.putShort(data.xMax);
  out.putShort(data.yMax);
  for (uint16_t e : data.endPtsOfContours) out.putUShort(e);
  if (hinting() && !data.instructions.empty() && data.instructions.size() <= 0xFFFF) {
    out.putUShort(uint16_t(data.instructions.size()));
    out.write(data.instructions.data(), data.instructions.size());
  } else {
    if (data.instructions.size() > 0xFFFF) logLine(name() + ": instructions longer than 65535 bytes left out");
    out.putUShort(0);
  }
  // One flag byte per run of equal flags, with a repeat count when the
  // run is longer than one point; runs longer than a count byte can say
  // start a new flag byte.
  for (std::size_t i = 0; i < count;) {
    const uint8_t f = flags[i] & kFlagBits;
    const std::size_t run = repeatsAfter(flags, i, count);
    if (run > 0) {
      out.putByte(f | kRepeat);
      out.putByte(uint8_t(run));
    } else {
      out.putByte(f);
    }
    i += 1 + run;
  }
  auto coordinates = [&](bool isX) {
    const uint8_t shortBit = isX ? kXShortVector : kYShortVector;
    const uint8_t sameBit = isX ? kXSameOrPositive : kYSameOrPositive;
    int previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int v = isX ? data.points[i].x : data.points[i].y;
      const int delta = v - previous;
      previous = v;
      if (flags[i] & shortBit)
        out.putByte(uint8_t(std::abs(delta)));
      else if (!(flags[i] & sameBit))
        out.putShort(int16_t(delta));
    }
  };
  coordinates(true);
  coordinates(false);
}

bool tGlyf::writeComposite(Stream& out, const ku::Glyph& glyph, const ku::TrueTypeData& data, uint32_t position) {
  std::vector<const ku::Component*> components;
  for (const ku::Component& c : glyph.components)
    // A zero scale draws nothing; a quarter turn (scales 0 beside the
    // rotation) is written as its two-by-two.
    if ((c.matrix.a != 0 && c.matrix.d != 0) || c.matrix.b != 0 || c.matrix.c != 0) components.push_back(&c);
  const uint32_t index = position;
  if (components.empty()) {
    // A composite record needs at least one component.
    logLine("glyf: glyph " + std::to_string(index) + " has no component that can be written; written empty");
    return false;
  }
  out.putShort(-1);
  out.putShort(data.xMin);
  out.putShort(data.yMin);
  out.putShort(data.xMax);
  out.putShort(data.yMax);
  uint16_t flags = 0;
  bool metricsDropped = false;
  for (std::size_t k = 0; k < components.size(); ++k) {
    const int componentIndex = getGlyphIndex(components[k]->baseName);
    if (componentIndex < 0) throw Exception(Exception::kGlyphIndexRange);
    ku::Matrix m = components[k]->matrix;
    const ku::Glyph* componentGlyph =
        std::size_t(componentIndex) < glyphs.size() ? glyphs[std::size_t(componentIndex)] : nullptr;
    const ku::TrueTypeData* componentData =
        componentGlyph ? std::as_const(*componentGlyph).findTrueTypeData() : nullptr;
    const ku::Point stored = componentOffset(m, data, componentData);
    m.e = stored.x;
    m.f = stored.y;
    uint16_t kept = components[k]->trueTypeFlags & kKeptComponentFlags;
    if (scalesOffset(kept)) {
      const ku::Point scale = offsetScale(m);
      if (scale.x != 0 && scale.y != 0) {
        m.e /= scale.x;
        m.f /= scale.y;
      } else {
        // A flat component: the offset is written as it is drawn.
        kept &= uint16_t(~kScaledComponentOffset);
      }
    }
    if ((kept & kUseMyMetrics) && (!componentData || componentData->advanceWidth != data.advanceWidth)) {
      // The composite would take the component's advance in place of its own.
      kept &= uint16_t(~kUseMyMetrics);
      metricsDropped = true;
    }
    flags = uint16_t(componentFlags(int(components.size() - 1 - k), &data, m) | kept);
    out.putUShort(flags);
    out.putUShort(uint16_t(componentIndex));
    const int16_t e = roundToShort(m.e, "component offset", index);
    const int16_t f = roundToShort(m.f, "component offset", index);
    if (flags & kArg1And2AreWords) {
      out.putShort(e);
      out.putShort(f);
    } else {
      out.putUShort(uint16_t(((e & 0xFF) << 8) | (f & 0xFF)));
    }
    if (flags & kWeHaveATwoByTwo) {
      for (double v : {m.a, m.b, m.c, m.d}) out.putUShort(toF2Dot14(v, index));
    } else if (flags & kWeHaveAnXAndYScale) {
      out.putUShort(toF2Dot14(m.a, index));
      out.putUShort(toF2Dot14(m.d, index));
    } else if (flags & kWeHaveAScale) {
      out.putUShort(toF2Dot14(m.a, index));
    }
  }
  if ((flags & kWeHaveInstructions) && data.instructions.size() <= 0xFFFF) {
    out.putUShort(uint16_t(data.instructions.size()));
    out.write(data.instructions.data(), data.instructions.size());
  } else if (flags & kWeHaveInstructions) {
    out.putUShort(0);
  }
  return metricsDropped;
}

}  // namespace ot

#include "web/ctfencoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/glyphdata.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/tables/tglyf.h"
#include "web/ctfnumbers.h"
#include "web/mtxcontainer.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

namespace {

constexpr uint8_t kNpushb = 0x40;
constexpr uint8_t kNpushw = 0x41;
constexpr uint8_t kPushb = 0xB0;  // PUSHB[0] .. 0xB7 PUSHB[7]
constexpr uint8_t kPushw = 0xB8;  // PUSHW[0] .. 0xBF PUSHW[7]

// Point flags of glyf records.
constexpr uint8_t kOnCurve = ot::tGlyf::kOnCurve;
constexpr uint8_t kXShort = ot::tGlyf::kXShortVector;
constexpr uint8_t kYShort = ot::tGlyf::kYShortVector;
constexpr uint8_t kRepeat = ot::tGlyf::kRepeat;
constexpr uint8_t kXSame = ot::tGlyf::kXSameOrPositive;
constexpr uint8_t kYSame = ot::tGlyf::kYSameOrPositive;
// A simple record that carries its box in front of its contour count.
constexpr int16_t kBoxedSimpleGlyph = 0x7FFF;
constexpr int kProgressStage = 2;

void putShort(std::vector<uint8_t>& out, int16_t v) { putUInt16(out, static_cast<uint16_t>(v)); }

// Signals a record that cannot be read; turned into kGlyphData.
struct BadRecord {};

// A simple glyph record's `count` point flags, each repeat run written out.
std::vector<uint8_t> readFlags(ot::Reader& in, std::size_t count) {
  std::vector<uint8_t> flags(count);
  for (std::size_t i = 0; i < count;) {
    const uint8_t flag = in.u8();
    flags[i++] = flag;
    if (!(flag & kRepeat)) continue;
    const std::size_t repeat = in.u8();
    if (repeat > count - i) throw BadRecord{};
    for (std::size_t k = 0; k < repeat; ++k) flags[i++] = flag;
  }
  return flags;
}

// A glyph's points as a renderer gathers them: a simple record's stored
// points, a composite's components placed by their offsets or matched
// points and transformed, rounded to whole units. `depth` bounds nesting.
struct GatheredGlyph {
  std::vector<int> xs, ys;
  std::vector<bool> onCurve;
  std::vector<uint16_t> ends;
};

void gatherPoints(std::span<const uint8_t> glyf, const std::vector<uint32_t>& offsets, std::size_t index, int depth,
                  GatheredGlyph& out) {
  if (index + 1 >= offsets.size() || depth > 16) throw BadRecord{};
  const uint32_t start = offsets[index], end = offsets[index + 1];
  if (start > end || end > glyf.size()) throw BadRecord{};
  if (start == end) return;
  ot::Reader in(glyf.subspan(start, end - start));
  const int16_t contours = in.s16();
  in.take(8);
  if (contours >= 0) {
    if (contours == 0) return;
    const std::size_t base = out.xs.size();
    int last = -1;
    for (int16_t c = 0; c < contours; ++c) {
      const uint16_t e = in.u16();
      if (int(e) <= last) throw BadRecord{};
      last = e;
      if (base + e > 0xFFFF) throw BadRecord{};
      out.ends.push_back(uint16_t(base + e));
    }
    const std::size_t count = std::size_t(last) + 1;
    in.take(in.u16());
    const std::vector<uint8_t> flags = readFlags(in, count);
    int x = 0, y = 0;
    std::vector<int> xs(count), ys(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (flags[i] & kXShort)
        x += (flags[i] & kXSame) ? in.u8() : -int(in.u8());
      else if (!(flags[i] & kXSame))
        x += in.s16();
      xs[i] = int16_t(x);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (flags[i] & kYShort)
        y += (flags[i] & kYSame) ? in.u8() : -int(in.u8());
      else if (!(flags[i] & kYSame))
        y += in.s16();
      ys[i] = int16_t(y);
    }
    for (std::size_t i = 0; i < count; ++i) {
      out.xs.push_back(xs[i]);
      out.ys.push_back(ys[i]);
      out.onCurve.push_back((flags[i] & kOnCurve) != 0);
    }
    return;
  }
  uint16_t flags = 0;
  do {
    flags = in.u16();
    const uint16_t component = in.u16();
    int argument1, argument2;
    if (flags & ot::tGlyf::kArg1And2AreWords) {
      argument1 = in.s16(), argument2 = in.s16();
    } else if (flags & ot::tGlyf::kArgsAreXyValues) {
      argument1 = int8_t(in.u8()), argument2 = int8_t(in.u8());
    } else {
      argument1 = in.u8(), argument2 = in.u8();
    }
    double a = 1, b = 0, c = 0, d = 1;
    auto f2dot14 = [&in] { return in.s16() / 16384.0; };
    if (flags & ot::tGlyf::kWeHaveAScale) {
      a = d = f2dot14();
    } else if (flags & ot::tGlyf::kWeHaveAnXAndYScale) {
      a = f2dot14(), d = f2dot14();
    } else if (flags & ot::tGlyf::kWeHaveATwoByTwo) {
      a = f2dot14(), b = f2dot14(), c = f2dot14(), d = f2dot14();
    }
    GatheredGlyph part;
    gatherPoints(glyf, offsets, component, depth + 1, part);
    std::vector<double> px(part.xs.size()), py(part.xs.size());
    for (std::size_t i = 0; i < part.xs.size(); ++i) {
      px[i] = a * part.xs[i] + c * part.ys[i];
      py[i] = b * part.xs[i] + d * part.ys[i];
    }
    double dx = 0, dy = 0;
    if (flags & ot::tGlyf::kArgsAreXyValues) {
      dx = argument1, dy = argument2;
    } else if (std::size_t(argument1) < out.xs.size() && std::size_t(argument2) < px.size()) {
      dx = out.xs[std::size_t(argument1)] - px[std::size_t(argument2)];
      dy = out.ys[std::size_t(argument1)] - py[std::size_t(argument2)];
    }
    const std::size_t base = out.xs.size();
    for (std::size_t i = 0; i < px.size(); ++i) {
      out.xs.push_back(int(std::lround(px[i] + dx)));
      out.ys.push_back(int(std::lround(py[i] + dy)));
      out.onCurve.push_back(part.onCurve[i]);
    }
    for (uint16_t e : part.ends) {
      if (base + e > 0xFFFF) throw BadRecord{};
      out.ends.push_back(uint16_t(base + e));
    }
  } while (flags & ot::tGlyf::kMoreComponents);
}

// The simple record that draws a composite record's glyph: its gathered
// points, its stored box and its own program.
std::vector<uint8_t> flattenedRecord(std::span<const uint8_t> glyf, const std::vector<uint32_t>& offsets,
                                     std::size_t index) {
  GatheredGlyph points;
  gatherPoints(glyf, offsets, index, 0, points);
  const uint32_t start = offsets[index];
  ot::Reader in(glyf.subspan(start, offsets[index + 1] - start));
  in.s16();
  const std::span<const uint8_t> box = in.take(8);
  std::span<const uint8_t> program;
  uint16_t flags = 0;
  do {
    const ComponentRecord component = takeComponent(in);
    flags = component.flags;
  } while (flags & ot::tGlyf::kMoreComponents);
  if (flags & ot::tGlyf::kWeHaveInstructions) program = in.take(in.u16());
  std::vector<uint8_t> record;
  if (points.ends.empty() || points.ends.size() > 0x7FFE) return record;
  putShort(record, int16_t(points.ends.size()));
  record.insert(record.end(), box.begin(), box.end());
  for (uint16_t e : points.ends) putUInt16(record, e);
  putUInt16(record, uint16_t(program.size()));
  record.insert(record.end(), program.begin(), program.end());
  for (bool on : points.onCurve) record.push_back(on ? kOnCurve : 0);
  int previous = 0;
  for (int x : points.xs) putShort(record, int16_t(x - previous)), previous = x;
  previous = 0;
  for (int y : points.ys) putShort(record, int16_t(y - previous)), previous = y;
  return record;
}

}  // namespace

void CtfEncoder::encodeGlyphs(std::span<const uint8_t> glyf, const std::vector<uint32_t>& offsets) {
  if (offsets.empty()) return;
  const std::size_t count = offsets.size() - 1;
  // Room for the whole stream at once: each point takes a flag byte and at
  // least one data byte here, however few bytes 'glyf' spends on it (runs
  // of one flag, coordinates that stay put), and growing step by step
  // would leave every outgrown buffer behind in the heap.
  std::size_t points = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (offsets[i] > offsets[i + 1] || offsets[i + 1] > glyf.size()) continue;  // refused below
    const ot::Reader record(glyf.subspan(offsets[i], offsets[i + 1] - offsets[i]));
    if (!record.hasAt(0, 2)) continue;
    const int16_t contours = int16_t(record.u16At(0));
    if (contours > 0 && record.hasAt(10 + 2 * std::size_t(contours - 1), 2))
      points += std::size_t(record.u16At(10 + 2 * std::size_t(contours - 1))) + 1;
  }
  glyphs_.reserve(glyphs_.size() + glyf.size() + 2 * points);
  // The last glyph with a record: the empty glyphs after it go out as two
  // bytes each, too few to keep a decoder that reads a composite short from
  // running off the end of the data.
  std::size_t last = count;
  for (std::size_t i = count; i > 0; --i)
    if (offsets[i - 1] < offsets[i]) {
      last = i - 1;
      break;
    }
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 100 == 0 && progress_ && progress_(kProgressStage, static_cast<int>(100 * i / count)))
      throw ot::Exception(ot::Exception::kCancelled);
    const uint32_t start = offsets[i], end = offsets[i + 1];
    if (start > end || end > glyf.size())
      throw Exception(Exception::kGlyphData, "unexpected exception writing glyph data");
    const std::span<const uint8_t> record = glyf.subspan(start, end - start);
    if (i == last && record.size() >= 2 && int16_t(record[0] << 8 | record[1]) < 0) {
      // The last glyph as a simple glyph: decoders that count the bytes
      // they copy from a component record short (libeot) would cut a
      // composite there. Its components' own programs are not carried.
      std::vector<uint8_t> flat;
      try {
        flat = flattenedRecord(glyf, offsets, i);
      } catch (const BadRecord&) {
      } catch (const ot::Exception& e) {
        if (e.code == ot::Exception::kCancelled) throw;
      }
      if (!flat.empty()) {
        logLine("EOT output: the last glyph, a composite, is written with its components' outlines joined "
                "(decoders cut a composite short at the end of the glyph data); their own instructions are "
                "left out");
        encodeGlyph(flat);
        continue;
      }
    }
    encodeGlyph(record);
  }
}

void CtfEncoder::encodeGlyph(std::span<const uint8_t> record) {
  if (record.empty()) {
    putShort(glyphs_, 0);
    return;
  }
  // A glyph goes out whole or not at all.
  const std::size_t glyphsMark = glyphs_.size(), dataMark = data_.size(), codeMark = code_.size();
  try {
    ot::Reader in(record);
    const int16_t contours = in.s16();
    if (contours < 0)
      encodeCompositeGlyph(in);
    else
      encodeSimpleGlyph(in, contours);
  } catch (const ot::Exception& e) {
    if (e.code == ot::Exception::kCancelled) throw;
    glyphs_.resize(glyphsMark), data_.resize(dataMark), code_.resize(codeMark);
    throw Exception(Exception::kGlyphData, "unexpected exception writing glyph data");
  } catch (const BadRecord&) {
    glyphs_.resize(glyphsMark), data_.resize(dataMark), code_.resize(codeMark);
    throw Exception(Exception::kGlyphData, "unexpected exception writing glyph data");
  }
}

void CtfEncoder::encodeSimpleGlyph(ot::Reader& in, int16_t contours) {
  const int16_t xMin = in.s16(), yMin = in.s16(), xMax = in.s16(), yMax = in.s16();
  if (contours == 0) {
    putShort(glyphs_, 0);
    return;
  }
  // The box goes out in front of the count only where needed: decoders
  // give other glyphs the box of their points.
  const std::size_t countAt = glyphs_.size();
  putShort(glyphs_, contours);
  int previous = -1;
  for (int16_t c = 0; c < contours; ++c) {
    const uint16_t end = in.u16();
    if (int(end) <= previous) throw BadRecord{};
    put255UShort(glyphs_, static_cast<uint16_t>(previous < 0 ? end : end - previous));
    previous = end;
  }
  const std::size_t count = std::size_t(previous) + 1;
  const std::span<const uint8_t> program = in.take(in.u16());

  const std::vector<uint8_t> flags = readFlags(in, count);
  std::vector<int> dx(count), dy(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] & kXShort)
      dx[i] = (flags[i] & kXSame) ? in.u8() : -int(in.u8());
    else if (!(flags[i] & kXSame))
      dx[i] = in.s16();
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] & kYShort)
      dy[i] = (flags[i] & kYSame) ? in.u8() : -int(in.u8());
    else if (!(flags[i] & kYSame))
      dy[i] = in.s16();
  }
  // A stored box that is not the box of the points (or a count that would
  // read as the marker of the boxed form) is carried: renderers place the
  // glyph by its box, so the decoded font must keep it to draw the glyph
  // where the source does.
  int x = 0, y = 0;
  int boxX0 = INT16_MAX, boxY0 = INT16_MAX, boxX1 = INT16_MIN, boxY1 = INT16_MIN;
  for (std::size_t i = 0; i < count; ++i) {
    x = int16_t(x + dx[i]), y = int16_t(y + dy[i]);
    boxX0 = std::min(boxX0, x), boxY0 = std::min(boxY0, y);
    boxX1 = std::max(boxX1, x), boxY1 = std::max(boxY1, y);
  }
  if (contours == kBoxedSimpleGlyph || boxX0 != xMin || boxY0 != yMin || boxX1 != xMax || boxY1 != yMax) {
    std::vector<uint8_t> boxed;
    putShort(boxed, kBoxedSimpleGlyph);
    putShort(boxed, contours);
    for (int16_t v : {xMin, yMin, xMax, yMax}) putShort(boxed, v);
    // In place of the plain count written above.
    glyphs_.erase(glyphs_.begin() + std::ptrdiff_t(countAt), glyphs_.begin() + std::ptrdiff_t(countAt + 2));
    glyphs_.insert(glyphs_.begin() + std::ptrdiff_t(countAt), boxed.begin(), boxed.end());
  }
  std::vector<uint8_t> data;
  data.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) encodeTriplet(dx[i], dy[i], (flags[i] & kOnCurve) != 0, glyphs_, data);
  glyphs_.insert(glyphs_.end(), data.begin(), data.end());
  splitPushData(program);
}

void CtfEncoder::encodeCompositeGlyph(ot::Reader& in) {
  putShort(glyphs_, -1);
  for (int k = 0; k < 4; ++k) putShort(glyphs_, in.s16());
  // Component records have the same form in both tables.
  uint16_t flags = 0;
  do {
    const ComponentRecord component = takeComponent(in);
    flags = component.flags;
    glyphs_.insert(glyphs_.end(), component.bytes.begin(), component.bytes.end());
  } while (flags & ot::tGlyf::kMoreComponents);
  if (flags & ot::tGlyf::kWeHaveInstructions) splitPushData(in.take(in.u16()));
}

void CtfEncoder::encodeTriplet(int dx, int dy, bool onCurve, std::vector<uint8_t>& flags, std::vector<uint8_t>& data) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int s = 2 * (dy >= 0) + (dx >= 0);
  int index;
  if (dx == 0 && ay < 1280) {
    index = 2 * (ay >> 8) + (dy >= 0);
    data.push_back(static_cast<uint8_t>(ay & 255));
  } else if (dy == 0 && ax < 1280) {
    index = 10 + 2 * (ax >> 8) + (dx >= 0);
    data.push_back(static_cast<uint8_t>(ax & 255));
  } else if (ax <= 64 && ay <= 64) {
    index = 20 + 16 * ((ax - 1) >> 4) + 4 * ((ay - 1) >> 4) + s;
    data.push_back(static_cast<uint8_t>((((ax - 1) & 15) << 4) | ((ay - 1) & 15)));
  } else if (ax <= 768 && ay <= 768) {
    index = 84 + 12 * ((ax - 1) >> 8) + 4 * ((ay - 1) >> 8) + s;
    data.push_back(static_cast<uint8_t>((ax - 1) & 255));
    data.push_back(static_cast<uint8_t>((ay - 1) & 255));
  } else if (ax <= 4095 && ay <= 4095) {
    index = 120 + s;
    data.push_back(static_cast<uint8_t>(ax >> 4));
    data.push_back(static_cast<uint8_t>(((ax & 15) << 4) | (ay >> 8)));
    data.push_back(static_cast<uint8_t>(ay & 255));
  } else {
    index = 124 + s;
    data.push_back(static_cast<uint8_t>(ax >> 8));
    data.push_back(static_cast<uint8_t>(ax & 255));
    data.push_back(static_cast<uint8_t>(ay >> 8));
    data.push_back(static_cast<uint8_t>(ay & 255));
  }
  flags.push_back(static_cast<uint8_t>(index + (onCurve ? 0 : 128)));
}

void CtfEncoder::encodeInstructions(const ku::TrueTypeData& data) { splitPushData(data.instructions); }

void CtfEncoder::splitPushData(std::span<const uint8_t> p) {
  const std::size_t n = p.size();
  if (n > kMaxProgramSize) throw Exception(Exception::kGlyphData, "unexpected exception writing glyph data");
  std::vector<int16_t> values;
  std::size_t i = 0;
  while (i + 1 < n) {
    const uint8_t op = p[i];
    std::size_t count = 0, start = 0, size = 1;
    if (op == kNpushb || op == kNpushw) {
      count = p[i + 1];
      start = i + 2;
      size = op == kNpushw ? 2 : 1;
    } else if (op >= kPushb && op < kPushw + 8) {
      count = (op & 7) + 1;
      start = i + 1;
      size = op >= kPushw ? 2 : 1;
    } else {
      break;
    }
    // An instruction cut off by the program's end stays in the code.
    if (start + size * count > n) break;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = start + size * k;
      values.push_back(size == 2 ? static_cast<int16_t>((p[at] << 8) | p[at + 1]) : static_cast<int16_t>(p[at]));
    }
    i = start + size * count;
  }
  // A program of at most 65535 bytes has fewer values and code bytes than
  // that, so both counts fit their 255UShort.
  put255UShort(glyphs_, static_cast<uint16_t>(values.size()));
  put255UShort(glyphs_, static_cast<uint16_t>(n - i));
  encodePushData(values, data_);
  code_.insert(code_.end(), p.begin() + i, p.end());
}

}  // namespace eot

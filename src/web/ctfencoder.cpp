#include "web/ctfencoder.h"

#include <cstdlib>
#include <string>

#include "model/glyphdata.h"
#include "opentype/core/exception.h"
#include "opentype/core/reader.h"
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
constexpr int16_t kSimpleWithBox = 0x7FFF;
constexpr int kProgressStage = 2;

void putShort(std::vector<uint8_t>& out, int16_t v) { putUInt16(out, static_cast<uint16_t>(v)); }

// Signals a record that cannot be read; turned into kGlyphData.
struct BadRecord {};

}  // namespace

void CtfEncoder::encodeGlyphs(std::span<const uint8_t> glyf, const std::vector<uint32_t>& offsets) {
  if (offsets.empty()) return;
  const std::size_t count = offsets.size() - 1;
  glyphs_.reserve(glyphs_.size() + glyf.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 100 == 0 && progress_ && progress_(kProgressStage, static_cast<int>(100 * i / count)))
      throw ot::Exception(ot::Exception::kCancelled);
    const uint32_t start = offsets[i], end = offsets[i + 1];
    if (start > end || end > glyf.size())
      throw Exception(Exception::kGlyphData, "unexpected exception writing glyph data");
    encodeGlyph(glyf.subspan(start, end - start));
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
  if (contours == kSimpleWithBox) {
    // The count itself would read as the marker of the boxed form.
    putShort(glyphs_, kSimpleWithBox);
    putShort(glyphs_, contours);
    for (int16_t v : {xMin, yMin, xMax, yMax}) putShort(glyphs_, v);
  } else {
    putShort(glyphs_, contours);
  }
  int previous = -1;
  for (int16_t c = 0; c < contours; ++c) {
    const uint16_t end = in.u16();
    if (int(end) <= previous) throw BadRecord{};
    put255UShort(glyphs_, static_cast<uint16_t>(previous < 0 ? end : end - previous));
    previous = end;
  }
  const std::size_t count = std::size_t(previous) + 1;
  const std::span<const uint8_t> program = in.take(in.u16());

  std::vector<uint8_t> flags(count);
  for (std::size_t i = 0; i < count;) {
    const uint8_t flag = in.u8();
    flags[i++] = flag;
    if (!(flag & kRepeat)) continue;
    const std::size_t repeat = in.u8();
    if (repeat > count - i) throw BadRecord{};
    for (std::size_t k = 0; k < repeat; ++k) flags[i++] = flag;
  }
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

#include "web/ctfdecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/tables/tglyf.h"
#include "web/ctfnumbers.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

namespace {

bool needsWord(int16_t value) { return static_cast<uint16_t>(value) > 255; }

std::size_t headerSize(std::size_t count) { return count >= 9 ? 2 : 1; }

// A simple record that carries its box in front of its contour count.
constexpr int16_t kSimpleWithBox = 0x7FFF;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A compact record that cannot be rebuilt.
struct CorruptGlyph {
  std::string reason;
};

}  // namespace

void appendPushInstructions(std::span<const int16_t> values, std::vector<uint8_t>& out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  // Shortest split into runs, from the end: cost[i] is the fewest bytes for
  // the values i .. n - 1, next[i] where the first run of that split ends.
  // Ties go to the longer run, so values that fit one instruction get one.
  std::vector<std::size_t> cost(n + 1, 0), next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) {
    cost[i] = std::numeric_limits<std::size_t>::max();
    bool words = false;
    for (std::size_t j = i + 1; j <= n && j - i <= kMaxPushRun; ++j) {
      words = words || needsWord(values[j - 1]);
      const std::size_t count = j - i;
      const std::size_t c = headerSize(count) + count * (words ? 2 : 1) + cost[j];
      if (c <= cost[i]) {
        cost[i] = c;
        next[i] = j;
      }
    }
  }
  for (std::size_t i = 0; i < n; i = next[i]) {
    const std::size_t count = next[i] - i;
    bool words = false;
    for (std::size_t k = i; k < next[i]; ++k) words = words || needsWord(values[k]);
    if (count >= 9) {
      out.push_back(words ? 0x41 : 0x40);  // NPUSHW / NPUSHB
      out.push_back(static_cast<uint8_t>(count));
    } else {
      out.push_back(static_cast<uint8_t>((words ? 0xB8 : 0xB0) + count - 1));  // PUSHW[k] / PUSHB[k]
    }
    for (std::size_t k = i; k < next[i]; ++k) {
      const uint16_t v = static_cast<uint16_t>(values[k]);
      if (words) out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    }
  }
}

void CtfDecoder::decodePushData(uint32_t pushCount, std::vector<int16_t>& values) {
  ot::Reader in = ot::Reader(data_).at(dataPosition_);
  eot::decodePushData(in, pushCount, values);
  dataPosition_ = in.pos();
}

void CtfDecoder::buildInstructions(std::vector<uint8_t>& out, uint32_t pushCount, uint32_t codeSize) {
  std::vector<int16_t> values;
  const std::size_t dataStart = dataPosition_;
  if (pushCount > 0) decodePushData(pushCount, values);
  if (codeSize > code_.size() - codePosition_) {
    dataPosition_ = dataStart;
    throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: a glyph program needs " +
                                                std::to_string(codeSize) + " code bytes, the code block has " +
                                                std::to_string(code_.size() - codePosition_) + " left.");
  }
  appendPushInstructions(values, out);
  out.insert(out.end(), code_.begin() + codePosition_, code_.begin() + codePosition_ + codeSize);
  codePosition_ += codeSize;
}

bool CtfDecoder::decodeGlyphs(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::vector<uint8_t>& glyf,
                              std::vector<uint32_t>& offsets) {
  std::size_t size = 0;
  return decodeEach(ctf, numGlyphs, glyf, &offsets, size);
}

bool CtfDecoder::rebuiltSize(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::size_t& size) {
  std::vector<uint8_t> record;
  return decodeEach(ctf, numGlyphs, record, nullptr, size);
}

bool CtfDecoder::decodeEach(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::vector<uint8_t>& glyf,
                            std::vector<uint32_t>* offsets, std::size_t& size) {
  glyf.clear();
  if (offsets) offsets->assign(1, 0);
  size = 0;
  ot::Reader in(ctf);
  uint16_t i = 0;
  try {
    for (; i < numGlyphs; ++i) {
      const std::size_t start = glyf.size();
      decodeGlyph(in, numGlyphs, glyf);
      glyf.resize((glyf.size() + 3) & ~std::size_t(3), 0);
      size += glyf.size() - start;
      if (size > UINT32_MAX) throw CorruptGlyph{"the glyf table grows beyond 4 GB"};
      if (offsets)
        offsets->push_back(static_cast<uint32_t>(size));
      else
        glyf.clear();
    }
    return true;
  } catch (const CorruptGlyph& e) {
    logLine("EOT: compact glyph " + std::to_string(i) + " is corrupt (" + e.reason + ")");
  } catch (const ot::Exception& e) {
    if (e.code != ot::Exception::kReadFailed) throw;
    logLine("EOT: compact glyph " + std::to_string(i) + " is corrupt (its data runs out)");
  } catch (const Exception& e) {
    logLine("EOT: compact glyph " + std::to_string(i) + " is corrupt (" + e.message + ")");
  }
  return false;
}

void CtfDecoder::decodeGlyph(ot::Reader& in, uint16_t numGlyphs, std::vector<uint8_t>& glyf) {
  const int16_t k = in.s16();
  if (k < 0)
    decodeCompositeGlyph(in, numGlyphs, glyf);
  else if (k == kSimpleWithBox)
    decodeSimpleGlyph(in, in.s16(), true, glyf);
  else
    decodeSimpleGlyph(in, k, false, glyf);
}

void CtfDecoder::decodeSimpleGlyph(ot::Reader& in, int16_t contours, bool haveBox, std::vector<uint8_t>& glyf) {
  int16_t box[4] = {0, 0, 0, 0};
  if (haveBox)
    for (int16_t& v : box) v = in.s16();
  if (contours < 0) throw CorruptGlyph{"a negative contour count"};
  if (contours == 0) return;
  std::vector<uint16_t> ends(static_cast<std::size_t>(contours));
  uint32_t end = 0;
  for (int16_t c = 0; c < contours; ++c) {
    const uint16_t step = get255UShort(in);
    if (c > 0 && step == 0) throw CorruptGlyph{"its contour ends do not increase"};
    end += step;
    if (end > 0xFFFF) throw CorruptGlyph{"more than 65536 points"};
    ends[std::size_t(c)] = static_cast<uint16_t>(end);
  }
  const std::size_t count = std::size_t(end) + 1;
  // Every point takes a flag byte: a count beyond the record is corrupt
  // before anything is sized from it.
  if (!in.has(count)) throw CorruptGlyph{"its points run past the data"};
  const std::span<const uint8_t> flagBytes = in.take(count);
  std::vector<int16_t> xs(count), ys(count);
  std::vector<uint8_t> flags(count);
  int16_t x = 0, y = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const TripletStep step = decodeTriplet(in, flagBytes[p]);
    x = static_cast<int16_t>(x + step.dx);
    y = static_cast<int16_t>(y + step.dy);
    xs[p] = x, ys[p] = y;
    flags[p] = step.onCurve ? ot::tGlyf::kOnCurve : 0;
  }
  if (!haveBox) {
    box[0] = box[2] = xs[0];
    box[1] = box[3] = ys[0];
    for (std::size_t p = 1; p < count; ++p) {
      box[0] = std::min(box[0], xs[p]), box[2] = std::max(box[2], xs[p]);
      box[1] = std::min(box[1], ys[p]), box[3] = std::max(box[3], ys[p]);
    }
  }
  put16(glyf, static_cast<uint16_t>(contours));
  for (int16_t v : box) put16(glyf, static_cast<uint16_t>(v));
  for (uint16_t e : ends) put16(glyf, e);
  appendProgram(in, glyf);
  // Coordinates as short or long deltas, no repeated flags.
  std::vector<uint8_t> xBytes, yBytes;
  // One coordinate's delta: its flag bits, and its bytes when it has any.
  auto delta = [](int d, uint8_t shortBit, uint8_t sameBit, std::vector<uint8_t>& bytes) -> uint8_t {
    if (d == 0) return sameBit;
    if (d < -255 || d > 255) {
      put16(bytes, static_cast<uint16_t>(d));
      return 0;
    }
    bytes.push_back(static_cast<uint8_t>(d > 0 ? d : -d));
    return shortBit | (d > 0 ? sameBit : 0);
  };
  int16_t px = 0, py = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const int dx = static_cast<int16_t>(xs[p] - px), dy = static_cast<int16_t>(ys[p] - py);
    px = xs[p], py = ys[p];
    glyf.push_back(flags[p] | delta(dx, ot::tGlyf::kXShortVector, ot::tGlyf::kXSameOrPositive, xBytes) |
                   delta(dy, ot::tGlyf::kYShortVector, ot::tGlyf::kYSameOrPositive, yBytes));
  }
  glyf.insert(glyf.end(), xBytes.begin(), xBytes.end());
  glyf.insert(glyf.end(), yBytes.begin(), yBytes.end());
}

void CtfDecoder::decodeCompositeGlyph(ot::Reader& in, uint16_t numGlyphs, std::vector<uint8_t>& glyf) {
  put16(glyf, 0xFFFF);
  for (int k = 0; k < 4; ++k) put16(glyf, in.u16());
  uint16_t flags = 0;
  do {
    const ComponentRecord component = takeComponent(in);
    if (component.glyphIndex >= numGlyphs)
      throw CorruptGlyph{"component glyph " + std::to_string(component.glyphIndex) + " is not in the font"};
    flags = component.flags;
    glyf.insert(glyf.end(), component.bytes.begin(), component.bytes.end());
  } while (flags & ot::tGlyf::kMoreComponents);
  if (flags & ot::tGlyf::kWeHaveInstructions) appendProgram(in, glyf);
}

void CtfDecoder::appendProgram(ot::Reader& in, std::vector<uint8_t>& glyf) {
  const uint16_t pushCount = get255UShort(in);
  const uint16_t codeSize = get255UShort(in);
  std::vector<uint8_t> program;
  buildInstructions(program, pushCount, codeSize);
  if (program.size() > 0xFFFF) throw CorruptGlyph{"a glyph program longer than 65535 bytes"};
  put16(glyf, static_cast<uint16_t>(program.size()));
  glyf.insert(glyf.end(), program.begin(), program.end());
}

}  // namespace eot

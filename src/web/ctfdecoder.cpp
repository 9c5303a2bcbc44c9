#include "web/ctfdecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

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

// What a rebuilt record would hold, counted instead of written: the short
// loca decision needs the table's size alone.
struct RecordSize {
  std::size_t bytes = 0;
};

void put16(RecordSize& out, uint16_t) { out.bytes += 2; }
void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void append(RecordSize& out, std::span<const uint8_t> bytes) { out.bytes += bytes.size(); }
std::size_t sizeOf(const std::vector<uint8_t>& out) { return out.size(); }
std::size_t sizeOf(const RecordSize& out) { return out.bytes; }
void padTo4(std::vector<uint8_t>& out) { out.resize((out.size() + 3) & ~std::size_t(3), 0); }
void padTo4(RecordSize& out) { out.bytes = (out.bytes + 3) & ~std::size_t(3); }
void clear(std::vector<uint8_t>& out) { out.clear(); }
void clear(RecordSize& out) { out.bytes = 0; }

// The bytes a coordinate delta takes in a glyf record: none when it is 0,
// one up to 255 either way, else a word.
std::size_t deltaBytes(int d) { return d == 0 ? 0 : d < -255 || d > 255 ? 2 : 1; }

// A compact record that cannot be rebuilt.
struct CorruptGlyph {
  std::string reason;
};

// The shortest split of `values` into push instructions: next[i] is where
// the run that starts at i ends; returns the bytes of the whole split.
// A run of count values costs its header (1 byte up to 8 values, 2 from 9
// on) and a byte or a word per value, words when any of its values needs
// one. From the end, cost[i] is the least over the run ends j of
// header + count * width + cost[j]; ties go to the longer run, so values
// that fit one instruction get one. Runs of 1 to 8 values are tried one by
// one; for the longer ones the header is fixed and the least of
// cost[j] + width * j is kept in a window for each width (byte runs end
// before the first word value, word runs after it), so each value is
// handled a bounded number of times rather than once per run length.
std::size_t splitPushes(std::span<const int16_t> values, std::vector<std::size_t>* next) {
  const std::size_t n = values.size();
  if (next) next->assign(n + 1, n);
  if (n == 0) return 0;
  std::vector<std::size_t> cost(n + 1, 0);
  // Candidate run ends, oldest (largest end) first from `bottom`; the
  // newest, smallest end on top. Their keys grow from bottom to top, and
  // equal keys stay, as the older one has the longer run.
  struct Window {
    std::size_t width;
    std::vector<std::size_t> ends;
    std::size_t bottom = 0;
    std::size_t lowest;  // the smallest end added so far
    std::size_t key(const std::vector<std::size_t>& cost, std::size_t j) const { return cost[j] + width * j; }
    void addDownTo(std::size_t from, const std::vector<std::size_t>& cost) {
      while (lowest > from) {
        const std::size_t j = --lowest;
        const std::size_t k = key(cost, j);
        while (ends.size() > bottom && key(cost, ends.back()) > k) ends.pop_back();
        ends.push_back(j);
      }
    }
    // The best end up to `highest`, or `none` when there is none.
    std::size_t best(std::size_t highest, std::size_t none) {
      while (bottom < ends.size() && ends[bottom] > highest) ++bottom;
      return bottom < ends.size() ? ends[bottom] : none;
    }
  };
  Window bytes{1, {}, 0, n + 1}, words{2, {}, 0, n + 1};
  constexpr std::size_t kShortRun = 8;
  std::size_t firstWord = n;  // the first value at or after i that needs a word
  for (std::size_t i = n; i-- > 0;) {
    if (needsWord(values[i])) firstWord = i;
    std::size_t bestCost = std::numeric_limits<std::size_t>::max(), bestEnd = n;
    bool wide = false;
    for (std::size_t j = i + 1; j <= n && j - i <= kShortRun; ++j) {
      wide = wide || needsWord(values[j - 1]);
      const std::size_t c = headerSize(j - i) + (j - i) * (wide ? 2 : 1) + cost[j];
      if (c <= bestCost) bestCost = c, bestEnd = j;
    }
    const std::size_t longFrom = i + kShortRun + 1;
    if (longFrom <= n) {
      const std::size_t longTo = std::min(n, i + kMaxPushRun);
      // Byte runs end at the first word value at the latest, word runs
      // after it; a window's range only moves down as i does.
      bytes.addDownTo(longFrom, cost);
      words.addDownTo(std::max(longFrom, firstWord + 1), cost);
      for (Window* w : {&bytes, &words}) {
        const std::size_t highest = w == &bytes ? std::min(longTo, firstWord) : longTo;
        const std::size_t j = w->best(highest, n + 1);
        if (j > n || j < longFrom || (w == &words && j <= firstWord)) continue;
        const std::size_t c = headerSize(j - i) + (j - i) * w->width + cost[j];
        if (c < bestCost || (c == bestCost && j > bestEnd)) bestCost = c, bestEnd = j;
      }
    }
    cost[i] = bestCost;
    if (next) (*next)[i] = bestEnd;
  }
  return cost[0];
}

}  // namespace

void appendPushInstructions(std::span<const int16_t> values, std::vector<uint8_t>& out) {
  const std::size_t n = values.size();
  if (n == 0) return;
  std::vector<std::size_t> next;
  splitPushes(values, &next);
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

std::size_t pushInstructionsSize(std::span<const int16_t> values) { return splitPushes(values, nullptr); }

void CtfDecoder::decodePushData(uint32_t pushCount, std::vector<int16_t>& values) {
  ot::Reader in = ot::Reader(data_).at(dataPosition_);
  eot::decodePushData(in, pushCount, values);
  dataPosition_ = in.pos();
}

std::span<const uint8_t> CtfDecoder::takeProgram(uint32_t pushCount, uint32_t codeSize,
                                                 std::vector<int16_t>& values) {
  values.clear();
  const std::size_t dataStart = dataPosition_;
  if (pushCount > 0) decodePushData(pushCount, values);
  if (codeSize > code_.size() - codePosition_) {
    dataPosition_ = dataStart;
    throw Exception(Exception::kReadFailed, "Corrupt MicroType Express data: a glyph program needs " +
                                                std::to_string(codeSize) + " code bytes, the code block has " +
                                                std::to_string(code_.size() - codePosition_) + " left.");
  }
  const std::span<const uint8_t> code = code_.subspan(codePosition_, codeSize);
  codePosition_ += codeSize;
  return code;
}

void CtfDecoder::buildInstructions(std::vector<uint8_t>& out, uint32_t pushCount, uint32_t codeSize) {
  std::vector<int16_t> values;
  const std::span<const uint8_t> code = takeProgram(pushCount, codeSize, values);
  appendPushInstructions(values, out);
  out.insert(out.end(), code.begin(), code.end());
}

bool CtfDecoder::decodeGlyphs(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::vector<uint8_t>& glyf,
                              std::vector<uint32_t>& offsets) {
  std::size_t size = 0;
  return decodeEach(ctf, numGlyphs, glyf, &offsets, size);
}

bool CtfDecoder::rebuiltSize(std::span<const uint8_t> ctf, uint16_t numGlyphs, std::size_t& size) {
  RecordSize record;
  return decodeEach(ctf, numGlyphs, record, nullptr, size);
}

template <class Out>
bool CtfDecoder::decodeEach(std::span<const uint8_t> ctf, uint16_t numGlyphs, Out& glyf,
                            std::vector<uint32_t>* offsets, std::size_t& size) {
  clear(glyf);
  if (offsets) offsets->assign(1, 0);
  size = 0;
  ot::Reader in(ctf);
  uint16_t i = 0;
  try {
    for (; i < numGlyphs; ++i) {
      const std::size_t start = sizeOf(glyf);
      decodeGlyph(in, numGlyphs, glyf);
      padTo4(glyf);
      size += sizeOf(glyf) - start;
      if (size > UINT32_MAX) throw CorruptGlyph{"the glyf table grows beyond 4 GB"};
      if (offsets)
        offsets->push_back(static_cast<uint32_t>(size));
      else
        clear(glyf);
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

template <class Out>
void CtfDecoder::decodeGlyph(ot::Reader& in, uint16_t numGlyphs, Out& glyf) {
  const int16_t k = in.s16();
  if (k < 0)
    decodeCompositeGlyph(in, numGlyphs, glyf);
  else if (k == kSimpleWithBox)
    decodeSimpleGlyph(in, in.s16(), true, glyf);
  else
    decodeSimpleGlyph(in, k, false, glyf);
}

template <class Out>
void CtfDecoder::decodeSimpleGlyph(ot::Reader& in, int16_t contours, bool haveBox, Out& glyf) {
  constexpr bool kMeasure = std::is_same_v<Out, RecordSize>;
  int16_t box[4] = {0, 0, 0, 0};
  if (haveBox)
    for (int16_t& v : box) v = in.s16();
  if (contours < 0) throw CorruptGlyph{"a negative contour count"};
  if (contours == 0) return;
  std::vector<uint16_t> ends;
  if (!kMeasure) ends.resize(static_cast<std::size_t>(contours));
  uint32_t end = 0;
  for (int16_t c = 0; c < contours; ++c) {
    const uint16_t step = get255UShort(in);
    if (c > 0 && step == 0) throw CorruptGlyph{"its contour ends do not increase"};
    end += step;
    if (end > 0xFFFF) throw CorruptGlyph{"more than 65536 points"};
    if (!kMeasure) ends[std::size_t(c)] = static_cast<uint16_t>(end);
  }
  const std::size_t count = std::size_t(end) + 1;
  // Every point takes a flag byte: a count beyond the record is corrupt
  // before anything is sized from it.
  if (!in.has(count)) throw CorruptGlyph{"its points run past the data"};
  const std::span<const uint8_t> flagBytes = in.take(count);
  if constexpr (kMeasure) {
    // A delta of the record is the step's, as both wrap to 16 bits; one
    // flag byte per point, no repeats.
    std::size_t coordinates = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const TripletStep step = decodeTriplet(in, flagBytes[p]);
      coordinates += deltaBytes(static_cast<int16_t>(step.dx)) + deltaBytes(static_cast<int16_t>(step.dy));
    }
    glyf.bytes += 10 + 2 * std::size_t(contours);
    appendProgram(in, glyf);
    glyf.bytes += count + coordinates;
  } else {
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
}

template <class Out>
void CtfDecoder::decodeCompositeGlyph(ot::Reader& in, uint16_t numGlyphs, Out& glyf) {
  put16(glyf, 0xFFFF);
  for (int k = 0; k < 4; ++k) put16(glyf, in.u16());
  uint16_t flags = 0;
  do {
    const ComponentRecord component = takeComponent(in);
    if (component.glyphIndex >= numGlyphs)
      throw CorruptGlyph{"component glyph " + std::to_string(component.glyphIndex) + " is not in the font"};
    flags = component.flags;
    append(glyf, component.bytes);
  } while (flags & ot::tGlyf::kMoreComponents);
  if (flags & ot::tGlyf::kWeHaveInstructions) appendProgram(in, glyf);
}

template <class Out>
void CtfDecoder::appendProgram(ot::Reader& in, Out& glyf) {
  const uint16_t pushCount = get255UShort(in);
  const uint16_t codeSize = get255UShort(in);
  if constexpr (std::is_same_v<Out, RecordSize>) {
    // Measured, the push instructions are counted, not written.
    const std::span<const uint8_t> code = takeProgram(pushCount, codeSize, values_);
    const std::size_t size = pushInstructionsSize(values_) + code.size();
    if (size > 0xFFFF) throw CorruptGlyph{"a glyph program longer than 65535 bytes"};
    glyf.bytes += 2 + size;
  } else {
    std::vector<uint8_t> program;
    buildInstructions(program, pushCount, codeSize);
    if (program.size() > 0xFFFF) throw CorruptGlyph{"a glyph program longer than 65535 bytes"};
    put16(glyf, static_cast<uint16_t>(program.size()));
    glyf.insert(glyf.end(), program.begin(), program.end());
  }
}

}  // namespace eot

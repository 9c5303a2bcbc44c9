#include "web/ctfencoder.h"

#include "model/glyphdata.h"
#include "web/ctfnumbers.h"
#include "web/eotexception.h"
#include "web/weblimits.h"

namespace eot {

namespace {

constexpr uint8_t kNpushb = 0x40;
constexpr uint8_t kNpushw = 0x41;
constexpr uint8_t kPushb = 0xB0;  // PUSHB[0] .. 0xB7 PUSHB[7]
constexpr uint8_t kPushw = 0xB8;  // PUSHW[0] .. 0xBF PUSHW[7]

}  // namespace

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

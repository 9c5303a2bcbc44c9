/*
 * Collects bytecode in a buffer and tracks the graphics state that code will leave behind, so that
 * setRound, setVectors and setRp0 can drop instructions that change nothing. This holds only while
 * the tracked state is true: a caller that changes rounding, vectors or rp0 through raw bytes has
 * to report it.
 */
#include "hinting/truetype/hintprogram.h"

#include "hinting/truetype/opcodes.h"

namespace ku {

HintProgram::HintProgram() { reset(); }

HintProgram::~HintProgram() = default;

// The tracked values match the state in which TrueType starts a glyph program: round to grid, both
// vectors on x, rp0 at point 0.
void HintProgram::reset() {
  code_.clear();
  code_.reserve(kReserve);
  round_ = kRoundToGrid;
  freedom_ = kAxisX;
  projection_ = kAxisX;
  rp0_ = 0;
  iupDone_ = false;
  representable_ = true;
}

void HintProgram::emitByte(std::uint8_t byte) { code_.push_back(byte); }

void HintProgram::emitWord(std::uint16_t word) {
  code_.push_back(static_cast<std::uint8_t>(word >> 8));
  code_.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void HintProgram::pushBytes(std::uint8_t b) {
  emitByte(tt::PUSHB_0);
  emitByte(b);
}

void HintProgram::pushBytes(std::uint8_t b1, std::uint8_t b2) {
  emitByte(tt::PUSHB_0 + 1);
  emitByte(b1);
  emitByte(b2);
}

void HintProgram::pushWords(std::initializer_list<int> words) {
  // PUSHW encodes its count in three opcode bits, for 1 to 8 words.
  if (words.size() == 0 || words.size() > 8) {
    representable_ = false;
    return;
  }
  emitByte(static_cast<std::uint8_t>(tt::PUSHW_0 + words.size() - 1));
  for (int w : words) {
    // The word is still written, cut to 16 bits; callers must ask representable() before using the
    // code.
    if (w < -32768 || w > 32767) representable_ = false;
    emitWord(static_cast<std::uint16_t>(w));
  }
}

void HintProgram::setRound(int kind) {
  if (kind == round_) return;
  static constexpr std::uint8_t kOps[6] = {tt::RTHG, tt::RTG, tt::RTDG, tt::RDTG, tt::RUTG, tt::ROFF};
  if (kind < 0 || kind > 5) return;
  emitByte(kOps[kind]);
  round_ = kind;
}

void HintProgram::setVectors(int axis) {
  if (freedom_ == axis && projection_ == axis) return;
  emitByte(axis == kAxisX ? tt::SVTCA_1 : tt::SVTCA_0);
  freedom_ = projection_ = axis == kAxisX ? kAxisX : kAxisY;
}

void HintProgram::setRp0(int point) {
  // -1 stands for unknown and emits nothing, but makes the next real point differ, which forces an
  // SRP0.
  if (point == -1) {
    rp0_ = -1;
    return;
  }
  if (point == rp0_) return;
  pushWords({point});
  emitByte(tt::SRP0);
  rp0_ = point;
}

void HintProgram::emitMirp(int cvt, int point, bool setRp0, bool round, bool minDistance) {
  pushWords({point, cvt});
  // Setting rp0 and rounding without a minimum distance, for example, adds 0x14.
  emitByte(static_cast<std::uint8_t>(tt::MIRP_0 | (setRp0 ? 0x10 : 0) | (minDistance ? 0x08 : 0) |
                                 (round ? 0x04 : 0)));
  if (setRp0) rp0_ = point;
}

void HintProgram::emitMdrp(int base, int point, bool round) {
  setRp0(base);
  pushWords({point});
  emitByte(round ? tt::MDRP_11100 : tt::MDRP_10000);
  rp0_ = point;
}

void HintProgram::emitMdap(int point, bool round) {
  pushWords({point});
  emitByte(round ? tt::MDAP_1 : tt::MDAP_0);
  rp0_ = point;
}

void HintProgram::emitMiap(int cvt, int point, bool round) {
  pushWords({point, cvt});
  emitByte(round ? tt::MIAP_1 : tt::MIAP_0);
  rp0_ = point;
}

void HintProgram::emitIup() {
  // Once per program, y first and then x.
  if (iupDone_) return;
  emitByte(tt::IUP_0);
  emitByte(tt::IUP_1);
  iupDone_ = true;
}

void HintProgram::saveCode() {
  // Replaces whatever was set aside before; the tracked state is left as it is.
  side_ = std::move(code_);
  code_.clear();
  code_.reserve(kReserve);
}

void HintProgram::appendSavedCode() { code_.insert(code_.end(), side_.begin(), side_.end()); }

void HintProgram::replaceCode(const std::vector<std::uint8_t>& bytes) {
  // An empty list keeps the present code.
  if (!bytes.empty()) code_ = bytes;
}

}  // namespace ku

// The parts of the compiler that read the interpreter: the control values
// from its stems and zones, and a glyph program from its command list.

#include <cstddef>

#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/opcodes.h"
#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"

namespace {
// A glyph's instructions are counted in 16 bits (glyf and maxp).
constexpr std::size_t kMaxGlyphProgram = 65535;
}  // namespace

void HintCompiler::buildCvt() {
  if (!interpreter_) return;
  buildCvt(interpreter_->horizontalStems, interpreter_->verticalStems, interpreter_->topZones,
           interpreter_->bottomZones, interpreter_->upm);
}

// Starts from an empty program on each call, so the previous glyph's code must be taken out before
// the next one is compiled. skipped_ starts again too, and counts both the commands refused here
// and those the compile methods give up on.
int HintCompiler::compileGlyph() {
  program.reset();
  skipped_ = 0;
  tooLarge_ = false;
  if (!interpreter_ || interpreter_->commands.empty()) return 0;
  // Bit 0 is set by configure when the font's own programs are kept; library function 0 is then
  // called ahead of all commands.
  if (flags & 1) {
    program.pushWords({fpgm.functionNumber(0)});
    program.emitByte(ku::tt::CALL);
  }
  for (const auto& command : interpreter_->commands) {
    if (!command) continue;
    const ku::ttCommand& c = *command;
    // Checked before the parameters are read, since the compile methods use them as indexes.
    if (!interpreter_->commandIsValid(c)) {
      ++skipped_;
      continue;
    }
    const auto p = [&c](int i) { return c.param(i); };
    switch (c.code) {
      case ku::kCmdAlignTop:
      case ku::kCmdAlignBottom:
      case ku::kCmdAlignH:
      case ku::kCmdAlignV:
        compileAlign(c.code, p(0), p(1));
        break;
      case ku::kCmdSingleLinkH:
      case ku::kCmdSingleLinkV:
        compileSingleLink(c.code, p(0), p(1), p(2), p(3));
        break;
      case ku::kCmdDoubleLinkH:
      case ku::kCmdDoubleLinkV:
        compileDoubleLink(c.code, p(0), p(1), p(2));
        break;
      case ku::kCmdInterpolateH:
      case ku::kCmdInterpolateV:
        compileInterpolate(c.code, p(0), p(1), p(2), p(3));
        break;
      case ku::kCmdMiddleDeltaH:
      case ku::kCmdMiddleDeltaV:
        compileDelta(c.code, p(0), p(1), p(2), p(3));
        break;
      case ku::kCmdFinalDeltaH:
      case ku::kCmdFinalDeltaV:
        // A final delta must follow the interpolation of untouched points, or IUP would carry its
        // shift to their neighbours. Later calls add nothing.
        program.emitIup();
        compileDelta(c.code, p(0), p(1), p(2), p(3));
        break;
      default:
        break;
    }
  }
  program.emitIup();
  if (program.size() > kMaxGlyphProgram || !program.representable()) {
    tooLarge_ = true;
    program.reset();
    return 0;
  }
  // A maximum over the glyphs compiled by this object; the size test above guarantees that it fits
  // 16 bits.
  if (program.size() > maxSizeOfInstructions) maxSizeOfInstructions = static_cast<std::uint16_t>(program.size());
  return 0;
}

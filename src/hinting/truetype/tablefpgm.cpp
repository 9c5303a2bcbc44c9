/*
 * Writes a library of small stack routines as FDEF ... ENDF blocks behind whatever code the buffer
 * already holds. Numbers start at firstFunction, so keepFontProgram has to run before build, and
 * functionNumber gives real numbers only after build. In the stack notes the rightmost name is the
 * top of the stack.
 */
#include "hinting/truetype/tablefpgm.h"

#include "hinting/truetype/opcodes.h"

namespace ku {

using namespace tt;

TableFPGM::TableFPGM() { reset(); }

void TableFPGM::reset() {
  cutIn = 0;
  dropoutPpm = 255;
  firstFunction = 0;
  for (auto& n : numbers_) n = 0;
}

void TableFPGM::keepFontProgram(const std::vector<std::uint8_t>& fontFpgm, int functionCount) {
  firstFunction = static_cast<std::int16_t>(functionCount);
  replaceCode(fontFpgm);
}

std::int16_t TableFPGM::functionNumber(int i) const {
  return i >= 0 && i < kFunctionCount ? numbers_[i] : 0;
}

void TableFPGM::build() {
  const int f = firstFunction;
  for (int i = 0; i < kFunctionCount; ++i) numbers_[i] = static_cast<std::int16_t>(f + i);
  auto ops = [this](std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) emitByte(b);
  };
  auto begin = [&](int i) {
    pushWords({f + i});
    emitByte(FDEF);
  };

  // 0: global state.
  begin(0);
  // INSTCTRL takes effect only in the control value program, so this function has to be called
  // from there.
  ops({MPPEM});
  pushWords({9});
  ops({LT, IF});
  pushBytes(1, 1);
  ops({INSTCTRL, EIF});
  // Bit 8 turns dropout control on up to the size in the low byte; 255 in that byte means all
  // sizes.
  pushWords({dropoutPpm | 0x100});
  emitByte(SCANCTRL);
  pushWords({cutIn != 0 ? cutIn : 68});
  emitByte(SCVTCI);
  // SDS pops the 3 first and SDB then takes the 9, which must equal kDeltaBase.
  pushWords({9, 3});
  ops({SDS, SDB, ENDF});

  // 1: i -> i+1, entry i rounded.
  begin(1);
  ops({DUP, DUP, RCVT, ROUND_01, WCVTP});
  pushBytes(1);
  ops({ADD, ENDF});

  // 2: start count -> -.
  begin(2);
  pushWords({f + 1});
  ops({LOOPCALL, POP, ENDF});

  // 3: p2 p1 -> -, link without a stem.
  begin(3);
  // The lower point is brought to the top, then the point nearer to a grid line becomes the
  // anchor. With the points at 70 and 150, the errors are 6 and 22, so 70 is rounded to 64 and the
  // distance 80 becomes 64. If the upper point is the anchor, the distance is negated first.
  ops({DUP, GC_0});
  pushBytes(3);
  ops({CINDEX, GC_0, GT, IF, SWAP, EIF, DUP, ROLL, DUP, ROLL, MD_0, ABS, ROLL, DUP, GC_0, DUP, ROUND_00, SUB,
       ABS});
  pushBytes(4);
  ops({CINDEX, GC_0, DUP, ROUND_00, SUB, ABS, GT, IF, SWAP, NEG, ROLL, EIF, MDAP_1, DUP});
  pushBytes(0);
  ops({GTEQ, IF, ROUND_01, DUP});
  pushBytes(0);
  ops({EQ, IF, POP});
  pushBytes(64);
  ops({EIF, ELSE, ROUND_01, DUP});
  pushBytes(0);
  ops({EQ, IF, POP});
  pushBytes(64);
  ops({NEG, EIF, EIF, MSIRP_0, ENDF});

  // 4: p2 cvt p1 -> -, link at a stem width.
  begin(4);
  ops({DUP, GC_0});
  pushBytes(4);
  // SWAP and ROLL together exchange the two points around the cvt index, which stays in the middle
  // where MIRP needs it.
  ops({CINDEX, GC_0, GT, IF, SWAP, ROLL, EIF, DUP, GC_0, DUP, ROUND_10, SUB, ABS});
  pushBytes(4);
  ops({CINDEX, GC_0, DUP, ROUND_10, SUB, ABS, GT, IF, SWAP, ROLL, EIF, MDAP_1, MIRP_11101, ENDF});

  // 5: c a b -> -, three-step minimum width.
  begin(5);
  ops({MPPEM, DUP});
  pushBytes(3);
  ops({MINDEX, LT, IF, LTEQ, IF});
  pushBytes(128);
  ops({WCVTP, ELSE});
  pushBytes(64);
  ops({WCVTP, EIF, ELSE, POP, POP, DUP, RCVT});
  pushBytes(192);
  ops({LT, IF});
  pushBytes(192);
  ops({WCVTP, ELSE, POP, EIF, EIF, ENDF});

  // 6: i -> i+2, one zone.
  begin(6);
  ops({DUP, DUP, RCVT, ROUND_01, WCVTP});
  pushBytes(1);
  // The height is rounded down, then RTG restores grid rounding for the position of the next zone
  // in the loop.
  ops({ADD, DUP, DUP, RCVT, RDTG, ROUND_01, RTG, WCVTP});
  pushBytes(1);
  ops({ADD, ENDF});

  // 7: start count -> start+2*count.
  begin(7);
  pushWords({f + 6});
  ops({LOOPCALL, ENDF});

  // 8: c r5 r4 r3 r2 r1 r0 -> -, stem width by size.
  begin(8);
  ops({MPPEM, DUP});
  pushBytes(3);
  ops({MINDEX, GTEQ, IF});
  pushBytes(64);
  emitByte(ELSE);
  pushBytes(0);
  ops({EIF, ROLL, ROLL});
  // Each pass consumes one threshold and replaces the width if the size has reached it, leaving
  // the stack in the same shape. With thresholds 10, 20, 30, 40 and 50, size 35 ends at 192.
  for (int x : {128, 192, 256, 320}) {
    emitByte(DUP);
    pushBytes(3);
    ops({MINDEX, GTEQ, IF, SWAP, POP});
    if (x == 128)
      pushBytes(128);
    else
      pushWords({x});
    ops({ROLL, ROLL, ELSE, ROLL, SWAP, EIF});
  }
  emitByte(DUP);
  pushWords({3});
  ops({MINDEX, GTEQ, IF});
  // From r5 on, the entry keeps its own value unless that is below 384.
  pushBytes(3);
  ops({CINDEX, RCVT});
  pushWords({384});
  ops({LT, IF, SWAP, POP});
  pushWords({384});
  ops({SWAP, POP, ELSE});
  pushBytes(3);
  ops({CINDEX, RCVT, SWAP, POP, SWAP, POP, EIF, ELSE, POP, EIF, WCVTP, ENDF});

  // 9: dst src limit -> -.
  begin(9);
  ops({MPPEM, GTEQ, IF, RCVT, WCVTP, ELSE, POP, POP, EIF, ENDF});
}

}  // namespace ku

#pragma once

#include <cstdint>
#include <vector>

#include "hinting/truetype/hintprogram.h"
#include "hinting/truetype/tablecvt.h"
#include "hinting/truetype/tablefpgm.h"
#include "hinting/truetype/tableprep.h"

namespace ku {
class ttInterpreter;
struct Stem;
struct Zone;
}  // namespace ku

// Compiles TrueType hint commands into bytecode. One per font: it owns the
// cvt, the font program and the control value program, built once from the
// interpreter's stems and zones, and a glyph program buffer filled per glyph
// from the interpreter's command list.
//
// A copy is independent (the interpreter pointer is shared and can be set
// again), so that glyphs can be compiled on several threads, one copy each.
class HintCompiler {
public:
  HintCompiler();
  HintCompiler(const HintCompiler& other);
  HintCompiler& operator=(const HintCompiler& other);

  // Sets up the font program and the prep. The font's own programs go in
  // front of (fpgm) or after (prep) the generated ones when kept. Values
  // the programs cannot hold are brought into range (one log line each).
  void configure(const std::vector<std::uint8_t>& prepBytes, const std::vector<std::uint8_t>& fpgmBytes,
                 const std::vector<std::uint8_t>& cvtBytes, bool keep, int fontFunctionCount, int cutIn,
                 int zoneThreshold, int codePpm, int dropoutPpm);
  void setInterpreter(ku::ttInterpreter* interpreter) { interpreter_ = interpreter; }
  ku::ttInterpreter* interpreter() const { return interpreter_; }

  // The cvt entries and the prep from the interpreter's stems and zones;
  // nothing without an interpreter.
  void buildCvt();
  // The same from explicit lists (what buildCvt reads from the interpreter).
  void buildCvt(const std::vector<ku::Stem>& horizontalStems, const std::vector<ku::Stem>& verticalStems,
                const std::vector<ku::Zone>& topZones, const std::vector<ku::Zone>& bottomZones,
                double unitsPerEm);

  // The interpreter's command list into the program buffer. Always 0.
  // Commands that cannot be compiled (an index outside the point, zone or
  // stem lists, a zone without a cvt entry, a delta the instruction set
  // cannot express) are skipped and counted in skippedCommands(); a program
  // that does not fit a glyph (over 65 535 bytes, or a number a push cannot
  // hold) is emptied and programTooLarge() says so.
  int compileGlyph();

  void compileAlign(int code, int point, int zoneOrAlign);
  void compileSingleLink(int code, int base, int linked, int stem, int align);
  void compileDoubleLink(int code, int point1, int point2, int stem);
  void compileInterpolate(int code, int point, int reference1, int reference2, int align);
  void compileDelta(int code, int point, int delta, int ppm1, int ppm2);
  void emitDeltaGroup(int code, int point, int delta, int first, int last);

  int skippedCommands() const { return skipped_; }
  bool programTooLarge() const { return tooLarge_; }
  // Zone deltas of the prep that were skipped by buildCvt.
  int skippedZoneDeltas() const { return skippedZoneDeltas_; }

  std::uint8_t flags = 0;
  std::uint16_t maxZones = 1;
  std::uint16_t maxStorage = 0;
  std::uint16_t maxFunctionDefs = 0;
  std::uint16_t maxStackElements = 512;
  std::uint16_t maxSizeOfInstructions = 0;
  ku::TablePREP prep;
  ku::TableFPGM fpgm;
  ku::TableCVT cvt;
  ku::HintProgram program;

private:
  // setRound for an align kind (0 round .. 4 double); other kinds leave the
  // state.
  void roundForAlign(int align);
  void alignAfterMove(int point, int align);

  ku::ttInterpreter* interpreter_ = nullptr;
  int skipped_ = 0;
  bool tooLarge_ = false;
  int skippedZoneDeltas_ = 0;
};

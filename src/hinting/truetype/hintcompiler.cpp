/*
 * Turns stems, zones and hint commands into TrueType bytecode. configure comes first and sets up
 * the cvt, then the font program, then the prep, which needs the function numbers of the built
 * font program. buildCvt then fills the cvt with stem widths and zone values and writes the prep
 * code that works on them. The compile methods append to one glyph program whose tracked rounding,
 * vectors and rp0 carry over from command to command, so a method that changes the rounding puts
 * round to grid back, and one that loses sight of rp0 says so.
 */
#include "hinting/truetype/hintcompiler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "hinting/truetype/opcodes.h"
#include "model/hinting.h"
#include "model/programlog.h"

using namespace ku::tt;

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The tests are negated so that NaN,
// which fails every comparison, returns INT32_MIN at the first one and never reaches the cast,
// which is undefined for NaN and for values outside int.
int roundHalfAwayInt(double v) {
  const double r = v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (!(r < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(r);
}

int clampSetting(const char* name, int value, int low, int high) {
  if (value >= low && value <= high) return value;
  const int clamped = value < low ? low : high;
  logLine("TrueType hinting: " + std::string(name) + " " + std::to_string(value) + " is out of range, " +
          std::to_string(clamped) + " is used");
  return clamped;
}

}  // namespace

HintCompiler::HintCompiler() { prep.setFpgm(&fpgm); }

HintCompiler::HintCompiler(const HintCompiler& other) { *this = other; }

HintCompiler& HintCompiler::operator=(const HintCompiler& other) {
  if (this == &other) return *this;
  flags = other.flags;
  maxZones = other.maxZones;
  maxStorage = other.maxStorage;
  maxFunctionDefs = other.maxFunctionDefs;
  maxStackElements = other.maxStackElements;
  maxSizeOfInstructions = other.maxSizeOfInstructions;
  prep = other.prep;
  fpgm = other.fpgm;
  cvt = other.cvt;
  program = other.program;
  // The prep reads the function numbers of its own compiler's library.
  prep.setFpgm(&fpgm);
  interpreter_ = other.interpreter_;
  skipped_ = other.skipped_;
  tooLarge_ = other.tooLarge_;
  skippedZoneDeltas_ = other.skippedZoneDeltas_;
  return *this;
}

void HintCompiler::configure(const std::vector<std::uint8_t>& prepBytes, const std::vector<std::uint8_t>& fpgmBytes,
                             const std::vector<std::uint8_t>& cvtBytes, bool keep, int fontFunctionCount, int cutIn,
                             int zoneThreshold, int codePpm, int dropoutPpm) {
  // The library's numbers follow the font's functions and must stay
  // pushable as words.
  fontFunctionCount = keep ? clampSetting("maxFunctionDefs", fontFunctionCount, 0, 32767 - 10) : 0;
  // 32767 is the largest signed 16-bit value, so the narrowing casts of the cut-in and the
  // threshold below change nothing.
  cutIn = clampSetting("stemsnaplimit", cutIn, 0, 32767);
  zoneThreshold = clampSetting("zone threshold", zoneThreshold, 0, 32767);
  codePpm = clampSetting("codeppm", codePpm, 0, 32767);
  dropoutPpm = clampSetting("dropout size", dropoutPpm, 0, 255);

  flags = keep ? 1 : 0;
  if (keep) maxFunctionDefs = static_cast<std::uint16_t>(fontFunctionCount);
  cvt.reset();
  if (keep) cvt.setFontCvt(cvtBytes);
  // A threshold of 0 is not handed on; the cvt then stays as reset left it in this respect.
  if (static_cast<std::int16_t>(zoneThreshold) != 0) cvt.setZoneThreshold(zoneThreshold);
  fpgm.reset();
  if (keep) fpgm.keepFontProgram(fpgmBytes, fontFunctionCount);
  fpgm.cutIn = static_cast<std::int16_t>(cutIn);
  fpgm.dropoutPpm = static_cast<std::uint16_t>(dropoutPpm);
  fpgm.build();
  // Read only after build, and replaces the font's own count stored above with the count for the
  // whole program.
  maxFunctionDefs = static_cast<std::uint16_t>(fpgm.functionDefCount());
  prep.reset();
  if (keep)
    prep.keepFontPrep(prepBytes, &fpgm);
  else
    prep.setFpgm(&fpgm);
  prep.codePpm = codePpm;
}

void HintCompiler::buildCvt(const std::vector<ku::Stem>& horizontalStems,
                            const std::vector<ku::Stem>& verticalStems, const std::vector<ku::Zone>& topZones,
                            const std::vector<ku::Zone>& bottomZones, double unitsPerEm) {
  prep.setFpgm(&fpgm);
  const int h = static_cast<int>(horizontalStems.size());
  const int v = static_cast<int>(verticalStems.size());
  cvt.setHStemCount(h);
  cvt.setVStemCount(v);
  for (int i = 0; i < h; ++i) cvt.addHStem(i, static_cast<int>(horizontalStems[i].roundedWidth()));
  for (int i = 0; i < v; ++i) cvt.addVStem(i, static_cast<int>(verticalStems[i].roundedWidth()));

  // A kept font prep is set aside here and appended again at the very end, so the generated code
  // runs before it.
  if (prep.keeping()) prep.saveCode();
  prep.emitStemRounding(cvt.firstStem(), cvt.stemCount(), h);

  if (cvt.stemCount() > 0) {
    int ppms[6];
    // addDeltaStem may add no record for a stem, so the vertical records are counted by watching
    // the list grow. Vertical stems must all go in before the horizontal ones for this count to
    // separate the two groups.
    int verticalRecords = 0;
    for (int i = 0; i < v; ++i) {
      const std::size_t before = prep.stems().size();
      verticalStems[i].pixelPpms(ppms, unitsPerEm);
      prep.addDeltaStem(cvt.vStemEntry(i), ppms);
      if (prep.stems().size() > before) ++verticalRecords;
    }
    for (int i = 0; i < h; ++i) {
      horizontalStems[i].pixelPpms(ppms, unitsPerEm);
      prep.addDeltaStem(cvt.hStemEntry(i), ppms);
    }
    prep.emitStemWidths(verticalRecords);
  }

  const int b = static_cast<int>(bottomZones.size());
  const int t = static_cast<int>(topZones.size());
  cvt.setBottomZoneCount(b);
  cvt.setTopZoneCount(t);
  prep.setZoneCount(b + t);
  // Only the size of a zone's width matters here, not its direction: a width of -12.5 gives a
  // height of 13.
  auto zoneValues = [](const ku::Zone& z, int& position, int& height) {
    position = roundHalfAwayInt(z.position);
    height = roundHalfAwayInt(std::fabs(z.width));
  };
  for (int i = 0; i < b; ++i) {
    int position, height;
    zoneValues(bottomZones[i], position, height);
    prep.setZone(i, position, height, cvt.addBottomZone(i, position, height));
  }
  for (int i = 0; i < t; ++i) {
    int position, height;
    zoneValues(topZones[i], position, height);
    // The prep numbers all zones in one run, bottom ones first, while the cvt counts each kind
    // from 0. With 2 bottom zones, top zone 0 is prep zone 2; the deltas below must use the same
    // numbering.
    prep.setZone(b + i, position, height, cvt.addTopZone(i, position, height));
  }
  prep.emitZoneRounding(cvt.firstZone(), cvt.zoneCount(), cvt.zoneThreshold());

  for (int i = 0; i < b; ++i)
    for (const auto& [ppm, delta] : bottomZones[i].deltas) prep.addZoneDelta(i, ppm, delta);
  for (int i = 0; i < t; ++i)
    for (const auto& [ppm, delta] : topZones[i].deltas) prep.addZoneDelta(b + i, ppm, delta);
  skippedZoneDeltas_ = prep.emitZoneDeltas();
  if (skippedZoneDeltas_ > 0)
    logLine("TrueType hinting: " + std::to_string(skippedZoneDeltas_) +
            " zone deltas outside 9-56 ppem or -8..8 eighths of a pixel are left out");
  prep.emitCodePpm();
  if (prep.keeping()) prep.appendSavedCode();
}

void HintCompiler::roundForAlign(int align) {
  static constexpr int kRound[5] = {ku::HintProgram::kRoundToGrid, ku::HintProgram::kRoundDownToGrid,
                                    ku::HintProgram::kRoundUpToGrid, ku::HintProgram::kRoundToHalfGrid,
                                    ku::HintProgram::kRoundToDoubleGrid};
  // Any other value, -1 included, keeps the rounding in force, which is round to grid between
  // commands.
  if (align >= 0 && align <= 4) program.setRound(kRound[align]);
}

// With -1 the point stays where the preceding move put it. Otherwise it is rounded in place, along
// the axis the caller has already set.
void HintCompiler::alignAfterMove(int point, int align) {
  if (align == -1) return;
  roundForAlign(align);
  // A plain MDAP would leave rp0 untracked; emitMdap keeps it right for
  // the links that follow.
  program.emitMdap(point, true);
  program.setRound(ku::HintProgram::kRoundToGrid);
}

void HintCompiler::compileAlign(int code, int point, int zoneOrAlign) {
  if (code == 1 || code == 2) {
    const int entry = code == 1 ? cvt.topZoneEntry(zoneOrAlign) : cvt.bottomZoneEntry(zoneOrAlign);
    if (entry < 0) {
      // No cvt entry: a rasteriser would reject the cvt number.
      ++skipped_;
      return;
    }
    // Set ahead of the IF: an axis change emitted inside one branch would be tracked as if both
    // had made it.
    program.setVectors(ku::HintProgram::kAxisY);
    const int threshold = cvt.zoneThreshold();
    // The threshold is a cvt entry number, and the choice is made when the glyph program runs. If
    // that entry holds a non-zero value, the point is rounded to the grid where it stands and the
    // zone is ignored; if it holds 0, the point goes to the zone's cvt value, with neither
    // rounding nor the cut-in test.
    if (threshold >= 0) {
      program.pushWords({threshold});
      program.emitByte(RCVT);
      program.emitByte(IF);
      program.pushWords({point});
      program.emitByte(MDAP_1);
      program.emitByte(ELSE);
      program.pushWords({point, entry});
      program.emitByte(MIAP_0);
      program.emitByte(EIF);
    } else {
      // Without a threshold entry the zone always applies, with rounding and the cut-in test of
      // MIAP[1].
      program.pushWords({point, entry});
      program.emitByte(MIAP_1);
    }
    // Both branches leave rp0 on the point.
    program.trackRp0(point);
    return;
  }
  program.setVectors(code == 7 ? ku::HintProgram::kAxisX : ku::HintProgram::kAxisY);
  roundForAlign(zoneOrAlign);
  program.emitMdap(point, true);
  program.setRound(ku::HintProgram::kRoundToGrid);
}

void HintCompiler::compileSingleLink(int code, int base, int linked, int stem, int align) {
  int entry;
  if (code == 3) {
    program.setVectors(ku::HintProgram::kAxisX);
    entry = cvt.vStemEntry(stem);
  } else {
    program.setVectors(ku::HintProgram::kAxisY);
    entry = cvt.hStemEntry(stem);
  }
  if (entry >= 0) {
    // The stem's cvt width sets the distance, rounded and subject to the cut-in, with no minimum
    // distance. The align value plays no part here, nor for stem -2.
    program.setRp0(base);
    program.emitMirp(entry, linked, true, true, false);
  } else if (stem == -2) {
    // Stem -2 asks for the outline's own distance, rounded and held to the minimum distance.
    program.emitMdrp(base, linked, true);
  } else {
    // With no stem the distance is carried over unrounded, and align then decides whether the
    // linked point itself is rounded.
    program.emitMdrp(base, linked, false);
    if (align != -1) {
      roundForAlign(align);
      // MDAP leaves rp0 on the linked point, where emitMdrp has already tracked it, so the raw
      // byte is enough here.
      program.pushWords({linked});
      program.emitByte(MDAP_1);
      program.setRound(ku::HintProgram::kRoundToGrid);
    }
  }
}

void HintCompiler::compileDoubleLink(int code, int point1, int point2, int stem) {
  int entry;
  if (code == 5) {
    program.setVectors(ku::HintProgram::kAxisX);
    entry = cvt.vStemEntry(stem);
  } else {
    program.setVectors(ku::HintProgram::kAxisY);
    entry = cvt.hStemEntry(stem);
  }
  // CALL takes the function number from the top of the stack, so it is pushed last; the function
  // finds point1 on top, then the cvt entry if there is one, then point2.
  if (entry >= 0)
    program.pushWords({point2, entry, point1, fpgm.functionNumber(4)});
  else
    program.pushWords({point2, point1, fpgm.functionNumber(3)});
  program.emitByte(CALL);
  // The called function may move rp0, so it is marked unknown and the next link sets it afresh.
  program.setRp0(-1);
}

void HintCompiler::compileInterpolate(int code, int point, int reference1, int reference2, int align) {
  program.setVectors(code == 13 ? ku::HintProgram::kAxisX : ku::HintProgram::kAxisY);
  // Popped from the end: SRP1 takes reference2, SRP2 takes reference1 and IP takes the point. IP
  // gives the same result with the two references swapped.
  program.pushWords({point, reference1, reference2});
  program.emitByte(SRP1);
  program.emitByte(SRP2);
  program.emitByte(IP);
  alignAfterMove(point, align);
}

void HintCompiler::compileDelta(int code, int point, int delta, int ppm1, int ppm2) {
  if (delta == 0 || delta < -8 || delta > 8) {
    ++skipped_;
    return;
  }
  // One DELTAP instruction reaches 16 sizes, so the range is cut into 9-24, 25-40 and 41-56. Sizes
  // 20 to 30, for example, become 20-24 in the first group and 25-30 in the second; an empty range
  // or sizes outside the groups emit nothing.
  constexpr int kBase = ku::HintProgram::kDeltaBase;
  for (int group = 0; group < 3; ++group) {
    const int start = kBase + 16 * group;
    const int end = start + 15;
    const int first = std::max(start, ppm1);
    const int last = std::min(end, ppm2);
    if (first <= last) emitDeltaGroup(code, point, delta, first, last);
  }
}

void HintCompiler::emitDeltaGroup(int code, int point, int delta, int first, int last) {
  program.setVectors(code == 20 || code == 22 ? ku::HintProgram::kAxisX : ku::HintProgram::kAxisY);
  // The low four bits have no code for a zero shift: -8..-1 become 0..7 and 1..8 become 8..15. The
  // high four bits hold the size within its group, so delta 1 at 20 ppem gives 11 * 16 + 8 = 184.
  const int step = delta > 0 ? delta + 7 : delta + 8;
  const int n = last - first + 1;
  // A full group needs 16 pairs and the count, 33 words, more than the 8 pushWords takes. Each
  // pair is pushed argument first, point second, and the count last, because DELTAP pops them in
  // reverse.
  program.emitByte(NPUSHW);
  program.emitByte(static_cast<std::uint8_t>(2 * n + 1));
  // emitWord does not check its value, so the range test pushWords would make is done here.
  if (point < 0 || point > 32767) program.markUnrepresentable();
  for (int s = first; s <= last; ++s) {
    program.emitWord(static_cast<std::uint16_t>(((s - ku::HintProgram::kDeltaBase) & 15) * 16 + step));
    program.emitWord(static_cast<std::uint16_t>(point));
  }
  program.emitWord(static_cast<std::uint16_t>(n));
  program.emitByte(first <= 24 ? DELTAP1 : first <= 40 ? DELTAP2 : DELTAP3);
}

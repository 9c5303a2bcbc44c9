#pragma once

#include <cstdint>
#include <vector>

#include "hinting/truetype/hintprogram.h"

namespace ku {

class TableFPGM;

// A stem whose cvt entry the prep replaces by a whole pixel count: the sizes
// from which it is 1 .. 6 pixels wide.
struct deltaStem {
  std::int32_t cvt = -1;
  std::int32_t r[6] = {};
};

struct deltaPPM {
  std::int32_t ppm = 0;
  std::int32_t delta = 0;  // eighths of a pixel
};

struct deltaZone {
  std::int32_t position = 0;  // font units
  std::int32_t height = 0;
  std::int32_t cvt = -1;  // the position entry
  std::vector<deltaPPM> deltas;
};

// The control value program: rounds the stem entries, replaces them by
// pixel widths chosen by size, rounds the zones and the zone threshold,
// shifts zone positions at single sizes, and switches grid-fitting off
// above the code ppm. The font's own prep, when kept, runs after it.
class TablePREP : public HintProgram {
public:
  TablePREP() = default;

  // Everything but the code.
  void reset();
  void setFpgm(const TableFPGM* fpgm) { fpgm_ = fpgm; }
  void keepFontPrep(const std::vector<std::uint8_t>& bytes, const TableFPGM* fpgm);
  bool keeping() const { return keep_; }

  void emitStemRounding(int firstStem, int stemCount, int horizontalCount);
  // Records nothing for a negative cvt index or a width table without the
  // 2- and 3-pixel sizes (a stem of width 0).
  void addDeltaStem(int cvtIndex, const int ppms[6]);
  void emitStemWidths(int verticalCount);
  void setZoneCount(int n);
  void setZone(int i, int position, int height, int cvtIndex);
  void emitZoneRounding(int firstZone, int zoneCount, int thresholdIndex);
  // Replaces the delta of an entry at the same size, else appends one.
  void addZoneDelta(int i, int ppm, int delta);
  // Deltas the program cannot express (sizes outside 9-56, values outside
  // -8..-1 and 1..8) are skipped; returns how many.
  int emitZoneDeltas();
  void emitCodePpm();

  int codePpm = 0;
  const std::vector<deltaStem>& stems() const { return stems_; }
  const std::vector<deltaZone>& zones() const { return zones_; }

private:
  int function(int i) const;

  int firstIndex_ = 0;
  int count_ = 0;
  std::vector<deltaStem> stems_;
  std::vector<deltaZone> zones_;
  const TableFPGM* fpgm_ = nullptr;
  bool keep_ = false;
};

}  // namespace ku

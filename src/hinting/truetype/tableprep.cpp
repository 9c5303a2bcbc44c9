/*
 * Turns recorded stems and zones into the instructions that adjust the control values at each
 * size. The add and set methods only store data, and the emit methods append code, so recording
 * comes first. Stem rounding has to be emitted before zone deltas, because its call of function 0
 * sets the delta base and shift they are encoded with; zone deltas come after zone rounding, which
 * would otherwise round them away.
 */
#include "hinting/truetype/tableprep.h"

#include "hinting/truetype/opcodes.h"
#include "hinting/truetype/tablefpgm.h"

namespace ku {

using namespace tt;

void TablePREP::reset() {
  keep_ = false;
  fpgm_ = nullptr;
  firstIndex_ = 0;
  count_ = 0;
  codePpm = 0;
  stems_.clear();
  zones_.clear();
}

// The pointer is kept, not the program, so fpgm must outlive the calls that emit code.
void TablePREP::keepFontPrep(const std::vector<std::uint8_t>& bytes, const TableFPGM* fpgm) {
  keep_ = true;
  fpgm_ = fpgm;
  replaceCode(bytes);
}

// Numbers are read while code is emitted, so the font program must have been built by then;
// without one, the library starts at 0.
int TablePREP::function(int i) const { return fpgm_ ? fpgm_->functionNumber(i) : i; }

void TablePREP::emitStemRounding(int firstStem, int stemCount, int horizontalCount) {
  firstIndex_ = firstStem;
  count_ = stemCount;
  pushWords({function(0)});
  emitByte(CALL);
  // The entries are read along the projection vector, so the run is split by axis. With first stem
  // 4, 7 stems and 3 horizontal ones, it pushes 4, 3 and then 7, 4.
  if (horizontalCount > 0) {
    setVectors(kAxisY);
    pushWords({firstStem, horizontalCount, function(2)});
    emitByte(CALL);
  }
  if (horizontalCount < stemCount) {
    setVectors(kAxisX);
    pushWords({firstStem + horizontalCount, stemCount - horizontalCount, function(2)});
    emitByte(CALL);
  }
}

void TablePREP::addDeltaStem(int cvtIndex, const int ppms[6]) {
  // A threshold of 0 would be met at every size and force that width everywhere.
  if (cvtIndex < 0 || ppms[1] == 0 || ppms[2] == 0) return;
  deltaStem s;
  s.cvt = cvtIndex;
  for (int k = 0; k < 6; ++k) s.r[k] = ppms[k];
  stems_.push_back(s);
}

void TablePREP::emitStemWidths(int verticalCount) {
  auto emitOne = [this](const deltaStem& s) {
    // The function's arguments: c r5 r4 r3 r2 r1 r0, eight words with its number.
    pushWords({s.cvt, s.r[5], s.r[4], s.r[3], s.r[2], s.r[1], s.r[0], function(8)});
    emitByte(CALL);
  };
  const int n = static_cast<int>(stems_.size());
  // The first verticalCount records are taken as vertical stems, so addDeltaStem has to be called
  // for those first.
  const int v = verticalCount < n ? verticalCount : n;
  if (v > 0) {
    setVectors(kAxisX);
    for (int i = 0; i < v; ++i) emitOne(stems_[i]);
  }
  if (v < n) {
    setVectors(kAxisY);
    for (int i = v; i < n; ++i) emitOne(stems_[i]);
  }
}

void TablePREP::setZoneCount(int n) { zones_.assign(n > 0 ? n : 0, deltaZone()); }

void TablePREP::setZone(int i, int position, int height, int cvtIndex) {
  if (i < 0 || i >= static_cast<int>(zones_.size())) return;
  deltaZone& z = zones_[i];
  z.position = position;
  z.height = height;
  z.cvt = cvtIndex;
  // Deltas recorded earlier are lost here, so the zone is set before its deltas are added.
  z.deltas.clear();
}

void TablePREP::emitZoneRounding(int firstZone, int zoneCount, int thresholdIndex) {
  if (zoneCount == 0) return;
  firstIndex_ = firstZone;
  count_ = zoneCount;
  setVectors(kAxisY);
  pushWords({firstZone, zoneCount, function(7)});
  emitByte(CALL);
  if (thresholdIndex >= 0) {
    pushWords({thresholdIndex});
    // These bytes bypass setRound, so the closing RTG puts the interpreter back to the grid
    // rounding it started with.
    for (std::uint8_t op : {DUP, RCVT, RDTG, ROUND_01, RTG, WCVTP}) emitByte(op);
  }
}

void TablePREP::addZoneDelta(int i, int ppm, int delta) {
  if (i < 0 || i >= static_cast<int>(zones_.size())) return;
  // Two deltas at one size would both be applied and add up.
  for (deltaPPM& d : zones_[i].deltas)
    if (d.ppm == ppm) {
      d.delta = delta;
      return;
    }
  zones_[i].deltas.push_back({ppm, delta});
}

int TablePREP::emitZoneDeltas() {
  int skipped = 0;
  for (const deltaZone& z : zones_)
    for (const deltaPPM& d : z.deltas) {
      if (d.ppm < kDeltaBase || d.ppm > kDeltaBase + 47 || d.delta == 0 || d.delta < -8 || d.delta > 8 ||
          z.cvt < 0) {
        ++skipped;
        continue;
      }
      // The codes 0-7 mean -8 to -1 and 8-15 mean 1 to 8, as there is no code for zero. Size 30
      // with delta 3 gives (21 & 15) << 4 | 10 = 90, written with DELTAC2.
      const int step = d.delta > 0 ? d.delta + 7 : d.delta + 8;
      pushWords({((d.ppm - kDeltaBase) & 15) << 4 | step, z.cvt, 1});
      emitByte(d.ppm <= 24 ? DELTAC1 : d.ppm <= 40 ? DELTAC2 : DELTAC3);
    }
  return skipped;
}

void TablePREP::emitCodePpm() {
  if (codePpm == 0) return;
  emitByte(MPPEM);
  pushWords({codePpm});
  emitByte(GT);
  emitByte(IF);
  pushBytes(1);
  // Both branches push one value, so selector 1 then lies on top of exactly one: with a limit of
  // 200, size 201 gives 1 and size 200 gives 0.
  emitByte(ELSE);
  pushBytes(0);
  emitByte(EIF);
  pushBytes(1);
  emitByte(INSTCTRL);
}

}  // namespace ku

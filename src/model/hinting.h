#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/flagwords.h"
#include "model/transfer.h"

namespace ku {

// A standard stem: a stroke width shared by many glyphs, with the sizes from
// which it is drawn a given number of pixels wide.
struct Stem {
  std::string name;
  double width = 0;
  // Pixel count to the size (ppem) from which the stem is that many pixels
  // wide; an entry overrides the computed threshold.
  DeltaMap ppms;

  // |width| rounded half away from zero.
  long roundedWidth() const;
  // For n = 1..6 (out[n - 1]), the size from which the stem is n pixels wide.
  void pixelPpms(int out[6], double unitsPerEm) const;
  // The same value for n = index + 1 (index 0-5); 0 for any other index.
  int pixelPpm(int index, double unitsPerEm) const;
};

// An alignment zone. The position is the flat (baseline-side) edge; the
// width extends upward for a top zone and downward for a bottom zone.
struct Zone {
  std::string name;
  double position = 0;
  double width = 0;
  bool top = false;
  // Size in pixels per em to a pixel shift.
  DeltaMap deltas;

  // The zone's edges rounded to integers, low <= high. Each edge is held
  // inside 32 bits but given in 64, so that a margin or gap added to an
  // edge at the end of the range stays a number.
  void roundedRange(std::int64_t& low, std::int64_t& high) const;
  // One zone event carrying this zone and the two list flags.
  void transfer(Transfer* transfer, bool postScript, bool family) const;
};

// Font-wide hinting data: standard stems and alignment zones for TrueType and
// PostScript hinting, the PostScript private-dictionary values, the settings
// of the TrueType hint compiler, device tables and the raw TrueType programs.
// The font record exposes it as ku::Font::Hinting.
class FontHinting {
 public:
  // One entry of the VDMX table.
  struct VdmxRecord {
    uint16_t ppem = 0;
    int16_t yMax = 0;
    int16_t yMin = 0;
  };

  // The source's maxp hinting values, in table order.
  struct MaxpValues {
    uint16_t maxZones = 0;
    uint16_t maxTwilightPoints = 0;
    uint16_t maxStorage = 0;
    uint16_t maxFunctionDefs = 0;
    uint16_t maxInstructionDefs = 0;
    uint16_t maxStackElements = 0;
  };

  bool forceBold = false;
  double forceBoldThreshold = 0;
  std::vector<Stem> ttHorizontalStems;
  std::vector<Stem> ttVerticalStems;
  std::vector<Stem> psHorizontalStems;
  std::vector<Stem> psVerticalStems;
  std::vector<Zone> ttZones;
  std::vector<Zone> blueZones;
  std::vector<Zone> familyZones;
  int32_t blueFuzz = 1;
  int32_t blueShift = 7;
  double blueScale = 0.039625;
  bool auxFlag = false;
  // Readers of CFF and MWF data set these; 0 means "not known".
  double stdHW = 0;
  double stdVW = 0;
  // TrueType hint-compiler settings ("zoneppm", "stemsnaplimit", "codeppm")
  // and the dropout-control threshold.
  int32_t zonePpm = 48;
  int32_t stemSnapLimit = 68;
  int32_t codePpm = 0;
  int32_t ttSetting = 255;
  std::vector<VdmxRecord> vdmx;
  std::vector<uint16_t> hdmxSizes;
  std::vector<GaspRecord> gasp;
  std::map<std::string, int32_t> values;
  std::string cvt;
  std::string fpgm;
  std::string prep;
  MaxpValues maxp;

  // Replays the four stem lists and then the three zone lists.
  void transfer(Transfer* transfer) const;

  // PostScript private-dictionary arrays; each returns the number of values.
  int blueValues(std::vector<double>& out) const;
  int otherBlues(std::vector<double>& out) const;
  int familyBlues(std::vector<double>& out) const;
  int familyOtherBlues(std::vector<double>& out) const;
  // StemSnapH / StemSnapV from a stem list: sorted, no zeros or duplicates.
  static int stemSnap(std::vector<double>& out, const std::vector<Stem>& stems);
};

// Gives stems of close widths in both lists the same switching sizes for 2 to
// 5 pixels, stored in their ppms maps. With keep set, existing entries stay.
void groupStemPpms(std::vector<Stem>& listA, std::vector<Stem>& listB, bool keep, double unitsPerEm);

}  // namespace ku

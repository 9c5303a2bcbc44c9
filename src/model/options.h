#pragma once

#include <cstdint>

// Settings records of the readers, writers and autohinters. Each is a plain
// value whose default constructor gives the defaults; records are copied
// whole and nested by value. Members that no operation reads are kept so the
// records keep their full shape (the MWF reader fills them by position).
namespace ku::Options {

// PostScript autohinting. Lengths and widths are thousandths of the em; the
// modes are 1 (remove), 2 (generate only when there is none), 3 (always
// generate); any other value leaves things as they are.
struct T1Autohint {
  bool useAdobe = true;  // per-glyph hinting with the FDK hinter, else the program's own
  std::int32_t minSegmentH = 60;  // shortest edge kept for a horizontal hint
  std::int32_t minSegmentV = 60;
  std::int32_t minStemH = 20;  // narrowest stem hint
  std::int32_t minStemV = 20;
  std::int32_t maxStemH = 250;  // widest stem hint
  std::int32_t maxStemV = 250;
  double maxRatioH = 2.0;  // not read
  double maxRatioV = 2.0;  // not read
  std::int32_t hintModeH = 2;
  std::int32_t hintModeV = 2;
  std::int32_t stemModeH = 2;  // horizontal standard stems
  std::int32_t stemModeV = 2;
  std::int32_t zoneMode = 2;

  T1Autohint() = default;
};

// TrueType autohinting. The six flags and the tolerance belong to the
// TrueType autohinter; each flag switches one kind of generated command.
struct TTAutohint {
  bool threeStems = true;          // flag 0
  bool middleDeltas = true;        // flag 1
  bool anchorRightStem = false;    // flag 2
  bool cusps = true;               // flag 3
  bool resolveDoubleLinks = true;  // flag 4
  bool linkToAdvance = true;       // flag 5
  std::int32_t edgeTolerance = 10;  // thousandths of the em
  // Stand in for the PostScript hint modes in the OpenType writer's working copy.
  std::int32_t hintModeH = 2;
  std::int32_t hintModeV = 2;

  TTAutohint() = default;
  // The six flags from bits 0-5 of the word, in member order.
  void setFlags(std::uint32_t word);
};

// OpenType and TrueType output.
struct OpenType {
  bool cff = false;           // PostScript outlines in 'CFF ' (.otf); else glyf/loca
  bool useCffBuilder = true;  // 'CFF ' built through the Type 1 writer and the CFF builder
  bool unused3 = true;
  bool sbix = false;  // 'sbix' for TrueType output
  bool colr = false;  // 'COLR' for TrueType output; 'CPAL' kept only with it
  bool unused6 = false;
  bool svg = false;            // an 'SVG ' table
  bool tracePictures = true;   // picture-only glyphs traced into outlines
  bool quiet = false;          // no progress text on standard output
  std::int32_t unused10 = 0;
  std::int32_t unused11 = 0;
  bool roundIntegers = true;  // CFF operands rounded to integers
  bool fixDirection = true;   // contours of the wrong orientation reversed
  std::int32_t unused13 = 64;
  bool compileLayout = true;  // GSUB, GPOS, GDEF compiled from the font's layout
  bool keepRawLayout = true;  // the source's raw layout tables copied unchanged
  bool kernLimit = true;      // 'kern' cut to 10920 pairs
  bool kernByScript = true;   // that cut keeps pairs by script, else by magnitude
  bool ttHinting = true;
  bool keepTtPrograms = false;  // keep the font's own cvt, fpgm, prep and instructions
  bool ttFromFont = true;       // set up the hint compiler from the font's stems and zones
  bool ttAutohint = true;
  TTAutohint ttAutohintOptions;
  T1Autohint psAutohint;
  bool deviceTables = false;  // TrueType output built in memory for the device metrics
  bool deviceFlag = true;     // handed to the device-metrics step
  bool unusedFlags[12] = {true, true, true, true, false, true, true, true, false, true, true, true};
  bool unusedPair[2] = {true, true};
  std::int32_t unusedInt = 0;
  bool unusedTriple[3] = {true, false, true};

  OpenType() = default;
  // Whether TrueType output carries instructions and the hinting tables:
  // hinting on and at least one source of instructions.
  bool hasTrueTypeHinting() const {
    return ttHinting && (keepTtPrograms || ttFromFont || ttAutohint);
  }
};

// Type 1 output.
struct Type1 {
  bool ascii = false;        // .pfa: no PFB segment headers
  bool hexEexec = false;     // encrypted part as hexadecimal lines
  bool type2 = false;        // encoder in Type 2 mode (the CFF builder path)
  bool writeNotice = true;   // the copyright text as the font's Notice
  bool shortLeadIn = false;  // one lead-in byte in the standard subroutines
  bool flex = false;         // encoder's second mode; OtherSubrs with flex
  bool decompose = false;    // composite glyphs decomposed (no seac)
  bool autohint = true;
  bool fixDirection = true;
  bool scaleTo1000 = false;  // outlines scaled to 1000 units per em
  std::int32_t unusedInt = 2;
  bool unusedFlags[7] = {true, true, false, false, true, true, false};

  Type1() = default;
};

// First part of the import options handed to the loader.
struct T1Import {
  bool skipGlyphs = false;            // Type 1: do not read the CharStrings
  bool ufoLayoutFile = false;         // UFO: layout from the TTX file of the data folder
  bool rejectMultipleMaster = true;   // Type 1: refuse multiple-master programs
  std::int32_t namingMode = 0;        // Type 1 and Mac resource naming mode
  bool macFamilyNames = true;         // Mac reader: style names from the family record

  T1Import() = default;
};

// Second part of the import options: OpenType, WOFF and EOT readers.
struct OTImport {
  bool layout = true;     // GDEF, GSUB, GPOS read into the layout model
  bool rawLayout = true;  // GSUB, GPOS, GDEF, BASE, JSTF bytes kept raw
  bool morx = true;       // 'morx' and 'mort' bytes kept raw
  bool unused4 = false;
  bool compatibleFullName = true;  // compatible full name from name ID 18
  std::int32_t namingMode = 0;     // 0-4
  bool ttHinting = true;  // VDMX, hdmx, LTSH, cvt, prep, fpgm, maxp hinting values read

  OTImport() = default;
};

// The options block every style carries. Only the MWF reader fills it; the
// conversion driver builds fresh records for each output.
struct Font {
  std::int32_t leadInts[2] = {0, 0};
  std::int32_t leadRecord[3] = {30, 30, 10};
  T1Autohint t1Autohint;
  TTAutohint ttAutohint;
  OpenType openType;
  Type1 type1;
  bool trailFlags[7] = {false, true, true, false, true, true, true};
  std::int32_t trailRecordInts[2] = {0, 2048};
  std::int32_t trailInts[2] = {2, 2};
  std::int16_t trailWords[4] = {0, 0, 0, 0};
  bool mwfFlag = false;  // set by the MWF reader from a two-byte value (non-zero)

  Font() = default;
};

}  // namespace ku::Options

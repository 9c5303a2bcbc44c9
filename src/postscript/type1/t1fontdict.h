#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the dictionary walk of a Type 1 font program finds, before anything
// becomes part of the font model: the font dictionary, its FontInfo and the
// Private dictionary with the decrypted Subrs and CharStrings. The reader
// builds the model from it; a CFF builder can build its tables from it.
namespace t1 {

// One /Subrs entry: its number as written and its bytes after the eexec
// layer, charstring encryption removed (the lenIV lead bytes still in front
// unless lenIV is negative).
struct Subroutine {
  int32_t number = 0;
  std::vector<uint8_t> bytes;
};

// A stem as running a Type 1 charstring finds it: position from the
// glyph's origin.
struct RunStem {
  bool horizontal = false;
  double position = 0;
  double width = 0;
};

// One /CharStrings entry, bytes as for a subroutine.
struct CharString {
  std::string name;  // without the slash
  std::vector<uint8_t> bytes;
  // Set for a glyph the Type 1 writer hands a CFF builder as Type 2
  // already (T1Writer::setType2Paths): `bytes` then hold its Type 2 path
  // alone (no lead bytes, width, stems or endchar), and `width` and `stems`
  // are what running its Type 1 charstring would give, in the order run.
  bool type2 = false;
  double width = 0;
  std::vector<RunStem> stems;
};

struct FontDict {
  // FontInfo and the font dictionary's names.
  std::string fontName, fullName, familyName, weight;
  std::optional<std::string> version, notice, copyright;
  std::optional<double> italicAngle;
  std::optional<int32_t> underlinePosition, underlineThickness;
  std::optional<bool> isFixedPitch;
  std::optional<int32_t> fsType;
  std::optional<uint32_t> uniqueId;
  std::vector<int32_t> xuid;
  bool paraTypeSeac = false;

  std::vector<double> fontMatrix;       // empty when absent
  std::vector<double> fontBBox;         // empty when absent
  // 0 none, 1 StandardEncoding, 2 the map below.
  int32_t encodingKind = 0;
  std::map<uint32_t, std::string> encoding;

  // Private dictionary (master 0 of a multiple-master font).
  std::vector<double> blueValues, otherBlues, familyBlues, familyOtherBlues;
  std::optional<double> blueScale;
  std::optional<int32_t> blueShift, blueFuzz;
  double stdHW = 0, stdVW = 0;           // 0: absent
  std::vector<double> stemSnapH, stemSnapV;
  std::optional<bool> forceBold;
  std::optional<double> forceBoldThreshold;
  int32_t lenIV = 4;                     // -1: charstrings are not encrypted
  int32_t masters = 1;
  // Per axis: master 0's design position.
  std::vector<double> designPositions;

  std::vector<Subroutine> subrs;
  std::vector<CharString> charStrings;  // in program order
  // Entries the CharStrings dictionary announced; the program ended before
  // all of them when charStringsCut is set.
  uint32_t charStringsDeclared = 0;
  bool charStringsCut = false;
  // Names the dictionary defined more than once, in program order: as in
  // PostScript, the later definition replaced the earlier one in place.
  std::vector<std::string> charStringsRedefined;
};

}  // namespace t1

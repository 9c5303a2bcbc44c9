#pragma once

#include <cstdint>
#include <string_view>

// The keywords of a Type 1 font program with their codes, shared by the
// reader (which acts on them) and the writer.
namespace t1 {

struct Keyword {
  std::string_view text;
  int32_t code;
};

enum KeywordCode : int32_t {
  kPrivate = 1, kFontInfo = 2, kCharStrings = 3, kFontMatrix = 4, kEncoding = 5, kBlueValues = 6,
  kOtherBlues = 7, kFamilyBlues = 8, kFamilyOtherBlues = 9, kBlueScale = 10, kBlueShift = 11, kBlueFuzz = 12,
  kStdHW = 13, kStdVW = 14, kStemSnapH = 15, kStemSnapV = 16, kForceBold = 17, kLanguageGroup = 18,
  kRndStemUp = 19, kLenIV = 20, kMinFeature = 21, kPassword = 22, kExpansionFactor = 23, kUniqueID = 24,
  kOtherSubrs = 25, kSubrs = 26, kErode = 27, kRD = 28, kND = 29, kNP = 30, kDashBar = 31, kBarDash = 32,
  kBar = 33, kFontBBox = 34, kVersion = 35, kItalicAngle = 36, kNotice = 37, kFullName = 38,
  kFamilyName = 39, kWeight = 40, kIsFixedPitch = 41, kUnderlinePosition = 42, kUnderlineThickness = 43,
  kPaintType = 44, kFontName = 45, kEnd = 46, kEexec = 47, kDef = 48, kBlendDesignPositions = 49,
  kBlendDesignMap = 50, kBlendAxisTypes = 51, kWeightVector = 52, kBlend = 53, kForceBoldThreshold = 54,
  kCDevProc = 55, kXUID = 69, kCopyright = 80, kCloseFile = 87, kParaTypeSeac = 88, kSfnts = 89, kFSType = 90,
};

// The 90 keywords, sorted by byte order of their text.
extern const Keyword keywordTable[90];

// Code of the keyword spelled exactly so; 0 when it is none.
int32_t findKeyword(std::string_view text);
// Text of a code; empty for an unknown code.
std::string_view keywordText(int32_t code);

}  // namespace t1

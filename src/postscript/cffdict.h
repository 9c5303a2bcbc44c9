#pragma once

#include <cstdint>
#include <span>

#include "otcore/exception.h"
#include "postscript/charstringreader.h"

namespace ps::dict {

// The operators of CFF DICTs (Top DICT, font DICTs, Private DICTs), numbered
// as CharstringReader::nextDictOperator returns them and
// Charstring::putOperator writes them: one-byte operators as their byte, the
// escape 12 b as 1000 + b. One list for every reader and writer of DICT
// data; the Type 1 names of the same keys are the names below.
enum Operator : int32_t {
  kVersion = 0,
  kNotice = 1,
  kFullName = 2,
  kFamilyName = 3,
  kWeight = 4,
  kFontBBox = 5,
  kBlueValues = 6,
  kOtherBlues = 7,
  kFamilyBlues = 8,
  kFamilyOtherBlues = 9,
  kStdHW = 10,
  kStdVW = 11,
  kUniqueID = 13,
  kXUID = 14,
  kCharset = 15,
  kEncoding = 16,
  kCharStrings = 17,
  kPrivate = 18,
  kSubrs = 19,
  kDefaultWidthX = 20,
  kNominalWidthX = 21,

  kCopyright = 1000,
  kIsFixedPitch = 1001,
  kItalicAngle = 1002,
  kUnderlinePosition = 1003,
  kUnderlineThickness = 1004,
  kPaintType = 1005,
  kCharstringType = 1006,
  kFontMatrix = 1007,
  kStrokeWidth = 1008,
  kBlueScale = 1009,
  kBlueShift = 1010,
  kBlueFuzz = 1011,
  kStemSnapH = 1012,
  kStemSnapV = 1013,
  kForceBold = 1014,
  kForceBoldThreshold = 1015,
  kLenIV = 1016,
  kLanguageGroup = 1017,
  kExpansionFactor = 1018,
  kInitialRandomSeed = 1019,
  kSyntheticBase = 1020,
  kPostScript = 1021,
  kBaseFontName = 1022,
  kBaseFontBlend = 1023,
  kMultipleMaster = 1024,
  kBlendAxisTypes = 1026,
  kROS = 1030,
  kCIDFontVersion = 1031,
  kCIDFontRevision = 1032,
  kCIDFontType = 1033,
  kCIDCount = 1034,
  kUIDBase = 1035,
  kFDArray = 1036,
  kFDSelect = 1037,
  kFontName = 1038,
};

// The format's defaults of the keys a writer leaves out when they hold
// them (and a reader assumes when they are missing).
inline constexpr double kDefaultItalicAngle = 0;
inline constexpr double kDefaultUnderlinePosition = -100;
inline constexpr double kDefaultUnderlineThickness = 50;
inline constexpr double kDefaultFontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
inline constexpr double kDefaultBlueScale = 0.039625;
inline constexpr double kDefaultBlueShift = 7;
inline constexpr double kDefaultBlueFuzz = 1;
inline constexpr double kDefaultCIDCount = 8720;

// Runs handle(op, stack) for every key of the DICT bytes, in order, with the
// key's operands on the stack (the last one written on top). Exceptions: the
// tokenizer's 37 (bytes end inside a number or after the escape byte) and
// 41 (a real without end nibble), 43 for any other tokenizer result that is
// neither an operator nor the end, and whatever `handle` throws.
template <class Handle>
void forEachKey(std::span<const uint8_t> bytes, Handle&& handle) {
  ot::CharstringReader reader;
  reader.data = bytes.data();
  reader.position = 0;
  reader.limit = bytes.data() ? static_cast<uint32_t>(bytes.size()) : 0;
  for (;;) {
    int op = reader.nextDictOperator();
    if (op == ot::CharstringReader::kEndOfData) return;
    if (op < 0) throw ot::Exception(ot::Exception::kBadDictToken);
    handle(op, reader.stack);
  }
}

}  // namespace ps::dict

/*
 * Turns an error code into one readable line and sends it to the log. The line joins the base
 * class's code text, the words a fixed table holds for the code, and the detail and context in
 * brackets. Logging uses the same builder as callers that want the string, so both give the same
 * wording.
 */
#include "otcore/exception.h"

#include <string>

#include "model/programlog.h"

namespace ot {

// For kBadGlyphId with detail "glyph 7" and context "reading post", the code text is followed by
// ": glyph index or id that does not exist (glyph 7, reading post)".
std::string Exception::text(const std::string& context) const {
  std::string line = codeLine("Error (OT exception): ");
  // A code without words adds no colon either, so the line then ends at the number or goes
  // straight on to the bracket.
  if (const char* words = condition(code); *words) line += std::string(": ") + words;
  std::string where = detail;
  // The comma goes in only when a detail stands before the context; a context alone fills the
  // bracket, and with both empty the bracket is dropped.
  if (!context.empty()) where += (where.empty() ? "" : ", ") + context;
  if (!where.empty()) line += " (" + where + ")";
  return line;
}

void Exception::print(const std::string& context) const { logLine(text(context)); }

// Each result is a string literal, so callers may keep the pointer and must not free it. A
// constant added to the class needs a case here too, or its line shows no words.
const char* Exception::condition(int code) {
  switch (code) {
    case kBadDirectory: return "table directory unusable";
    case kReadFailed: return "read failed or fewer bytes than needed";
    case kNoFontFile: return "table operation without its font file";
    case kNotPending: return "raw copy of a table that is not pending";
    case kWriteFailed: return "write failed";
    case kBadVersion: return "unsupported table version";
    case kAxisCountMismatch: return "gvar axis count differs from fvar";
    case kNoHead: return "no usable 'head' table";
    case kNoHhea: return "no usable 'hhea' table";
    case kNoMaxp: return "no usable 'maxp' table";
    case kNoLoca: return "no usable 'loca' table";
    case kNoHmtx: return "no usable 'hmtx' table";
    case kNoPost: return "no usable 'post' table";
    case kNoGlyphList: return "no TrueType outlines and no colour bitmaps";
    case kNoCffGlyphs: return "no CFF outlines and no colour bitmaps";
    case kBadCmapFormat: return "unsupported cmap subtable format";
    case kTableNotLoaded: return "a required table could not be loaded";
    case kBadGlyphId: return "glyph index or id that does not exist";
    case kBadLocaLength: return "'loca' length does not match the glyph count";
    case kGlyphIndexRange: return "glyph index beyond the glyph list";
    case kCountMismatch: return "counts disagree with the glyph count";
    case kBadOffSize: return "CFF INDEX offset size outside 1 to 4";
    case kBadSubtableFormat: return "unsupported subtable format";
    case kSubtableCountMismatch: return "subtable count disagrees with its coverage";
    case kComponentDepth: return "components nested too deep or cyclic";
    case kNoTrueTypeData: return "glyph without TrueType data";
    case kNoPalette: return "no colour palette";
    case kNoBitmapLocation: return "bitmap data without its location table";
    case kNoFvar: return "gvar without fvar";
    case kCancelled: return "cancelled";
    case kEmptyNameIndex: return "CFF Name INDEX empty";
    case kEmptyTopDict: return "CFF Top DICT empty";
    case kTruncatedData: return "charstring or DICT data truncated";
    case kStackOverflow: return "operand stack overflow";
    case kStackUnderflow: return "operand stack underflow";
    case kBadReal: return "DICT real number without end";
    case kBadOperator: return "reserved or misplaced operator";
    case kBadDictToken: return "bad DICT token";
    case kNoCharStrings: return "Top DICT without CharStrings";
    case kCharstringFailed: return "a charstring could not be interpreted";
    case kBadSubroutine: return "subroutine call outside its INDEX";
    case kDivisionByZero: return "charstring division by zero";
    case kNegativeSqrt: return "charstring square root of a negative number";
    case kNegativeOperand: return "negative count or index in a stack operator";
    case kTransientIndex: return "transient array index out of range";
    case kNoDrawTarget: return "no glyph or layer to draw into";
    case kNoCharstringReader: return "no charstring reader";
    case kCffSectionOffset: return "CFF section not at its planned offset";
    case kBudgetExceeded: return "more entries than the table's size allows";
    // Must stay a non-null empty string, since text reads its first character without a null
    // check.
    default: return "";
  }
}

}  // namespace ot

#pragma once

#include <cstdint>
#include <string>

#include "model/codederror.h"

namespace ot {

// The single error type of the sfnt code. It carries a numeric code and,
// where the thrower knows it, what failed (a glyph); the named constants below are the complete list of codes the engine
// raises (WOFF, EOT, CFF and layout code use the same list). Codes 4, 7, 16,
// 28 and 38 are unused and must stay unused so logged numbers keep their
// meaning.
//
// Thrown by value, caught by value or reference. Its base is the plain
// ku::CodedError, not std::exception: a catch of std::exception does not
// swallow it.
class Exception : public ku::CodedError {
public:
  // --- container and stream -------------------------------------------
  // Table directory unusable: table count 0 or above 256, or an entry whose
  // offset (plus base) and length do not lie inside the file.
  static constexpr int kBadDirectory = 1;
  // A read failed: no input stream, input not in a good state before a read
  // or seek, or fewer bytes than asked for; also a raw table copy whose
  // source file has no input stream.
  static constexpr int kReadFailed = 2;
  // A table operation needing its owning font file (other tables, raw
  // bytes) has none; also the fvar reader without a gvar table to fill.
  static constexpr int kNoFontFile = 3;
  // Raw copy of a table that is not pending in a source file.
  static constexpr int kNotPending = 5;
  // A write failed: no output stream, or output not in a good state before
  // a write, seek or tellp.
  static constexpr int kWriteFailed = 6;
  // Unsupported table version (head, hhea, maxp, hdmx, gasp, LTSH, vhea,
  // cmap, sbix, VDMX).
  static constexpr int kBadVersion = 8;
  // gvar axis count differs from the fvar axis count.
  static constexpr int kAxisCountMismatch = 9;

  // --- required tables missing ------------------------------------------
  static constexpr int kNoHead = 10;  // directory reading, loca, hdmx/glyf/sbix recalc, sbix reading, CFF output
  static constexpr int kNoHhea = 11;  // hmtx reading and writing
  static constexpr int kNoMaxp = 12;  // maxp missing or unusable
  static constexpr int kNoLoca = 13;  // glyf reading and writing
  static constexpr int kNoHmtx = 14;  // hhea recalculation, glyf reading
  static constexpr int kNoPost = 15;  // glyf reading
  // The TrueType glyph list is missing where needed (LTSH, vhea, hdmx,
  // post, sbix, gvar); on import, a non-CFF font with neither outlines nor
  // colour bitmaps.
  static constexpr int kNoGlyphList = 17;
  // On import, an 'OTTO' font with neither CFF glyphs nor colour bitmaps.
  static constexpr int kNoCffGlyphs = 18;

  // --- table contents -----------------------------------------------------
  static constexpr int kBadCmapFormat = 19;  // unsupported cmap subtable format
  // A table requested with loading is neither loaded nor pending, or its
  // loading failed.
  static constexpr int kTableNotLoaded = 20;
  static constexpr int kBadGlyphId = 21;     // glyph index or id that does not exist (post names, layout)
  static constexpr int kBadLocaLength = 22;  // loca length != (numGlyphs + 1) * 2 or * 4
  static constexpr int kGlyphIndexRange = 23;  // index beyond the glyph list or a device record (glyf, hdmx)
  // Counts disagree with maxp.numGlyphs during recalculation (hhea/hmtx;
  // vhea, LTSH, hdmx, cmap against the glyph list).
  static constexpr int kCountMismatch = 24;
  static constexpr int kBadOffSize = 25;        // CFF INDEX offset size outside 1..4
  static constexpr int kBadSubtableFormat = 26;  // layout subtables, kern
  // A count inside a layout subtable disagrees with its coverage or
  // sequence count.
  static constexpr int kSubtableCountMismatch = 27;
  // More than 21 component visits for one glyph while components are
  // flattened on export (deep or cyclic composites).
  static constexpr int kComponentDepth = 29;
  // A glyph without TrueType data where it is required (glyf writing and
  // recalculation, hdmx and vhea recalculation).
  static constexpr int kNoTrueTypeData = 30;
  // COLR read without a CPAL table; CPAL written with no palette at all.
  static constexpr int kNoPalette = 31;
  // EBDT or CBDT read without its location table (EBLC or CBLC).
  static constexpr int kNoBitmapLocation = 32;
  static constexpr int kNoFvar = 33;  // gvar read without an fvar table
  // The progress callback asked to stop (export every 100 glyphs, EOT
  // compression). Logged as "Operation was cancelled by user", not as a
  // number.
  static constexpr int kCancelled = 34;

  // --- CFF and charstrings -------------------------------------------------
  static constexpr int kEmptyNameIndex = 35;  // CFF Name INDEX empty
  static constexpr int kEmptyTopDict = 36;    // Top DICT INDEX empty, or its first entry empty
  // Charstring or DICT bytes end inside a number, right after the escape
  // byte, or inside hintmask/cntrmask mask bytes.
  static constexpr int kTruncatedData = 37;
  // Operand stack already holds 48 entries (push), or an entry index at or
  // above the entry count; a DICT key given more operands than it takes.
  static constexpr int kStackOverflow = 39;
  // Fewer operands than an operator takes; a DICT key given fewer operands
  // than it takes, or an odd number of blue values.
  static constexpr int kStackUnderflow = 40;
  static constexpr int kBadReal = 41;  // DICT real without end nibble within 64 nibbles
  // Reserved operator, or one not allowed where it stands (multiple-master
  // Top DICT keys, blend in a charstring).
  static constexpr int kBadOperator = 42;
  // DICT tokenizer gives a negative result other than the end marker -1
  // while a Top or Private DICT is read.
  static constexpr int kBadDictToken = 43;
  static constexpr int kNoCharStrings = 44;     // Top DICT without a CharStrings offset
  static constexpr int kCharstringFailed = 45;  // the interpreter failed for a glyph
  // Subroutine call without a (non-empty) subroutine INDEX, or a number
  // (after the bias) outside it.
  static constexpr int kBadSubroutine = 46;
  static constexpr int kDivisionByZero = 47;   // charstring div by zero
  static constexpr int kNegativeSqrt = 48;     // charstring sqrt of a negative number
  static constexpr int kNegativeOperand = 49;  // negative count or index in a stack operator
  static constexpr int kTransientIndex = 50;   // transient array index out of range (put, get)
  static constexpr int kNoDrawTarget = 51;     // no glyph or no layer to draw a charstring into
  static constexpr int kNoCharstringReader = 52;  // no charstring reader to draw from
  // Writing the CFF table: a section does not start at its planned offset.
  static constexpr int kCffSectionOffset = 53;
  // Reading a table would create more entries than its size allows
  // (offsets that share the same bytes many times over).
  static constexpr int kBudgetExceeded = 54;

  explicit Exception(int code) noexcept : CodedError(code) {}
  // `detail` names what failed ("glyph \"Aacute\"").
  Exception(int code, std::string detail) : CodedError(code), detail(std::move(detail)) {}

  // Writes "Error (OT exception): <code>: <condition>", then the detail and
  // `context` (what was being done: "writing the 'glyf' table") when given,
  // as one line to programLog.
  void print(const std::string& context = {}) const;
  // The line print writes.
  std::string text(const std::string& context = {}) const;

  // The condition a code stands for, in words ("" for a code not in the
  // list); for tools that show a refusal to a person.
  static const char* condition(int code);

  std::string detail;
};

}  // namespace ot

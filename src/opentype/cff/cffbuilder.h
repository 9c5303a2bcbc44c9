#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/rect.h"
#include "postscript/type1/t1writer.h"

namespace ku {
struct Package;
}

class CffBuilderImpl;

// Writes the package's font as the Type 1 program the builder compiles
// (ASCII, no notice from the copyright, composites decomposed) and answers
// the builder flags for it: glyph order kept always, subroutines when the
// font has at most 9999 glyphs and its outlines are simple enough (mean
// node count below 300, mean contour count below 30). False when the
// program could not be written; `box` is the program's font box. With a
// `charStrings` sink the CharStrings entries go there instead of into the
// program (see t1::T1Writer::setCharStringSink), and with a `subroutines`
// sink the same for the Subrs entries. With an autohinter the writer
// autohints the program with that hinter's settings; without one the glyphs
// keep the hints they have. With `measured`, what measuring the glyphs for
// the font box found is left there (see ku::MeasuredGlyphs).
bool writeBuilderProgram(const ku::Package& package, std::ostream& out, const t1::ProgressCallback& progress,
                         uint32_t& flags, ku::Rect& box, std::vector<t1::CharString>* charStrings = nullptr,
                         const AutohintGlyph* autohinter = nullptr, std::vector<t1::Subroutine>* subroutines = nullptr,
                         ku::MeasuredGlyphs* measured = nullptr);

// Compiles a Type 1 font program (as the Type 1 writer produces it) into
// the bytes of a 'CFF ' table: Type 1 charstrings run and re-encoded as
// Type 2, Top and Private DICTs, charset and String INDEX, laid out by the
// same writer as the table's own encoder road. One builder serves one
// compile.
//
// Messages have a type: 0 note, 1 warning, 2 error, 3 fatal. A fatal
// condition throws the integer 1 out of compile; an empty result means
// nothing was produced.
class CffBuilder {
public:
  // Keep the glyphs in program order (otherwise .notdef, then by name).
  static constexpr uint32_t kKeepGlyphOrder = 0x10000;
  // Move shared charstring fragments into subroutines.
  static constexpr uint32_t kSubroutinize = 0x0001;

  CffBuilder();
  ~CffBuilder();
  CffBuilder(const CffBuilder&) = delete;
  CffBuilder& operator=(const CffBuilder&) = delete;

  std::string compile(uint32_t flags, std::istream& input);

  // The glyph count of the last compile's table.
  std::size_t glyphCount() const;

  CffBuilderImpl& impl() { return *impl_; }

  // Makes every compile of this process fail as a fatal condition would
  // (for checking the fallback road).
  static void forceFailure(bool on);

private:
  std::unique_ptr<CffBuilderImpl> impl_;
};

class CffBuilderImpl {
public:
  virtual ~CffBuilderImpl() = default;

  // Empty text: nothing. Types 2 and 3 go to the program log as
  // "CFF builder error: " and the text with its prefix ("[E] ", "[F] "),
  // notes ("[NOTE] ") and warnings ("[WARNING] ") to the standard error
  // stream. Always true.
  virtual bool messageFunction(const std::string& text, int32_t type);
  // Throws the integer 1.
  [[noreturn]] virtual void fatal();

  // Reads the whole program from `input` and compiles it. The subroutine
  // cap is 0x4000 (16384).
  std::string compile(uint32_t flags, std::istream& input);
  // The same for a program written with its CharStrings entries held
  // apart (writeBuilderProgram with a sink): the program gives everything
  // else, `charStrings` the glyphs.
  std::string compile(uint32_t flags, std::istream& input, std::vector<t1::CharString> charStrings);
  // The same with the program's text given whole.
  std::string compile(uint32_t flags, std::string program, std::vector<t1::CharString> charStrings);
  // The same, returning the table's own buffer: a CJK font's table is not
  // copied into a string on its way to the font file. The Subrs entries
  // come from `subroutines` when the program was written with them held
  // apart too.
  std::vector<uint8_t> compileTable(uint32_t flags, std::string program, std::vector<t1::CharString> charStrings,
                                    std::optional<std::vector<t1::Subroutine>> subroutines = std::nullopt);

  std::size_t maxSubroutines = 0x4000;
  std::size_t glyphCount = 0;

private:
  std::vector<uint8_t> compileProgram(uint32_t flags, std::string program, std::vector<t1::CharString>* charStrings,
                                      std::vector<t1::Subroutine>* subroutines = nullptr);
  // A message of type 3, then fatal.
  [[noreturn]] void fail(const std::string& text);
};

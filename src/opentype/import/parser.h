#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/designspace.h"
#include "model/object.h"
#include "model/options.h"
#include "model/package.h"
#include "model/style.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot {

class FontFile;
class TableServer;
class tHead;
class tName;
class tOS2;

// Turns an sfnt font (TrueType or CFF outlines, or a colour-bitmap font)
// into the model: fills the font and style of a package with glyphs,
// outlines, code points, names, metrics, hinting data, layout and kerning.
// The bytes come from a stream (a font file, or sfnt data at some offset
// inside a larger file such as a collection) or from a table server.
class Parser {
public:
  // Reads the sfnt whose offset table is at `start` of `input`; `base` is
  // added to every directory offset (sfnt data inside a Mac resource).
  Parser(const ku::Package& package, std::istream* input, uint32_t start = 0, uint32_t base = 0);
  // Reads the tables an installed font's server hands out.
  Parser(const ku::Package& package, TableServer* server);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  virtual ~Parser();

  // Whether the source looks like an sfnt font with a usable head table.
  virtual bool probe();
  // Reads the font into the package. False when the package lacks a font
  // or style, the probe fails, head, cmap or name is missing, or a table
  // fails to read (one line on programLog). The package is filled in
  // place, so after a failure part of it may already be set.
  bool parse(const ku::Options::OTImport& options);
  // The import on a font file the caller built and keeps (the WOFF
  // reader's); exceptions pass to the caller.
  bool parseFontFile(const ku::Options::OTImport& options, FontFile& file);
  // Set by the import when the outlines are CFF.
  bool isCff() const { return cff_; }
  // The code of the exception that ended the last parse (the error list of
  // ot::Exception); 0 when none did.
  int errorCode() const { return errorCode_; }
  // The design space and named instances of a variable source (no axes
  // otherwise). The model holds only the default instance and the variation
  // layers; these name what those layers are.
  const ku::DesignSpace& designSpace() const { return designSpace_; }
  const std::vector<ku::Instance>& instances() const { return instances_; }

  // The import proper: the tables of an already read font file into the
  // package, step by step. False without head, cmap or name; exceptions
  // pass to the caller.
  bool importFont(FontFile& file);

  // Chooses the style's names from the name table by the naming mode of
  // the options (and, in some modes, bold and italic from OS/2 or head).
  // False, changing nothing, without a name table.
  static bool chooseNames(bool isCff, const ku::Options::OTImport& options, const tHead& head, tName* name,
                          const tOS2* os2, ku::Style::Names& names, ku::Style::Flags& flags);
  // Drops leading control characters and blanks (bytes below 0x21); text
  // left empty becomes `fallback`. Bytes of 0x80 and above belong to
  // UTF-8 letters and always stay.
  static void trimName(std::string& text, const std::string& fallback);

private:
  ku::DesignSpace designSpace_;
  std::vector<ku::Instance> instances_;

  std::vector<ku::Glyph*>* takeGlyphList(FontFile& file);
  void assignCodePoints(FontFile& file, std::vector<ku::Glyph*>& glyphs);
  void readHinting(FontFile& file);
  void keepRawPictureTables(FontFile& file);
  void keepCarriedTables(FontFile& file, std::size_t glyphCount);
  void nameGlyphs(std::vector<ku::Glyph*>& glyphs);
  void nameComponents(std::vector<ku::Glyph*>& glyphs);
  void readStyle(FontFile& file, std::vector<ku::Glyph*>& glyphs);
  void dropVariationNames(FontFile& file);
  void readLayoutAndKerning(FontFile& file, std::vector<ku::Glyph*>& glyphs);
  bool readsGlyphOrder(FontFile& file) const;
  void makeGlyphOrder(FontFile& file, const std::vector<ku::Glyph*>& glyphs);

  ku::Font* font_ = nullptr;
  ku::Style* style_ = nullptr;
  // The package's references, held while the parser lives.
  ku::Package package_;
  std::istream* input_ = nullptr;
  TableServer* tableServer_ = nullptr;
  uint32_t start_ = 0;
  uint32_t base_ = 0;
  bool cff_ = false;
  // The glyph order of the layout reading was made here from the glyph
  // vector, which registered the names of every glyph the font holds.
  bool namesRegistered_ = false;
  int errorCode_ = 0;
  ku::Options::OTImport options_;
  // A glyph list made here (bitmap-only fonts), holding one reference to
  // each of its glyphs.
  std::vector<ku::Glyph*> ownGlyphs_;
  std::vector<ku::Ref<ku::Glyph>> ownRefs_;
};

}  // namespace ot

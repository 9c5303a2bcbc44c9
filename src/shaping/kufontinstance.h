#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/package.h"
#include "shaping/leerrorcode.h"

struct hb_face_t;
struct hb_font_t;
struct hb_font_funcs_t;
struct hb_blob_t;

namespace ku {
class Glyph;
}

// A glyph id as the shaping classes pass it: the glyph's position in the
// font's glyph list in the low 16 bits. 0xFFFF is a deleted glyph (a slot
// that names no glyph of its own: a ligature component, a removed control
// or ignorable character).
using LEGlyphID = std::uint32_t;
constexpr LEGlyphID kDeletedGlyph = 0xFFFF;

// Code points from here on name a glyph directly: kDirectGlyphBase + n is
// glyph n. Such values travel in UTF-16 text as supplementary code points,
// which end at 0x10FFFF, so only glyphs 0 to 0x7FFF can be named this way;
// text that names glyphs by id gives them records of their own and does
// not shape them.
constexpr std::uint32_t kDirectGlyphBase = 0x108000;
constexpr std::uint32_t kDirectGlyphLast = 0x7FFF;

// One font at one size as the shaper sees it: glyph ids are positions in
// the font's glyph list, advances and points come from the model's glyphs
// scaled to pixels, and the font's stored layout tables (GSUB, GPOS, GDEF
// and nothing else) are handed to HarfBuzz without copying.
//
// The instance holds its own package (a shared reference to the font and
// style) and one shared reference to every glyph, so the font stays alive
// and unchanged underneath the HarfBuzz objects it owns. The HarfBuzz face
// and font are made on first use and kept for the instance's life; one for
// the font's tables and one for a face serving no table (noTables, and the
// engines that shape without tables).
class KuFontInstance {
 public:
  // Pixel scales are resolution / 72; the paragraph block passes 72, 72 and
  // the size in pixels. A status that already failed leaves an instance
  // that must not be used; a package without font or style fails it with
  // LE_FONT_FILE_NOT_FOUND_ERROR.
  KuFontInstance(int xResolution, int yResolution, const ku::Package& package, LEErrorCode& status,
                 double fontSize);
  KuFontInstance(const KuFontInstance&) = delete;
  KuFontInstance& operator=(const KuFontInstance&) = delete;
  ~KuFontInstance();

  // The stored table with that tag (as four characters read big-endian),
  // or null: always null with noTables, and for every tag but GSUB, GPOS
  // and GDEF. The bytes stay the font's.
  const std::string* getFontTable(std::uint32_t tag) const;
  int getUnitsPerEM() const { return unitsPerEm_; }
  // A code point at or above kDirectGlyphBase names glyph (value - base);
  // any other the index of the font's glyph for it, 0 when there is none.
  LEGlyphID mapCharToGlyph(std::uint32_t ch) const;
  // Advance in pixels ((0, 0) for an id beyond the glyph list or a null
  // entry); y is always 0.
  void getGlyphAdvance(LEGlyphID glyph, float& x, float& y) const;
  // A point of the glyph's TrueType outline in pixels (y up).
  bool getGlyphPoint(LEGlyphID glyph, int pointNumber, float& x, float& y) const;
  float getXPixelsPerEm() const { return static_cast<float>(pixelsPerEm_); }
  float getYPixelsPerEm() const { return static_cast<float>(pixelsPerEm_); }
  float getScaleFactorX() const { return xScale_; }
  float getScaleFactorY() const { return yScale_; }
  int getAscent() const { return ascent_; }
  int getDescent() const { return descent_; }
  int getLeading() const { return leading_; }

  // The model's glyph at (id AND 0xFFFF); null out of range or for a null
  // list entry.
  ku::Glyph* getGlyph(LEGlyphID glyph) const;
  int glyphCount() const { return static_cast<int>(glyphs_.size()); }
  const ku::Package& package() const { return package_; }

  // HarfBuzz objects of this instance: with `tables` false (or noTables
  // set) a font over a face that serves no table. Owned by the instance.
  hb_font_t* hbFont(bool tables);
  // The tags the table callback was asked for, and those it answered with
  // bytes (for the checks of what reaches HarfBuzz).
  const std::set<std::uint32_t>& tablesAsked() const { return tablesAsked_; }
  const std::set<std::uint32_t>& tablesServed() const { return tablesServed_; }

  // When set, the instance serves no tables: the engines made afterwards
  // shape without the font's layout.
  bool noTables = false;

 private:
  struct HbObjects {
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
  };
  static hb_blob_t* referenceTable(hb_face_t* face, std::uint32_t tag, void* userData);
  static hb_blob_t* referenceNoTable(hb_face_t* face, std::uint32_t tag, void* userData);
  void makeHbFont(HbObjects& objects, bool tables);
  void releaseHb(HbObjects& objects);

  double pixelsPerEm_ = 0;
  int unitsPerEm_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  int leading_ = 0;
  float xScale_ = 1;
  float yScale_ = 1;
  ku::Package package_;
  std::vector<ku::Ref<ku::Glyph>> glyphs_;

  hb_font_funcs_t* funcs_ = nullptr;
  HbObjects withTables_;
  HbObjects withoutTables_;
  std::set<std::uint32_t> tablesAsked_;
  std::set<std::uint32_t> tablesServed_;
};

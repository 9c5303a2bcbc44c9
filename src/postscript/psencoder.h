#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/matrix.h"
#include "model/rect.h"
#include "postscript/charstring.h"
#include "postscript/psoutline.h"

class AutohintGlyph;

namespace ku {
class Glyph;
class GlyphSet;
class Layer;
}  // namespace ku

namespace ps {

// Turns glyphs of the font model into charstring operator lists and replays
// them into a Charstring. Used for Type 1 glyphs and hint-replacement
// subroutines, and (through CffEncoder) for the Type 2 charstrings of a CFF
// table.
class PsEncoder {
public:
  PsEncoder();
  virtual ~PsEncoder();
  PsEncoder(const PsEncoder&) = delete;
  PsEncoder& operator=(const PsEncoder&) = delete;

  // Type 2 charstrings; a second mode switch kept for the writers; always
  // write composites as outlines (no accented-character form).
  void setFlags(bool type2, bool secondSwitch, bool decompose);
  // CID-keyed fonts never use the accented-character form.
  void setCidKeyed(bool cidKeyed);
  // Reverse the contours of shapes whose area is negative.
  void setFixDirection(bool fix);
  // Applied to outlines, hints, widths and accent offsets.
  void setMatrix(const ku::Matrix& m);
  // A width equal to the default is left out of Type 2 charstrings; others
  // are written minus the nominal width.
  void setWidths(double defaultWidthX, double nominalWidthX);
  // 0 rounds coordinates to integers; otherwise Type 2 charstrings write
  // non-integral values as 16.16 fixed numbers.
  void setPrecision(int32_t precision);
  void setAutohinter(AutohintGlyph* autohinter);

  void encodeGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set);
  void encodeHints(const ku::Layer* layer, const std::vector<int>& hstemIndices,
                   const std::vector<int>& vstemIndices, bool sideBearing);
  // Vstems relative to the given side bearing (see PsOutline::generateHintsAt).
  void encodeHintsAt(const ku::Layer* layer, const std::vector<int>& hstemIndices,
                     const std::vector<int>& vstemIndices, double sideBearingX);
  // Appends the current operator list to the charstring.
  void write(Charstring& charstring) const;

  PsOutline& outline() { return *outline_; }
  const PsOutline& outline() const { return *outline_; }

  // Appends the outline's operator list to the charstring.
  static void writeOperators(const PsOutline& outline, Charstring& charstring);

protected:

  std::unique_ptr<PsOutline> outline_;
};

// Encodes the Type 2 charstrings of a whole font for the CFF table writer:
// glyphs are added in glyph order, then finish produces the charstrings.
class CffEncoder : public PsEncoder {
public:
  // Encodes the glyph, keeps its operators packed until finish, and widens
  // the font box by the glyph's box.
  void addGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set);
  // addGlyph for each glyph in order, a null glyph standing for `empty`;
  // the glyphs are encoded on several threads (ku::forEachItem), with the
  // same result as one addGlyph after the other.
  // The glyphs are a writer's copies: once encoded, the outline of each
  // that no glyph draws as a component is packed again (Glyph::packOutline).
  void addGlyphs(const std::vector<ku::Glyph*>& glyphs, const ku::Glyph* empty, const ku::GlyphSet* set);
  // One charstring per added glyph, in the order added.
  void finish();
  uint32_t charstringsSize() const;
  uint32_t subroutinesSize() const;

  std::vector<std::unique_ptr<Charstring>> charstrings;
  std::vector<std::vector<uint8_t>> localSubroutines;  // none are produced
  std::vector<std::vector<uint8_t>> glyphBuffers;
  ku::Rect fontBox;

private:
  // Widens the font box by one glyph's box.
  void addToFontBox(const ku::Rect& g);
};

}  // namespace ps

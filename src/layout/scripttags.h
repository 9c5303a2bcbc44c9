#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "model/features.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot_layout {

struct LayoutFont;

// The OpenType script tag of a character ("latn", "hebr", "nko "); empty for
// characters that belong to no one script (digits, punctuation, symbols)
// and for scripts the table does not list.
std::string scriptTagOf(std::uint32_t code);
// Scripts written right to left: their pairs are kerned in logical order.
bool isRightToLeftScript(const std::string& tag);

// The scripts of the glyph's characters; none for a null glyph.
std::set<std::string> scriptsOfGlyph(const ku::Glyph* glyph);
// The scripts of the characters of the glyphs kerned in `kerning` (layout
// glyph ids of `font`'s glyphs).
std::set<std::string> kerningScripts(const LayoutFont& font, const ku::KerningMap& kerning);
// Whether the glyphs of layout ids have a character of a right-to-left
// script, each glyph looked up once.
class RightToLeftGlyphs {
public:
  explicit RightToLeftGlyphs(ku::Font* font);
  bool operator()(std::uint32_t id);
  bool hasPair(std::uint32_t left, std::uint32_t right) { return (*this)(left) || (*this)(right); }

private:
  ku::Font* font_;
  std::unordered_map<std::uint32_t, bool> known_;
};

}  // namespace ot_layout

#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <string>

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot {
class Stream;
class Tag;
}  // namespace ot

namespace ot_layout {

class GlyphOrder;

// Kerning pairs keyed by layout glyph ids: left id -> right id -> value in
// font units.
using KerningMap = std::map<std::uint32_t, std::map<std::uint32_t, double>>;

// The features, scripts and lookups of one GSUB or GPOS table. The lookup
// model is not built yet, so a record holds nothing and removes nothing.
class FeaturesData {
public:
  // Removes the feature from every language system of every script and
  // drops lookups no longer used; true when anything was removed.
  bool removeFeature(const ot::Tag& tag);
};

// The OpenType layout of one font: GSUB and GPOS feature data, GDEF data and
// the link to the owning font. The layout tables themselves (binary and XML
// forms, the feature compiler) are not built yet: a layout object is always
// empty, its queries answer false and its operations read, write and change
// nothing.
class LayoutFea {
public:
  // An empty layout for `font` (may be null). `tagNamesPath` names a file of
  // feature tag names; empty means the built-in list only.
  explicit LayoutFea(ku::Font* font, const std::string& tagNamesPath = std::string());
  LayoutFea(const LayoutFea& other);
  LayoutFea& operator=(const LayoutFea&) = delete;
  virtual ~LayoutFea();

  ku::Font* getFont() const { return font_; }
  void setFont(ku::Font* font) { font_ = font; }

  // True when GSUB, GPOS and GDEF all carry nothing.
  bool empty() const;
  // Kind 1 GSUB, 2 GPOS, 3 GDEF: whether that table would be written.
  bool hasTable(unsigned kind) const;
  bool hasFeature(const ot::Tag& tag) const;

  // Builds a GPOS 'kern' feature from kerning pairs; true when built.
  bool addKernFeature(const KerningMap& kerning);
  // Copies the pairs of 'kern' pair lookups into `kerning`, keeping pairs
  // already there; true when any pair was taken.
  bool extractKerning(KerningMap& kerning) const;
  // Compiles feature-file text for the font's glyphs; true on success.
  bool compileFeatures(std::istream* input, const std::string& fontName);
  // Binary GSUB (1), GPOS (2) or GDEF (3) from a stream holding that table.
  bool readTable(ot::Stream* stream, int kind, const GlyphOrder& order);
  // Binary GSUB, GPOS or GDEF; true when written.
  bool writeTable(ot::Stream* stream, int kind, const GlyphOrder& order);
  // Replaces the layout with TTX-style XML.
  bool readXml(std::istream* input);
  // Drops every reference to a glyph that is not in the list.
  void removeMissingGlyphs(const std::list<ku::Glyph*>& glyphs);

  FeaturesData& gsub() { return gsub_; }
  FeaturesData& gpos() { return gpos_; }

  // Largest context length reported by the feature compiler; 0 until then.
  std::uint32_t maxContext = 0;

private:
  FeaturesData gsub_;
  FeaturesData gpos_;
  ku::Font* font_ = nullptr;
  std::string tagNamesPath_;
};

}  // namespace ot_layout

#pragma once

#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shaping/kufontinstance.h"
#include "shaping/leerrorcode.h"

// A four-character OpenType tag read as a big-endian number; lists of them
// end with 0.
using LETag = std::uint32_t;

constexpr LETag makeTag(char a, char b, char c, char d) {
  return (LETag(std::uint8_t(a)) << 24) | (LETag(std::uint8_t(b)) << 16) | (LETag(std::uint8_t(c)) << 8) |
         LETag(std::uint8_t(d));
}

// One feature of an engine's feature map: the feature applies while its mask
// shares a bit with the engine's feature mask.
struct FeatureMapEntry {
  LETag tag = 0;
  std::uint32_t mask = 0;
  bool operator==(const FeatureMapEntry&) const = default;
};
using FeatureMap = std::vector<FeatureMapEntry>;

// The feature map an OpenType engine starts with: every entry on.
const FeatureMap& defaultFeatureMap();
// The feature map of Han, kana, Bopomofo and Hangul text (only locl on at
// first).
const FeatureMap& hanFeatureMap();

// Shapes runs of text in one font, script and language with HarfBuzz. The
// glyph storage after layoutChars is in visual order: glyph ids, character
// indices relative to the run, x and y of each glyph's origin in pixels
// (y down) followed by the pen after the last glyph, and each glyph's
// advance. Every UTF-16 unit of the run that no glyph names (a ligature's
// later components, a low surrogate, a removed default ignorable) gets a
// deleted entry (kDeletedGlyph, zero width) right after the glyph that owns
// it in visual order, in both directions, so that whoever walks the
// glyphs attaches it to the right glyph.
//
// Where HarfBuzz shapes differently from the OpenType engine these classes
// once ran on, and the preview accepts it:
// - a language system's required feature always applies, whatever the
//   feature mask;
// - Indic scripts get the new-style processing of the 'dev2'-type tags
//   (and the old tags still work);
// - every Bidi_Mirrored character is mirrored in right-to-left runs, not
//   only the paired brackets;
// - default ignorable characters are removed (they become deleted entries);
// - without GDEF, glyphs are classed as marks from their characters'
//   Unicode categories;
// - positions are quantised to 1/64 pixel.
class LayoutEngine {
 public:
  enum class Kind { kOpenType, kHan, kComplex, kTableless };

  virtual ~LayoutEngine() = default;
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;

  // Shapes chars[offset, offset + count) of a text of `max` units, the rest
  // of which is context, and returns the glyph count (0 on failure, with
  // the status set). (x, y) is where the pen starts.
  int layoutChars(const char16_t* chars, int offset, int count, int max, bool rightToLeft, float x, float y,
                  LEErrorCode& status);

  Kind kind() const { return kind_; }
  int getGlyphCount() const { return static_cast<int>(glyphs_.size()); }
  const std::vector<LEGlyphID>& glyphs() const { return glyphs_; }
  const std::vector<int>& charIndices() const { return charIndices_; }
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& advances() const { return advances_; }

  // The feature settings handed to HarfBuzz, and the same as the text
  // hb-shape --features takes.
  const std::vector<hb_feature_t>& hbFeatures() const { return hbFeatures_; }
  std::string hbFeatureString() const;
  hb_script_t script() const { return script_; }

 protected:
  LayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, Kind kind);
  std::vector<hb_feature_t> hbFeatures_;

 private:
  KuFontInstance* font_;
  hb_script_t script_;
  hb_language_t language_;
  Kind kind_;
  std::vector<LEGlyphID> glyphs_;
  std::vector<int> charIndices_;
  std::vector<float> positions_;
  std::vector<float> advances_;
};

// The engine of every script without its own processing: its feature map
// starts from defaultFeatureMap() and is rebuilt by setFeatures.
class KuOTLayoutEngine : public LayoutEngine {
 public:
  // add and remove: zero-terminated lists, either may be null.
  KuOTLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, const LETag* add,
                   const LETag* remove);

  // Rebuilds the feature map: the enabled entries not removed, in order,
  // then the added tags not yet enabled, with masks from 0x80000000 one bit
  // lower each. Past 32 entries the rest get mask 0 and never apply (one
  // line on the standard error stream says so).
  void setFeatures(const LETag* add, const LETag* remove);

  const FeatureMap& featureMap() const { return map_; }
  const FeatureMap& initialFeatureMap() const { return initialMap_; }
  std::uint32_t featureMask() const { return mask_; }

 protected:
  KuOTLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, Kind kind);
  void useMap(const FeatureMap& map, std::uint32_t mask);

 private:
  void makeHbFeatures();

  FeatureMap map_;
  FeatureMap initialMap_;
  std::uint32_t mask_ = 0;
};

// Han, kana, Bopomofo and Hangul: starts from hanFeatureMap() with only
// locl on; other features only when asked for.
class KuHanLayoutEngine : public KuOTLayoutEngine {
 public:
  KuHanLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, const LETag* add,
                    const LETag* remove);
};

// Arabic, Mongolian, Syriac, the ten Indic scripts, Khmer and Tibetan with
// the font's tables: HarfBuzz's own feature set for the script, with only
// 'rand' off. The user's feature lists do not reach these scripts.
class ComplexLayoutEngine : public LayoutEngine {
 public:
  ComplexLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language);
};

// Text whose script no table of the font covers: shaped over a face that
// serves no table (HarfBuzz's own script processing and fallbacks only).
class TablelessLayoutEngine : public LayoutEngine {
 public:
  TablelessLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language);
};

// The engine for a run: by the script's ISO 15924 code when the font's GSUB
// or GPOS covers the script exactly (under any tag HarfBuzz gives for it),
// else the table-less engine. A run of no particular script (emoji,
// symbols, digits, punctuation: Common, Inherited or Unknown) has no tag a
// font could list: it gets the OpenType engine over the font's default
// script and language tables whenever the font has a GSUB or GPOS, as
// hb-shape shapes it, so that emoji sequences, flags and symbol ligatures
// join. Null when the status failed before or after. The caller owns the
// result.
LayoutEngine* createLayoutEngine(KuFontInstance* font, hb_script_t script, hb_language_t language, const LETag* add,
                                 const LETag* remove, LEErrorCode& status);

// Whether a run of the script belongs to no script of its own.
bool isCommonScript(hb_script_t script);

// Whether the font serves a GSUB or a GPOS (never with noTables).
bool hasLayoutTables(KuFontInstance* font);

// Whether the font's GSUB or GPOS lists the script under one of the tags
// HarfBuzz gives for it (a font that has the script only through its
// default script does not cover it).
bool coversScript(KuFontInstance* font, hb_script_t script);

#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/gdef.h"
#include "model/kerningmap.h"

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

// Kerning maps of more pairs than this become class-pair subtables.
inline constexpr std::size_t kMaxGlyphPairKerning = 2048;

// The OpenType layout of one font: GSUB and GPOS feature data, GDEF data and
// the link to the owning font. The font's features record owns it and is
// its only way in and out.
class LayoutFea {
public:
  // An empty layout for `font` (may be null); the font's glyph names are
  // registered with the glyph-name registry, unless the caller says every
  // one of them is registered already (`registerNames` false).
  explicit LayoutFea(ku::Font* font, bool registerNames = true);
  LayoutFea(const LayoutFea& other);
  LayoutFea& operator=(const LayoutFea&) = delete;
  virtual ~LayoutFea();

  ku::Font* getFont() const { return layoutFont_.font; }
  void setFont(ku::Font* font);

  // True when neither GSUB nor GPOS would be written and GDEF is empty.
  bool empty() const;
  // Kind 1 GSUB, 2 GPOS (a lookup and a script), 3 GDEF (not empty).
  bool hasTable(unsigned kind) const;
  bool hasFeature(const ot::Tag& tag) const;
  // The feature tags of the chosen tables, each once, GSUB first; the count.
  unsigned getFeatureTags(std::list<std::string>& tags, bool fromGsub, bool fromGpos) const;
  void clearTable(int kind);

  // Builds a GPOS 'kern' feature from kerning pairs; true when built. With
  // `fromLegacyTable` (the pairs of a source's 'kern' table) the lookups
  // apply the pairs across marks, as shapers apply such a table.
  bool addKernFeature(const ku::KerningMap& kerning, bool fromLegacyTable = false);
  // For the pairs of a 'kern' table beside this GPOS, when it has a kern
  // feature of its own: shapers apply the table only to the language
  // systems that feature does not reach, so a lookup of the pairs of the
  // scripts with such a language system (and of the pairs of shared
  // characters) joins the feature of each of those language systems, and
  // of the scripts of those pairs the table lacks when no default script
  // stands in for them. The pairs
  // the lookup carries; none when no script needed it. A later call finds
  // the lookup of an earlier one and decides alike.
  ku::KerningMap addLegacyKerning(const ku::KerningMap& kerning);
  // The pairs addLegacyKerning would carry, the table left as it is.
  ku::KerningMap legacyPairsToCarry(const ku::KerningMap& kerning) const;
  // For the pairs of a 'kern' table beside this GPOS: the pairs shapers
  // apply, for a writer of one list of pairs. Where the GPOS has a kern
  // feature of its own, the table's pairs of the scripts whose default
  // language system (text without a language) it does not reach, then its
  // own pairs; nothing otherwise (the table's pairs are what shapers
  // apply).
  std::optional<ku::KerningMap> appliedKerning(const ku::KerningMap& legacy) const;
  // Copies the pairs of 'kern' pair lookups into `kerning`, keeping pairs
  // already there; true when any pair was taken.
  bool extractKerning(ku::KerningMap& kerning) const;
  // Compiles feature-file text for the font's glyphs and replaces GSUB,
  // GPOS and GDEF with the result, without rules naming glyphs the font
  // lacks. False without a font or when a result cannot be read; a fatal
  // compiler error throws the int 1 before anything is changed.
  // `folder`: where the text's included files are (empty: the working
  // folder).
  bool compileFeatures(std::istream* input, const std::string& fontName, const std::string& folder = {});
  // Binary GSUB (1), GPOS (2) or GDEF (3) from a stream holding that table
  // from position 0. ot::Exception for damage; the stored data is then
  // unchanged.
  bool readTable(ot::Stream* stream, int kind, const GlyphOrder& order);
  // Reads binary GSUB (1), GPOS (2) or GDEF (3) `bytes` as readTable does,
  // into nothing: the error code it gives, else kBadSubtableFormat when the
  // reader leaves damaged records or subtables out, else kBadGlyphId when the table
  // names glyph indices at or beyond the order's glyph count, else
  // kUnorderedRanges when its glyph ranges overlap or skip, else 0. What a
  // table copied unchanged into an output must pass.
  static int checkTable(const std::string& bytes, int kind, const GlyphOrder& order);
  static constexpr int kUnorderedRanges = -1;
  // Binary GSUB, GPOS or GDEF for the glyph order of an output; the stored
  // data is never changed. False when there is nothing to write or the
  // table cannot be written (with a log line).
  bool writeTable(ot::Stream* stream, int kind, const GlyphOrder& order);
  // Replaces GSUB and GPOS with TTX-style XML, and GDEF when the document
  // has one (else the font keeps its GDEF data and mark glyph sets). The
  // document is read into fresh tables that replace the layout's only after
  // a complete parse; on failure one log line (naming `source` when given)
  // says why, and nothing changes.
  bool readXml(std::istream* input, const std::string& source = {});
  // GSUB, GPOS and GDEF as one feature file that compiles back to tables
  // that shape like these, as a font written now would hold them. Rules
  // the text cannot carry (glyph names outside its syntax, calls out of
  // position order) are written as comments, counted in one log line.
  // False (nothing written) without a font or without any layout.
  bool writeFeatureFile(std::ostream& out) const;
  // Drops every reference to a glyph that is not in the list.
  void removeMissingGlyphs(const std::list<ku::Glyph*>& glyphs);

  FeaturesData& gsub() { return gsub_; }
  FeaturesData& gpos() { return gpos_; }
  const FeaturesData& gsub() const { return gsub_; }
  const FeaturesData& gpos() const { return gpos_; }
  GDefTableData& gdef() { return *gdef_; }
  const GDefTableData& gdef() const { return *gdef_; }

  // Largest context length reported by the feature compiler; 0 until then.
  std::uint32_t maxContext = 0;
  // The names the compiled features' parameters refer to (stylistic-set
  // and character-variant labels, the size menu name), by name ID; the
  // compiler numbers them from `firstNameId` on.
  std::map<std::uint16_t, std::string> featureNames;
  std::uint16_t firstNameId = 256;

private:
  // Copies of the tables as an output of `order` holds them: glyphs the
  // order lacks, lookups that cannot be written and unused ones left out.
  FeaturesData writableTable(int kind, const GlyphOrder& order) const;
  GDefTableData writableGdef(const GlyphOrder& order) const;
  // Points the tables at this layout's font record.
  void relink();
  // A GPOS lookup of the pairs, in class-pair subtables when there are
  // many; its key. With `asLegacyTable` each glyph pair moves its glyphs
  // as shapers apply a legacy 'kern' table's pair.
  int newKernLookup(const ku::KerningMap& kerning, bool asLegacyTable = false);
  // The lookups that apply the pairs of a legacy 'kern' table as shapers
  // apply the table; their keys.
  std::vector<int> newLegacyKernLookups(const ku::KerningMap& kerning);
  // Whether the key is of a lookup addLegacyKerning added.
  bool isLegacyKernLookup(int key) const;
  // Whether the source's own kern feature reaches the language system, or
  // the script's default one (with `everyLanguage` every one of the
  // script's).
  bool kernsBySource(const Language& language) const;
  bool kernsBySource(const Script& script, bool everyLanguage) const;
  // The pairs addLegacyKerning carries (with `everyLanguage`; without, those
  // of the scripts whose default language system the source's kern feature
  // does not reach), and the scripts of those pairs the table lacks with
  // nothing standing in for them.
  ku::KerningMap legacyPairs(const ku::KerningMap& kerning, std::set<std::string>& missingScripts,
                             bool everyLanguage) const;
  FeaturesData* table(int kind);
  // The script shapers take for text of a script: its own, else the
  // default one, else Latin; null when the table has none of them.
  const Script* chosenScript(const std::string& tag) const;
  // The pairs of one pair lookup, as a shaper applies them.
  ku::KerningMap lookupKerning(int key) const;
  // Gives the pairs of `applied` the value shapers apply to text of no
  // language: the sum of the kern lookups (but `skippedLookups`) of the
  // default language system of the script chosen for the pair's text;
  // where it has none, the pair of the `legacy` table, if any.
  void applyAsShapers(ku::KerningMap& applied, const std::vector<int>& skippedLookups,
                      const ku::KerningMap* legacy) const;
  // extractKerning without the lookups of those keys, for pairs beside
  // those of a `legacy` table.
  bool extractKerning(ku::KerningMap& kerning, const std::vector<int>& skippedLookups,
                      const ku::KerningMap* legacy = nullptr) const;

  std::unique_ptr<GDefTableData> gdef_;
  FeaturesData gsub_;
  FeaturesData gpos_;
  LayoutFont layoutFont_;
  // The lookups addLegacyKerning added to GPOS: its pairs, and those of
  // them whose first glyph is a mark.
  std::vector<int> legacyKernLookups_;
  // The size of the binary GPOS read, which bounds the pairs a listing of
  // its class kerning may make.
  std::size_t gposBytes_ = 0;
};

}  // namespace ot_layout

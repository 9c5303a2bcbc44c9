#pragma once

// What a font's features record (model/features.h) does with the layout
// classes: its layout object, kept in step with the font's glyph names, and
// its kerning pairs by name. The record lives in the model, which cannot
// see those classes; everything here takes the record it works on.

#include <iosfwd>
#include <list>
#include <optional>
#include <string>

#include "model/features.h"
#include "otcore/tag.h"

namespace ot {
class Stream;
}  // namespace ot

namespace ot_layout {
class GlyphOrder;
}  // namespace ot_layout

namespace ku {

// Registers the owner's glyph names once.
FontFeatures& registerGlyphs(FontFeatures& features);
// The layout object, created for the owner when missing.
ot_layout::LayoutFea* layout(FontFeatures& features);
// Stores a layout object made elsewhere (deleting the old one).
void adoptLayout(FontFeatures& features, ot_layout::LayoutFea* layout);
bool hasLayout(const FontFeatures& features);
bool hasFeature(const FontFeatures& features, const ot::Tag& tag);
// kind: 1 GSUB, 2 GPOS, 3 GDEF.
bool hasTable(const FontFeatures& features, int kind);
bool removeFeature(FontFeatures& features, const ot::Tag& tag);
// Builds a GPOS 'kern' feature from the pairs; false when there are no
// pairs or the layout has a 'kern' feature already.
bool addKernFeature(FontFeatures& features);
// Carries the pairs of a 'kern' table in a GPOS that has a kern feature of
// its own (see ot_layout::LayoutFea::addLegacyKerning); the pairs carried.
KerningMap addLegacyKerning(FontFeatures& features);
// The pairs addLegacyKerning would carry, the layout left as it is.
KerningMap legacyPairsToCarry(const FontFeatures& features);
bool extractKerning(FontFeatures& features);
// The pairs shapers apply to the font's text, for a writer of one list of
// pairs (SVG, AFM): where the pairs are those of the source's 'kern' table
// beside a GPOS kern feature of its own, the table's pairs of the scripts
// whose default language system that feature does not reach, then the
// feature's pairs (see ot_layout::LayoutFea::appliedKerning); nothing where
// the font's pairs are what shapers apply.
std::optional<KerningMap> appliedKerning(const FontFeatures& features);
void getPairs(const FontFeatures& features, std::list<Pair>& pairs);
void setPairs(FontFeatures& features, const std::list<Pair>& pairs);
// Compiles feature-file text into the layout (see
// ot_layout::LayoutFea::compileFeatures); false after a fatal compiler
// error, which the compiler has logged. `folder`: where the text's included
// files are (empty: the working folder).
bool compileFeatures(FontFeatures& features, std::istream* text, const std::string& fontName,
                     const std::string& folder = {});
// Replaces the layout with TTX-style XML. A LayoutAssertException passes on
// to the caller; any other failure gives false.
bool readXml(FontFeatures& features, std::istream* xml, const std::string& source = {});
// Binary GSUB (kind 1), GPOS (2) or GDEF (3) into the layout.
void readTable(FontFeatures& features, ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order);
bool writeTable(FontFeatures& features, ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order);
// Like FontFeatures::copyFrom for a font that may lack some of the other's
// glyphs: pairs and layout references to missing glyphs are dropped.
void copyAndPrune(FontFeatures& features, const FontFeatures& other);

}  // namespace ku

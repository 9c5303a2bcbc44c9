#include "layout/layoutfea.h"

namespace ot_layout {

// Until the GSUB/GPOS/GDEF model exists, nothing is ever stored: every query
// answers "none" and every operation reports that it did nothing, so callers
// take their no-layout paths.

bool FeaturesData::removeFeature(const ot::Tag& /*tag*/) { return false; }

LayoutFea::LayoutFea(ku::Font* font, const std::string& tagNamesPath)
    : font_(font), tagNamesPath_(tagNamesPath) {}

LayoutFea::LayoutFea(const LayoutFea& other)
    : maxContext(other.maxContext),
      gsub_(other.gsub_),
      gpos_(other.gpos_),
      font_(other.font_),
      tagNamesPath_(other.tagNamesPath_) {}

LayoutFea::~LayoutFea() = default;

bool LayoutFea::empty() const { return true; }

bool LayoutFea::hasTable(unsigned /*kind*/) const { return false; }

bool LayoutFea::hasFeature(const ot::Tag& /*tag*/) const { return false; }

bool LayoutFea::addKernFeature(const KerningMap& /*kerning*/) { return false; }

bool LayoutFea::extractKerning(KerningMap& /*kerning*/) const { return false; }

bool LayoutFea::compileFeatures(std::istream* /*input*/, const std::string& /*fontName*/) { return false; }

bool LayoutFea::readTable(ot::Stream* /*stream*/, int /*kind*/, const GlyphOrder& /*order*/) { return false; }

bool LayoutFea::writeTable(ot::Stream* /*stream*/, int /*kind*/, const GlyphOrder& /*order*/) { return false; }

bool LayoutFea::readXml(std::istream* /*input*/) { return false; }

void LayoutFea::removeMissingGlyphs(const std::list<ku::Glyph*>& /*glyphs*/) {}

}  // namespace ot_layout

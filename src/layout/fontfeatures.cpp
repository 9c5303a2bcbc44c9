// A font's features record's work with the layout classes; the record holds
// its layout object through the operations stored with it here.

#include <algorithm>
#include <vector>

#include "layout/fontfeatures.h"

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/kerningmap.h"
#include "layout/layoutassertexception.h"
#include "layout/layoutfea.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/tag.h"

namespace ku {

namespace {

void destroyLayout(ot_layout::LayoutFea* layout) { delete layout; }
ot_layout::LayoutFea* copyLayout(const ot_layout::LayoutFea& layout) { return new ot_layout::LayoutFea(layout); }
Font* layoutFont(const ot_layout::LayoutFea& layout) { return layout.getFont(); }
void setLayoutFont(ot_layout::LayoutFea& layout, Font* font) { layout.setFont(font); }

// The record's holder is given this table together with the pointer it stores, so model code can
// delete, copy or re-home a layout without seeing the LayoutFea class.
const LayoutOps kLayoutOps{&destroyLayout, &copyLayout, &layoutFont, &setLayoutFont};

// Whether the font's kerning came from a legacy 'kern' table.
bool hasLegacyKernTable(const Font* font) {
  return font && std::find(font->sourceTables.begin(), font->sourceTables.end(), "kern") != font->sourceTables.end();
}

}  // namespace

// Without an owner nothing happens and the flag stays false, so a call made once the owner is set
// still registers. After that the flag turns further calls into no-ops until something clears it,
// as copyAndPrune does.
FontFeatures& registerGlyphs(FontFeatures& features) {
  if (!features.namesRegistered && features.owner) {
    ot_layout::GlyphNamesEngine::addGlyphs(features.owner->glyphs);
    features.namesRegistered = true;
  }
  return features;
}

// Names are registered before the object is made, because layout ids are looked up by name and an
// unregistered name gives 0. The record keeps ownership of the pointer returned. Query functions
// test layoutFea directly instead of calling this, so asking a question never creates an empty
// layout.
ot_layout::LayoutFea* layout(FontFeatures& features) {
  registerGlyphs(features);
  if (!features.layoutFea) features.layoutFea.reset(new ot_layout::LayoutFea(features.owner), kLayoutOps);
  return features.layoutFea.get();
}

void adoptLayout(FontFeatures& features, ot_layout::LayoutFea* layout) {
  features.layoutFea.reset(layout, kLayoutOps);
  // A layout built elsewhere may still point at another font, so it is tied to this record's
  // owner.
  if (layout && layout->getFont() != features.owner) layout->setFont(features.owner);
}

// An object that exists but holds nothing counts as no layout, so this can be false while
// layoutFea is set.
bool hasLayout(const FontFeatures& features) { return features.layoutFea && !features.layoutFea->empty(); }

bool hasFeature(const FontFeatures& features, const ot::Tag& tag) {
  return features.layoutFea && features.layoutFea->hasFeature(tag);
}

bool hasTable(const FontFeatures& features, int kind) {
  // The sign is tested before the cast, since -1 would turn into a huge unsigned kind.
  return features.layoutFea && kind > 0 && features.layoutFea->hasTable(static_cast<unsigned>(kind));
}

bool removeFeature(FontFeatures& features, const ot::Tag& tag) {
  if (!features.layoutFea) return false;
  // Both tables are always cleaned.
  const bool fromGpos = features.layoutFea->gpos().removeFeature(tag);
  // Kept in a variable of its own: written straight into the ||, this call would be skipped
  // whenever GPOS had the feature.
  const bool fromGsub = features.layoutFea->gsub().removeFeature(tag);
  return fromGpos || fromGsub;
}

bool addKernFeature(FontFeatures& features) {
  // Both refusals come before layout() is called, so a record that gets no kern feature is not
  // left with a freshly made empty layout.
  if (features.kerning().empty()) return false;
  if (features.layoutFea && features.layoutFea->hasFeature(ot::Tag("kern"))) return false;
  ot_layout::LayoutFea* fea = layout(features);
  return fea->addKernFeature(features.kerning(), hasLegacyKernTable(fea->getFont()));
}

KerningMap addLegacyKerning(FontFeatures& features) {
  if (features.kerning().empty() || !features.layoutFea) return {};
  return features.layoutFea->addLegacyKerning(features.kerning());
}

KerningMap legacyPairsToCarry(const FontFeatures& features) {
  if (features.kerning().empty() || !features.layoutFea) return {};
  return features.layoutFea->legacyPairsToCarry(features.kerning());
}

bool extractKerning(FontFeatures& features) {
  // Extraction only fills an empty pair list; pairs already held are never mixed with or replaced
  // by those of the feature.
  if (!features.kerning().empty() || !features.layoutFea) return false;
  if (!features.layoutFea->hasFeature(ot::Tag("kern"))) return false;
  return features.layoutFea->extractKerning(features.editKerning());
}

std::optional<KerningMap> appliedKerning(const FontFeatures& features) {
  if (features.kerning().empty() || !features.layoutFea) return std::nullopt;
  if (!hasLegacyKernTable(features.layoutFea->getFont())) return std::nullopt;
  return features.layoutFea->appliedKerning(features.kerning());
}

void getPairs(const FontFeatures& features, std::list<Pair>& pairs) { ot::kerningToPairs(features.kerning(), pairs); }

void setPairs(FontFeatures& features, const std::list<Pair>& pairs) {
  registerGlyphs(features);
  // The list replaces the pairs held, so an empty list leaves the record with none.
  features.clearKerning();
  ot::kerningFromPairs(features.editKerning(), pairs);  // a later pair wins
}

bool compileFeatures(FontFeatures& features, std::istream* text, const std::string& fontName,
                     const std::string& folder) {
  ot_layout::LayoutFea* fea = layout(features);
  try {
    const bool compiled = fea->compileFeatures(text, fontName, folder);
    // Reached whenever the compiler returns, even with false; after an exception the record keeps
    // its earlier maxContext. Exceptions other than int and ot::Exception pass on to the caller.
    features.maxContext = fea->maxContext;
    return compiled;
  } catch (int) {
    // A fatal compiler error; the compiler has logged it.
    return false;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
}

bool readXml(FontFeatures& features, std::istream* xml, const std::string& source) {
  ot_layout::LayoutFea* fea = layout(features);
  try {
    return fea->readXml(xml, source);
  } catch (const LayoutAssertException&) {
    // This handler has to stand before the catch-all, which would otherwise turn the assertion
    // into a plain false.
    throw;
  } catch (...) {
    return false;
  }
}

void readTable(FontFeatures& features, ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order) {
  layout(features)->readTable(stream, kind, order);
}

bool writeTable(FontFeatures& features, ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order) {
  registerGlyphs(features);
  // Unlike readTable, writing does not create a layout: with none there is nothing to write and
  // the stream is left untouched.
  if (!features.layoutFea) return false;
  return features.layoutFea->writeTable(stream, kind, order);
}

void copyAndPrune(FontFeatures& features, const FontFeatures& other) {
  if (&other == &features) return;
  features.copyValues(other);

  // Gives the reference below something lasting to bind to when the record has no owner.
  static const Font::GlyphList kNoGlyphs;
  const Font::GlyphList& ownGlyphs = features.owner ? features.owner->glyphs : kNoGlyphs;
  if (other.owner != features.owner) {
    // Cleared so that registration runs for this owner's glyphs, whatever the flag said before.
    features.namesRegistered = false;
    registerGlyphs(features);
    if (!features.kerning().empty()) ot::pruneKerning(features.editKerning(), ownGlyphs);
  }

  LayoutHolder& layoutFea = features.layoutFea;
  if (other.layoutFea) {
    registerGlyphs(features);
    layoutFea.assignCopy(other.layoutFea);
    // The copy can still name the other record's font. It is moved to this owner first, and only
    // then loses the glyphs the owner lacks; with the same font there is nothing to prune.
    if (layoutFea.font() != features.owner) {
      layoutFea.setFont(features.owner);
      layoutFea->removeMissingGlyphs(ownGlyphs);
    }
  } else {
    // The other record has no layout, so the one held here must go too, or old features would
    // survive the copy.
    layoutFea.reset();
  }
}

}  // namespace ku

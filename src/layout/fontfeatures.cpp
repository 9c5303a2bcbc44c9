// The parts of a font's features record that need the layout classes. The
// record itself lives in the model (model/features.h), which cannot see
// them; it holds its layout object through the operations stored with it
// here.

#include <vector>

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

const LayoutOps kLayoutOps{&destroyLayout, &copyLayout, &layoutFont, &setLayoutFont};

}  // namespace

FontFeatures& FontFeatures::registerGlyphs() {
  if (!namesRegistered && owner) {
    ot_layout::GlyphNamesEngine::addGlyphs(owner->glyphs);
    namesRegistered = true;
  }
  return *this;
}

ot_layout::LayoutFea* FontFeatures::layout() {
  registerGlyphs();
  if (!layoutFea) layoutFea.reset(new ot_layout::LayoutFea(owner), kLayoutOps);
  return layoutFea.get();
}

void FontFeatures::adoptLayout(ot_layout::LayoutFea* layout) {
  layoutFea.reset(layout, kLayoutOps);
  if (layout && layout->getFont() != owner) layout->setFont(owner);
}

bool FontFeatures::hasLayout() const { return layoutFea && !layoutFea->empty(); }

bool FontFeatures::hasFeature(const ot::Tag& tag) const { return layoutFea && layoutFea->hasFeature(tag); }

bool FontFeatures::hasTable(int kind) const {
  return layoutFea && kind > 0 && layoutFea->hasTable(static_cast<unsigned>(kind));
}

bool FontFeatures::removeFeature(const ot::Tag& tag) {
  if (!layoutFea) return false;
  // Both tables are always cleaned.
  const bool fromGpos = layoutFea->gpos().removeFeature(tag);
  const bool fromGsub = layoutFea->gsub().removeFeature(tag);
  return fromGpos || fromGsub;
}

bool FontFeatures::addKernFeature() {
  if (kerning().empty()) return false;
  if (layoutFea && layoutFea->hasFeature(ot::Tag("kern"))) return false;
  return layout()->addKernFeature(kerning());
}

bool FontFeatures::extractKerning() {
  if (!kerning().empty() || !layoutFea) return false;
  if (!layoutFea->hasFeature(ot::Tag("kern"))) return false;
  return layoutFea->extractKerning(editKerning());
}

void FontFeatures::getPairs(std::list<Pair>& pairs) const { ot::kerningToPairs(kerning(), pairs); }

void FontFeatures::setPairs(const std::list<Pair>& pairs) {
  registerGlyphs();
  clearKerning();
  ot::kerningFromPairs(editKerning(), pairs);  // a later pair wins
}

bool FontFeatures::compileFeatures(std::istream* text, const std::string& fontName, const std::string& folder) {
  registerGlyphs();
  layout();
  try {
    const bool compiled = layoutFea->compileFeatures(text, fontName, folder);
    maxContext = layoutFea->maxContext;
    return compiled;
  } catch (int) {
    // A fatal compiler error; the compiler has logged it.
    return false;
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
}

bool FontFeatures::readXml(std::istream* xml, const std::string& source) {
  registerGlyphs();
  layout();
  try {
    return layoutFea->readXml(xml, source);
  } catch (const LayoutAssertException&) {
    throw;
  } catch (...) {
    return false;
  }
}

void FontFeatures::readTable(ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order) {
  registerGlyphs();
  layout();
  layoutFea->readTable(stream, kind, order);
}

bool FontFeatures::writeTable(ot::Stream* stream, int kind, const ot_layout::GlyphOrder& order) {
  registerGlyphs();
  if (!layoutFea) return false;
  return layoutFea->writeTable(stream, kind, order);
}

void FontFeatures::copyAndPrune(const FontFeatures& other) {
  if (&other == this) return;
  maxContext = other.maxContext;
  classes = other.classes;
  classNameLists[0] = other.classNameLists[0];
  classNameLists[1] = other.classNameLists[1];
  kernMap_ = other.kernMap_;

  static const Font::GlyphList kNoGlyphs;
  const Font::GlyphList& ownGlyphs = owner ? owner->glyphs : kNoGlyphs;
  if (other.owner != owner) {
    namesRegistered = false;
    registerGlyphs();
    if (kernMap_) ot::pruneKerning(editKerning(), ownGlyphs);
  }

  if (other.layoutFea) {
    registerGlyphs();
    layoutFea.assignCopy(other.layoutFea);
    if (layoutFea.font() != owner) {
      layoutFea.setFont(owner);
      layoutFea->removeMissingGlyphs(ownGlyphs);
    }
  } else {
    layoutFea.reset();
  }
}

}  // namespace ku

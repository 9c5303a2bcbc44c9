#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/kerningmap.h"

namespace ot_layout {
class LayoutFea;
}  // namespace ot_layout

namespace ku {

class Font;

// A kerning pair by glyph names.
struct Pair {
  std::string left;
  std::string right;
  double value = 0;
};

// What the model needs to do with a layout object it cannot see: the layout
// classes live in a library above the model, so whoever stores a layout
// object hands in these operations with it.
struct LayoutOps {
  void (*destroy)(ot_layout::LayoutFea* layout);
  ot_layout::LayoutFea* (*copy)(const ot_layout::LayoutFea& layout);
  Font* (*font)(const ot_layout::LayoutFea& layout);
  void (*setFont)(ot_layout::LayoutFea& layout, Font* font);
};

// Owning pointer to a font's layout object, deleted through the operations
// it was stored with.
class LayoutHolder {
 public:
  LayoutHolder() = default;
  LayoutHolder(const LayoutHolder&) = delete;
  LayoutHolder& operator=(const LayoutHolder&) = delete;
  ~LayoutHolder() { reset(); }

  ot_layout::LayoutFea* get() const { return layout_; }
  ot_layout::LayoutFea* operator->() const { return layout_; }
  explicit operator bool() const { return layout_ != nullptr; }

  // Deletes the held object (if any) and holds nothing.
  void reset();
  // Deletes the held object and takes ownership of `layout`.
  void reset(ot_layout::LayoutFea* layout, const LayoutOps& ops);
  // Replaces the held object by a copy of the other's, or by nothing.
  void assignCopy(const LayoutHolder& other);

  // The layout's font; null when nothing is held.
  Font* font() const;
  void setFont(Font* font);

 private:
  ot_layout::LayoutFea* layout_ = nullptr;
  const LayoutOps* ops_ = nullptr;
};

// A font's OpenType layout, kerning pairs, named glyph classes and maximum
// context. Every font carries one (ku::Font::Features); it is the only way
// to the font's layout object. What works with the layout classes (the
// layout object, created on first use, and the glyph names registered before
// any layout or kerning work) is in the layout library: layout/fontfeatures.h.
class FontFeatures {
 public:
  std::uint32_t maxContext = 0;
  // Class name to member text: members separated by any of ", ;\t\n\r", a
  // member ending in an apostrophe being the key glyph (see parseClass).
  std::map<std::string, std::string> classes;
  // Two lists of names of entries of `classes` (left and right kerning
  // classes of the maker's own format).
  std::list<std::string> classNameLists[2];
  LayoutHolder layoutFea;
  // The font holding this record; never changed by copies.
  Font* owner = nullptr;
  // Whether the owner's glyph names have been handed to the registry.
  bool namesRegistered = false;

  FontFeatures() = default;
  FontFeatures(const FontFeatures&) = delete;
  FontFeatures& operator=(const FontFeatures& other) { return copyFrom(other); }

  // The kerning pairs. Copies of the features share one map until one of
  // them changes its pairs: a font copied to be changed (an effect's
  // result, an undo snapshot) mostly keeps its source's pairs, and a big
  // font has hundreds of thousands of them. A reference stays valid until
  // the pairs are next changed or cleared, here or in a copy sharing them.
  const KerningMap& kerning() const { return kernMap_ ? *kernMap_ : emptyKerning(); }
  // The pairs to change: this record's own map, copied first when shared.
  KerningMap& editKerning();
  // No pairs (and nothing shared any more).
  void clearKerning() { kernMap_.reset(); }

  // Takes over another font's features (whose glyph names the caller has
  // registered): values, classes, pairs and a copy of its layout, re-linked
  // to this record's owner.
  FontFeatures& copyFrom(const FontFeatures& other);
  // The other's values, classes and pairs (shared), without its layout.
  void copyValues(const FontFeatures& other);

 private:
  static const KerningMap& emptyKerning();

  // Null for no pairs; may be shared with copies (see kerning()).
  std::shared_ptr<KerningMap> kernMap_;
};

// Splits a class member text into `members`; a member ending in an
// apostrophe is the key glyph, put first without its apostrophe, and sets
// `hasKey`. Returns the number of members.
int parseClass(const std::string& text, std::list<std::string>& members, bool& hasKey);

}  // namespace ku

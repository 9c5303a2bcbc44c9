#include "model/features.h"

namespace ku {

void LayoutHolder::reset() {
  ot_layout::LayoutFea* layout = layout_;
  const LayoutOps* ops = ops_;
  layout_ = nullptr;
  ops_ = nullptr;
  if (layout) ops->destroy(layout);
}

void LayoutHolder::reset(ot_layout::LayoutFea* layout, const LayoutOps& ops) {
  if (layout == layout_) {
    ops_ = layout ? &ops : nullptr;
    return;
  }
  reset();
  layout_ = layout;
  ops_ = layout ? &ops : nullptr;
}

void LayoutHolder::assignCopy(const LayoutHolder& other) {
  if (&other == this) return;
  if (!other.layout_) {
    reset();
    return;
  }
  // Copy first: the other holder may be ours through an alias of the font.
  ot_layout::LayoutFea* copy = other.ops_->copy(*other.layout_);
  reset(copy, *other.ops_);
}

Font* LayoutHolder::font() const { return layout_ ? ops_->font(*layout_) : nullptr; }

void LayoutHolder::setFont(Font* font) {
  if (layout_) ops_->setFont(*layout_, font);
}

FontFeatures& FontFeatures::copyFrom(const FontFeatures& other) {
  if (&other == this) return *this;
  copyValues(other);
  // The pairs and layout refer to the other font's glyph names, which the
  // caller has registered already.
  if (other.owner != owner) namesRegistered = true;
  layoutFea.assignCopy(other.layoutFea);
  if (layoutFea && layoutFea.font() != owner) layoutFea.setFont(owner);
  return *this;
}

void FontFeatures::copyValues(const FontFeatures& other) {
  maxContext = other.maxContext;
  classes = other.classes;
  classNameLists[0] = other.classNameLists[0];
  classNameLists[1] = other.classNameLists[1];
  kernMap_ = other.kernMap_;
}

const KerningMap& FontFeatures::emptyKerning() {
  static const KerningMap kNone;
  return kNone;
}

KerningMap& FontFeatures::editKerning() {
  if (!kernMap_)
    kernMap_ = std::make_shared<KerningMap>();
  else if (kernMap_.use_count() > 1)
    kernMap_ = std::make_shared<KerningMap>(*kernMap_);
  return *kernMap_;
}

int parseClass(const std::string& text, std::list<std::string>& members, bool& hasKey) {
  members.clear();
  hasKey = false;
  if (text.empty()) return 0;
  static const char kSeparators[] = ", ;\t\n\r";
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    std::string::size_type start = text.find_first_not_of(kSeparators, pos);
    if (start == std::string::npos) break;
    std::string::size_type end = text.find_first_of(kSeparators, start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    pos = end;
    if (piece.size() > 1 && piece.back() == '\'') {
      hasKey = true;
      piece.pop_back();
      members.push_front(piece);
    } else {
      members.push_back(piece);
    }
  }
  return static_cast<int>(members.size());
}

}  // namespace ku

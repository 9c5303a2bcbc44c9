#include "app/backgroundrelease.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/heap.h"
#include "model/style.h"

namespace {

// Whether only the references counted in `held` keep the font alive and
// none of its glyphs is shared with another font (a copy of a font shares
// the glyphs of the original).
bool heldAlone(const ku::Font& font, const std::unordered_map<const ku::Object*, int>& held) {
  const auto it = held.find(&font);
  if (it == held.end() || font.refCount() != it->second) return false;
  for (const ku::Glyph* glyph : font.glyphs)
    if (glyph && glyph->refCount() != 1) return false;
  return true;
}

bool heldAlone(const ku::Style& style, const std::unordered_map<const ku::Object*, int>& held) {
  const auto it = held.find(&style);
  return it != held.end() && style.refCount() == it->second;
}

}  // namespace

BackgroundRelease::~BackgroundRelease() { wait(); }

void BackgroundRelease::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundRelease::release(io::Parser::Held held) {
  wait();
  // Every decision is taken before any reference goes: a count read after
  // some were released would tell nothing.
  std::unordered_map<const ku::Object*, int> counts;
  for (const ku::Ref<ku::Font>& font : held.fonts)
    if (font) ++counts[font.get()];
  for (const ku::Ref<ku::Style>& style : held.styles)
    if (style) ++counts[style.get()];
  for (const ku::Package& package : held.packages) {
    if (package.font) ++counts[package.font.get()];
    if (package.style) ++counts[package.style.get()];
  }
  std::unordered_map<const ku::Object*, bool> alone;
  const auto decide = [&](const auto* object) {
    if (object) alone.try_emplace(object, heldAlone(*object, counts));
  };
  for (const ku::Ref<ku::Font>& font : held.fonts) decide(font.get());
  for (const ku::Ref<ku::Style>& style : held.styles) decide(style.get());
  for (const ku::Package& package : held.packages) {
    decide(package.font.get());
    decide(package.style.get());
  }

  std::vector<ku::Ref<ku::Font>> fonts;
  std::vector<ku::Ref<ku::Style>> styles;
  auto hand = [&](auto&& ref, auto& into) {
    if (!ref) return;
    if (alone[ref.get()])
      into.push_back(std::move(ref));
    else
      ref.reset();  // others hold it: only its count drops, here
  };
  for (ku::Ref<ku::Font>& font : held.fonts) hand(font, fonts);
  for (ku::Ref<ku::Style>& style : held.styles) hand(style, styles);
  for (ku::Package& package : held.packages) {
    hand(package.font, fonts);
    hand(package.style, styles);
  }
  if (fonts.empty() && styles.empty()) return;
  thread_ = std::thread([fonts = std::move(fonts), styles = std::move(styles)]() mutable {
    fonts.clear();
    styles.clear();
    ku::returnFreedMemory();
  });
}

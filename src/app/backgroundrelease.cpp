#include "app/backgroundrelease.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/heap.h"
#include "model/style.h"

namespace {

// Whether the glyph's outline data are held by the glyph alone: a twin of
// the glyph (assignment) shares them, and their counts are plain integers.
// A deferred outline holds the points it is made from, once more.
bool dataHeldAlone(const ku::Glyph& glyph) {
  std::unordered_map<const ku::Object*, int> expected;
  for (const auto& [type, data] : glyph.dataDict) {
    if (!data) continue;
    ++expected[data.get()];
    if (const auto* kumo = dynamic_cast<const ku::KumoData*>(data.get()))
      if (const ku::TrueTypeData* source = kumo->pendingSource()) ++expected[source];
  }
  for (const auto& [data, count] : expected)
    if (data->refCount() != count) return false;
  return true;
}

// Whether only the references counted in `held` keep the font alive (see
// BackgroundRelease::heldAlone).
bool aloneIn(const ku::Font& font, const std::unordered_map<const ku::Object*, int>& held) {
  const auto it = held.find(&font);
  return it != held.end() && BackgroundRelease::heldAlone(font, it->second);
}

bool aloneIn(const ku::Style& style, const std::unordered_map<const ku::Object*, int>& held) {
  const auto it = held.find(&style);
  return it != held.end() && style.refCount() == it->second;
}

}  // namespace

bool BackgroundRelease::heldAlone(const ku::Font& font, int references) {
  if (font.refCount() != references) return false;
  for (const ku::Glyph* glyph : font.glyphs)
    if (glyph && (glyph->refCount() != 1 || !dataHeldAlone(*glyph))) return false;
  return true;
}

BackgroundRelease::~BackgroundRelease() { wait(); }

void BackgroundRelease::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundRelease::release(io::Parser::Held held, bool returnMemory) {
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
    if (object) alone.try_emplace(object, aloneIn(*object, counts));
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
  if (fonts.empty() && styles.empty() && !returnMemory) return;
  thread_ = std::thread([fonts = std::move(fonts), styles = std::move(styles)]() mutable {
    fonts.clear();
    styles.clear();
    // The window idles with the fonts the cache keeps spread over the
    // heaps: the pages given back must not be filled up again.
    ku::withdrawLargePages();
    ku::returnFreedMemory();
  });
}

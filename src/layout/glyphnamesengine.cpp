#include "layout/glyphnamesengine.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "model/gccwarnings.h"
#include "model/glyph.h"

namespace ot_layout {
namespace {

// Ids are handed out in order from 1, so names are kept by position (a
// deque: registering more never moves a name already handed out).
struct Registry {
  std::uint32_t counter = 0;
  std::deque<std::string> namesById;  // id - 1
  // Whether feature-file text can carry the name, worked out once.
  std::deque<bool> feaNames;
  // Asked by name only, never walked: hashed, as reading a CJK font
  // registers tens of thousands of names while the other threads wait.
  std::unordered_map<std::string, std::uint32_t> idsByName;
};

// Built on first use so that static initialisers of other units may use it.
Registry& registry() {
  static Registry r;
  return r;
}

// Registers the glyph's name and gives its id (0 for an unnamed glyph,
// whose name is never looked up).
std::uint32_t addOne(const ku::Glyph* glyph, int position) {
  Registry& r = registry();
  if (glyph->name.empty()) {
    // An unnamed glyph is registered by its position each time; that name
    // may have been handed out before and is taken over.
    KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
    std::string name = "_" + std::to_string(position);
    KESTREL_GCC_FALSE_POSITIVE_END
    r.namesById.push_back(name);
    r.feaNames.push_back(isFeaGlyphName(name));
    r.idsByName[name] = ++r.counter;
    return 0;
  }
  // One lookup for a name seen before, as every name is when a font's
  // glyphs are registered again.
  auto [it, added] = r.idsByName.try_emplace(glyph->name, r.counter + 1);
  if (!added) return it->second;
  ++r.counter;
  r.namesById.push_back(glyph->name);
  r.feaNames.push_back(isFeaGlyphName(glyph->name));
  return it->second;
}

void reserveFor(std::size_t count) {
  // Room for a first font's names at once, not grown step by step.
  Registry& r = registry();
  if (r.idsByName.size() < count) r.idsByName.reserve(count);
}

template <class Container>
void addAll(const Container& glyphs) {
  reserveFor(glyphs.size());
  int position = 0;
  for (const ku::Glyph* glyph : glyphs) {
    if (glyph) addOne(glyph, position);
    ++position;
  }
}

}  // namespace

void GlyphNamesEngine::addGlyphs(const std::list<ku::Glyph*>& glyphs) { addAll(glyphs); }

void GlyphNamesEngine::addGlyphs(const std::vector<ku::Glyph*>& glyphs) { addAll(glyphs); }

bool GlyphNamesEngine::addGlyphs(const std::vector<ku::Glyph*>& glyphs, std::vector<std::uint32_t>& ids) {
  ids.clear();
  const bool unnamed = std::any_of(glyphs.begin(), glyphs.end(), [](const ku::Glyph* g) { return g && g->name.empty(); });
  if (unnamed) {
    addAll(glyphs);
    return false;
  }
  // Every name is its glyph's own, so the id each registration gives is the
  // id a lookup afterwards gives.
  reserveFor(glyphs.size());
  ids.assign(glyphs.size(), 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i]) ids[i] = addOne(glyphs[i], static_cast<int>(i));
  return true;
}

std::uint32_t GlyphNamesEngine::getGlyphId(const std::string& name) {
  const Registry& r = registry();
  auto it = r.idsByName.find(name);
  return it == r.idsByName.end() ? 0 : it->second;
}

const std::string& GlyphNamesEngine::getGlyphName(std::uint32_t id) {
  static const std::string kNone;
  const Registry& r = registry();
  return id == 0 || id > r.namesById.size() ? kNone : r.namesById[id - 1];
}

bool GlyphNamesEngine::hasFeaName(std::uint32_t id) {
  const Registry& r = registry();
  return id != 0 && id <= r.feaNames.size() && r.feaNames[id - 1];
}

std::string glyphNameById(std::uint32_t id) { return GlyphNamesEngine::getGlyphName(id); }

}  // namespace ot_layout

namespace ot_layout {

bool isFeaGlyphName(const std::string& name) {
  if (name.empty() || name.size() > kMaxFeaGlyphName) return false;
  // After the backslash a digit would make a CID and a hyphen a number.
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '-') return false;
  for (char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && std::string_view("._+*:^~!-").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void printGlyphName(std::ostream& out, std::uint32_t id) {
  if (GlyphNamesEngine::hasFeaName(id))
    out << '\\' << GlyphNamesEngine::getGlyphName(id);
  else
    out << kBadFeaGlyphName;
}

}  // namespace ot_layout

#include "layout/glyphnamesengine.h"

#include <deque>
#include <string_view>
#include <unordered_map>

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

void addOne(const ku::Glyph* glyph, int position) {
  Registry& r = registry();
  if (r.idsByName.count(glyph->name) != 0) return;
  std::uint32_t id = ++r.counter;
  std::string name = glyph->name.empty() ? "_" + std::to_string(position) : glyph->name;
  r.namesById.push_back(name);
  r.feaNames.push_back(isFeaGlyphName(name));
  r.idsByName[name] = id;
}

template <class Container>
void addAll(const Container& glyphs) {
  int position = 0;
  for (const ku::Glyph* glyph : glyphs) {
    if (glyph) addOne(glyph, position);
    ++position;
  }
}

}  // namespace

void GlyphNamesEngine::addGlyphs(const std::list<ku::Glyph*>& glyphs) { addAll(glyphs); }

void GlyphNamesEngine::addGlyphs(const std::vector<ku::Glyph*>& glyphs) { addAll(glyphs); }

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

#include "layout/glyphnamesengine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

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
  // Asked by name only, never walked: an open-addressed table of ids whose
  // names are the ones kept above, as reading a CJK font registers tens of
  // thousands of names while the other threads wait. A name is neither
  // copied nor given a block of its own here: a table of nodes spent a
  // quarter of the registering on allocating them, each on fresh memory.
  struct Slot {
    std::uint32_t id = 0;   // 0: empty
    std::uint32_t tag = 0;  // high bits of the name's hash
  };
  std::vector<Slot> slots;  // size a power of two, at most half full
  std::size_t filled = 0;

  // Glyph names are short: taken eight bytes at a time and mixed by
  // multiplying, they hash in fewer steps than through the library's hash,
  // and every name of a font is hashed three times as the font is read.
  static std::uint64_t hash(std::string_view name) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = name.size() * kMix;
    const char* at = name.data();
    std::size_t left = name.size();
    for (; left >= 8; at += 8, left -= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      h = (h ^ word) * kMix;
      h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i) tail |= std::uint64_t(static_cast<unsigned char>(at[i])) << (8 * i);
    h = (h ^ tail) * kMix;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
  }
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  // Where the name's slot is, or the empty slot where it would go.
  std::size_t probe(std::string_view name, std::uint64_t h) const {
    const std::size_t mask = slots.size() - 1;
    const std::uint32_t tag = tagOf(h);
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.id == 0 || (slot.tag == tag && namesById[slot.id - 1] == name)) return at;
    }
  }
  Slot& find(std::string_view name, std::uint64_t h) { return slots[probe(name, h)]; }
  const Slot* findKnown(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const Slot& slot = slots[probe(name, hash(name))];
    return slot.id == 0 ? nullptr : &slot;
  }
  // Gives the slot (empty, or the name's own to be taken over) the next id,
  // for `name`.
  std::uint32_t assign(Slot& slot, std::uint64_t h, std::string name) {
    if (slot.id == 0) ++filled;
    slot.tag = tagOf(h);
    feaNames.push_back(isFeaGlyphName(name));
    namesById.push_back(std::move(name));
    slot.id = ++counter;
    return slot.id;
  }
  // Room for `more` names beyond those held, keeping the table at most
  // half full.
  void reserve(std::size_t more) {
    if (2 * (filled + more) <= slots.size()) return;
    std::size_t capacity = std::max<std::size_t>(slots.size(), 16);
    while (capacity < 2 * (filled + more)) capacity *= 2;
    if (capacity == slots.size()) return;
    std::vector<Slot> old(capacity);
    old.swap(slots);
    const std::size_t mask = capacity - 1;
    for (const Slot& slot : old) {
      if (slot.id == 0) continue;
      std::size_t at = hash(namesById[slot.id - 1]) & mask;
      while (slots[at].id != 0) at = (at + 1) & mask;
      slots[at] = slot;
    }
  }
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
  r.reserve(1);
  if (glyph->name.empty()) {
    // An unnamed glyph is registered by its position each time; that name
    // may have been handed out before and is taken over.
    KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
    std::string name = "_" + std::to_string(position);
    KESTREL_GCC_FALSE_POSITIVE_END
    const std::uint64_t h = Registry::hash(name);
    Registry::Slot& slot = r.find(name, h);
    r.assign(slot, h, std::move(name));
    return 0;
  }
  // One lookup for a name seen before, as every name is when a font's
  // glyphs are registered again.
  const std::uint64_t h = Registry::hash(glyph->name);
  Registry::Slot& slot = r.find(glyph->name, h);
  return slot.id != 0 ? slot.id : r.assign(slot, h, glyph->name);
}

void reserveFor(std::size_t count) {
  // Room for a first font's names at once, not grown step by step.
  Registry& r = registry();
  if (r.filled < count) r.reserve(count - r.filled);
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
  const Registry::Slot* slot = registry().findKnown(name);
  return slot ? slot->id : 0;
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

namespace {

// The characters a feature-file glyph name may hold.
constexpr std::array<bool, 256> kFeaNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + ('a' - 'A')] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("._+*:^~!-")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

bool isFeaGlyphName(const std::string& name) {
  if (name.empty() || name.size() > kMaxFeaGlyphName) return false;
  // After the backslash a digit would make a CID and a hyphen a number.
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '-') return false;
  for (char c : name)
    if (!kFeaNameChars[static_cast<unsigned char>(c)]) return false;
  return true;
}

void printGlyphName(std::ostream& out, std::uint32_t id) {
  if (GlyphNamesEngine::hasFeaName(id))
    out << '\\' << GlyphNamesEngine::getGlyphName(id);
  else
    out << kBadFeaGlyphName;
}

}  // namespace ot_layout

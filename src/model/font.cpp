#include "model/font.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/limits.h"
#include "model/matrix.h"
#include "model/workers.h"

namespace ku {

namespace {

const char* const kNotdefNames[] = {".notdef"};
const char* const kNullNames[] = {"NULL", ".null", "null", "NUL"};
const char* const kCrNames[] = {"CR", "nonmarkingreturn", "cr", "carriagereturn", "controlCR", "RETURN"};
const char* const kSpaceNames[] = {"space", "uni0020"};

template <std::size_t N>
bool isOneOf(const std::string& name, const char* const (&names)[N]) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool isOneOf(const std::string& name, const char* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (name == names[i]) return true;
  return false;
}

Font::GlyphList::iterator positionAt(Font::GlyphList& list, std::size_t pos) {
  auto it = list.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(std::min(pos, list.size())));
  return it;
}

// The maps are filled from the glyphs' keys sorted, in glyph order among
// equal keys, so that each node goes in at the end without a search down
// the tree, and the last glyph under a key is the one kept: the map a walk
// over the list assigning each key in turn gives.
template <class Key>
void fillFromSorted(std::vector<std::pair<Key, Glyph*>>& entries, std::map<Key, Glyph*>& map) {
  map.clear();
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
    map.emplace_hint(map.end(), entries[i].first, entries[i].second);
  }
}

void fillIdMap(const std::vector<Glyph*>& glyphs, std::map<std::uint32_t, Glyph*>& map) {
  std::vector<std::pair<std::uint32_t, Glyph*>> entries;
  entries.reserve(glyphs.size());
  for (Glyph* g : glyphs)
    if (g && g->uniqueId != 0) entries.emplace_back(g->uniqueId, g);
  fillFromSorted(entries, map);
}

void fillUnicodeMap(const std::vector<Glyph*>& glyphs, std::map<std::uint32_t, Glyph*>& map) {
  std::vector<std::pair<std::uint32_t, Glyph*>> entries;
  entries.reserve(glyphs.size());
  for (Glyph* g : glyphs)
    if (g)
      for (std::uint32_t code : g->unicodes) entries.emplace_back(code, g);
  fillFromSorted(entries, map);
}

void fillNameMap(const std::vector<Glyph*>& glyphs, std::map<std::string, Glyph*>& map) {
  map.clear();
  // Sorted by the names' first eight bytes held beside them, read as one
  // big-endian number (zero bytes past the end: a shorter name sorts first
  // unless the longer one goes on with zero bytes), the whole names compared
  // only when those agree: most comparisons then stay within the array.
  struct Entry {
    std::uint64_t head;
    const std::string* name;
    Glyph* glyph;
  };
  std::vector<Entry> entries;
  entries.reserve(glyphs.size());
  for (Glyph* g : glyphs) {
    if (!g || g->name.empty()) continue;
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
      head = head << 8 | (i < g->name.size() ? static_cast<unsigned char>(g->name[i]) : 0u);
    entries.push_back({head, &g->name, g});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.head != b.head ? a.head < b.head : *a.name < *b.name;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].head == entries[i].head && *entries[i + 1].name == *entries[i].name)
      continue;
    map.emplace_hint(map.end(), *entries[i].name, entries[i].glyph);
  }
}

// Moves the list node at `from` so that it ends up at position `to`; true
// when it actually moved.
bool moveTo(Font::GlyphList& list, Font::GlyphList::iterator from, std::size_t to) {
  const auto fromPos = static_cast<std::size_t>(std::distance(list.begin(), from));
  if (fromPos == to) return false;
  // Taking the node out first shifts the later positions down by one.
  list.splice(positionAt(list, fromPos < to ? to + 1 : to), list, from);
  return true;
}

// Sort order by first code point: glyphs with code points first, then by
// name; null entries last.
bool lessByUnicode(const Glyph* a, const Glyph* b) {
  if (!a) return false;
  if (!b) return true;
  const bool aCoded = !a->unicodes.empty();
  const bool bCoded = !b->unicodes.empty();
  if (aCoded != bCoded) return aCoded;
  if (aCoded) return a->unicodes.front() < b->unicodes.front();
  return a->name < b->name;
}

// Sort order by name: byte-wise, unnamed glyphs after named ones, null
// entries last.
bool lessByName(const Glyph* a, const Glyph* b) {
  if (!a) return false;
  if (!b) return true;
  if (a->name.empty() != b->name.empty()) return !a->name.empty();
  return a->name < b->name;
}

}  // namespace

Font::Font() { init(); }

Font::Font(const Font& other) : Object(other) {
  features.owner = this;
  copyFields(other);
}

Font& Font::operator=(const Font& other) {
  if (&other != this) copyFields(other);
  return *this;
}

Font::~Font() {
  releaseGlyphs();
  // The features record (and its layout object) goes with the members.
}

void Font::releaseGlyphs() {
  GlyphList old;
  old.swap(glyphs);
  glyphVector.clear();
  glyphsById.clear();
  glyphsByName.clear();
  glyphsByUnicode.clear();
  for (Glyph* g : old)
    if (g) g->remove();
}

void Font::copyFields(const Font& other) {
  // Take the new references before giving up the old ones: the two lists
  // may share glyphs.
  GlyphList shared;
  for (Glyph* g : other.glyphs) shared.push_back(g ? static_cast<Glyph*>(g->clone()) : nullptr);
  releaseGlyphs();
  glyphs.swap(shared);

  name = other.name;
  hinting = other.hinting;
  path = other.path;
  macFamilyId = other.macFamilyId;
  hasMacFamily = other.hasMacFamily;
  sourceKind = other.sourceKind;
  sfntOffset = other.sfntOffset;
  sourceEntries = other.sourceEntries;
  sourceFace = other.sourceFace;
  sourceNote = other.sourceNote;
  created = other.created;
  rawTables = other.rawTables;
  sourceTables = other.sourceTables;
  sourceCmapSubtables = other.sourceCmapSubtables;
  sourceGlyphCount = other.sourceGlyphCount;
  sourceBytes = other.sourceBytes;
  layer = other.layer;
  rebuildGlyphMaps();

  features.copyFrom(other.features);
  // Both fonts hold the very same glyphs, so their names are registered
  // exactly when the other's are.
  features.namesRegistered = other.features.namesRegistered;
}

void Font::init() {
  std::time_t now = std::time(nullptr);
  gmtime_r(&now, &created);
  features.owner = this;
  features.namesRegistered = false;
}

void Font::rebuildGlyphMaps() { rebuildGlyphMaps(nullptr); }

void Font::rebuildGlyphMaps(const std::function<void()>& alongside) { fillGlyphMaps(true, alongside); }

void Font::rebuildNameMap(const std::function<void()>& alongside) { fillGlyphMaps(false, alongside); }

void Font::fillGlyphMaps(bool all, const std::function<void()>& alongside) {
  glyphVector.assign(glyphs.begin(), glyphs.end());
  if (!all) {
    glyphsById.clear();
    glyphsByUnicode.clear();
  }
  // The maps only read the list, so they are filled side by side. A map
  // takes about an eighth of a light step per glyph, but each is one item
  // a thread does whole, with nothing to split or merge: spreading costs
  // only the waking of a thread, a tenth of a millisecond or less. So the
  // maps are weighed to spread once each takes half a millisecond or so
  // (two items of a font of about four thousand glyphs).
  const std::size_t maps = all ? 3 : 1;
  const std::size_t costPerMap = std::max<std::size_t>(1, glyphVector.size() / 2);
  forEachItem(
      alongside ? maps + 1 : maps,
      [&](std::size_t which, unsigned) {
        if (which == maps)
          alongside();
        else if (which == 0)
          fillNameMap(glyphVector, glyphsByName);
        else if (which == 1)
          fillIdMap(glyphVector, glyphsById);
        else
          fillUnicodeMap(glyphVector, glyphsByUnicode);
      },
      costPerMap);
}

Glyph* Font::findGlyph(const std::string& glyphName) {
  if (glyphName.empty()) return nullptr;
  if (glyphsByName.empty()) rebuildGlyphMaps();
  auto it = glyphsByName.find(glyphName);
  return it == glyphsByName.end() ? nullptr : it->second;
}

std::vector<std::string> Font::dropComponentsWithoutBase() {
  rebuildGlyphMaps();
  std::vector<std::string> notes;
  for (Glyph* g : glyphs) {
    if (!g || g->components.empty()) continue;
    std::string missing;
    g->components.remove_if([&](const Component& c) {
      if (!c.baseName.empty() && glyphsByName.count(c.baseName)) return false;
      const std::string quoted = "\"" + c.baseName + "\"";
      if (missing.find(quoted) == std::string::npos) missing += (missing.empty() ? "" : ", ") + quoted;
      return true;
    });
    if (!missing.empty())
      notes.push_back("glyph \"" + g->name + "\" has components of glyphs the font does not have (" + missing +
                      "); they are left out");
  }
  return notes;
}

Glyph* Font::findGlyphByUnicode(std::uint32_t code) {
  if (code == 0xFFFFFFFFu) return nullptr;
  if (glyphsByUnicode.empty()) rebuildGlyphMaps();
  auto it = glyphsByUnicode.find(code);
  return it == glyphsByUnicode.end() ? nullptr : it->second;
}

Glyph* Font::findGlyphById(std::uint32_t id) {
  if (id == 0) return nullptr;
  if (glyphsById.empty()) rebuildGlyphMaps();
  auto it = glyphsById.find(id);
  return it == glyphsById.end() ? nullptr : it->second;
}

Font::GlyphList::iterator Font::findListPosition(const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    auto found = glyphsByName.find(names[i]);
    if (found == glyphsByName.end()) continue;
    // A stale cache may name a glyph that is no longer in the list; such an
    // entry must not be moved around (the list owns no reference to it).
    auto pos = std::find(glyphs.begin(), glyphs.end(), found->second);
    if (pos != glyphs.end()) return pos;
  }
  return glyphs.end();
}

bool Font::ensureStandardGlyphs(int sortMode, double unitsPerEm, std::vector<std::string>* notAdded) {
  if (glyphs.empty()) return false;
  // Which of the four positions are handled depends on the list as handed
  // in: a one-glyph font only gets its .notdef.
  const std::size_t count = glyphs.size();
  // The moves below must only ever find glyphs of the current list.
  rebuildGlyphMaps();
  bool changed = false;
  bool renamed = false;  // a glyph took a standard name or code point

  // A font that already holds as many glyphs as an sfnt can number gets no
  // new one (CJK faces of 65 535 glyphs): the position is left as it is.
  auto room = [&](const char* glyphName) {
    if (glyphs.size() < kMaxSfntGlyphs) return true;
    if (notAdded) notAdded->push_back(glyphName);
    return false;
  };
  auto insertNew = [&](std::size_t pos, const char* glyphName, double width) {
    auto* g = new Glyph;
    g->name = glyphName;
    g->advance.x = width;
    glyphs.insert(positionAt(glyphs, pos), g);
    glyphsByName[glyphName] = g;
    changed = true;
    return g;
  };
  auto hasNoOutline = [](const Glyph* g) { return !g->hasBody(true) && g->components.empty(); };
  // Glyphs already placed at a standard position.
  std::vector<const Glyph*> settled;
  auto settle = [&](std::size_t pos) {
    if (pos < glyphs.size()) settled.push_back(*positionAt(glyphs, pos));
  };
  // The blank glyph the font maps `code` to, when it has one that no
  // standard position holds yet: the character has its glyph already, and
  // none is added.
  auto mappedBlank = [&](std::uint32_t code) {
    const auto found = glyphsByUnicode.find(code);
    if (found == glyphsByUnicode.end() || !found->second || !hasNoOutline(found->second) ||
        std::find(settled.begin(), settled.end(), found->second) != settled.end())
      return glyphs.end();
    return std::find(glyphs.begin(), glyphs.end(), found->second);
  };
  // The glyph at `pos` now gets `glyphName` and is the only one with `code`.
  auto claim = [&](std::size_t pos, const char* glyphName, std::uint32_t code) {
    Glyph* g = *positionAt(glyphs, pos);
    g->name = glyphName;
    renamed = true;
    for (Glyph* other : glyphs)
      if (other) other->removeUnicode(code);
    g->addUnicode(code);
  };

  // .notdef
  {
    Glyph* first = glyphs.front();
    if (!first || first->name != ".notdef") {
      auto it = findListPosition(kNotdefNames, 1);
      if (it != glyphs.end())
        changed |= moveTo(glyphs, it, 0);
      else if (room(".notdef"))
        insertNew(0, ".notdef", unitsPerEm / 2);
    }
    settle(0);
  }

  // NULL and CR: the glyph in place, one found by an alias or by its code
  // point, or a new one; whichever stands there takes the name and the code.
  struct Control {
    std::size_t pos;
    const char* name;
    const char* const* aliases;
    int aliasCount;
    std::uint32_t code;
    double width;
  };
  const Control controls[] = {{1, "NULL", kNullNames, 4, 0, 0}, {2, "CR", kCrNames, 6, 13, unitsPerEm / 4}};
  for (const Control& c : controls) {
    if (count < c.pos + 1) break;
    const Glyph* g = *positionAt(glyphs, c.pos);
    // NaN counts as a width too.
    const bool widthRight = c.code == 0 ? g && g->advance.x == 0 : g && !(g->advance.x == 0);
    if (g && isOneOf(g->name, c.aliases, c.aliasCount) && hasNoOutline(g) && widthRight) {
      settle(c.pos);
      continue;
    }
    auto it = findListPosition(c.aliases, c.aliasCount);
    if (it == glyphs.end()) it = mappedBlank(c.code);
    if (it != glyphs.end())
      changed |= moveTo(glyphs, it, c.pos);
    else if (room(c.name))
      insertNew(c.pos, c.name, c.width);
    else
      continue;
    claim(c.pos, c.name, c.code);
    settle(c.pos);
  }

  // space: a glyph found under an alias or by code point 32 keeps its name
  // and code points.
  if (count >= 4) {
    const Glyph* g = *positionAt(glyphs, 3);
    const bool keep = g && isOneOf(g->name, kSpaceNames) && hasNoOutline(g) && !(g->advance.x == 0);
    if (!keep) {
      auto it = findListPosition(kSpaceNames, 2);
      if (it == glyphs.end()) it = mappedBlank(32);
      if (it != glyphs.end()) {
        changed |= moveTo(glyphs, it, 3);
      } else if (room("space")) {
        Glyph* space = insertNew(3, "space", unitsPerEm / 3);
        space->unicodes = {32, 9};
      }
    }
  }

  if ((sortMode == kSortByUnicode || sortMode == kSortByName) && count >= 6) {
    GlyphList rest;
    rest.splice(rest.begin(), glyphs, positionAt(glyphs, 4), glyphs.end());
    const std::vector<Glyph*> before(rest.begin(), rest.end());
    // std::list::sort is stable.
    if (sortMode == kSortByUnicode)
      rest.sort(lessByUnicode);
    else
      rest.sort(lessByName);
    if (!std::equal(before.begin(), before.end(), rest.begin())) changed = true;
    glyphs.splice(glyphs.end(), rest);
  }

  std::int32_t index = 0;
  for (Glyph* g : glyphs) {
    if (g) g->index = index;
    ++index;
  }
  // Names, code points and positions changed: keep the caches truthful.
  // Untouched, the caches built above still are.
  if (changed || renamed) rebuildGlyphMaps();
  return changed;
}

double Font::averageWidth() const {
  if (glyphs.empty()) return 0;
  double sum = 0;
  for (const Glyph* g : glyphs)
    if (g) sum += g->advance.x;
  return sum / static_cast<double>(glyphs.size());
}

Rect Font::boundingBox(const Matrix& m, MeasuredGlyphs* keep) const {
  // Exact boxes flatten every curve: the glyphs are spread over the
  // workers, each uniting its own share. A union of boxes does not depend
  // on the order it is taken in, so the box is the same for any count.
  const std::vector<const Glyph*> list(glyphs.begin(), glyphs.end());
  // Names are looked up for components only, each finding the first glyph
  // of that name, as a set over the list does.
  bool repeated = false;
  std::unordered_map<std::string, Glyph*> bases = componentBases(glyphs, false, &repeated);
  const GlyphSet set(&bases);
  std::vector<Rect> shares(kMaxWorkers);
  // Each glyph's own box is worth keeping only as a later pass would
  // measure it: as it stands.
  std::vector<Rect> boxes;
  if (keep && m.isIdentity()) boxes.resize(list.size());
  forEachItem(
      list.size(),
      [&](std::size_t i, unsigned slot) {
        const Glyph* g = list[i];
        if (!g) return;
        const Rect box = g->boundingBox(set, m, true);
        shares[slot].unite(box);
        if (!boxes.empty()) boxes[i] = box;
      },
      4);
  Rect box;
  for (const Rect& share : shares) box.unite(share);
  if (keep) {
    keep->byName = std::move(bases);
    keep->over.assign(list.begin(), list.end());
    keep->boxes = std::move(boxes);
    keep->repeated = repeated;
    keep->made = true;
  }
  return box;
}

// The outlines are asked through the glyphs' native data as stored: making
// every outline still to be made would cost the memory the packed form
// saves, and such an outline is a plain one, without pictures or colours.
bool Font::hasPictures() const {
  return std::ranges::any_of(glyphs, [](const Glyph* g) { return g && g->nativeHasPictures(); });
}

bool Font::hasColors() const {
  return std::ranges::any_of(glyphs, [](const Glyph* g) { return g && g->nativeHasColors(); });
}

void Font::removeTrueTypeHinting() {
  for (const char* key : {"cvt", "prep", "fpgm"}) rawTables.erase(key);
  for (Glyph* g : glyphs) {
    if (!g) continue;
    if (TrueTypeData* data = g->findTrueTypeData()) data->clearInstructions();
  }
}

void Font::removeLayoutTables() {
  for (const char* key : {"GSUB", "GPOS", "GDEF", "JSTF"}) rawTables.erase(key);
}

}  // namespace ku

#include "postscript/type1/glyphnames.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/encoding.h"
#include "model/glyph.h"
#include "model/loggednames.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

// Early interpreters refuse longer names.
constexpr std::size_t kMaxNameLength = 127;

// The number the set of taken names gives a second name of a glyph: no
// glyph position.
constexpr std::size_t kAliasNumber = NameViews::kNone - 1;

std::string codePointName(uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, code <= 0xFFFF ? "uni%04X" : "u%X", static_cast<unsigned>(code));
  return buffer;
}

// The character a glyph name stands for, -1 for none. A suffixed name
// ("bar.alt") stands for what its base stands for.
int32_t standsFor(const std::string& name) {
  int32_t named = ku::codePointOfGlyphName(ku::Nametable::global(), name);
  if (const std::size_t dot = name.find('.'); named < 0 && dot != std::string::npos && dot > 0)
    named = ku::codePointOfGlyphName(ku::Nametable::global(), name.substr(0, dot));
  return named;
}

// Whether filterGlyphName leaves the name as it is: asked of every glyph,
// and most names are fine, so no filtered copy is made to compare with.
bool keepsName(const std::string& name) {
  return name.size() <= kMaxNameLength && std::all_of(name.begin(), name.end(), isNameCharacter);
}

// For each glyph, the position of the glyph whose name it takes over, else
// NameViews::kNone. A renderer maps a Type 1 glyph to the character its name
// stands for: where a font maps a character to a glyph of another name
// (Andika's single-storey "g.SngBowl" on U+0067) while the glyph of that
// character's name is unmapped (its double-storey "g"), the name would
// reach the unmapped glyph. The mapped glyph takes the name, unless its own
// stands for one of its characters (farsiweb Nazli's "uni06F4", which the
// font maps from U+0664 too, beside an unmapped "afii57396"): then it is
// written a second time under the namesake's name, listed in `aliases` as
// (mapped glyph, namesake). Either way the namesake is written under
// another name. Names the style's own encoding places (`encoded`) stay
// where they are.
std::vector<std::size_t> namesakesTakenOver(const std::vector<const ku::Glyph*>& glyphs,
                                            const std::unordered_set<std::string>& encoded,
                                            std::vector<std::pair<std::size_t, std::size_t>>& aliases) {
  std::vector<std::size_t> namesakes(glyphs.size(), NameViews::kNone);
  // The first glyph of a code point is the one the font maps it to.
  std::unordered_map<uint32_t, std::size_t> mappedTo;
  std::size_t i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (g)
      for (uint32_t code : g->unicodes) mappedTo.emplace(code, i);
    ++i;
  }
  if (mappedTo.empty()) return namesakes;
  const ku::Nametable& table = ku::Nametable::global();
  auto mapsCode = [](const ku::Glyph& g, int32_t code) {
    return code >= 0 && std::find(g.unicodes.begin(), g.unicodes.end(), static_cast<uint32_t>(code)) != g.unicodes.end();
  };
  auto keepsOwn = [&](const ku::Glyph& g) {
    return g.name == ".notdef" || encoded.count(g.name) || ku::isCidGlyphName(g.name);
  };
  i = 0;
  for (const ku::Glyph* g : glyphs) {
    const std::size_t namesake = i++;
    if (!g || g->name.empty() || !keepsName(g->name) || keepsOwn(*g)) continue;
    const int32_t code = ku::codePointOfGlyphName(table, g->name);
    if (code < 0 || mapsCode(*g, code)) continue;
    const auto found = mappedTo.find(static_cast<uint32_t>(code));
    if (found == mappedTo.end() || namesakes[found->second] != NameViews::kNone) continue;
    const ku::Glyph& mapped = *glyphs[found->second];
    if (mapped.name == g->name || keepsOwn(mapped))
      continue;
    if (mapsCode(mapped, ku::codePointOfGlyphName(table, mapped.name)) && keepsName(mapped.name) &&
        g->unicodes.empty())
      aliases.emplace_back(found->second, namesake);
    else if (!mapsCode(mapped, ku::codePointOfGlyphName(table, mapped.name)))
      namesakes[found->second] = namesake;
  }
  std::sort(aliases.begin(), aliases.end());
  return namesakes;
}

}  // namespace

std::string filterGlyphName(const std::string& name) {
  std::string out;
  out.reserve(std::min(name.size(), kMaxNameLength));
  for (char c : name)
    if (isNameCharacter(c) && out.size() < kMaxNameLength)
      out += c;
  return out;
}

NameViews::NameViews(std::size_t expected) {
  std::size_t size = 64;
  while (size < 2 * expected) size *= 2;
  slots_.resize(size);
}

std::size_t NameViews::find(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number == kNone) return kNone;
    if (slot.text == text) return slot.number;
  }
}

bool NameViews::insert(std::string_view text, std::size_t number) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.number == kNone) {
      slot = Slot{text, number};
      ++used_;
      return true;
    }
    if (slot.text == text) return false;
  }
}

void NameViews::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kNone) continue;
    std::size_t at = std::hash<std::string_view>{}(slot.text) & mask;
    while (slots_[at].number != kNone) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

GlyphNames::GlyphNames(const ku::Font::GlyphList& glyphs, const ku::Style& style, bool log, bool byCodePoint) {
  written_.resize(glyphs.size());
  // Mostly asked whether a name is taken: hashed, as a CJK font's tens of
  // thousands of names would make an ordered set compare strings all along.
  // The names are the glyphs' own or the written ones, which stay in place
  // while the set lives: it holds views of them, not copies. Each is
  // numbered with the position of the glyph written under it.
  NameViews taken(glyphs.size());
  std::vector<const ku::Glyph*> pending(glyphs.size(), nullptr);
  std::unordered_set<std::string> encoded;
  if (byCodePoint && style.coding.encodingKind == 2)
    for (const auto& [code, name] : style.coding.encoding) encoded.insert(name);
  // A Type 1 font reaches its glyphs by name only: a CID-keyed source's
  // glyphs are named from their code points, as glyphs without names are
  // named on import ("uniXXXX", "uXXXXX" or the name list's name).
  std::vector<bool> fromCode(glyphs.size(), false), misnamed(glyphs.size(), false),
      noCharacter(glyphs.size(), false);
  // Names that stand for no character are many in an icon or non-Latin
  // font: one line counts them and shows the first few.
  ku::LoggedNames noCharacterNames(5);
  // So are names that stand for another character (a symbol font's
  // "Alpha" on U+0041) and names Type 1 cannot keep as they are.
  ku::LoggedNames otherCharacterNames(5), renamedNames(5);
  std::size_t cidGlyphs = 0, cidUnnamed = 0;
  // The names a mapped glyph takes over from an unmapped namesake; they go
  // first, before any glyph keeps its own.
  const std::vector<const ku::Glyph*> byPosition(glyphs.begin(), glyphs.end());
  std::vector<std::pair<std::size_t, std::size_t>> aliasOf;
  const std::vector<std::size_t> namesakes = byCodePoint ? namesakesTakenOver(byPosition, encoded, aliasOf)
                                                         : std::vector<std::size_t>(glyphs.size(), NameViews::kNone);
  std::vector<bool> displaced(glyphs.size(), false);
  for (std::size_t mapped = 0; mapped < namesakes.size(); ++mapped)
    if (const std::size_t namesake = namesakes[mapped]; namesake != NameViews::kNone) {
      written_[mapped] = byPosition[namesake]->name;
      taken.insert(written_[mapped], mapped);
      displaced[namesake] = true;
    }
  // A second name is taken for the glyph that keeps its own: the set
  // numbers it with no glyph's position, as no glyph is written under it
  // alone.
  for (const auto& [mapped, namesake] : aliasOf)
    if (taken.insert(byPosition[namesake]->name, kAliasNumber)) {
      aliases_.emplace_back(mapped, byPosition[namesake]->name);
      displaced[namesake] = true;
    }
  // First the glyphs whose names can stay, so that a renamed glyph never
  // takes a name a later glyph already has.
  std::size_t i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (!written_[i].empty()) {
      // Written under its namesake's name already.
    } else if (g && !g->name.empty()) {
      if (ku::isCidGlyphName(g->name)) {
        ++cidGlyphs;
        fromCode[i] = !g->unicodes.empty();
        if (!fromCode[i]) ++cidUnnamed;
      } else if (byCodePoint && !g->unicodes.empty() && !encoded.count(g->name)) {
        // A renderer maps a Type 1 glyph to the character its name stands
        // for: a name that stands for another character than the glyph's
        // (Noto's "macron" on U+02C9, while "overscore" is U+00AF) would
        // draw this glyph for that character; a name that stands for no
        // character ("meteg", "exclam.tamil"'s kin "ka-tamil", an icon's
        // "glass") leaves the glyph's own character without a glyph. Only
        // a name that stands for one of the glyph's characters stays.
        const int32_t named = standsFor(g->name);
        // Without the glyph-name list no name can be judged to stand for
        // no character.
        noCharacter[i] = named < 0 && g->name != ".notdef" && !ku::Nametable::global().empty();
        misnamed[i] = noCharacter[i] || (named >= 0 && std::find(g->unicodes.begin(), g->unicodes.end(),
                                                                 static_cast<uint32_t>(named)) == g->unicodes.end());
        fromCode[i] = misnamed[i];
      }
      if (!fromCode[i] && keepsName(g->name) && taken.insert(g->name, i))
        written_[i] = g->name;
      else
        pending[i] = g;
    } else if (g) {
      // An unnamed glyph is written too, named from its code point or its
      // position.
      pending[i] = g;
    }
    ++i;
  }
  for (i = 0; i < pending.size(); ++i) {
    const ku::Glyph* g = pending[i];
    if (!g)
      continue;
    std::string base = filterGlyphName(g->name);
    if (fromCode[i]) {
      // The first code point whose name is still free.
      base = ku::unicodeGlyphName(static_cast<int32_t>(g->unicodes.front()));
      for (uint32_t code : g->unicodes) {
        std::string candidate = filterGlyphName(ku::unicodeGlyphName(static_cast<int32_t>(code)));
        if (!candidate.empty() && taken.find(candidate) == NameViews::kNone) {
          base = candidate;
          break;
        }
      }
    } else if ((base != g->name || base.empty()) && !g->unicodes.empty()) {
      base = codePointName(g->unicodes.front());
    }
    if (base.empty())
      base = "glyph" + std::to_string(i);
    // Made in its place among the written names, whose size is fixed: the
    // view the set takes of it stays valid.
    std::string& name = written_[i];
    name = base;
    for (int n = 1; !taken.insert(name, i); ++n)
      name = base.substr(0, kMaxNameLength - 8) + "." + std::to_string(n);
    if (log && g->name.empty()) {
      logLine("Type 1 output: an unnamed glyph written as " + name);
    } else if (noCharacter[i]) {
      noCharacterNames.add("\"" + g->name + "\" as " + name);
    } else if (misnamed[i]) {
      otherCharacterNames.add("\"" + g->name + "\" as " + name);
    } else if (!fromCode[i] && !displaced[i]) {
      renamedNames.add("\"" + g->name + "\" as " + name);
    }
  }
  if (log) {
    ku::LoggedNames takenOverNames(5);
    for (std::size_t mapped = 0; mapped < namesakes.size(); ++mapped)
      if (const std::size_t namesake = namesakes[mapped]; namesake != NameViews::kNone)
        takenOverNames.add("\"" + byPosition[mapped]->name + "\" as " + written_[mapped] + " (\"" + byPosition[namesake]->name +
                           "\" as " + written_[namesake] + ")");
    if (!takenOverNames.empty())
      logLine("Type 1 output: " + std::to_string(takenOverNames.count()) +
              " glyph(s) the font maps a character to written under that character's name, which an unmapped glyph "
              "had: " + takenOverNames.text());
    ku::LoggedNames aliasNames(5);
    for (const auto& [mapped, namesake] : aliasOf)
      if (displaced[namesake] && written_[namesake] != byPosition[namesake]->name)
        aliasNames.add("\"" + written_[mapped] + "\" also as " + byPosition[namesake]->name + " (\"" +
                       byPosition[namesake]->name + "\" as " + written_[namesake] + ")");
    if (!aliasNames.empty())
      logLine("Type 1 output: " + std::to_string(aliasNames.count()) +
              " glyph(s) the font maps several characters to written a second time under the name of one of them, "
              "which an unmapped glyph had: " + aliasNames.text());
  }
  if (log && !noCharacterNames.empty())
    logLine("Type 1 output: " + std::to_string(noCharacterNames.count()) +
            " glyph name(s) that stand for no character written from their code points: " + noCharacterNames.text());
  if (log && !otherCharacterNames.empty())
    logLine("Type 1 output: " + std::to_string(otherCharacterNames.count()) +
            " glyph name(s) that stand for another character than their glyph's written from their code points: " +
            otherCharacterNames.text());
  if (log && !renamedNames.empty())
    logLine("Type 1 output: " + std::to_string(renamedNames.count()) +
            " glyph name(s) not valid in Type 1 or already taken written under other names: " + renamedNames.text());
  if (log && cidGlyphs > 0)
    logLine("Type 1 output: " + std::to_string(cidGlyphs - cidUnnamed) +
            " glyph(s) of a CID-keyed font named from their code points" +
            (cidUnnamed > 0 ? "; " + std::to_string(cidUnnamed) +
                                  " glyph(s) that no code point reaches keep their \"cid\" names"
                            : std::string()));
  // When every glyph is written under its own name, the names taken are
  // the source names, each numbered with its only glyph: the table serves
  // as it is.
  if (std::none_of(pending.begin(), pending.end(), [](const ku::Glyph* g) { return g != nullptr; })) {
    bySource_ = std::move(taken);
    return;
  }
  bySource_ = NameViews(glyphs.size());
  i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (g && !g->name.empty())
      bySource_.insert(g->name, i);
    ++i;
  }
}

void GlyphNames::logLostCodePoints(const ku::Font::GlyphList& glyphs, const ku::Style& style,
                                   const Type1Encoding& encoding) const {
  // Without the glyph-name list no name can be judged.
  if (ku::Nametable::global().empty())
    return;
  // A Type 1 font maps a character to a glyph through the glyph's name
  // alone: a glyph mapped from several code points keeps the one its
  // written name stands for (Liberation's "uni00A0" drew U+0020 too). The
  // first glyph whose name stands for a code point reaches it, a name of
  // its own before a suffixed one ("uni030C" before "uni030C.alt").
  // What each written name stands for, looked up once for both walks.
  std::vector<int32_t> stands(written_.size(), -1);
  {
    std::size_t i = 0;
    for (const ku::Glyph* g : glyphs) {
      if (g && i < written_.size() && !written_[i].empty()) stands[i] = standsFor(written_[i]);
      ++i;
    }
  }
  std::unordered_map<uint32_t, std::pair<const ku::Glyph*, std::size_t>> namedBy;
  // A glyph's second name reaches the character it stands for.
  if (!aliases_.empty()) {
    std::vector<const ku::Glyph*> byPosition(glyphs.begin(), glyphs.end());
    for (const auto& [position, name] : aliases_)
      if (const int32_t code = standsFor(name); code >= 0 && position < byPosition.size() && byPosition[position])
        namedBy.emplace(static_cast<uint32_t>(code), std::make_pair(byPosition[position], position));
  }
  for (const bool suffixed : {false, true}) {
    std::size_t i = 0;
    for (const ku::Glyph* g : glyphs) {
      const std::string& name = written_[i];
      const std::size_t dot = name.find('.');
      if (g && (dot != std::string::npos && dot > 0) == suffixed)
        if (const int32_t code = stands[i]; code >= 0)
          namedBy.emplace(static_cast<uint32_t>(code), std::make_pair(g, i));
      ++i;
    }
  }
  // A font of its own encoding is reached through its codes as well (they
  // map a pi font's "a1" ... when read).
  std::unordered_multimap<std::string, uint32_t> ownCodes;
  if (style.coding.encodingKind == 2)
    for (const auto& [code, name] : style.coding.encoding)
      if (std::string written = map(name); code <= 255 && !written.empty())
        ownCodes.emplace(std::move(written), code);
  auto has = [](const auto& range, uint32_t code) {
    return std::any_of(range.first, range.second, [code](const auto& entry) { return entry.second == code; });
  };
  // Each code point lost: the glyph that drew it, and the glyph whose name
  // now stands for it (the list's size for none).
  std::map<uint32_t, std::pair<std::size_t, std::size_t>> lost;
  std::size_t i = 0;
  for (const ku::Glyph* g : glyphs) {
    const std::string& name = written_[i++];
    if (!g || name.empty())
      continue;
    const int32_t own = stands[i - 1];
    for (uint32_t code : g->unicodes) {
      if (static_cast<int32_t>(code) == own || has(ownCodes.equal_range(name), code))
        continue;
      // Another glyph the source mapped from it too and named for it keeps it.
      const auto named = namedBy.find(code);
      const std::vector<uint32_t>* namedCodes = named != namedBy.end() ? &named->second.first->unicodes : nullptr;
      if (namedCodes && std::find(namedCodes->begin(), namedCodes->end(), code) != namedCodes->end())
        continue;
      lost.emplace(code, std::make_pair(i - 1, namedCodes ? named->second.second : written_.size()));
    }
  }
  if (lost.empty())
    return;
  // A lost character the written encoding places at its standard code
  // (Liberation's space at 32) is still typed by that code where the font
  // is used through its encoding.
  std::unordered_multimap<std::string, uint32_t> codesOf;
  if (encoding.kind == 2)
    for (const auto& [code, name] : encoding.codes) codesOf.emplace(name, code);
  ku::LoggedNames names(10);
  for (const auto& [code, places] : lost) {
    const std::string& name = written_[places.first];
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    std::string item = std::string(text) + " (" + name;
    if (places.second < written_.size())
      item += ", now drawn by " + written_[places.second];
    const auto [first, last] = codesOf.equal_range(name);
    for (auto at = first; at != last; ++at)
      if (standsFor(ku::StandardEncoding::getName(static_cast<int>(at->second))) == static_cast<int32_t>(code)) {
        item += ", encoded at " + std::to_string(at->second);
        break;
      }
    names.add(item + ")");
  }
  logLine("Type 1 output: " + std::to_string(names.count()) +
          " code point(s) lost, as a glyph is reached only through the character its name stands for (an encoded"
          " one is still typed by its code): " + names.text());
}

const std::string& GlyphNames::at(std::size_t position) const {
  static const std::string kNone;
  return position < written_.size() ? written_[position] : kNone;
}

std::string GlyphNames::map(const std::string& sourceName) const {
  const std::size_t position = bySource_.find(sourceName);
  return position != NameViews::kNone ? written_[position] : std::string();
}

Type1Encoding chooseType1Encoding(const ku::Font& font, const ku::Style& style, const GlyphNames& names) {
  Type1Encoding result;
  if (style.coding.encodingKind == 2) {
    result.kind = 2;
    for (const auto& [code, name] : style.coding.encoding) {
      std::string written = names.map(name);
      if (code <= 255 && !written.empty()) result.codes.emplace(code, std::move(written));
    }
    return result;
  }
  // The glyphs written under a name of StandardEncoding, and the first
  // glyph of each code point (sorted by code). Only those names are looked
  // for: the font's other names, most of a big font's, are not kept.
  static const std::unordered_set<std::string> standardNames = [] {
    std::unordered_set<std::string> all;
    for (int code = 0; code < 256; ++code) all.insert(ku::StandardEncoding::getName(code));
    return all;
  }();
  std::unordered_map<std::string_view, std::size_t> byName;
  std::vector<std::pair<uint32_t, std::size_t>> byCode;
  std::size_t mapped = 0;
  std::size_t i = 0;
  for (const ku::Glyph* g : font.glyphs) {
    const std::size_t index = i++;
    if (!g) continue;
    const std::string& written = names.at(index);
    if (written.empty()) continue;
    if (standardNames.count(written)) byName.emplace(std::string_view(written), index);
    if (g->unicodes.empty() || written == ".notdef") continue;
    ++mapped;
    for (uint32_t code : g->unicodes) byCode.emplace_back(code, index);
  }
  // Sorted by code, the pairs of one code keep their order: the first
  // stays, as the first glyph of a code point is the one placed.
  std::stable_sort(byCode.begin(), byCode.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  byCode.erase(std::unique(byCode.begin(), byCode.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               byCode.end());
  auto findCode = [&byCode](uint32_t code) {
    const auto at = std::lower_bound(byCode.begin(), byCode.end(), code,
                                     [](const std::pair<uint32_t, std::size_t>& p, uint32_t c) { return p.first < c; });
    return at != byCode.end() && at->first == code ? at : byCode.end();
  };
  bool standard = true;
  std::unordered_set<std::size_t> placed;
  int letters = 0;  // of StandardEncoding's 52 ASCII letters
  for (int code = 0; code < 256; ++code) {
    const std::string name = ku::StandardEncoding::getName(code);
    if (name.empty() || name == ".notdef") continue;
    const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    if (const auto named = byName.find(name); named != byName.end()) {
      result.codes.emplace(static_cast<uint32_t>(code), name);
      placed.insert(named->second);
      letters += letter;
      continue;
    }
    // The glyph the font maps to this code's character, under another
    // name (Liberation's U+0020 glyph is "uni00A0").
    const int32_t character = ku::codePointOfGlyphName(ku::Nametable::global(), name);
    const auto found = character < 0 ? byCode.end() : findCode(static_cast<uint32_t>(character));
    if (found == byCode.end()) continue;
    result.codes.emplace(static_cast<uint32_t>(code), names.at(found->second));
    placed.insert(found->second);
    letters += letter;
    standard = false;
  }
  // Most mapped glyphs must be out of StandardEncoding's reach too: a small
  // Latin subset keeps it.
  if (letters >= 26 || placed.size() * 2 >= mapped) {
    if (standard) result.codes.clear();
    result.kind = standard ? 1 : 2;
    return result;
  }
  // Not a Latin text font (icons, dingbats, another script): most of what
  // it maps is out of StandardEncoding's reach, and the codes it leaves
  // free go to the other mapped glyphs.
  result.kind = 2;
  std::vector<std::size_t> rest;
  std::unordered_set<std::size_t> queued;
  for (const auto& [code, index] : byCode)
    if (!placed.count(index) && queued.insert(index).second) rest.push_back(index);
  uint32_t next = 33;
  for (std::size_t index : rest) {
    while (next < 256 && result.codes.count(next)) ++next;
    if (next >= 256) break;
    result.codes.emplace(next, names.at(index));
  }
  return result;
}

}  // namespace t1

#include "postscript/type1/glyphnames.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "model/glyph.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

// Early interpreters refuse longer names.
constexpr std::size_t kMaxNameLength = 127;

std::string codePointName(uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, code <= 0xFFFF ? "uni%04X" : "u%X", static_cast<unsigned>(code));
  return buffer;
}

// "cid" and digits: the name the import gives a glyph of a CID-keyed font,
// which has no glyph names. No renderer maps such a name to a character.
bool isCidName(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "cid") != 0) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string filterGlyphName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (isNameCharacter(c) && out.size() < kMaxNameLength)
      out += c;
  return out;
}

GlyphNames::GlyphNames(const ku::Font::GlyphList& glyphs, bool log, bool byCodePoint) {
  written_.resize(glyphs.size());
  // Only asked whether a name is taken: hashed, as a CJK font's tens of
  // thousands of names would make an ordered set compare strings all along.
  std::unordered_set<std::string> taken;
  taken.reserve(glyphs.size());
  bySource_.reserve(glyphs.size());
  std::vector<const ku::Glyph*> pending(glyphs.size(), nullptr);
  // A Type 1 font reaches its glyphs by name only: a CID-keyed source's
  // glyphs are named from their code points, as glyphs without names are
  // named on import ("uniXXXX", "uXXXXX" or the name list's name).
  std::vector<bool> fromCode(glyphs.size(), false), misnamed(glyphs.size(), false);
  std::size_t cidGlyphs = 0, cidUnnamed = 0;
  // First the glyphs whose names can stay, so that a renamed glyph never
  // takes a name a later glyph already has.
  std::size_t i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (g && !g->name.empty()) {
      if (isCidName(g->name)) {
        ++cidGlyphs;
        fromCode[i] = !g->unicodes.empty();
        if (!fromCode[i]) ++cidUnnamed;
      } else if (byCodePoint && !g->unicodes.empty()) {
        // A renderer maps a Type 1 glyph to the character its name stands
        // for: a name that stands for another character than the glyph's
        // (Noto's "macron" on U+02C9, while "overscore" is U+00AF) would
        // draw this glyph for that character. A name that stands for one
        // of the glyph's characters, or for none, stays.
        const int32_t named = ku::codePointOfGlyphName(ku::Nametable::global(), g->name);
        misnamed[i] = named >= 0 && std::find(g->unicodes.begin(), g->unicodes.end(),
                                              static_cast<uint32_t>(named)) == g->unicodes.end();
        fromCode[i] = misnamed[i];
      }
      if (!fromCode[i] && filterGlyphName(g->name) == g->name && taken.insert(g->name).second)
        written_[i] = g->name;
      else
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
        if (!candidate.empty() && !taken.count(candidate)) {
          base = candidate;
          break;
        }
      }
    } else if (base != g->name && !g->unicodes.empty()) {
      base = codePointName(g->unicodes.front());
    }
    if (base.empty())
      base = "glyph" + std::to_string(i);
    std::string name = base;
    for (int n = 1; !taken.insert(name).second; ++n)
      name = base.substr(0, kMaxNameLength - 8) + "." + std::to_string(n);
    written_[i] = name;
    if (log && (!fromCode[i] || misnamed[i]))
      logLine("Type 1 output: glyph name \"" + g->name + "\" written as " + name);
  }
  if (log && cidGlyphs > 0)
    logLine("Type 1 output: " + std::to_string(cidGlyphs - cidUnnamed) +
            " glyph(s) of a CID-keyed font named from their code points; " + std::to_string(cidUnnamed) +
            " glyph(s) that no code point reaches keep their \"cid\" names");
  i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (g && !g->name.empty())
      bySource_.emplace(g->name, written_[i]);
    ++i;
  }
}

const std::string& GlyphNames::at(std::size_t position) const {
  static const std::string kNone;
  return position < written_.size() ? written_[position] : kNone;
}

std::string GlyphNames::map(const std::string& sourceName) const {
  auto it = bySource_.find(sourceName);
  return it != bySource_.end() ? it->second : std::string();
}

}  // namespace t1

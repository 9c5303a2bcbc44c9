#include "postscript/type1/glyphnames.h"

#include <cstdio>
#include <set>

#include "model/glyph.h"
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

}  // namespace

std::string filterGlyphName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (isNameCharacter(c) && out.size() < kMaxNameLength)
      out += c;
  return out;
}

GlyphNames::GlyphNames(const ku::Font::GlyphList& glyphs, bool log) {
  written_.resize(glyphs.size());
  std::set<std::string> taken;
  std::vector<const ku::Glyph*> pending(glyphs.size(), nullptr);
  // First the glyphs whose names can stay, so that a renamed glyph never
  // takes a name a later glyph already has.
  std::size_t i = 0;
  for (const ku::Glyph* g : glyphs) {
    if (g && !g->name.empty()) {
      if (filterGlyphName(g->name) == g->name && taken.insert(g->name).second)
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
    if (base != g->name && !g->unicodes.empty())
      base = codePointName(g->unicodes.front());
    if (base.empty())
      base = "glyph" + std::to_string(i);
    std::string name = base;
    for (int n = 1; !taken.insert(name).second; ++n)
      name = base.substr(0, kMaxNameLength - 8) + "." + std::to_string(n);
    written_[i] = name;
    if (log)
      logLine("Type 1 output: glyph name \"" + g->name + "\" written as " + name);
  }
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

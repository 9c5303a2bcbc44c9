#include "layout/scripttags.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "layout/featuresdata.h"
#include "model/glyph.h"

namespace ot_layout {

namespace {

struct ScriptRange {
  std::uint32_t first, last;
  const char* tag;
};

// The letters of the scripts fonts are kerned in, by block, in code-point
// order. Shared blocks (punctuation, digits, symbols) are left out: a pair
// of them belongs to whatever script surrounds it.
constexpr ScriptRange kScriptRanges[] = {
    {0x0041, 0x005A, "latn"}, {0x0061, 0x007A, "latn"}, {0x00AA, 0x00AA, "latn"}, {0x00BA, 0x00BA, "latn"},
    {0x00C0, 0x00D6, "latn"}, {0x00D8, 0x00F6, "latn"}, {0x00F8, 0x02AF, "latn"}, {0x0370, 0x03FF, "grek"},
    {0x0400, 0x052F, "cyrl"}, {0x0530, 0x058F, "armn"}, {0x0590, 0x05FF, "hebr"}, {0x0600, 0x06FF, "arab"},
    {0x0700, 0x074F, "syrc"}, {0x0750, 0x077F, "arab"}, {0x0780, 0x07BF, "thaa"}, {0x07C0, 0x07FF, "nko "},
    {0x0800, 0x083F, "samr"}, {0x0840, 0x085F, "mand"}, {0x0860, 0x086F, "syrc"}, {0x0870, 0x08FF, "arab"},
    {0x0900, 0x097F, "deva"}, {0x0980, 0x09FF, "beng"}, {0x0A00, 0x0A7F, "guru"}, {0x0A80, 0x0AFF, "gujr"},
    {0x0B00, 0x0B7F, "orya"}, {0x0B80, 0x0BFF, "taml"}, {0x0C00, 0x0C7F, "telu"}, {0x0C80, 0x0CFF, "knda"},
    {0x0D00, 0x0D7F, "mlym"}, {0x0D80, 0x0DFF, "sinh"}, {0x0E00, 0x0E7F, "thai"}, {0x0E80, 0x0EFF, "lao "},
    {0x0F00, 0x0FFF, "tibt"}, {0x1000, 0x109F, "mymr"}, {0x10A0, 0x10FF, "geor"}, {0x1100, 0x11FF, "hang"},
    {0x1200, 0x139F, "ethi"}, {0x13A0, 0x13FF, "cher"}, {0x1780, 0x17FF, "khmr"}, {0x1800, 0x18AF, "mong"},
    {0x1C80, 0x1C8F, "cyrl"}, {0x1C90, 0x1CBF, "geor"},
    // The phonetic extensions are Latin but for a few Greek and Cyrillic
    // letters, which shapers run as their scripts (FreeSerif kerns the
    // modifier theta in its Greek pairs).
    {0x1D00, 0x1D25, "latn"}, {0x1D26, 0x1D2A, "grek"}, {0x1D2B, 0x1D2B, "cyrl"}, {0x1D2C, 0x1D5C, "latn"},
    {0x1D5D, 0x1D61, "grek"}, {0x1D62, 0x1D65, "latn"}, {0x1D66, 0x1D6A, "grek"}, {0x1D6B, 0x1D77, "latn"},
    {0x1D78, 0x1D78, "cyrl"}, {0x1D79, 0x1DBE, "latn"}, {0x1DBF, 0x1DBF, "grek"}, {0x1E00, 0x1EFF, "latn"},
    {0x1F00, 0x1FFF, "grek"}, {0x2C60, 0x2C7F, "latn"}, {0x2D00, 0x2D2F, "geor"}, {0x2DE0, 0x2DFF, "cyrl"},
    {0x3040, 0x30FF, "kana"}, {0x3130, 0x318F, "hang"}, {0x3400, 0x4DBF, "hani"}, {0x4E00, 0x9FFF, "hani"},
    {0xA640, 0xA69F, "cyrl"}, {0xA720, 0xA7FF, "latn"}, {0xA960, 0xA97F, "hang"}, {0xAB30, 0xAB6F, "latn"},
    {0xAC00, 0xD7FF, "hang"}, {0xFB00, 0xFB06, "latn"}, {0xFB13, 0xFB17, "armn"}, {0xFB1D, 0xFB4F, "hebr"},
    {0xFB50, 0xFDFF, "arab"}, {0xFE70, 0xFEFF, "arab"}, {0xFF21, 0xFF3A, "latn"}, {0xFF41, 0xFF5A, "latn"},
};

// Characters inside those blocks that belong to no one script either:
// punctuation and signs shared by several scripts (the danda, the Arabic
// comma, the tatweel) and marks that take the script of the letter before
// them (the Vedic stress signs, the Arabic vowel signs). Shapers run them in
// the script around them, and text of them alone in the default one.
constexpr std::pair<std::uint32_t, std::uint32_t> kSharedInScriptBlocks[] = {
    {0x0374, 0x0374}, {0x037E, 0x037E}, {0x0385, 0x0385}, {0x0387, 0x0387}, {0x0485, 0x0486}, {0x0605, 0x0605},
    {0x060C, 0x060C}, {0x061B, 0x061B}, {0x061F, 0x061F}, {0x0640, 0x0640}, {0x064B, 0x0655}, {0x0670, 0x0670},
    {0x06DD, 0x06DD}, {0x08E2, 0x08E2}, {0x0951, 0x0954}, {0x0964, 0x0965}, {0x0E3F, 0x0E3F}, {0x0FD5, 0x0FD8},
    {0x10FB, 0x10FB}, {0x1802, 0x1803}, {0x1805, 0x1805}, {0x3099, 0x309C}, {0x30A0, 0x30A0}, {0x30FB, 0x30FC},
    {0xA720, 0xA721}, {0xA788, 0xA78A}, {0xAB5B, 0xAB5B}, {0xAB6A, 0xAB6B}, {0xFD3E, 0xFD3F}, {0xFEFF, 0xFEFF},
};

constexpr const char* kRightToLeft[] = {"hebr", "arab", "syrc", "thaa", "nko ", "samr", "mand"};

void addGlyphScripts(const ku::Glyph* glyph, std::set<std::string>& scripts) {
  if (!glyph) return;
  for (std::uint32_t code : glyph->unicodes) {
    std::string tag = scriptTagOf(code);
    if (!tag.empty()) scripts.insert(std::move(tag));
  }
}

}  // namespace

std::string scriptTagOf(std::uint32_t code) {
  const auto* end = std::end(kScriptRanges);
  const auto* found =
      std::upper_bound(std::begin(kScriptRanges), end, code, [](std::uint32_t c, const ScriptRange& r) { return c < r.first; });
  if (found == std::begin(kScriptRanges)) return {};
  --found;
  if (code > found->last) return {};
  const auto* sharedEnd = std::end(kSharedInScriptBlocks);
  const auto* shared = std::upper_bound(std::begin(kSharedInScriptBlocks), sharedEnd, code,
                                        [](std::uint32_t c, const auto& range) { return c < range.first; });
  if (shared != std::begin(kSharedInScriptBlocks) && code <= std::prev(shared)->second) return {};
  return found->tag;
}

bool isRightToLeftScript(const std::string& tag) {
  return std::find(std::begin(kRightToLeft), std::end(kRightToLeft), tag) != std::end(kRightToLeft);
}

std::set<std::string> scriptsOfGlyph(const ku::Glyph* glyph) {
  std::set<std::string> scripts;
  addGlyphScripts(glyph, scripts);
  return scripts;
}

std::set<std::string> kerningScripts(const LayoutFont& font, const ku::KerningMap& kerning) {
  std::set<std::uint32_t> ids;
  for (const auto& [left, right, value] : kerning.glyphPairs()) {
    ids.insert(left);
    ids.insert(right);
  }
  // The glyphs of class tables, without listing their pairs.
  for (const auto& classes : kerning.classTables()) {
    for (const auto& member : classes->leftMembers()) ids.insert(member.first);
    for (const auto& member : classes->rightMembers()) ids.insert(member.first);
  }
  std::set<std::string> scripts;
  for (std::uint32_t id : ids) addGlyphScripts(font.findGlyph(id), scripts);
  return scripts;
}

RightToLeftGlyphs::RightToLeftGlyphs(ku::Font* font) : font_(font) {}

bool RightToLeftGlyphs::operator()(std::uint32_t id) {
  auto [it, fresh] = known_.try_emplace(id, false);
  if (fresh) {
    LayoutFont layoutFont;
    layoutFont.font = font_;
    std::set<std::string> scripts;
    addGlyphScripts(layoutFont.findGlyph(id), scripts);
    it->second = std::any_of(scripts.begin(), scripts.end(), isRightToLeftScript);
  }
  return it->second;
}

}  // namespace ot_layout

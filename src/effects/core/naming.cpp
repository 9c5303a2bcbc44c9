#include "effects/core/naming.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/style.h"
#include "model/workers.h"

namespace effects {

namespace {

// Items per pool job between two progress calls: enough to keep the pool
// busy, few enough that a stop is answered within a blink.
constexpr std::size_t kChunk = 256;

}  // namespace

std::string familyWordUnion(const std::vector<std::string>& families) {
  std::vector<std::string> words;
  for (const std::string& family : families) {
    std::istringstream in(family);
    std::string word;
    while (in >> word)
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  std::string result;
  for (const std::string& word : words) {
    if (!result.empty()) result += ' ';
    result += word;
  }
  return result;
}

void dropGlyphsFrom(ku::Font& font, std::size_t done) {
  while (font.glyphs.size() > done) {
    if (font.glyphs.back()) font.glyphs.back()->remove();
    font.glyphs.pop_back();
  }
}

std::string fontLabel(const ku::Package& package) {
  if (package.style) {
    const std::string full = package.style->fullName();
    if (!full.empty()) return full;
    if (!package.style->path.empty()) return package.style->path;
  }
  if (package.font && !package.font->path.empty()) return package.font->path;
  return "(unnamed font)";
}

std::size_t forEachGlyphJob(std::size_t count, const std::function<void(std::size_t item)>& work,
                     const ot::ProgressCallback& progress, std::size_t costPerItem) {
  for (std::size_t begin = 0; begin < count; begin += kChunk) {
    const std::size_t end = std::min(count, begin + kChunk);
    ku::forEachItem(end - begin, [&](std::size_t item, unsigned) { work(begin + item); }, costPerItem);
    if (progress && progress(0, static_cast<int>(end * 100 / count))) return end;
  }
  return count;
}

}  // namespace effects

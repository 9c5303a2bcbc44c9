#include "effectcore/naming.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "effectcore/effect.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/style.h"
#include "model/workers.h"

namespace effects {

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
  // Chunks of about one percent let the callback stop the run between them.
  const std::size_t chunk = progress ? std::max<std::size_t>(16, count / 100) : std::max<std::size_t>(1, count);
  ProgressReporter reporter(progress, count);
  for (std::size_t begin = 0; begin < count; begin += chunk) {
    const std::size_t end = std::min(count, begin + chunk);
    ku::forEachItem(end - begin, [&](std::size_t item, unsigned) { work(begin + item); }, costPerItem);
    if (reporter.step(end)) return end;
  }
  return count;
}

}  // namespace effects

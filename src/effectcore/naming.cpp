#include "effectcore/naming.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "effectcore/effect.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/style.h"
#include "model/workers.h"
#include "outline/limits.h"
#include "outline/workshares.h"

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

namespace {

// Glyphs that share what is left of an effect run's overlap work.
constexpr std::size_t kOverlapRun = 4096;

// Runs items [begin, end) through `chunk` in chunks of about one percent,
// between which the progress callback may stop the run.
std::size_t inChunks(std::size_t count, const ot::ProgressCallback& progress,
                     const std::function<void(std::size_t begin, std::size_t end)>& chunk) {
  const std::size_t length = progress ? std::max<std::size_t>(16, count / 100) : std::max<std::size_t>(1, count);
  ProgressReporter reporter(progress, count);
  for (std::size_t begin = 0; begin < count; begin += length) {
    const std::size_t end = std::min(count, begin + length);
    chunk(begin, end);
    if (reporter.step(end)) return end;
  }
  return count;
}

}  // namespace

std::size_t forEachGlyphJob(std::size_t count, const std::function<void(std::size_t item)>& work,
                            const ot::ProgressCallback& progress, std::size_t costPerItem) {
  return inChunks(count, progress, [&](std::size_t begin, std::size_t end) {
    ku::forEachItem(end - begin, [&](std::size_t item, unsigned) { work(begin + item); }, costPerItem);
  });
}

outline::WorkShares overlapWorkOf(const std::vector<ku::Glyph*>& glyphs) {
  // The allowance per segment holds even for a glyph given only its portion by
  // segments, so the runs can be long: a run waits for its slowest glyph,
  // and the short runs of an import would cost a large font's effect a
  // tenth of its time.
  return outline::WorkShares::forGlyphs(glyphs, outline::kStrokedStepsPerSegment, kOverlapRun);
}

std::size_t forEachGlyphJob(outline::WorkShares& shares,
                            const std::function<std::uint64_t(std::size_t item, std::uint64_t share)>& work,
                            const ot::ProgressCallback& progress, std::size_t costPerItem) {
  return inChunks(shares.size(), progress,
                  [&](std::size_t begin, std::size_t end) { shares.run(begin, end, work, costPerItem); });
}

}  // namespace effects

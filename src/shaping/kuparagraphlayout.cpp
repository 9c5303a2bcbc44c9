/*
 * Shapes the whole paragraph once in the constructor, then cuts lines out of the stored result
 * without shaping again. The constructor merges font, level, script and locale runs into style
 * runs, keeps their glyphs in visual order and builds paragraph-wide maps in logical glyph order.
 * nextLine measures on those maps, steps back to a permitted break and passes the character range
 * to BiDi reordering, which copies slices of style runs into the line with one running pen.
 * lineEnd_ remembers the position between calls, so lines come strictly in order. A charCount_ of
 * -1 marks a failed construction.
 */
#include "shaping/kuparagraphlayout.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <climits>

#include "shaping/scriptrun.h"

namespace {

constexpr LETag kDefaultFeatures[] = {
    makeTag('c', 'c', 'm', 'p'), makeTag('l', 'i', 'g', 'a'), makeTag('c', 'l', 'i', 'g'),
    makeTag('k', 'e', 'r', 'n'), makeTag('m', 'a', 'r', 'k'), makeTag('m', 'k', 'm', 'k'),
    makeTag('l', 'o', 'c', 'l'), makeTag('c', 'a', 'l', 't'),
};

// Meant for failing codes only: everything except lack of memory becomes an illegal argument, even
// a success code.
LEErrorCode statusOf(UErrorCode error) {
  return error == U_MEMORY_ALLOCATION_ERROR ? LE_MEMORY_ALLOCATION_ERROR : LE_ILLEGAL_ARGUMENT_ERROR;
}

// Both libraries know a script by its four-letter ISO 15924 code, so ICU's short name (such as
// "Thai") is the bridge. The -1 tells HarfBuzz that the name is zero-terminated.
hb_script_t hbScript(int scriptCode) {
  const char* name = uscript_getShortName(static_cast<UScriptCode>(scriptCode));
  return name ? hb_script_from_string(name, -1) : HB_SCRIPT_INVALID;
}

// HarfBuzz reads BCP 47 tags, not ICU locale IDs, so "zh_TW" has to become "zh-TW" first. The
// length is passed on explicitly, so the tag needs no terminating zero.
hb_language_t hbLanguage(const std::string& locale) {
  char tag[ULOC_FULLNAME_CAPACITY];
  UErrorCode error = U_ZERO_ERROR;
  const int length = uloc_toLanguageTag(locale.c_str(), tag, sizeof tag, false, &error);
  if (U_FAILURE(error) || length <= 0) return HB_LANGUAGE_INVALID;
  return hb_language_from_string(tag, length);
}

// Whether every run array covers exactly [0, count) with increasing limits.
template <class Runs>
bool coversText(const Runs* runs, int count) {
  // A null array means "compute it" and passes; the constructor checks the required font runs for
  // null itself.
  if (!runs) return true;
  int previous = 0;
  for (int i = 0; i < runs->getCount(); ++i) {
    // Limits must grow strictly, otherwise the style run loop would produce empty or backward
    // runs: limits 3, 3 fail at the second. Only empty text may have a run ending at 0.
    if (runs->getLimit(i) <= previous && !(count == 0 && runs->getLimit(i) == 0)) return false;
    previous = runs->getLimit(i);
  }
  // A last limit beyond count passes too; the style run loop cuts it off at count.
  return previous >= count;
}

}  // namespace

// Compares each default tag with the whole chosen list; a null list chooses nothing. With liga and
// kern chosen, the result is ccmp, clig, mark, mkmk, locl, calt and the closing 0, which is needed
// because the engine is given only the data pointer and no length.
std::vector<LETag> KuParagraphLayout::removeList(const LETag* features) {
  std::vector<LETag> remove;
  for (LETag tag : kDefaultFeatures) {
    bool chosen = false;
    for (const LETag* f = features; f && *f; ++f) chosen = chosen || *f == tag;
    if (!chosen) remove.push_back(tag);
  }
  remove.push_back(0);
  return remove;
}

KuParagraphLayout::KuParagraphLayout(const char16_t* chars, int count, const FontRuns* fontRuns,
                                     const ValueRuns* levelRuns, const ValueRuns* scriptRuns,
                                     const LocaleRuns* localeRuns, const LETag* features, UBiDiLevel paragraphLevel,
                                     LEErrorCode& status)
    : chars_(chars), charCount_(count) {
  // A failure that is already in status is kept as it is, and nothing is allocated.
  if (LE_FAILURE(status)) {
    charCount_ = -1;
    return;
  }
  if (count < 0 || (count > 0 && !chars) || !fontRuns || fontRuns->getCount() == 0 || !coversText(fontRuns, count) ||
      !coversText(levelRuns, count) || !coversText(scriptRuns, count) || !coversText(localeRuns, count)) {
    status = LE_ILLEGAL_ARGUMENT_ERROR;
    charCount_ = -1;
    return;
  }
  static const LETag kNoFeatures[] = {0};
  if (!features) features = kNoFeatures;
  // Keeps each font once, in order of first use; computeMetrics takes its maxima over this list.
  for (int i = 0; i < fontRuns->getCount(); ++i)
    if (std::find(fonts_.begin(), fonts_.end(), fontRuns->getFont(i)) == fonts_.end())
      fonts_.push_back(fontRuns->getFont(i));

  // Levels: the given runs override the algorithm; otherwise its logical
  // runs become the level runs.
  UErrorCode error = U_ZERO_ERROR;
  // ICU functions return at once when error already holds a failure, so the single check after
  // both branches also covers a failed open.
  paraBidi_ = ubidi_openSized(count, 0, &error);
  ValueRuns computedLevels;
  if (levelRuns) {
    // ICU stores the pointer to this array, not a copy, so the levels live in a member as long as
    // paraBidi_ does.
    embeddingLevels_.resize(count);
    for (int i = 0, run = 0; i < count; ++i) {
      while (levelRuns->getLimit(run) <= i) ++run;
      // The override bit makes ICU treat the character as having the direction of its level
      // instead of its own: level 1 becomes 0x81 and forces right-to-left.
      embeddingLevels_[i] = static_cast<UBiDiLevel>((levelRuns->getValue(run) & 0x7F) | UBIDI_LEVEL_OVERRIDE);
    }
    ubidi_setPara(paraBidi_, reinterpret_cast<const UChar*>(chars), count, paragraphLevel,
                  count ? embeddingLevels_.data() : nullptr, &error);
  } else {
    ubidi_setPara(paraBidi_, reinterpret_cast<const UChar*>(chars), count, paragraphLevel, nullptr, &error);
    // Each call answers the end of the logical run that contains start, so stepping to that limit
    // visits the runs in text order and gives increasing limits.
    for (int start = 0; U_SUCCESS(error) && start < count;) {
      int limit = count;
      UBiDiLevel level = 0;
      ubidi_getLogicalRun(paraBidi_, start, &limit, &level);
      computedLevels.add(level, limit);
      start = limit;
    }
    levelRuns = &computedLevels;
  }
  if (U_FAILURE(error)) {
    status = statusOf(error);
    charCount_ = -1;
    return;
  }
  ValueRuns computedScripts;
  if (!scriptRuns) {
    ScriptRun scripts(chars, 0, count);
    while (scripts.next()) computedScripts.add(scripts.getScriptCode(), scripts.getScriptEnd());
    scriptRuns = &computedScripts;
  }
  LocaleRuns computedLocales;
  if (!localeRuns) {
    computedLocales.add(uloc_getDefault(), count);
    localeRuns = &computedLocales;
  }

  // Style runs: each array moves on where its run ends; a style run ends at
  // the nearest such limit.
  const std::vector<LETag> remove = removeList(features);
  int fontRun = 0, levelRun = 0, scriptRun = 0, localeRun = 0;
  std::vector<std::vector<int>> charIndices;
  for (int start = 0; start < count;) {
    // With font limits 5, 10, script limits 3, 10 and one level and one locale up to 10, the style
    // runs are [0,3), [3,5) and [5,10).
    const int limit = std::min({fontRuns->getLimit(fontRun), levelRuns->getLimit(levelRun),
                                scriptRuns->getLimit(scriptRun), localeRuns->getLimit(localeRun), count});
    StyleRun run;
    run.font = fontRuns->getFont(fontRun);
    run.level = levelRuns->getValue(levelRun) & 0x7F;
    run.firstChar = start;
    run.limit = limit;
    run.firstGlyph = glyphCount_;
    StyleRunInfo info;
    info.start = start;
    info.limit = limit;
    info.level = run.level;
    info.script = hbScript(scriptRuns->getValue(scriptRun));
    info.locale = localeRuns->getLocale(localeRun);
    info.font = run.font;
    std::unique_ptr<LayoutEngine> engine(
        createLayoutEngine(run.font, info.script, hbLanguage(info.locale), features, remove.data(), status));
    if (!engine || LE_FAILURE(status)) {
      // An engine can be missing without an error being set; the caller must still see a failure.
      if (LE_SUCCESS(status)) status = LE_INTERNAL_ERROR;
      charCount_ = -1;
      return;
    }
    // The engine gets the whole text and the range to shape. Its character indices count from the
    // start of the range, which is why firstChar is added when the maps are built. Odd levels are
    // right-to-left.
    engine->layoutChars(chars, start, limit - start, count, (run.level & 1) != 0, 0, 0, status);
    if (LE_FAILURE(status)) {
      charCount_ = -1;
      return;
    }
    info.engine = engine->kind();
    info.hbFeatures = engine->hbFeatureString();
    run.glyphs = engine->glyphs();
    run.positions = engine->positions();
    run.advances = engine->advances();
    charIndices.push_back(engine->charIndices());
    glyphCount_ += engine->getGlyphCount();
    runs_.push_back(std::move(run));
    info_.push_back(std::move(info));
    start = limit;
    // Several arrays may end at the same limit, so each is tested on its own; one that reaches
    // further keeps its current run.
    if (fontRuns->getLimit(fontRun) == limit) ++fontRun;
    if (levelRuns->getLimit(levelRun) == limit) ++levelRun;
    if (scriptRuns->getLimit(scriptRun) == limit) ++scriptRun;
    if (localeRuns->getLimit(localeRun) == limit) ++localeRun;
  }

  // Maps in logical glyph order: right-to-left runs are stored in visual
  // order and reversed here.
  logicalGlyphs_.resize(glyphCount_);
  // One entry more than there are glyphs: the last holds count, so that nextLine can look up the
  // character "after the last glyph" when a cut runs to the end.
  glyphToChar_.resize(glyphCount_ + 1);
  glyphWidths_.resize(glyphCount_);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const StyleRun& run = runs_[r];
    const int n = static_cast<int>(run.glyphs.size());
    const bool rtl = (run.level & 1) != 0;
    for (int i = 0; i < n; ++i) {
      // With firstGlyph 10 and three glyphs, a right-to-left run puts its visual glyph 0 at
      // logical index 12 and its visual glyph 2 at 10.
      const int g = run.firstGlyph + (rtl ? n - 1 - i : i);
      logicalGlyphs_[g] = run.glyphs[i];
      glyphToChar_[g] = charIndices[r][i] + run.firstChar;
      // The width is the distance to the next position, so it includes any difference between the
      // two glyphs' offsets. The closing pen position serves the last glyph.
      glyphWidths_[g] = run.positions[2 * (i + 1)] - run.positions[2 * i];
    }
  }
  glyphToChar_[glyphCount_] = count;
  // The first map is filled from the last glyph backwards and the second forwards, so that with
  // several glyphs for one character the lowest and the highest index are the ones that stay.
  charToFirstGlyph_.assign(count + 1, -1);
  charToLastGlyph_.assign(count + 1, -1);
  // Deleted entries are no character's glyph: the gaps below give their
  // characters the glyph before them.
  for (int g = glyphCount_ - 1; g >= 0; --g)
    if (logicalGlyphs_[g] != kDeletedGlyph) charToFirstGlyph_[glyphToChar_[g]] = g;
  for (int g = 0; g < glyphCount_; ++g)
    if (logicalGlyphs_[g] != kDeletedGlyph) charToLastGlyph_[glyphToChar_[g]] = g;
  charToFirstGlyph_[count] = glyphCount_;
  charToLastGlyph_[count] = glyphCount_;
  // Going upwards lets a gap take an entry that was itself just filled: for a three-character
  // ligature at glyph 0, characters 1 and 2 both get 0. Characters before the first real glyph
  // keep -1, which readers of the maps must allow for.
  for (int c = 0; c < count; ++c) {
    if (charToFirstGlyph_[c] < 0) charToFirstGlyph_[c] = c > 0 ? charToFirstGlyph_[c - 1] : -1;
    if (charToLastGlyph_[c] < 0) charToLastGlyph_[c] = c > 0 ? charToLastGlyph_[c - 1] : -1;
  }
}

KuParagraphLayout::~KuParagraphLayout() {
  // The line object refers to data inside the paragraph object, so it is closed first.
  if (lineBidi_) ubidi_close(lineBidi_);
  if (paraBidi_) ubidi_close(paraBidi_);
  if (breakIterator_) ubrk_close(breakIterator_);
}

// Binary search for the first run whose limit lies beyond the character: with limits 3, 5, 10,
// character 5 is in run 2. An index past the text gives the last run. There must be at least one
// run.
int KuParagraphLayout::styleRunOf(int charIndex) const {
  const auto found = std::upper_bound(runs_.begin(), runs_.end(), charIndex,
                                      [](int c, const StyleRun& run) { return c < run.limit; });
  return static_cast<int>(std::min<std::ptrdiff_t>(found - runs_.begin(), std::ptrdiff_t(runs_.size()) - 1));
}

// Answers the last line break at or before the character that no longer fits, after stepping over
// blanks. In "ab cd" with the space as that character, the search starts at 3 and answers 3, so
// the space stays on the first line.
int KuParagraphLayout::previousBreak(int charIndex) {
  // White space and controls may hang into the margin.
  while (charIndex < charCount_ && (u_isWhitespace(chars_[charIndex]) || u_iscntrl(chars_[charIndex]))) ++charIndex;
  if (charIndex >= charCount_) return charCount_;
  if (!breakIterator_) {
    // "th": dictionary breaks for Thai; ICU's own data, no data folder set.
    UErrorCode error = U_ZERO_ERROR;
    breakIterator_ = ubrk_open(UBRK_LINE, "th", reinterpret_cast<const UChar*>(chars_), charCount_, &error);
    if (U_FAILURE(error)) {
      if (breakIterator_) ubrk_close(breakIterator_);
      breakIterator_ = nullptr;
      // Without an iterator the line is cut right here, and the next call tries to open one again.
      return charIndex;
    }
  }
  // At a break, "+ 1" makes the iterator come back to it.
  const int found = ubrk_preceding(breakIterator_, charIndex + 1);
  return found == UBRK_DONE ? 0 : found;
}

// The line starts where the last one ended. With glyph widths 10, 10, 10 and a width of 25, glyph
// 2 is the first that does not fit, and its character is where the search for a break begins.
std::unique_ptr<KuParagraphLayout::Line> KuParagraphLayout::nextLine(float width) {
  if (charCount_ < 0 || lineEnd_ >= charCount_) return nullptr;
  lineStart_ = lineEnd_;
  if (width > 0) {
    // The map holds -1 for leading characters without a glyph; measuring then starts at glyph 0.
    const int firstGlyph = std::max(0, charToFirstGlyph_[lineStart_]);
    int glyph = firstGlyph;
    float used = 0;
    while (glyph < glyphCount_ && used + glyphWidths_[glyph] <= width) used += glyphWidths_[glyph++];
    // At least one glyph per line, however narrow.
    if (glyph == firstGlyph && glyph < glyphCount_) ++glyph;
    if (glyph < glyphCount_) {
      lineEnd_ = previousBreak(glyphToChar_[glyph]);
      // The break found may be the line's own start or even earlier; accepting it would return the
      // same text forever.
      if (lineEnd_ <= lineStart_) {
        // No break inside what fits: cut at the first glyph from here on
        // whose character lies beyond the line start, never before a
        // deleted entry (that would split a ligature from its components).
        while (glyph < glyphCount_ && (glyphToChar_[glyph] <= lineStart_ || logicalGlyphs_[glyph] == kDeletedGlyph))
          ++glyph;
        lineEnd_ = glyphToChar_[glyph];
      }
    } else {
      lineEnd_ = charCount_;
    }
  } else {
    lineEnd_ = charCount_;
  }
  return computeVisualRuns();
}

// Reorders the characters from lineStart_ to lineEnd_ and appends their pieces from left to right.
// Each line starts with the pen at 0. An ICU failure gives a line with the runs made so far, not
// null, since null tells the caller that no text is left.
std::unique_ptr<KuParagraphLayout::Line> KuParagraphLayout::computeVisualRuns() {
  auto line = std::make_unique<Line>();
  lastX_ = 0;
  lastY_ = 0;
  UErrorCode error = U_ZERO_ERROR;
  if (!lineBidi_) lineBidi_ = ubidi_open();
  if (!lineBidi_) return line;
  ubidi_setLine(paraBidi_, lineStart_, lineEnd_, lineBidi_, &error);
  const int count = U_SUCCESS(error) ? ubidi_countRuns(lineBidi_, &error) : 0;
  for (int r = 0; U_SUCCESS(error) && r < count; ++r) {
    int start = 0;
    int length = 0;
    const UBiDiDirection direction = ubidi_getVisualRun(lineBidi_, r, &start, &length);
    // ICU counts from the start of the line, while the style runs use paragraph indices. runEnd is
    // the last character itself, not the index after it.
    const int runStart = lineStart_ + start;
    const int runEnd = runStart + length - 1;
    const int first = styleRunOf(runStart);
    const int last = styleRunOf(runEnd);
    auto piece = [&](int s) {
      appendRun(*line, s, std::max(runStart, runs_[s].firstChar), std::min(runEnd, runs_[s].limit - 1));
    };
    // One BiDi run can span several style runs. In right-to-left text the logically last stands
    // leftmost, so style runs 2 to 4 are appended as 4, 3, 2.
    if (direction == UBIDI_RTL)
      for (int s = last; s >= first; --s) piece(s);
    else
      for (int s = first; s <= last; ++s) piece(s);
  }
  return line;
}

// Copies the part of style run s that belongs to the characters firstChar to lastChar, both
// included, and moves the pen past it.
void KuParagraphLayout::appendRun(Line& line, int s, int firstChar, int lastChar) {
  const StyleRun& run = runs_[s];
  const int n = static_cast<int>(run.glyphs.size());
  if (n == 0 || firstChar > lastChar) return;
  const int runFirst = run.firstGlyph;
  const int runLast = run.firstGlyph + n - 1;
  auto inPiece = [&](int g) { return glyphToChar_[g] >= firstChar && glyphToChar_[g] <= lastChar; };
  // Logical glyph range: a cluster's reordered glyphs stay together. A
  // character without a glyph of its own maps to an earlier character's
  // glyph, which belongs to this piece only when that character does.
  auto ownGlyph = [&](int g) { return g >= runFirst && g <= runLast && inPiece(g); };
  // These start values leave left greater than right when no character has a glyph of its own in
  // the run.
  int left = INT_MAX;
  int right = -1;
  for (int c = firstChar; c <= lastChar; ++c) {
    if (ownGlyph(charToFirstGlyph_[c])) left = std::min(left, charToFirstGlyph_[c]);
    if (ownGlyph(charToLastGlyph_[c])) right = std::max(right, charToLastGlyph_[c]);
  }
  if (left > right) {
    // Only deleted entries (characters that gave no glyph): find them.
    for (int g = runFirst; g <= runLast; ++g)
      if (inPiece(g)) {
        left = std::min(left, g);
        right = std::max(right, g);
      }
    if (left > right) return;
  }
  // The deleted entries of the piece's characters sit next to their owners.
  while (left > runFirst && logicalGlyphs_[left - 1] == kDeletedGlyph && inPiece(left - 1)) --left;
  while (right < runLast && logicalGlyphs_[right + 1] == kDeletedGlyph && inPiece(right + 1)) ++right;

  const bool rtl = (run.level & 1) != 0;
  int visualLeft = left - runFirst;
  int visualRight = right - runFirst;
  // Mirrors the logical range into the visual order of the stored glyphs: in a run of logical
  // glyphs 10 to 14, the range 11 to 12 becomes visual 2 to 3.
  if (rtl) {
    visualLeft = runLast - right;
    visualRight = runLast - left;
  }
  // Turns the pen into an offset that puts the piece's first glyph at the old pen x. With the pen
  // at 100 and that glyph at 30 in its run, the offset is 70, and a glyph at 45 lands on 115.
  lastX_ -= run.positions[2 * visualLeft];
  auto visual = std::make_unique<VisualRun>();
  visual->font = run.font;
  visual->direction = rtl ? UBIDI_RTL : UBIDI_LTR;
  for (int g = visualLeft; g <= visualRight; ++g) {
    visual->glyphs.push_back(run.glyphs[g]);
    visual->advances.push_back(run.advances[g]);
    visual->glyphToChar.push_back(glyphToChar_[rtl ? runLast - g : runFirst + g]);
  }
  // Goes one step beyond the last glyph to copy the position after it, which then becomes the pen
  // for the next piece.
  for (int g = visualLeft; g <= visualRight + 1; ++g) {
    visual->positions.push_back(run.positions[2 * g] + lastX_);
    visual->positions.push_back(run.positions[2 * g + 1] + lastY_);
  }
  lastX_ = visual->positions[visual->positions.size() - 2];
  lastY_ = visual->positions.back();
  line.runs.push_back(std::move(visual));
}

// Computed on first use; a positive ascent marks the values as ready. Empty text and a failed
// construction leave all three at 0.
void KuParagraphLayout::computeMetrics() const {
  if (ascent_ > 0 || charCount_ <= 0) return;
  int maxDescentLeading = 0;
  for (const KuFontInstance* font : fonts_) {
    if (!font) continue;
    ascent_ = std::max(ascent_, font->getAscent());
    descent_ = std::max(descent_, font->getDescent());
    maxDescentLeading = std::max(maxDescentLeading, font->getDescent() + font->getLeading());
  }
  // Leading is what the deepest descent plus leading needs beyond the common descent. Fonts with
  // descent 4, leading 2 and descent 6, leading 1 give 7 - 6 = 1, not the larger leading of 2.
  leading_ = maxDescentLeading - descent_;
}

int KuParagraphLayout::getAscent() const {
  computeMetrics();
  return ascent_;
}

int KuParagraphLayout::getDescent() const {
  computeMetrics();
  return descent_;
}

int KuParagraphLayout::getLeading() const {
  computeMetrics();
  return leading_;
}

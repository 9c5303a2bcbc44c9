#pragma once

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <memory>
#include <string>
#include <vector>

#include "shaping/kufontinstance.h"
#include "shaping/kulayoutengine.h"
#include "shaping/kuruns.h"
#include "shaping/leerrorcode.h"

// Lays a paragraph of UTF-16 text, set in one or more fonts, out into lines
// of visual runs: glyph ids with pen positions in visual order, each run in
// one font and one direction. Levels come from ICU's BiDi, scripts from
// ScriptRun, the language from the locale; every style run (one font,
// level, script and locale) is shaped by its own engine with the chosen
// features, and lines break where ICU's line breaker (with Thai dictionary
// breaks) allows.
//
// Characters that give no glyph of their own (a ligature's later
// components) map to the glyph of the character before them in both
// character-to-glyph maps; the deleted entries the engines leave for them
// travel in the visual runs right after their owner glyph.
class KuParagraphLayout {
 public:
  class VisualRun {
   public:
    const KuFontInstance* getFont() const { return font; }
    UBiDiDirection getDirection() const { return direction; }
    int getGlyphCount() const { return static_cast<int>(glyphs.size()); }

    const KuFontInstance* font = nullptr;
    UBiDiDirection direction = UBIDI_LTR;
    std::vector<LEGlyphID> glyphs;
    // x and y of each glyph's origin (y down), then the pen after the last.
    std::vector<float> positions;
    // Character indices into the paragraph's text.
    std::vector<int> glyphToChar;
    // Each glyph's x advance (kerning included): what the positions hold
    // apart from the glyph offsets.
    std::vector<float> advances;
  };

  class Line {
   public:
    int countRuns() const { return static_cast<int>(runs.size()); }
    const VisualRun* getVisualRun(int run) const { return runs[run].get(); }
    std::vector<std::unique_ptr<VisualRun>> runs;
  };

  // What each style run was shaped with (for the tools and the checks).
  struct StyleRunInfo {
    int start = 0;
    int limit = 0;
    int level = 0;
    hb_script_t script = HB_SCRIPT_INVALID;
    std::string locale;
    LayoutEngine::Kind engine = LayoutEngine::Kind::kOpenType;
    std::string hbFeatures;
    const KuFontInstance* font = nullptr;
  };

  // chars must outlive the layout. fontRuns is required (its fonts cover
  // the text); levels, scripts and locales are computed when null.
  // features: a zero-terminated tag list (the list holding only 0 is the
  // empty choice). paragraphLevel: a level or UBIDI_DEFAULT_LTR/RTL.
  KuParagraphLayout(const char16_t* chars, int count, const FontRuns* fontRuns, const ValueRuns* levelRuns,
                    const ValueRuns* scriptRuns, const LocaleRuns* localeRuns, const LETag* features,
                    UBiDiLevel paragraphLevel, LEErrorCode& status);
  KuParagraphLayout(const KuParagraphLayout&) = delete;
  KuParagraphLayout& operator=(const KuParagraphLayout&) = delete;
  ~KuParagraphLayout();

  // The next line no wider than `width` (0 or less: no limit); null when
  // the text is used up or the construction failed.
  std::unique_ptr<Line> nextLine(float width);
  // Starts reading lines at the first character again.
  void reflow() { lineEnd_ = 0; }

  int getAscent() const;
  int getDescent() const;
  int getLeading() const;

  // The remove list for a chosen feature list: those of the eight default
  // features (ccmp, liga, clig, kern, mark, mkmk, locl, calt) not chosen;
  // zero-terminated. palt is never removed.
  static std::vector<LETag> removeList(const LETag* features);

  int characterCount() const { return charCount_; }
  int glyphCount() const { return glyphCount_; }
  const std::vector<int>& glyphToChar() const { return glyphToChar_; }
  const std::vector<int>& charToFirstGlyph() const { return charToFirstGlyph_; }
  const std::vector<int>& charToLastGlyph() const { return charToLastGlyph_; }
  const std::vector<float>& glyphWidths() const { return glyphWidths_; }
  const std::vector<StyleRunInfo>& styleRuns() const { return info_; }

 private:
  struct StyleRun {
    KuFontInstance* font = nullptr;
    int level = 0;
    int firstChar = 0;
    int limit = 0;
    int firstGlyph = 0;
    std::vector<LEGlyphID> glyphs;  // visual order
    std::vector<float> positions;   // visual order, glyph count * 2 + 2
    std::vector<float> advances;
  };

  int previousBreak(int charIndex);
  std::unique_ptr<Line> computeVisualRuns();
  void appendRun(Line& line, int run, int firstChar, int lastChar);
  int styleRunOf(int charIndex) const;
  void computeMetrics() const;

  const char16_t* chars_;
  int charCount_;
  UBiDi* paraBidi_ = nullptr;
  UBiDi* lineBidi_ = nullptr;
  std::vector<UBiDiLevel> embeddingLevels_;
  std::vector<StyleRun> runs_;
  std::vector<StyleRunInfo> info_;
  std::vector<const KuFontInstance*> fonts_;
  int glyphCount_ = 0;
  std::vector<LEGlyphID> logicalGlyphs_;
  std::vector<int> glyphToChar_;
  std::vector<int> charToFirstGlyph_;
  std::vector<int> charToLastGlyph_;
  std::vector<float> glyphWidths_;
  UBreakIterator* breakIterator_ = nullptr;
  int lineStart_ = -1;
  int lineEnd_ = 0;
  float lastX_ = 0;
  float lastY_ = 0;
  mutable int ascent_ = 0;
  mutable int descent_ = 0;
  mutable int leading_ = 0;
};

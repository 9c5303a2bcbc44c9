// Layout of the paragraph block: the text for the shaper and the line
// breaker, records for runs and single symbols, metrics, lines, and the
// placing of every record on its line.
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uchriter.h>

#include <QSize>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "workspace2/kuparagraphblock_p.h"

namespace {

// What the shaper and the break iterator see for a symbol.
uint layoutCodePoint(const kuSymbol& symbol) {
  const int code = symbol.unicode();
  if (code < 0) return 0x41;  // a nameless symbol stands as a letter
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return static_cast<uint>(code);
}

}  // namespace

bool kuParagraphBlockPrivate::reformat() {
  const int oldCursor = cursor;
  const int oldAnchor = anchor;
  reset();
  deleteBreakIterator();
  if (currentPackageId == 0 || packages.isEmpty() || symbols.isEmpty()) return true;

  const double oldWidth = width;
  const double oldHeight = height;
  count = static_cast<int>(symbols.size()) - 1;

  // The text and the maps between symbols and UTF-16 units.
  codePoints.clear();
  utf16.clear();
  utf16ToSymbol.clear();
  symbolToUtf16.clear();
  codePoints.reserve(count);
  utf16.reserve(count + 1);
  utf16ToSymbol.reserve(count + 1);
  symbolToUtf16.reserve(count + 1);
  glyphs.reserve(count + 1);
  advances.reserve(count + 1);
  penOffsets.reserve(count + 1);
  for (int k = 0; k < count; ++k) {
    const uint code = layoutCodePoint(symbols.at(k));
    codePoints.append(code);
    symbolToUtf16.append(static_cast<int>(utf16.size()));
    if (code >= 0x10000) {
      utf16.append(static_cast<ushort>(0xD800 + ((code - 0x10000) >> 10)));
      utf16.append(static_cast<ushort>(0xDC00 + ((code - 0x10000) & 0x3FF)));
      utf16ToSymbol.append(k);
      utf16ToSymbol.append(k);
    } else {
      utf16.append(static_cast<ushort>(code));
      utf16ToSymbol.append(k);
    }
  }
  symbolToUtf16.append(static_cast<int>(utf16.size()));
  utf16.append(0);
  utf16ToSymbol.append(count);

  for (qsizetype i = 0; i < symbols.size(); ++i) {
    symbols[i].setData(kuSymbol::kLayoutIndex, -1);
    symbols[i].setData(kuSymbol::kClusterOffset, 0);
  }

  // Records: shaped runs of plain characters, single records for the rest.
  for (int j = 0; j < count;) {
    const kuSymbol& symbol = symbols.at(j);
    if (formatMode == 2 || symbol.gid != 0 || symbol.isLineBreak() || symbol.unicode() == -1) {
      appendGlyph(j);
      ++j;
    } else if (symbol.unicode() < 0x20) {
      ++j;  // a control character at a run's start takes no room
    } else {
      // A run is set in one package at one size: it ends where a symbol
      // names another.
      const std::shared_ptr<ku::Package> package = getPackage(symbol);
      const double size = getFontSize(symbol);
      int end = j + 1;
      while (end < count && symbols.at(end).isCharacter() && symbols.at(end).gid == 0 &&
             getPackage(symbols.at(end)) == package && getFontSize(symbols.at(end)) == size)
        ++end;
      appendString(j, end - j);
      j = end;
    }
  }
  appendGlyph(count);
  shapingFonts.clear();

  // The room each symbol takes: the pen advances of the records whose
  // cluster starts at it, so that glyphs the shaper moved before their
  // consonant or split off a vowel count where their cluster stands.
  symbolWidths.fill(0, count + 1);
  for (qsizetype r = 0; r < glyphs.size(); ++r) {
    const int s = glyphs.at(r).symbolIndex;
    if (s >= 0 && s <= count) symbolWidths[s] += advances.at(r);
  }

  // Metrics from the packages in use.
  double mWidth = 0;
  double em = 0;
  const ku::Package* previous = nullptr;
  double previousSize = -1;
  for (const kuGlyphData& record : glyphs) {
    if (!record.package || !record.package->style) continue;
    if (record.package.get() == previous && record.fontSize == previousSize) continue;
    previous = record.package.get();
    previousSize = record.fontSize;
    const ku::Style::Metrics& metrics = record.package->style->metrics;
    if (metrics.unitsPerEm <= 0) continue;
    const double scale = record.fontSize / metrics.unitsPerEm;
    if (record.package->font)
      if (const ku::Glyph* m = record.package->font->findGlyphByUnicode(0x4D)) mWidth = m->advance.x * scale;
    ascent = std::max(ascent, metrics.ascender * scale);
    descent = std::max(descent, -metrics.descender * scale);
    lineGap = std::max(lineGap, metrics.lineGap * scale);
    em = std::max(em, metrics.unitsPerEm * scale);
  }
  if (formatMode == 2) ascent += em / 10;
  lineHeight = ascent + descent + lineGap;
  margin = em * 0.25;
  cell = lineHeight;
  if (mWidth > 0 && em > 0) cell = lineHeight * mWidth / (em * 0.7);
  const double available = width - 2 * margin;
  columns = cell > 0 ? static_cast<int>(available / cell) : 1;
  columns = std::max(columns, 1);

  breakLines();
  placeRecords();

  if (formatMode == 0) {
    width = 2 * margin;
    for (const kuLineData& line : lines) width = std::max(width, lineWidth(line) + 2 * margin);
  }
  if (formatMode == 0 || formatMode == 1) {
    // Right-to-left lines end at the right margin.
    std::vector<double> shift(lines.size(), 0);
    for (qsizetype l = 0; l < lines.size(); ++l) {
      kuLineData& line = lines[l];
      if (!line.rightToLeft) continue;
      shift[l] = std::trunc(width - margin - (line.x + line.width));
      line.x += shift[l];
    }
    for (kuGlyphData& record : glyphs)
      if (record.line >= 0 && record.line < static_cast<int>(shift.size())) record.x += shift[record.line];
  }
  if (formatMode == 0 || !fixedHeight) height = 2 * margin + lines.size() * lineHeight;

  deleteBreakIterator();

  visibleLines = static_cast<int>(lines.size());
  if (formatMode == 1 || formatMode == 2) {
    double bottom = lineGap * 0.5 + margin + ascent + descent;
    for (int i = 0; i < lines.size(); ++i) {
      if (bottom > height) {
        visibleLines = i;
        break;
      }
      bottom += lineHeight;
    }
  }

  const QSize size(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
  if (formatMode == 0) {
    if (width != oldWidth || height != oldHeight) owner->emit_resized(size);
  } else if (!fixedHeight && height != oldHeight) {
    owner->emit_resized(size);
  }

  if (oldCursor == -1 || lines.isEmpty()) {
    owner->update();
  } else {
    anchor = std::clamp(oldAnchor, 0, count);
    cursor = std::clamp(oldCursor, 0, count);
    updateLocation();
  }
  return true;
}

void kuParagraphBlockPrivate::breakLines() {
  const double available = width - 2 * margin;
  int lineNumber = 0;
  int start = 0;
  bool rightToLeft = false;
  while (start < count) {
    // The line's direction is that of its first symbol with a record.
    int first = start;
    while (first < count && !getGlyphData(first)) ++first;
    if (first >= count) break;
    rightToLeft = getGlyphData(first)->direction == 1;
    double used = 0;
    bool ended = false;
    for (int j = start; j < count; ++j) {
      int offset = 0;
      const kuGlyphData* record = getGlyphData(j, &offset);
      if (!record) continue;
      if (record->lineBreak) {
        appendLine(lineNumber++, start, j, rightToLeft);
        start = j + 1;
        // An empty last line holds only the sentinel, so the caret can stand there.
        if (start == count) appendLine(lineNumber++, count, count, rightToLeft);
        ended = true;
        break;
      }
      // A later component of a ligature takes no room and never starts a line.
      if (offset > 0) continue;
      const double room = formatMode == 2 ? cell : symbolWidths.at(j);
      if (formatMode == 0) {
        used += room;
        continue;
      }
      if (available < used + room) {
        int end = 0;
        if (formatMode == 2) {
          end = std::max(j - 1, start);
        } else {
          int b = previousBreak(j);
          if (b < 1) b = j;
          end = b - 1;
          if (end < start) end = std::max(j - 1, start);
        }
        // A cluster stays whole on one line.
        while (end + 1 < count && symbols.at(end + 1).clusterOffset() > 0) ++end;
        appendLine(lineNumber++, start, end, rightToLeft);
        start = end + 1;
        ended = true;
        break;
      }
      used += room;
    }
    if (!ended) break;
  }
  // The rest, with the sentinel, is the last line.
  if (count > 0 && (lines.isEmpty() || lines.last().last < count)) appendLine(lineNumber, std::min(start, count), count, rightToLeft);
}

void kuParagraphBlockPrivate::appendLine(int /*lineNumber*/, int first, int last, bool rightToLeft) {
  kuLineData line;
  line.first = first;
  line.last = last;
  line.rightToLeft = rightToLeft;
  lines.append(line);
}

void kuParagraphBlockPrivate::placeRecords() {
  // Each symbol's line, then each line's records in the order they were made
  // (a shaped run's in the shaper's visual order).
  std::vector<int> lineOf(count + 1, -1);
  for (qsizetype l = 0; l < lines.size(); ++l)
    for (int s = std::max(0, lines[l].first); s <= std::min(lines[l].last, count); ++s) lineOf[s] = static_cast<int>(l);
  std::vector<std::vector<int>> byLine(lines.size());
  for (qsizetype r = 0; r < glyphs.size(); ++r) {
    const int s = glyphs.at(r).symbolIndex;
    if (s >= 0 && s <= count && lineOf[s] >= 0) byLine[lineOf[s]].push_back(static_cast<int>(r));
  }
  for (qsizetype l = 0; l < lines.size(); ++l) {
    kuLineData& line = lines[l];
    const double baseline = lineGap * 0.5 + ascent + margin + l * lineHeight;
    double pen = margin;
    line.x = margin;
    for (int r : byLine[l]) {
      kuGlyphData& record = glyphs[r];
      record.line = static_cast<int>(l);
      record.column = record.symbolIndex - line.first;
      if (formatMode == 2) {
        record.y = baseline;
        record.x = margin + record.column * cell + (cell - record.advanceX) * 0.5;
        pen = std::max(pen, margin + (record.column + 1) * cell);
        continue;
      }
      // Shaped records keep the shaper's offsets from their pen; the pen
      // moves by the shaper's advances, so a run keeps its own spacing.
      record.x = pen + penOffsets.at(r);
      record.y = baseline + (record.run >= 0 ? record.y : 0);
      record.extra = advances.at(r) - record.advanceX;
      pen += advances.at(r);
    }
    line.width = pen - margin;
  }
}

int kuParagraphBlockPrivate::previousBreak(int index) {
  int k = std::clamp(index, 0, count);
  while (k < count && (u_isWhitespace(static_cast<UChar32>(codePoints.at(k))) ||
                       u_iscntrl(static_cast<UChar32>(codePoints.at(k)))))
    ++k;
  if (!checkBreakIterator()) return 0;
  const int found = breakIterator->preceding(symbolToUtf16.at(k) + 1);
  if (found == icu::BreakIterator::DONE || found < 0 || found >= utf16ToSymbol.size()) return 0;
  return utf16ToSymbol.at(found);
}

bool kuParagraphBlockPrivate::checkBreakIterator() {
  if (breakIterator) return true;
  if (utf16.isEmpty()) return false;  // never laid out
  UErrorCode error = U_ZERO_ERROR;
  icu::BreakIterator* made = icu::BreakIterator::createLineInstance(icu::Locale("th"), error);
  if (U_FAILURE(error) || !made) {
    delete made;
    return false;
  }
  // Reads the block's text in place, without its final 0.
  made->adoptText(new icu::UCharCharacterIterator(reinterpret_cast<const char16_t*>(utf16.constData()),
                                                  static_cast<int32_t>(utf16.size()) - 1));
  breakIterator = made;
  return true;
}

double kuParagraphBlockPrivate::lineWidth(const kuLineData& line) const {
  int last = std::min(line.last, count);
  if (last >= line.first && last < count) {
    const kuSymbol& symbol = symbols.at(last);
    if (symbol.isSpace() || symbol.isLineBreak()) --last;
  }
  double sum = 0;
  for (int s = std::max(0, line.first); s <= last; ++s) {
    const kuSymbol& symbol = symbols.at(s);
    if (symbol.layoutIndex() >= 0 && symbol.clusterOffset() == 0) sum += symbolWidths.at(s);
  }
  return sum;
}

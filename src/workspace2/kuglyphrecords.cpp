// Glyph records of the paragraph block: one record per symbol looked up
// in its font (with substitutes for glyphs the font lacks), and the records
// of a shaped run, one per glyph the shaper gave, in the shaper's visual
// order.
#include <QChar>
#include <QRegularExpression>

#include <memory>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/matrix.h"
#include "model/style.h"
#include "otcore/tag.h"
#include "workspace2/kuparagraphblock_p.h"
#include "shaping/kufontinstance.h"
#include "shaping/kuparagraphlayout.h"

namespace {

std::string latin1(const QString& text) { return text.toLatin1().toStdString(); }

// Factor from font units to layout units: size 12 on a 1000-unit em gives 0.012. Without a style,
// or with an em of 0 or less, it is 1, which avoids a division by zero.
double scaleOf(const ku::Package* package, double fontSize) {
  if (!package || !package->style || package->style->metrics.unitsPerEm <= 0) return 1;
  return fontSize / package->style->metrics.unitsPerEm;
}

// left + right of the glyph's box (components found by name in the font);
// 0 for an empty box.
double boxSides(ku::Font& font, const ku::Glyph* glyph) {
  const ku::GlyphSet set(&font.glyphsByName);
  const ku::Rect box = glyph->boundingBox(set, ku::Matrix(), false);
  if (!box.isValid()) return 0;
  // The sum is twice the centre of the box, so half of (advance - sum) is the shift that moves
  // that centre to the middle of the advance.
  return box.x0 + box.x1;
}

}  // namespace

// Matches codes 1 to 0x1F and 0x7F to 0x9F, but only on symbols without a glyph id. appendString
// leaves their records without a glyph, and paintGlyphs then draws nothing instead of a
// placeholder.
bool isInvisibleControl(const kuSymbol& symbol) {
  const int code = symbol.storedUnicode();
  return symbol.gid == 0 && ((code > 0 && code < 0x20) || (code >= 0x7F && code <= 0x9F));
}

// Tries one source after another: the stored code point, the stored name, the character's
// decomposition, the name cut at its first dot, and last the pieces of a name joined by '_' or
// '+'. Record positions are relative to the symbol's origin, so whoever draws them adds the
// symbol's position.
bool findSymbolGlyphs(const kuSymbol& symbol, const std::shared_ptr<ku::Package>& package,
                      QList<kuGlyphData>& records, double& advance, double fontSize) {
  records.clear();
  advance = 0;
  if (!package || !package->font) return false;
  ku::Font& font = *package->font;
  if (font.glyphsByName.empty() && font.glyphsByUnicode.empty()) font.rebuildGlyphMaps();
  const double scale = scaleOf(package.get(), fontSize);

  // The glyph of the stored code point or name.
  ku::Glyph* direct = nullptr;
  if (symbol.storedUnicode() > 0) direct = font.findGlyphByUnicode(static_cast<std::uint32_t>(symbol.storedUnicode()));
  if (!direct && !symbol.storedName().isEmpty()) direct = font.findGlyph(latin1(symbol.storedName()));
  if (direct) {
    records.append(kuGlyphData(package, direct, fontSize));
    advance = records.last().advanceX;
    return true;
  }

  // A decomposition: the base, and the marks centred on its advance.
  const int code = symbol.unicode();
  if (code > 0 && code <= 0x10FFFF) {
    const QString decomposition = QChar::decomposition(static_cast<char32_t>(code));
    const QList<uint> parts = decomposition.toUcs4();
    if (!parts.isEmpty()) {
      ku::Glyph* base = font.findGlyphByUnicode(parts.front());
      if (base) {
        records.append(kuGlyphData(package, base, fontSize));
        advance = records.last().advanceX;
        ku::Glyph* last = base;
        for (qsizetype i = 1; i < parts.size(); ++i) {
          last = font.findGlyphByUnicode(parts[i]);
          if (!last) continue;
          kuGlyphData mark(package, last, fontSize);
          // With a base advance of 500 and a mark box from 100 to 300, the shift is (500 - 400) /
          // 2 = 50 units, which puts the mark's centre at 250. Marks add nothing to the advance.
          mark.x = (base->advance.x - boxSides(font, last)) * scale * 0.5;
          records.append(mark);
        }
        if (last) return true;
      }
    }
  }

  QString name = symbol.name();
  if (!name.isEmpty() && name.contains('.')) {
    // The cut name is kept for the step below: "f_i.alt" is looked up as "f_i" and, failing that,
    // split into "f" and "i".
    name = name.left(name.indexOf('.'));
    if (ku::Glyph* shortened = font.findGlyph(latin1(name))) {
      records.append(kuGlyphData(package, shortened, fontSize));
      advance = records.last().advanceX;
      return true;
    }
  }

  // A ligature or accented name: parts after '_' in a row, after '+' as
  // marks on the part before.
  if (!name.isEmpty() && (name.contains('+') || name.contains('_'))) {
    double pen = 0;
    advance = 0;
    int baseIndex = -1;
    QChar separator = '_';
    qsizetype start = 0;
    // Running i up to the size itself closes the last part, which has no separator after it. The
    // separator in front of a part decides its role, so in "e_f+g" the g is a mark on f, while e
    // and f stand side by side.
    for (qsizetype i = 0; i <= name.size(); ++i) {
      if (i < name.size() && name[i] != '+' && name[i] != '_') continue;
      const QString part = name.mid(start, i - start);
      const QChar before = separator;
      if (i < name.size()) separator = name[i];
      start = i + 1;
      ku::Glyph* glyph = part.isEmpty() ? nullptr : font.findGlyph(latin1(part));
      if (!glyph) continue;
      kuGlyphData record(package, glyph, fontSize);
      if (before == '+' && baseIndex >= 0) {
        // Everything needed from this reference must be read before the append, which may move the
        // list's elements.
        const kuGlyphData& base = records.at(baseIndex);
        record.x = base.x + (base.glyph->advance.x - boxSides(font, glyph)) * scale * 0.5;
        record.y = base.y;
        pen = base.x + base.advanceX;
        records.append(record);
      } else if (before == '+') {
        records.append(record);
      } else {
        record.x = pen;
        pen += record.advanceX;
        advance += record.advanceX;
        baseIndex = static_cast<int>(records.size());
        records.append(record);
      }
    }
    // Parts the font lacks were skipped, so one found part is enough for success.
    if (!records.isEmpty()) return true;
  }
  return false;
}

// Adds the record of one symbol without shaping, placed right after the last record. The index may
// equal count, the end sentinel, so symbols needs an entry there too.
void kuParagraphBlockPrivate::appendGlyph(int index) {
  kuSymbol& symbol = symbols[index];
  const int recordIndex = static_cast<int>(glyphs.size());
  symbol.setData(kuSymbol::kLayoutIndex, recordIndex);
  symbol.setData(kuSymbol::kClusterOffset, 0);
  kuGlyphData record;
  if (!glyphs.isEmpty()) record.x = glyphs.last().x + glyphs.last().advanceX;
  record.symbolIndex = index;
  record.fontSize = getFontSize(symbol);
  record.package = getPackage(symbol);

  if (index != count) {
    QList<kuGlyphData> pieces;
    double total = 0;
    // Only the width of the substitutes is kept; paintGlyphs looks the pieces up again when it
    // draws. With nothing found the width is a fifth of the font size, 4 for size 20. A glyph
    // found below replaces this width.
    record.advanceX = findSymbolGlyphs(symbol, record.package, pieces, total, record.fontSize)
                          ? total
                          : record.fontSize / 5;
  }
  const double scale = scaleOf(record.package.get(), record.fontSize);
  if (symbol.isLineBreak()) {
    record.lineBreak = true;
  } else {
    if (record.package && record.package->font) {
      ku::Font& font = *record.package->font;
      ku::Glyph* glyph = nullptr;
      // The first identity the symbol has decides: an id the font lacks is not retried by code
      // point or name, and the record then stays without a glyph.
      if (symbol.gid != 0)
        glyph = font.findGlyphById(static_cast<std::uint32_t>(symbol.gid));
      else if (symbol.unicode() > 0)
        glyph = font.findGlyphByUnicode(static_cast<std::uint32_t>(symbol.unicode()));
      else if (!symbol.name().isEmpty())
        glyph = font.findGlyph(latin1(symbol.name()));
      if (glyph) {
        record.glyph = glyph;
        record.advanceX = scale * glyph->advance.x;
        record.advanceY = 0;
      }
    }
    record.space = symbol.isSpace();
  }
  // The end sentinel takes no room, whatever glyph it found.
  if (index == count) record.advanceX = 0;
  // These three lists grow together, here and in appendString, so that one index serves them all.
  advances.append(record.advanceX);
  penOffsets.append(0);
  glyphs.append(record);
}

// Shapes the symbols as one text with the package and size of the first, so the whole stretch
// should share both. An early return adds no records.
void kuParagraphBlockPrivate::appendString(int first, int length) {
  const std::shared_ptr<ku::Package> package = getPackage(symbols.at(first));
  if (!package || !package->font || !package->style) return;

  std::vector<LETag> tags;
  for (const QString& feature : features) tags.push_back(ot::Tag(latin1(feature)).value());
  tags.push_back(0);

  const double size = getFontSize(symbols.at(first));
  const int start = symbolToUtf16.at(first);
  const int limit = symbolToUtf16.at(first + length);
  if (limit <= start) return;

  double penX = 0;
  if (!glyphs.isEmpty()) penX = glyphs.last().x + glyphs.last().advanceX;

  LEErrorCode status = LE_NO_ERROR;
  // operator[] puts an empty slot into the map, so a font that fails has to be erased again. Later
  // calls with the same package and size reuse the instance.
  std::unique_ptr<KuFontInstance>& shared = shapingFonts[{package.get(), size}];
  if (!shared) {
    auto made = std::make_unique<KuFontInstance>(72, 72, *package, status, size);
    if (LE_FAILURE(status)) {
      shapingFonts.erase({package.get(), size});
      return;
    }
    made->noTables = ignoreFontTables;
    shared = std::move(made);
  }
  KuFontInstance& font = *shared;
  FontRuns fontRuns;
  fontRuns.add(&font, limit - start);
  // The shaper sees only this stretch and counts from 0, which is why start is added to its
  // character indices below.
  const auto* text = reinterpret_cast<const char16_t*>(utf16.constData()) + start;
  KuParagraphLayout layout(text, limit - start, &fontRuns, nullptr, nullptr, nullptr,
                           features.isEmpty() ? nullptr : tags.data(), UBIDI_DEFAULT_LTR, status);
  if (LE_FAILURE(status)) return;
  layout.reflow();

  const int run = runCount++;
  const int firstRecord = static_cast<int>(glyphs.size());
  // Symbols whose deleted entries came before any glyph of the run: they
  // join the run's first record.
  std::vector<int> waiting;
  while (auto line = layout.nextLine(0)) {
    for (int r = 0; r < line->countRuns(); ++r) {
      const KuParagraphLayout::VisualRun& visual = *line->getVisualRun(r);
      const int n = visual.getGlyphCount();
      if (n == 0) continue;
      // The shaper's pen: the positions hold pen plus offset.
      double advanceSum = 0;
      for (int k = 0; k < n; ++k) advanceSum += visual.advances[k];
      // The pair after the last glyph holds the end of the run, so with advances 10 and 12 and an
      // end at 72 the pen starts at 50. A second glyph placed at 57 then gets the pen offset 57 -
      // 60 = -3.
      double pen = visual.positions[2 * n] - advanceSum;
      for (int k = 0; k < n; ++k) {
        const LEGlyphID id = visual.glyphs[k] & 0xFFFF;
        const int charIndex = visual.glyphToChar[k];
        const int unit = start + charIndex;
        const int symbolIndex = utf16ToSymbol.at(unit);
        kuSymbol& symbol = symbols[symbolIndex];
        if (id < 0xFFFE) {
          const int recordIndex = static_cast<int>(glyphs.size());
          // A symbol that yields several glyphs is overwritten each time and ends up pointing at
          // the last of them.
          symbol.setData(kuSymbol::kLayoutIndex, recordIndex);
          symbol.setData(kuSymbol::kClusterOffset, 0);
          kuGlyphData record;
          record.symbolIndex = symbolIndex;
          record.package = package;
          record.space = symbol.isSpace();
          // Id 0, the font's missing glyph, is kept only for a space. Other symbols get a record
          // without a glyph, so that painting looks for substitutes or draws a placeholder.
          if ((symbol.unicode() == 0x20 || id != 0) && !isInvisibleControl(symbol)) record.glyph = font.getGlyph(id);
          record.direction = visual.getDirection() == UBIDI_RTL ? 1 : 0;
          record.fontSize = font.getYPixelsPerEm();
          float ax = 0, ay = 0;
          font.getGlyphAdvance(id, ax, ay);
          record.advanceX = ax;
          record.advanceY = ay;
          record.x = penX + visual.positions[2 * k];
          // Relative to the run's baseline; the line adds its own.
          record.y = visual.positions[2 * k + 1];
          record.run = run;
          advances.append(visual.advances[k]);
          penOffsets.append(visual.positions[2 * k] - pen);
          glyphs.append(record);
          for (int w : waiting) {
            symbols[w].setData(kuSymbol::kLayoutIndex, recordIndex);
            symbols[w].setData(kuSymbol::kClusterOffset, 0);
          }
          waiting.clear();
        } else if (static_cast<int>(glyphs.size()) == firstRecord) {
          waiting.push_back(symbolIndex);
        } else {
          // A component the shaper merged into the glyph before it (a
          // ligature's later character); the second unit of a surrogate
          // pair is the same symbol and counts once.
          const int owner = static_cast<int>(glyphs.size()) - 1;
          symbol.setData(kuSymbol::kLayoutIndex, owner);
          if (charIndex > 0 && k > 0 && utf16ToSymbol.at(unit - 1) != symbolIndex &&
              glyphs[owner].symbolIndex != symbolIndex) {
            // If the size is 1 when the second letter of a ligature comes, that letter gets offset
            // 1 and a third gets 2, leaving a size of 3.
            symbol.setData(kuSymbol::kClusterOffset, glyphs[owner].clusterSize);
            ++glyphs[owner].clusterSize;
          }
        }
        // Deleted entries move the pen too, since advanceSum counted them.
        pen += visual.advances[k];
      }
    }
  }
}

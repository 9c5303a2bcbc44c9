/*
 * Finds which kinds of glyph search make sense for a typed text and a package. KuSearches keeps
 * one template per kind, code page and general category; search() gives each the text, keeps those
 * whose nameMatch accepts it and whose fits accepts at least one glyph, and sorts them. The
 * results are the registry's own templates, so the next search changes their text, and clone()
 * makes a copy that keeps its own. glyphProperty, which reads one value of a glyph by number, also
 * supplies the names for the Unicode name search.
 */
#include "views/kusearches.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include <unicode/uchar.h>

#include "model/font.h"
#include "model/glyph.h"
#include "model/nametable.h"
#include "model/package.h"
#include "opentype/tables/codepages.h"
#include "workspace2/kusymbol.h"
#include "workspace2/kusymbollist.h"

namespace {

QString glyphName(const ku::Glyph* glyph) {
  return QString::fromLatin1(glyph->name.data(), qsizetype(glyph->name.size()));
}

// The glyph's code points; a glyph without any but with a name known to the
// standard glyph-name table gets that name's code point.
std::vector<std::uint32_t> codePointsWithNameFallback(const ku::Glyph* glyph) {
  if (!glyph->unicodes.empty() || glyph->name.empty()) return glyph->unicodes;
  // A negative result means that the table does not know the name.
  std::int32_t code = ku::Nametable::global().getUnicode(glyph->name);
  if (code < 0) return {};
  return {std::uint32_t(code)};
}

}  // namespace

// Compares without regard to case and only at the start of a word: in "LATIN SMALL LETTER A",
// "sma" is found and "mall" is not. A search with a blank inside finds nothing, since the split
// leaves no blanks in the words.
bool someWordStartsWith(const QString& text, const QString& search) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = text.split(blanks, Qt::KeepEmptyParts);
  for (const QString& word : words)
    if (word.startsWith(search, Qt::CaseInsensitive)) return true;
  return false;
}

// Stops at the first glyph that fits, so only a search without any hit scans the whole font.
bool KuSearchAbstract::packageFits(const ku::Package* package) {
  if (!package || !package->font) return false;
  for (const ku::Glyph* glyph : package->font->glyphs)
    if (glyph && fits(glyph)) return true;
  return false;
}

// Text.
QString KuSearchString::category() const { return tr("Text"); }
QString KuSearchString::title() const { return tr("Matches \"%1\"").arg(search_); }
QString KuSearchString::status() const { return tr("Containted in text \"%1\"").arg(search_); }
void KuSearchString::setSearch(const QString& text) {
  KuSearchAbstract::setSearch(text);
  codePoints_.clear();
  // toUcs4 joins surrogate pairs, so a character such as U+1F600 becomes one entry that can equal
  // a glyph's code point.
  for (char32_t c : text.toUcs4()) codePoints_.push_back(c);
}
// One shared code point is enough. A glyph without code points does not fit, whatever its name.
bool KuSearchString::fits(const ku::Glyph* glyph) {
  if (!glyph) return false;
  for (std::uint32_t code : glyph->unicodes)
    if (std::find(codePoints_.begin(), codePoints_.end(), char32_t(code)) != codePoints_.end()) return true;
  return false;
}
bool KuSearchString::list(kuSymbolList& out) {
  out.setText(search_, true);
  return true;
}

// Glyph names, case-sensitive.
QString KuSearchNameContains::category() const { return tr("Name"); }
QString KuSearchNameContains::title() const { return tr("Contains %1").arg(search_); }
QString KuSearchNameContains::status() const { return tr("Glyph name contains \"%1\"").arg(search_); }
bool KuSearchNameContains::fits(const ku::Glyph* glyph) {
  return glyph && glyphName(glyph).contains(search_, Qt::CaseSensitive);
}
QString KuSearchNameMatches::title() const { return tr("Matches %1").arg(search_); }
QString KuSearchNameMatches::status() const { return tr("Glyph name is \"%1\"").arg(search_); }
bool KuSearchNameMatches::fits(const ku::Glyph* glyph) { return glyph && glyphName(glyph) == search_; }
QString KuSearchNameStartsFrom::title() const { return tr("Starts from %1").arg(search_); }
QString KuSearchNameStartsFrom::status() const { return tr("Glyph name starts from \"%1\"").arg(search_); }
bool KuSearchNameStartsFrom::fits(const ku::Glyph* glyph) {
  return glyph && glyphName(glyph).startsWith(search_, Qt::CaseSensitive);
}

// Advance widths: the text is read in the C format whatever the locale.
QString KuSearchAdvanceLess::category() const { return tr("Advance Width"); }
QString KuSearchAdvanceLess::title() const { return tr("Less than %1").arg(search_); }
QString KuSearchAdvanceLess::status() const { return tr("Advance width is less than %1").arg(search_); }
// The return value, not the number, tells whether the text could be read: a failed conversion
// leaves 0 in value.
bool KuSearchAdvanceLess::number(double& value) const {
  bool ok = false;
  value = QLocale::c().toDouble(search_.trimmed(), &ok);
  return ok;
}
// Text that is no number rules the search out before any glyph is looked at.
bool KuSearchAdvanceLess::nameMatch() const {
  double value;
  return number(value);
}
bool KuSearchAdvanceLess::fits(const ku::Glyph* glyph) {
  double value;
  // The comparison is strict, here and in the opposite search: for "500" a glyph 500 wide is found
  // by neither.
  return glyph && number(value) && glyph->advance.x < value;
}
QString KuSearchAdvanceMore::title() const { return tr("More than %1").arg(search_); }
QString KuSearchAdvanceMore::status() const { return tr("Advance width is more than %1").arg(search_); }
bool KuSearchAdvanceMore::fits(const ku::Glyph* glyph) {
  double value;
  return glyph && number(value) && glyph->advance.x > value;
}

// Unicode names.
QString KuSearchUnicodeNameContains::category() const { return tr("Unicode Name"); }
QString KuSearchUnicodeNameContains::title() const { return tr("Contains %1").arg(search_); }
QString KuSearchUnicodeNameContains::status() const { return tr("Unicode name contains \"%1\"").arg(search_); }
bool KuSearchUnicodeNameContains::fits(const ku::Glyph* glyph) {
  // Kind 4 does not use the font, so null will do. It names the first code point only, or the one
  // found through the glyph name.
  QVariant name = glyphProperty(glyph, nullptr, 4);
  return name.isValid() && someWordStartsWith(name.toString(), search_);
}

// General categories, named by ICU with blanks for underscores.
KuSearchCategory::KuSearchCategory(int number, QObject* parent) : KuSearchAbstract(parent), number_(number) {
  const char* name = u_getPropertyValueName(UCHAR_GENERAL_CATEGORY, number, U_LONG_PROPERTY_NAME);
  // The blanks let someWordStartsWith see separate words: "Uppercase_Letter" becomes "Uppercase
  // Letter" and is found by "letter" too.
  name_ = QString::fromLatin1(name ? name : "").replace(QLatin1Char('_'), QLatin1Char(' '));
}
QString KuSearchCategory::category() const { return tr("Category"); }
QString KuSearchCategory::status() const { return tr("Category is \"%1\"").arg(name_); }
bool KuSearchCategory::nameMatch() const { return someWordStartsWith(name_, search_); }
// The typed text plays no part here: it only selects the category, through nameMatch.
bool KuSearchCategory::fits(const ku::Glyph* glyph) {
  if (!glyph) return false;
  for (std::uint32_t code : glyph->unicodes)
    if (u_getIntPropertyValue(UChar32(code), UCHAR_GENERAL_CATEGORY) == number_) return true;
  return false;
}

// Code pages.
KuSearchCodepage::KuSearchCodepage(int index, QObject* parent)
    : KuSearchAbstract(parent), table_(ot::codePageTable(index)), index_(index) {
  const char* name = ot::codePageName(index);
  name_ = QString::fromLatin1(name ? name : "");
}
QString KuSearchCodepage::category() const { return tr("Codepage"); }
QString KuSearchCodepage::status() const { return tr("Codepage is \"%1\"").arg(name_); }
// An unnamed table has only the empty word, which no non-empty text starts.
bool KuSearchCodepage::nameMatch() const { return !name_.isEmpty() && someWordStartsWith(name_, search_); }
bool KuSearchCodepage::fits(const ku::Glyph* glyph) {
  if (!glyph) return false;
  // A result of 0xFFFF counts as a code point the table lacks.
  for (std::uint32_t code : glyph->unicodes)
    if (ot::codePageFromUnicode(table_, int(code)) != 0xFFFF) return true;
  return false;
}
bool KuSearchCodepage::list(kuSymbolList& out) {
  // Bytes without a character still add a default symbol, so the 224 entries stay in byte order:
  // byte 65 is always the 34th one added.
  for (int byte = 32; byte < 256; ++byte) {
    int code = ot::codePageToUnicode(table_, byte);
    out.append(code > 0 ? kuSymbol(code) : kuSymbol());
  }
  return true;
}

// The registry.
KuSearches::KuSearches(QObject* parent) : QObject(parent) {
  templates_ << new KuSearchNameContains(this) << new KuSearchNameMatches(this) << new KuSearchNameStartsFrom(this)
             << new KuSearchString(this) << new KuSearchAdvanceLess(this) << new KuSearchAdvanceMore(this)
             << new KuSearchUnicodeNameContains(this);
  for (int index = 0; index < ot::kCodePageCount; ++index) templates_ << new KuSearchCodepage(index, this);
  // ICU numbers its general categories from 0 to 29; the same number is the parameter create()
  // takes for id 8.
  for (int number = 0; number < 30; ++number) templates_ << new KuSearchCategory(number, this);
}

// Qt takes a deleted child off its parent's list, so the QObject destructor does not delete the
// templates a second time.
KuSearches::~KuSearches() { qDeleteAll(templates_); }

// Appends to out without clearing it; entries already there are sorted in and counted in the
// result.
int KuSearches::search(const QString& text, const ku::Package* package, QList<KuSearchAbstract*>& out) {
  for (KuSearchAbstract* search : templates_) {
    search->setSearch(text);
    // The text must be set before this line, as both tests depend on it. nameMatch goes first
    // because it spares the glyph scan.
    if (search->nameMatch() && search->packageFits(package)) out.append(search);
  }
  // Code pages share one id and categories another, so category and title settle the order within
  // an id. Both are translated, so that order can change with the language.
  std::sort(out.begin(), out.end(), [](const KuSearchAbstract* a, const KuSearchAbstract* b) {
    if (a->id() != b->id()) return a->id() < b->id();
    int byCategory = QString::compare(a->category(), b->category(), Qt::CaseSensitive);
    if (byCategory != 0) return byCategory < 0;
    return QString::compare(a->title(), b->title(), Qt::CaseSensitive) < 0;
  });
  return int(out.size());
}

// The parameter matters only for ids 8 and 9, as category number and code page index. The new
// search has no text yet; an unknown id gives null.
KuSearchAbstract* KuSearches::create(int id, int parameter, QObject* parent) {
  switch (id) {
    case 1: return new KuSearchString(parent);
    case 2: return new KuSearchNameContains(parent);
    case 3: return new KuSearchNameMatches(parent);
    case 4: return new KuSearchNameStartsFrom(parent);
    case 5: return new KuSearchAdvanceLess(parent);
    case 6: return new KuSearchAdvanceMore(parent);
    case 7: return new KuSearchUnicodeNameContains(parent);
    case 8: return new KuSearchCategory(parameter, parent);
    case 9: return new KuSearchCodepage(parameter, parent);
    default: return nullptr;
  }
}

// The copy is built from id() and parameter(), so the ids in create() must agree with those of the
// classes. It gets the original's parent: a clone of a template is deleted with the registry
// unless it is deleted or given another parent earlier.
KuSearchAbstract* KuSearches::clone(const KuSearchAbstract* search) {
  if (!search) return nullptr;
  KuSearchAbstract* copy = create(search->id(), search->parameter(), search->parent());
  if (copy) copy->setSearch(search->search());
  return copy;
}

// An invalid QVariant stands for no value: a null glyph, an unknown kind or missing data. Kinds 2
// and 3 report only the glyph's own code points, while 4 to 6 fall back on its name.
QVariant glyphProperty(const ku::Glyph* glyph, ku::Font* font, int kind) {
  if (!glyph) return QVariant();
  switch (kind) {
    case 1: return glyphName(glyph);
    case 2: {
      if (glyph->unicodes.empty()) return QVariant();
      QVariantList codes;
      for (std::uint32_t code : glyph->unicodes) codes.append(int(code));
      return codes;
    }
    case 3: {
      if (glyph->unicodes.empty()) return QVariant();
      QStringList codes;
      // Pads to at least four digits: 0x41 gives "0041" and 0x1F600 gives "1f600".
      for (std::uint32_t code : glyph->unicodes) codes.append(QString::number(code, 16).rightJustified(4, u'0'));
      return codes.join(QStringLiteral(", "));
    }
    case 4: {
      std::vector<std::uint32_t> codes = codePointsWithNameFallback(glyph);
      if (codes.empty()) return QVariant();
      char buffer[255];
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = u_charName(UChar32(codes.front()), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
      // ICU reports warnings, such as a result left without its terminator, as codes other than
      // U_ZERO_ERROR, so these are refused along with errors. A code point without a name is no
      // error and gives an empty but valid string.
      if (status != U_ZERO_ERROR) return QVariant();
      return QString::fromLatin1(buffer, length);
    }
    case 5:
    case 6: {
      std::vector<std::uint32_t> codes = codePointsWithNameFallback(glyph);
      if (codes.empty()) return QVariant();
      QVariantList items;
      for (std::uint32_t code : codes) {
        QChar c(char16_t(code & 0xFFFF));
        if (kind == 5) items.append(c);
        else items.append(int(c.category()));
      }
      return items;
    }
    case 7: return glyph->advance.x;
    case 9:
    case 10: {
      // Side bearings need the font: components are found among its glyphs.
      if (!font) return QVariant();
      const ku::Rect box = glyph->boundingBox(ku::GlyphSet(&font->glyphsByName), ku::Matrix(), false);
      // With an advance of 600 and a box from 40 to 550, the left bearing is 40 and the right one
      // 50. An invalid box counts as 0 on both sides, which leaves the whole advance as the right
      // bearing.
      if (kind == 9) return box.isValid() ? box.x0 : 0.0;
      return glyph->advance.x - (box.isValid() ? box.x1 : 0.0);
    }
    default: return QVariant();
  }
}

#include "opentype/tables/tpost.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tmaxp.h"

namespace ot {

const char* const standardMacGlyphNames[258] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar",
    "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B",
    "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis",
    "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde",
    "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex",
    "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph",
    "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE",
    "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
    "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
    "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave", "Atilde",
    "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency",
    "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase",
    "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave",
    "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve",
    "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve",
    "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash", "lslash", "Scaron",
    "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn",
    "minus", "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter",
    "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla", "scedilla", "Cacute",
    "cacute", "Ccaron", "ccaron", "dcroat",
};

namespace {

constexpr uint32_t kHeaderLength = 32;
constexpr uint16_t kStandardCount = 258;
constexpr std::size_t kMaxNameLength = 255;  // one length byte

// Whether a stored name can be carried as it is: printable ASCII without
// blanks, 1 to 255 bytes. Validators refuse names with NUL bytes, and
// control or high bytes mean nothing to the programs that read names.
bool carriable(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Index of `name` in the standard order, or -1. Writing asks for every
// glyph's name, so the names are looked up in a table sorted once.
int standardIndex(std::string_view name) {
  using Entry = std::pair<std::string_view, int>;
  static const std::array<Entry, kStandardCount> sorted = [] {
    std::array<Entry, kStandardCount> entries;
    for (int i = 0; i < kStandardCount; ++i) entries[std::size_t(i)] = {standardMacGlyphNames[i], i};
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const Entry& entry, std::string_view key) { return entry.first < key; });
  return it != sorted.end() && it->first == name ? it->second : -1;
}
}  // namespace

tPost::tPost(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tPost::init() {
  version = kVersion2;
  italicAngle = 0;
  underlinePosition = 0;
  underlineThickness = 0;
  isFixedPitch = false;
  minMemType42 = maxMemType42 = minMemType1 = maxMemType1 = 0;
  names.clear();
  glyphNameIndex.clear();
  namesDropped = false;
  state = kNew;
}

void tPost::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  Reader in = bytes.reader();
  in.need(kHeaderLength);
  version = in.u32();
  italicAngle = in.u32();
  underlinePosition = in.s16();
  underlineThickness = in.s16();
  isFixedPitch = in.u32() != 0;
  minMemType42 = in.u32();
  maxMemType42 = in.u32();
  minMemType1 = in.u32();
  maxMemType1 = in.u32();
  names.clear();
  glyphNameIndex.clear();
  namesDropped = false;
  readNames(in);
  state = kRead;
}

void tPost::readNames(Reader& in) {
  const std::size_t left = in.left();
  if (version == kVersion2) {
    uint16_t numGlyphs = left >= 2 ? in.u16() : 0;
    if (left < 2 || left - 2 < uint32_t(numGlyphs) * 2) {
      namesDropped = true;
      logLine("post: the table is too short for its glyph name indices; glyph names dropped");
      return;
    }
    glyphNameIndex.resize(numGlyphs);
    for (auto& index : glyphNameIndex) index = in.u16();
    // The names are taken straight from the table's bytes, into a list
    // counted first: a big font's names would otherwise be copied as the
    // list grows, and the data once more beforehand.
    const std::span<const uint8_t> stored = in.take(in.left());
    std::size_t count = 0;
    for (std::size_t at = 0; at < stored.size(); at += 1 + stored[at]) ++count;
    names.reserve(names.size() + count);
    for (std::size_t at = 0; at < stored.size();) {
      std::size_t n = stored[at];
      if (n > stored.size() - at - 1) {
        namesDropped = true;
        logLine("post: a glyph name runs past the end of the table; the names from there on are dropped");
        break;
      }
      names.emplace_back(reinterpret_cast<const char*>(stored.data() + at + 1), n);
      at += 1 + n;
    }
  } else if (version == kVersion25) {
    uint16_t numGlyphs = left >= 2 ? in.u16() : 0;
    if (left < 2 || left - 2 < numGlyphs) {
      namesDropped = true;
      logLine("post: the table is too short for its glyph name offsets; glyph names dropped");
      return;
    }
    glyphNameIndex.resize(numGlyphs);
    for (auto& index : glyphNameIndex)
      index = static_cast<uint16_t>(static_cast<int16_t>(in.s8()));
  } else if (version == kVersion4) {
    if (!fontFile) throw Exception(Exception::kNoMaxp);
    const uint32_t numGlyphs = fontFile->require<tMaxp>("maxp", Exception::kNoMaxp).numGlyphs;
    names.assign(numGlyphs, std::string());
    if (left < numGlyphs * 2) {
      namesDropped = true;
      logLine("post: the table is too short for its glyph codes; glyph names dropped");
      return;
    }
    for (auto& name : names) {
      uint16_t code = in.u16();
      if (code == 0xFFFF) continue;
      char text[8];
      std::snprintf(text, sizeof text, "a%.4X", code);
      name = text;
    }
  }
}

void tPost::recalc() { state = kRecalculated; }

void tPost::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.requireOutput();
  std::vector<ku::Glyph*>* glyphs = fontFile ? fontFile->glyphList() : nullptr;
  if (!glyphs) throw Exception(Exception::kNoGlyphList);

  const bool withNames = version == kVersion2;
  if (withNames && glyphs->size() > 0xFFFF) throw Exception(Exception::kCountMismatch);
  // Versions 2.5 and 4.0 carry per-glyph data that only reading knows;
  // a bare header claiming them would be a broken table.
  const bool headerOnly = version == kVersion1 || version == kVersion3;
  out.putULong(withNames || headerOnly ? version : kVersion3);
  out.putULong(italicAngle);
  out.putShort(underlinePosition);
  out.putShort(underlineThickness);
  out.putULong(isFixedPitch ? 1 : 0);
  out.putULong(minMemType42);
  out.putULong(maxMemType42);
  out.putULong(minMemType1);
  out.putULong(maxMemType1);

  if (withNames) {
    std::vector<uint16_t> indices;
    std::vector<std::string> stored;
    indices.reserve(glyphs->size());
    // Names that cannot be carried are written as "glyphN" (N the glyph's
    // index), made unique among the font's other names.
    std::unordered_set<std::string> taken;
    bool renaming = false;
    // A long name is cut to what one length byte holds; the cut name then
    // must be carriable like any other (a damaged name may hold a NUL
    // within its first 255 bytes).
    auto cutName = [](const std::string& name) { return name.substr(0, kMaxNameLength); };
    for (const ku::Glyph* glyph : *glyphs)
      if (glyph && standardIndex(glyph->name) < 0 && !carriable(cutName(glyph->name))) renaming = true;
    if (renaming)
      for (const ku::Glyph* glyph : *glyphs)
        if (glyph) taken.insert(glyph->name);
    unsigned counter = 0;
    std::size_t renamed = 0, cut = 0;
    std::string firstRenamed;
    for (std::size_t g = 0; g < glyphs->size(); ++g) {
      const ku::Glyph* glyph = (*glyphs)[g];
      if (!glyph) {
        indices.push_back(0);
        continue;
      }
      std::string name = cutName(glyph->name);
      // Names that cannot be carried are replaced.
      if (standardIndex(name) < 0 && !carriable(name)) {
        if (renamed++ == 0) firstRenamed = name;
        name = "glyph" + std::to_string(g);
        ku::takeUniqueName(taken, name, counter);
      } else if (name.size() < glyph->name.size()) {
        ++cut;
      }
      int standard = standardIndex(name);
      // A name goes by index only when it is the standard name itself: every
      // reader then reads the glyph's own name back ("NULL" stays "NULL").
      if (standard >= 0)
        indices.push_back(static_cast<uint16_t>(standard));
      else {
        // At most 0xFFFF glyphs: 258 + their count can exceed 16 bits.
        if (kStandardCount + stored.size() > 0xFFFF) throw Exception(Exception::kCountMismatch);
        indices.push_back(static_cast<uint16_t>(kStandardCount + stored.size()));
        stored.push_back(name);
      }
    }
    out.putUShort(static_cast<uint16_t>(indices.size()));
    for (uint16_t index : indices) out.putUShort(index);
    for (const std::string& name : stored) {
      out.putByte(static_cast<uint8_t>(name.size()));
      out.write(name.data(), name.size());
    }
    if (cut)
      logLine("post: " + std::to_string(cut) + " glyph name(s) longer than 255 bytes were cut to 255 bytes");
    if (renamed) {
      std::string shown;
      for (unsigned char c : firstRenamed) {
        if (c > 0x20 && c < 0x7F) {
          shown += static_cast<char>(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        }
      }
      logLine("post: " + std::to_string(renamed) + " glyph name(s) empty or with bytes other than printable " +
              "ASCII were written as glyphN (the first: \"" + shown + "\")");
    }
  }
  state = kWritten;
}

std::string_view tPost::keptGlyphName(uint16_t glyphIndex) const {
  if (glyphIndex == 0) return ".notdef";
  // Names that could not be read leave their glyphs unnamed; the importer
  // names them from their code points.
  auto missing = [this]() -> std::string_view {
    if (namesDropped) return {};
    throw Exception(Exception::kBadGlyphId);
  };
  switch (version) {
    case kVersion1:
      return glyphIndex < kStandardCount ? standardMacGlyphNames[glyphIndex] : missing();
    case kVersion2: {
      if (glyphIndex >= glyphNameIndex.size()) return missing();
      uint16_t n = glyphNameIndex[glyphIndex];
      if (n == 0) return "_";
      if (n < kStandardCount) return standardMacGlyphNames[n];
      if (std::size_t(n - kStandardCount) < names.size()) return names[n - kStandardCount];
      return missing();
    }
    case kVersion25: {
      if (glyphIndex >= glyphNameIndex.size()) return missing();
      int n = int(glyphIndex) + static_cast<int16_t>(glyphNameIndex[glyphIndex]);
      return n >= 0 && n < kStandardCount ? standardMacGlyphNames[n] : missing();
    }
    case kVersion4:
      return glyphIndex < names.size() ? std::string_view(names[glyphIndex]) : std::string_view();
    default:
      return {};
  }
}

std::string tPost::getGlyphName(uint16_t glyphIndex) const { return std::string(keptGlyphName(glyphIndex)); }

void tPost::assignGlyphName(uint16_t glyphIndex, std::string& name) const { name.assign(keptGlyphName(glyphIndex)); }

}  // namespace ot

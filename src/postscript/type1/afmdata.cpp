#include "postscript/type1/afmdata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "layout/fontfeatures.h"
#include "layout/kerningmap.h"
#include "model/encoding.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/numbers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "postscript/pslimits.h"
#include "postscript/type1/glyphnames.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

// Doubles in the metrics files: six significant digits, C conventions.
std::string number(double value) { return formatGeneral(value, 6); }


}  // namespace

CodesByName::CodesByName(const std::map<uint32_t, std::string>& encoding) {
  first_.reserve(encoding.size());
  for (const auto& [code, entry] : encoding)
    first_.try_emplace(entry, static_cast<int>(code));
}

int CodesByName::operator()(const std::string& name) const {
  auto found = first_.find(name);
  return found == first_.end() ? -1 : found->second;
}

bool metricsBefore(int code, std::string_view name, int otherCode, std::string_view otherName) {
  bool encoded = code >= 0, otherEncoded = otherCode >= 0;
  if (encoded != otherEncoded)
    return encoded;
  if (encoded && code != otherCode)
    return code < otherCode;
  return name < otherName;
}

bool MetricsRecord::operator<(const MetricsRecord& other) const {
  return metricsBefore(code, name, other.code, other.name);
}

std::vector<const MetricsRecord*> inMetricsOrder(const std::vector<MetricsRecord>& records) {
  std::vector<const MetricsRecord*> sorted;
  sorted.reserve(records.size());
  for (const MetricsRecord& record : records) sorted.push_back(&record);
  std::stable_sort(sorted.begin(), sorted.end(), [](const MetricsRecord* a, const MetricsRecord* b) { return *a < *b; });
  return sorted;
}

std::vector<const ku::Pair*> inKerningOrder(const std::list<ku::Pair>& list) {
  std::vector<const ku::Pair*> pairs;
  pairs.reserve(list.size());
  for (const ku::Pair& p : list) pairs.push_back(&p);
  // Each name's number, in the order first met, and the names by number.
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> keys;
  keys.reserve(pairs.size());
  auto number = [&](const std::string& name) {
    const auto [at, fresh] = numbers.try_emplace(name, static_cast<std::uint32_t>(names.size()));
    if (fresh) names.push_back(name);
    return at->second;
  };
  // A glyph's pairs mostly come one after another: its left name is
  // numbered once for them.
  const std::string* lastLeft = nullptr;
  std::uint64_t left = 0;
  for (const ku::Pair* p : pairs) {
    if (!lastLeft || *lastLeft != p->left) {
      left = number(p->left);
      lastLeft = &p->left;
    }
    keys.push_back(left << 32 | number(p->right));
  }
  // The names in byte order give each number its rank.
  std::vector<std::uint32_t> byName(names.size());
  for (std::uint32_t i = 0; i < byName.size(); ++i) byName[i] = i;
  std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<std::uint32_t> rank(names.size());
  for (std::uint32_t i = 0; i < byName.size(); ++i) rank[byName[i]] = i;
  // The pairs by the ranks of their names, then by place: the order of a
  // stable sort by the names themselves.
  struct Ranked {
    std::uint64_t key;
    std::uint32_t place;
  };
  std::vector<Ranked> ranked(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint64_t left = rank[keys[i] >> 32], right = rank[keys[i] & 0xFFFFFFFF];
    ranked[i] = Ranked{left << 32 | right, static_cast<std::uint32_t>(i)};
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return a.key != b.key ? a.key < b.key : a.place < b.place; });
  std::vector<const ku::Pair*> sorted;
  sorted.reserve(pairs.size());
  for (const Ranked& r : ranked) sorted.push_back(pairs[r.place]);
  return sorted;
}

void AFMData::setDefaults() {
  underlinePosition = -100;
  underlineThickness = 50;
  capHeight = 700;
  xHeight = 500;
  winAscent = 900;
  descender = -200;
  ascender = 700;
  lineGap = 0;
  windowsCharSet = 0;
  appleFondId = 0;
  encoding.clear();
  defaultChar = -1;
  weightClass = 400;
  fixedPitch = serif = bold = italic = false;
  uniqueId = 0;
}

AFMData::AFMData(const ku::Package* package, const GlyphNames* writtenNames, const Type1Encoding* writtenEncoding) {
  setDefaults();
  if (!package || !package->style || !package->font)
    return;
  const ku::Style& style = *package->style;
  const ku::Font& font = *package->font;
  ku::Style::Metrics metrics = style.metrics;
  // An em of no size (a font built in memory may say 0) is taken as 1000
  // units, for the metrics as for the glyphs.
  if (!(metrics.unitsPerEm > 0))
    metrics.unitsPerEm = 1000;
  const double s = 1000 / metrics.unitsPerEm;
  metrics.setUnitsPerEm(1000);
  std::size_t clamped = 0;
  auto integer = [&](double v) { return ku::clampTo<int>(v, clamped); };
  underlinePosition = integer(metrics.underlinePosition - metrics.underlineThickness * 0.5);
  underlineThickness = integer(metrics.underlineThickness);
  capHeight = integer(metrics.capHeight);
  xHeight = integer(metrics.xHeight);
  descender = integer(metrics.descender);
  ascender = integer(metrics.ascender);
  winAscent = integer(metrics.safeTop);
  weightClass = integer(metrics.weightClass);
  if (clamped)
    logLine("Metrics output: " + std::to_string(clamped) +
            " font metric value(s) outside 32 bits were held at the nearest end");
  italicAngle = metrics.italicAngle;

  fixedPitch = style.flags.monospaced;
  bold = style.flags.bold;
  italic = style.flags.italic;
  // The same names and encoding as the font program, whose writer has
  // logged the renames.
  std::optional<GlyphNames> ownNames;
  const GlyphNames& names = writtenNames ? *writtenNames : ownNames.emplace(font.glyphs, style, false);
  Type1Encoding chosen = writtenEncoding ? *writtenEncoding : chooseType1Encoding(font, style, names);
  encodingKind = chosen.kind;
  encoding = std::move(chosen.codes);
  const ku::Style::Names& n = style.names;
  menuName = !n.legacyFamily.empty() ? n.legacyFamily : n.family;
  weight = n.weight;
  fullName = style.fullName();
  familyName = n.family;
  version = n.version;
  fontName = ku::cleanPostScriptName(n.postScriptName);
  if (!n.getName("copyright").empty())
    copyright = n.getName("copyright");
  if (Notice written = noticeText(n, n.getName("trademark")); !written.text.empty())
    notice = std::move(written.text);
  uniqueId = static_cast<uint32_t>(std::max(0, std::atoi(n.getName("ps_uid").c_str())));

  const ku::GlyphSet set(&font.glyphs);
  const ku::Matrix scale = ku::Matrix::scaling(s, s);
  std::size_t position = 0;
  const CodesByName ownCode(encoding);
  std::unordered_map<std::string, std::uint32_t> firstCodes;
  for (const ku::Glyph* g : font.glyphs) {
    const std::string& name = names.at(position++);
    if (!g || name.empty())
      continue;
    if (!g->unicodes.empty()) {
      const std::uint32_t first = *std::min_element(g->unicodes.begin(), g->unicodes.end());
      const auto [at, fresh] = firstCodes.try_emplace(name, first);
      if (!fresh) at->second = std::min(at->second, first);
    }
    MetricsRecord record;
    record.name = name;
    // The AFM declares AdobeStandardEncoding unless the font has its own.
    record.code = encodingKind == 2 ? ownCode(name) : ku::StandardEncoding::getCode(name);
    record.width = g->advance.x * s;
    record.box = g->boundingBox(set, scale, true);
    glyphs.push_back(record);
    // The glyph written again under a second name is measured again there.
    auto alias = std::lower_bound(names.aliases().begin(), names.aliases().end(),
                                  std::make_pair(position - 1, std::string()));
    for (; alias != names.aliases().end() && alias->first == position - 1; ++alias) {
      record.name = alias->second;
      record.code = encodingKind == 2 ? ownCode(alias->second) : ku::StandardEncoding::getCode(alias->second);
      glyphs.push_back(record);
    }
  }

  // The kerning shapers apply: a 'kern' table's pairs give way to the
  // GPOS's where its kern feature reaches their text.
  const std::optional<ku::KerningMap> applied = ku::appliedKerning(font.features);
  keepKerning(applied ? *applied : font.features.kerning(), names, firstCodes, s, font.repeatAllowance());
}

namespace {

// The bytes of a KPX line: the names and at most ps::kAfmKpxLineBytes beside them.
std::uint64_t kpxLineBytes(const std::string& left, const std::string& right) {
  return left.size() + right.size() + ps::kAfmKpxLineBytes;
}

}  // namespace

// Every pair between encoded glyphs, then the pairs in the order text needs
// them: those whose glyphs' lowest code points are the lowest first (a
// font's first scripts before its later ones, the pairs of glyphs without a
// code point last), then the largest values (the first met of equal ones),
// written in the order of the walk, as long as their lines fit `allowance`
// bytes and they number at most ps::kAfmKerningPairs. By size alone, a font
// of many scripts would give its Latin accents' pairs away to larger ones of
// scripts after it.
// AFM has no classes: class kerning spelt out pair by pair repeats each
// class for every pair, so the lines count against what the font's size
// allows. One line names how many are left out.
void AFMData::keepKerning(const ku::KerningMap& map, const GlyphNames& names,
                          const std::unordered_map<std::string, std::uint32_t>& firstCodes, double scale,
                          std::uint64_t allowance) {
  // No more pairs are held than the allowance has room for.
  const std::size_t most = static_cast<std::size_t>(
      std::min<std::uint64_t>(ps::kAfmKerningPairs, allowance / ps::kAfmKpxLineBytes));
  // A glyph's pairs come one after another: its left name is mapped once
  // for them.
  std::string lastLeft, mappedLeft;
  bool leftMapped = false;
  auto mapLeft = [&](const std::string& name) -> const std::string& {
    if (!leftMapped || name != lastLeft) {
      lastLeft = name;
      mappedLeft = names.map(name);
      leftMapped = true;
    }
    return mappedLeft;
  };
  // A map whose pairs all fit loses none: they are written as the walk
  // meets them, without the selection, which is taken only when they do not.
  if (map.size() <= most) {
    std::uint64_t spent = 0;
    bool fits = true;
    ot::forEachNamedPair(map, [&](const std::string& leftName, const std::string& rightName, double value) {
      if (!fits) return;
      ku::Pair pair{mapLeft(leftName), names.map(rightName), value * scale};
      if (pair.left.empty() || pair.right.empty()) return;
      spent += kpxLineBytes(pair.left, pair.right);
      if (spent > allowance) {
        fits = false;
        return;
      }
      kerning.push_back(std::move(pair));
    });
    if (fits) {
      ot::logUnlistedKerning(map, "AFM output");
      return;
    }
    kerning.clear();
  }
  struct Kept {
    std::uint32_t left, right;
    // The higher of the two glyphs' lowest code points; past every code
    // point for a glyph without one.
    std::uint32_t codes;
    double value;
    std::uint64_t order;
  };
  constexpr std::uint32_t kNoCode = 0xFFFFFFFF;
  // Written names by number, each kept once however many pairs name it.
  std::vector<std::string> written;
  std::unordered_map<std::string, std::uint32_t> numberOf;
  std::vector<bool> encodedNumber;
  std::vector<std::uint32_t> codeOfNumber;
  std::unordered_set<std::string> encodedNames;
  for (const MetricsRecord& record : glyphs)
    if (record.code >= 0) encodedNames.insert(record.name);
  auto number = [&](std::string name) {
    auto [it, fresh] = numberOf.try_emplace(name, static_cast<std::uint32_t>(written.size()));
    if (fresh) {
      encodedNumber.push_back(encodedNames.count(name) != 0);
      const auto code = firstCodes.find(name);
      codeOfNumber.push_back(code == firstCodes.end() ? kNoCode : code->second);
      written.push_back(std::move(name));
    }
    return it->second;
  };
  std::vector<Kept> encoded;
  // The other pairs: a heap whose top matters least (what matters more is
  // "less" to the heap).
  auto moreImportant = [](const Kept& a, const Kept& b) {
    if (a.codes != b.codes) return a.codes < b.codes;
    const double x = std::fabs(a.value), y = std::fabs(b.value);
    return x != y ? x > y : a.order < b.order;
  };
  std::vector<Kept> others;
  std::uint64_t order = 0, dropped = 0;
  ot::forEachNamedPair(map, [&](const std::string& leftName, const std::string& rightName, double value) {
    const std::string left = mapLeft(leftName), right = names.map(rightName);
    if (left.empty() || right.empty())
      return;
    const std::uint32_t l = number(left), r = number(right);
    const Kept pair{l, r, std::max(codeOfNumber[l], codeOfNumber[r]), value * scale, order++};
    if (encodedNumber[pair.left] && encodedNumber[pair.right]) {
      if (encoded.size() < most)
        encoded.push_back(pair);
      else
        ++dropped;
      return;
    }
    if (others.size() < most) {
      others.push_back(pair);
      std::push_heap(others.begin(), others.end(), moreImportant);
      return;
    }
    ++dropped;
    if (others.empty() || !moreImportant(pair, others.front())) return;
    std::pop_heap(others.begin(), others.end(), moreImportant);
    others.back() = pair;
    std::push_heap(others.begin(), others.end(), moreImportant);
  });
  ot::logUnlistedKerning(map, "AFM output");
  // The encoded pairs first take their room from the others.
  std::uint64_t spent = 0;
  std::vector<Kept> kept;
  auto keep = [&](const Kept& pair) {
    const std::uint64_t bytes = kpxLineBytes(written[pair.left], written[pair.right]);
    if (kept.size() >= most || spent + bytes > allowance) {
      ++dropped;
      return;
    }
    spent += bytes;
    kept.push_back(pair);
  };
  for (const Kept& pair : encoded) keep(pair);
  std::sort(others.begin(), others.end(), moreImportant);
  for (const Kept& pair : others) keep(pair);
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.order < b.order; });
  for (const Kept& pair : kept)
    kerning.push_back(ku::Pair{written[pair.left], written[pair.right], pair.value});
  if (dropped)
    logLine("AFM output: " + std::to_string(dropped) + " kerning pairs beyond the " + std::to_string(most) +
            " pairs or " + std::to_string(allowance) +
            " bytes the font's size allows are left out (those between encoded glyphs first, then those of the "
            "lowest code points, then the largest values)");
}

void AFMData::scaleKerning(double factor) {
  for (ku::Pair& pair : kerning)
    pair.value *= factor;
}

bool AFMData::write(std::ostream* afm, std::ostream* pfm, std::ostream* inf) {
  bool ok = true;
  if (afm) {
    writeAfm(*this, *afm);
    ok = afm->flush().good() && ok;
  }
  if (pfm) {
    std::string bytes = pfmBytes(*this);
    pfm->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ok = pfm->flush().good() && ok;
  }
  if (inf) {
    writeInf(*this, *inf);
    ok = inf->flush().good() && ok;
  }
  return ok;
}

void writeAfm(const AFMData& data, std::ostream& out) {
  if (!out.good())
    return;
  auto line = [&](const std::string& text) { out << text << '\r'; };
  // A control character in a name would split its line or hide in it.
  auto textLine = [&](const char* key, const std::string& text) {
    const std::string clean = ku::cleanNameText(text);
    if (!clean.empty())
      line(key + clean);
  };
  line("StartFontMetrics 2.0");
  textLine("Comment Copyright ", data.notice);
  if (data.uniqueId != 0)
    line("Comment UniqueID " + std::to_string(data.uniqueId));
  textLine("FullName ", data.fullName);
  textLine("FontName ", data.fontName);
  textLine("FamilyName ", data.familyName);
  textLine("Weight ", data.weight);
  textLine("Notice ", data.notice);
  textLine("Version ", data.version);
  if (data.fixedPitch)
    line("IsFixedPitch true");
  line("ItalicAngle " + number(data.italicAngle));
  // Widths, boxes and pair values of a font built in memory may lie past
  // every integer: held at the ends, counted for one line.
  std::size_t clamped = 0;
  if (data.fontBBox.isValid())
    line("FontBBox " + integerBoxText(data.fontBBox, clamped));
  line("Ascender " + std::to_string(data.ascender));
  line("Descender " + std::to_string(data.descender));
  line("XHeight " + std::to_string(data.xHeight));
  line("CapHeight " + std::to_string(data.capHeight));
  line("UnderlinePosition " + std::to_string(data.underlinePosition));
  line("UnderlineThickness " + std::to_string(data.underlineThickness));
  if (!data.horizontalStems.empty())
    line("StdHW " + number(data.horizontalStems.front().width));
  if (!data.verticalStems.empty())
    line("StdVW " + number(data.verticalStems.front().width));
  line(std::string("EncodingScheme ") + (data.encodingKind == 2 ? "FontSpecific" : "AdobeStandardEncoding"));

  const std::vector<const MetricsRecord*> records = inMetricsOrder(data.glyphs);
  std::size_t count = std::count_if(data.glyphs.begin(), data.glyphs.end(),
                                    [](const MetricsRecord& r) { return r.name != ".notdef"; });
  line("StartCharMetrics " + std::to_string(count));
  // The glyph and pair lines are put together in one text and written at
  // once: a string per field and a stream call per line cost a big font's
  // file more than the rest of it.
  std::string block;
  auto integer = [&](double v) { appendInteger(block, ku::clampTo<int>(roundHalfAway(v), clamped)); };
  for (const MetricsRecord* record : records) {
    const MetricsRecord& r = *record;
    if (r.name == ".notdef")
      continue;
    // Strict readers want every field closed by " ;", the box of an empty
    // glyph too.
    block += "C ";
    appendInteger(block, r.code);
    block += " ; WX ";
    integer(r.width);
    block += " ; N ";
    block += r.name;
    block += " ; B ";
    if (r.box.isValid())
      appendIntegerBox(block, r.box, clamped);
    else
      block += "0 0 0 0";
    block += " ;\r";
  }
  block += "EndCharMetrics\r";
  out << block;

  if (!data.kerning.empty()) {
    const std::vector<const ku::Pair*> pairs = inKerningOrder(data.kerning);
    line("StartKernData");
    line("StartKernPairs " + std::to_string(pairs.size()));
    block.clear();
    const std::string* previous = nullptr;
    for (const ku::Pair* p : pairs) {
      if (!previous || *previous != p->left)
        block += '\r';
      previous = &p->left;
      block += "KPX ";
      block += p->left;
      block += ' ';
      block += p->right;
      block += ' ';
      integer(p->value);
      block += '\r';
    }
    block += "EndKernPairs\r";
    out << block;
    line("EndKernData");
  }
  line("EndFontMetrics");
  if (clamped)
    logLine("AFM output: " + std::to_string(clamped) + " value(s) outside 32 bits were held at the nearest end");
}

void writeInf(const AFMData& data, std::ostream& out) {
  auto line = [&](const std::string& text) { out << text << '\r'; };
  auto stringLine = [&](const char* key, const std::string& text) {
    const std::string clean = ku::cleanNameText(text);
    if (!clean.empty())
      line(std::string(key) + " (" + clean + ")");
  };
  stringLine("FontName", data.fontName);
  stringLine("FullName", data.fullName);
  stringLine("AppleName", data.appleName);
  stringLine("FamilyName", data.familyName);
  stringLine("Version", data.version);
  if (data.fixedPitch)
    line("IsFixedPitch true");
  if (data.encodingKind == 2 && data.windowsCharSet == 238) {
    line("CharacterSet (ce.cs)");
    line("Encoding (ce.enc)");
    line("Pi true");
  } else if (data.encodingKind == 2 && data.windowsCharSet == 204) {
    line(data.italic ? "CharacterSet (cyrillicit.cs)" : "CharacterSet (cyrillicreg.cs)");
    line("Encoding (cyrillic.enc)");
    line("Pi true");
  } else if (data.encodingKind == 2) {
    line("CharacterSet (custom)");
    line("Encoding (SpecificEncoding)");
    line(data.windowsCharSet == 0 ? "Pi false" : "Pi true");
  } else {
    line("CharacterSet (isoadobe)");
    line("Encoding (StandardEncoding)");
    line("Pi false");
  }
  line("ItalicAngle " + (data.italicAngle != 0 ? number(data.italicAngle) : std::string("0")));
  line("CapHeight " + std::to_string(data.capHeight));
  line("UnderlinePosition " + std::to_string(data.underlinePosition));
  line("UnderlineThickness " + std::to_string(data.underlineThickness));
  if (!data.verticalStems.empty())
    line("StemWidth " + number(data.verticalStems.front().width));
  line(std::string("Serif ") + (data.serif ? "true" : "false"));
  if (!data.menuName.empty()) {
    line("MSMenuName (" + data.menuName + ")");
    line("VPMenuName (" + data.menuName + ")");
    line("WORDMenuName (" + data.menuName + ")");
  }
  if (data.appleFondId != 0)
    line("AppleFONDID " + std::to_string(data.appleFondId));
  const char* style = data.bold && data.italic ? "T" : data.bold ? "B" : data.italic ? "I" : "N";
  line(std::string("VPStyle (") + style + ")");
  line("WindowsCharSet " + std::to_string(data.windowsCharSet));
  line("WindowsFirstChar 32");
  line("WindowsLastChar 255");
}

}  // namespace t1

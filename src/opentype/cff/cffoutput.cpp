#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <string_view>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/programlog.h"
#include "opentype/cff/cffimpl.h"
#include "opentype/cff/tcff.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "postscript/cffdata.h"
#include "postscript/picturetrace.h"
#include "postscript/cffdict.h"
#include "postscript/charstring.h"

// The write side of the 'CFF ' table (CffImpl's reading is cffimpl.cpp).

namespace ot {

namespace {

constexpr uint32_t kMaxGlyphs = 0xFFFF;

using ku::roundHalfAway;
int32_t toInt32(double value) { return ku::saturateInt32(value); }

int16_t toInt16(double value) {
  return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// More glyphs than glyph indices can count: logged, Exception 24.
void requireGlyphCount(size_t count) {
  if (count <= kMaxGlyphs) return;
  logLine("CFF output: " + std::to_string(count) + " glyphs, more than a font can hold");
  throw Exception(Exception::kCountMismatch);
}

ps::Charstring dictWriter() {
  ps::Charstring dict;
  dict.dict = true;
  return dict;
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The output must stand where the layout planned the next section.
void expectOffset(const std::vector<uint8_t>& out, uint32_t planned) {
  if (out.size() != planned) throw Exception(Exception::kCffSectionOffset);
}

}  // namespace

// ---------------------------------------------------------------------------
// Widths and charset

void chooseCffWidths(const std::map<int32_t, uint32_t>& widthCounts, double& defaultWidthX,
                     double& nominalWidthX) {
  if (widthCounts.empty()) {
    defaultWidthX = 0;
    nominalWidthX = 0;
    return;
  }
  if (widthCounts.size() == 1) {
    defaultWidthX = widthCounts.begin()->first;
    return;
  }
  // Sizes in 64 bits: counts times sizes of a large font would not fit
  // 32 bits only in theory, but the sums must never wrap.
  int64_t baseCost = 0;
  for (const auto& [w, count] : widthCounts) {
    if (w != 0) baseCost += int64_t(count) * ps::numberSize(w);
  }
  // Every width in turn is tried as the nominal one (plus 107, so that it
  // takes the one-byte range's top). The operand sizes are 1, 2 or 3 bytes
  // by distance from the nominal width, so each try counts the widths in
  // the two distance ranges by binary search, and the default width is the
  // one whose operands weigh most: the first width of greatest weight in
  // each range, found in a sparse table. Linear-logarithmic in the number
  // of distinct widths; the pair found is the one trying every default
  // with every nominal width would find.
  const size_t count = widthCounts.size();
  std::vector<int64_t> widths, prefix{0};
  std::vector<uint32_t> counts;
  widths.reserve(count);
  counts.reserve(count);
  prefix.reserve(count + 1);
  for (const auto& [w, n] : widthCounts) {
    widths.push_back(w);
    counts.push_back(n);
    prefix.push_back(prefix.back() + n);
  }
  // heaviest[k][i]: the index of the first largest count in [i, i + 2^k).
  std::vector<std::vector<uint32_t>> heaviest(1, std::vector<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) heaviest[0][i] = uint32_t(i);
  for (size_t k = 1; (size_t(1) << k) <= count; ++k) {
    const std::vector<uint32_t>& below = heaviest[k - 1];
    std::vector<uint32_t> level(count - (size_t(1) << k) + 1);
    for (size_t i = 0; i < level.size(); ++i) {
      const uint32_t a = below[i], b = below[i + (size_t(1) << (k - 1))];
      level[i] = counts[b] > counts[a] ? b : a;
    }
    heaviest.push_back(std::move(level));
  }
  // The first index of largest count in [from, to), or `count` for none.
  auto heaviestIn = [&](size_t from, size_t to) -> size_t {
    if (from >= to) return count;
    size_t k = 0;
    while ((size_t(2) << k) <= to - from) ++k;
    const uint32_t a = heaviest[k][from], b = heaviest[k][to - (size_t(1) << k)];
    return counts[b] > counts[a] ? b : a;
  };
  auto firstAtLeast = [&](int64_t v) {
    return size_t(std::lower_bound(widths.begin(), widths.end(), v) - widths.begin());
  };
  int64_t best = baseCost;
  bool found = false;
  int64_t bestDefault = 0, bestNominal = 0;
  for (size_t j = 0; j < count; ++j) {
    const int64_t nominal = widths[j] + 107;
    // Widths within 107 of the nominal take one byte, within 1131 two,
    // the others three.
    const size_t near0 = firstAtLeast(nominal - 107), near1 = firstAtLeast(nominal + 108);
    const size_t mid0 = firstAtLeast(nominal - 1131), mid1 = firstAtLeast(nominal + 1132);
    const int64_t all = 3 * prefix[count] - (prefix[mid1] - prefix[mid0]) - (prefix[near1] - prefix[near0]);
    // The default saves its operands: the most, the first width on ties.
    size_t choice = count;
    int64_t saved = -1;
    auto consider = [&](size_t index, int64_t size) {
      if (index == count) return;
      const int64_t v = int64_t(counts[index]) * size;
      if (v > saved || (v == saved && index < choice)) {
        saved = v;
        choice = index;
      }
    };
    consider(heaviestIn(0, mid0), 3);
    consider(heaviestIn(mid1, count), 3);
    consider(heaviestIn(mid0, near0), 2);
    consider(heaviestIn(near1, mid1), 2);
    consider(heaviestIn(near0, near1), 1);
    const int64_t cost = all - saved;
    if (cost < best) {
      best = cost;
      bestDefault = widths[choice];
      bestNominal = nominal;
      found = true;
    }
  }
  if (!found) return;
  auto dictSize = [](int64_t v) {
    return v == 0 ? 0 : ps::integerSize(toInt32(double(v))) + 1;
  };
  int64_t overhead = dictSize(bestDefault) + dictSize(bestNominal);
  if (best + overhead < baseCost) {
    defaultWidthX = double(bestDefault);
    nominalWidthX = double(bestNominal);
  }
}

std::vector<uint8_t> cffCharset(const std::vector<uint16_t>& sids) {
  struct Range {
    uint16_t first;
    uint32_t left;
  };
  std::vector<Range> ranges;
  for (size_t i = 1; i < sids.size(); ++i) {
    if (!ranges.empty() && uint32_t(ranges.back().first) + ranges.back().left + 1 == sids[i])
      ++ranges.back().left;
    else
      ranges.push_back({sids[i], 0});
  }
  bool wide = std::any_of(ranges.begin(), ranges.end(), [](const Range& r) { return r.left > 255; });
  size_t rangeSize = ranges.size() * (wide ? 4 : 3) + 1;
  size_t listSize = sids.empty() ? 1 : 2 * sids.size() - 1;

  std::vector<uint8_t> out;
  if (listSize < rangeSize) {
    out.push_back(0);
    for (size_t i = 1; i < sids.size(); ++i) putU16(out, sids[i]);
    return out;
  }
  out.push_back(wide ? 2 : 1);
  for (const Range& r : ranges) {
    putU16(out, r.first);
    if (wide)
      putU16(out, r.left);
    else
      out.push_back(static_cast<uint8_t>(r.left));
  }
  return out;
}

std::vector<uint8_t> cffCidCharset(size_t glyphCount) {
  std::vector<uint8_t> out{2};
  if (glyphCount < 2) return out;
  putU16(out, 1);
  putU16(out, static_cast<uint32_t>(glyphCount - 2));
  return out;
}

// ---------------------------------------------------------------------------
// Preparing

bool CffImpl::placeNotdef(std::vector<ku::Glyph*>& glyphs, double unitsPerEm) {
  auto isNotdef = [](const ku::Glyph* g) { return g && g->name == ".notdef"; };
  auto it = std::find_if(glyphs.begin(), glyphs.end(), isNotdef);
  // (An empty list has begin == end: it still needs its .notdef.)
  if (it != glyphs.end() && it == glyphs.begin()) return false;
  if (it != glyphs.end()) {
    // CFF names glyph 0 .notdef whatever the charset says: the font's own
    // .notdef goes there rather than a second one.
    std::rotate(glyphs.begin(), it, it + 1);
    return true;
  }
  auto* notdef = new ku::Glyph();
  notdef->name = ".notdef";
  notdef->advance.x = unitsPerEm / 2;
  glyphs.insert(glyphs.begin(), notdef);
  return true;
}

void CffImpl::setOptions(const ku::Options::OpenType* options) {
  roundIntegers_ = !options || options->roundIntegers;
  fixDirection_ = options && options->fixDirection;
}

uint16_t CffImpl::sid(const std::string& text) {
  auto it = nameIds.find(text);
  if (it != nameIds.end()) return it->second;
  auto id = static_cast<uint16_t>(kCffStandardStringCount + strings.count());
  nameIds.emplace(text, id);
  strings.addString(text);
  return id;
}

void CffImpl::prepare(bool quiet) {
  const std::vector<ku::Glyph*>& glyphs = table->glyphs;
  requireGlyphCount(glyphs.size());
  glyphCount_ = glyphs.size();
  nameIds.clear();
  for (unsigned k = 0; k < kCffStandardStringCount; ++k) nameIds.emplace(cffStandardStrings[k], uint16_t(k));
  strings.clear();
  sids.assign(glyphCount_, 0);
  bool& cidKeyed = table->cidKeyed;
  cidKeyed = glyphCount_ > kCffCidGlyphThreshold;

  if (cidKeyed) {
    for (size_t i = 0; i < glyphCount_; ++i) sids[i] = static_cast<uint16_t>(i);
  } else {
    // A glyph without a name still needs a string of its own: an id that
    // names no string makes the table unreadable.
    std::set<std::string> taken;
    for (const ku::Glyph* g : glyphs) {
      if (g && !g->name.empty()) taken.insert(g->name);
    }
    for (size_t i = 0; i < glyphCount_; ++i) {
      const ku::Glyph* g = glyphs[i];
      std::string name = g ? g->name : std::string();
      if (name.empty()) {
        name = "glyph" + std::to_string(i);
        for (int k = 1; taken.count(name); ++k) name = "glyph" + std::to_string(i) + "." + std::to_string(k);
        taken.insert(name);
      }
      sids[i] = sid(name);
    }
  }

  encoder.glyphBuffers.clear();
  encoder.charstrings.clear();
  encoder.localSubroutines.clear();
  encoder.fontBox = ku::Rect();
  encoder.setFlags(true, true, true);
  encoder.setPrecision(roundIntegers_ ? 0 : 1);
  encoder.setFixDirection(fixDirection_);
  encoder.setMatrix(matrix);
  encoder.setCidKeyed(cidKeyed);

  std::map<int32_t, uint32_t> widthCounts;
  for (const ku::Glyph* g : glyphs) {
    if (g && !g->name.empty()) ++widthCounts[toInt32(roundHalfAway(g->advance.x * matrix.a))];
  }
  chooseCffWidths(widthCounts, defaultWidthX, nominalWidthX);
  encoder.setWidths(defaultWidthX, nominalWidthX);

  bool console = !quiet && glyphCount_ > kCffCidGlyphThreshold;
  if (console) std::cout << "Preparing glyphs  : " << std::flush;
  // Pictures become outlines: glyphs with traced pictures are encoded from
  // copies that hold the traces in place of the pictures.
  std::vector<ku::Glyph*> drawn(glyphs.begin(), glyphs.end());
  std::vector<ku::Ref<ku::Glyph>> tracedCopies;
  if (!fontFile || !fontFile->exportOptions || fontFile->exportOptions->tracePictures) {
    const std::vector<const ku::Glyph*> sources(glyphs.begin(), glyphs.end());
    std::vector<std::vector<ps::TracedShape>> traced = ps::traceGlyphPictures(sources, "OpenType output ('CFF ' table)");
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (traced[i].empty()) continue;
      auto copy = ku::Ref<ku::Glyph>::adopt(new ku::Glyph(*glyphs[i], ku::Glyph::ShareData()));
      copy->name = glyphs[i]->name;
      ku::KumoData* data = copy->findKumoData();
      ku::Layer* layer = data->findLayer("Body");
      if (!layer) layer = &data->editLayers().front();
      for (ps::TracedShape& t : traced[i]) layer->shapes[t.index] = std::move(t.outline);
      data->updated();
      drawn[i] = copy.get();
      tracedCopies.push_back(std::move(copy));
    }
  }
  // Large or elaborate outlines, and traced pictures, keep the hints they
  // bring.
  double averageNodes = 0, averageContours = 0;
  if (autohinter) ku::GlyphSet(&glyphs).averageCounts(averageNodes, averageContours);
  encoder.setAutohinter(ps::isComplexFont(averageNodes, averageContours, !tracedCopies.empty()) ? nullptr : autohinter);
  const ku::GlyphSet set(&drawn);
  // A missing glyph is written as an empty one: every charstring must at
  // least end the glyph.
  const ku::Glyph emptyGlyph;
  encoder.addGlyphs(drawn, &emptyGlyph, &set);
  if (console) std::cout << std::string((glyphCount_ + 999) / 1000, '-') << std::endl;
  encoder.finish();
  for (auto& charstring : encoder.charstrings) {
    if (charstring->bytes.empty()) charstring->putOperator(14);
  }
  prepared_ = true;
}

// The font name of the Name INDEX and FontName: CFF readers refuse the
// whole table over a name with other characters.
std::string CffImpl::postScriptName() const { return ku::cleanPostScriptName(table->names.postScriptName); }

std::vector<uint8_t> CffImpl::topDict(uint32_t charsetOffset, uint32_t charStringsOffset, uint32_t privateSize,
                                      uint32_t privateOffset, uint32_t fdArrayOffset, uint32_t fdSelectOffset) {
  using namespace ps::dict;
  const tCff& t = *table;
  const ku::Style::Names& names = t.names;
  const ku::Style::Metrics& metrics = t.metrics;
  ps::Charstring d = dictWriter();
  auto putString = [&](const std::string& text, int32_t op) {
    if (text.empty()) return;
    d.putInteger(sid(text));
    d.putOperator(op);
  };
  if (t.cidKeyed) {
    d.putInteger(sid("Adobe"));
    d.putInteger(sid("GB1"));
    d.putInteger(5);
    d.putOperator(kROS);
  }
  putString(names.getName("version"), kVersion);
  putString(names.getName("copyright"), kNotice);
  putString(names.fullName, kFullName);
  putString(names.family, kFamilyName);
  putString(names.weight, kWeight);
  if (t.flags.monospaced) {
    d.putInteger(1);
    d.putOperator(kIsFixedPitch);
  }
  d.putEntry(kItalicAngle, metrics.italicAngle, kDefaultItalicAngle);
  d.putEntry(kUnderlinePosition, metrics.underlinePosition - metrics.underlineThickness / 2,
             kDefaultUnderlinePosition);
  d.putEntry(kUnderlineThickness, metrics.underlineThickness, kDefaultUnderlineThickness);

  double upm = metrics.unitsPerEm > 0 ? metrics.unitsPerEm : 1000;
  const ku::Matrix& m = metrics.matrix;
  const double fontMatrix[6] = {m.a / upm, m.b / upm, m.c / upm, m.d / upm, m.e / upm, m.f / upm};
  if (!std::equal(fontMatrix, fontMatrix + 6, kDefaultFontMatrix)) {
    for (double v : fontMatrix) d.putNumber(v);
    d.putOperator(kFontMatrix);
  }
  const ku::Rect& box = encoder.fontBox;
  if (box.isValid()) {
    d.putNumber(std::floor(box.x0));
    d.putNumber(std::floor(box.y0));
    d.putNumber(std::ceil(box.x1));
    d.putNumber(std::ceil(box.y1));
    d.putOperator(kFontBBox);
  }
  if (t.cidKeyed) d.putEntry(kCIDCount, double(glyphCount_), kDefaultCIDCount);

  d.putInteger(toInt32(charsetOffset));
  d.putOperator(kCharset);
  d.putInteger(toInt32(charStringsOffset));
  d.putOperator(kCharStrings);
  if (t.cidKeyed) {
    d.putInteger(toInt32(fdArrayOffset));
    d.putOperator(kFDArray);
    d.putInteger(toInt32(fdSelectOffset));
    d.putOperator(kFDSelect);
  } else {
    d.putInteger(toInt32(privateSize));
    d.putInteger(toInt32(privateOffset));
    d.putOperator(kPrivate);
  }
  return d.bytes;
}

std::vector<uint8_t> CffImpl::privateDict() {
  using namespace ps::dict;
  const ku::FontHinting& hinting = table->hinting;
  ps::Charstring d = dictWriter();
  std::vector<double> values;
  hinting.blueValues(values);
  d.putDeltaArray(values, kBlueValues);
  hinting.otherBlues(values);
  d.putDeltaArray(values, kOtherBlues);
  hinting.familyBlues(values);
  d.putDeltaArray(values, kFamilyBlues);
  hinting.familyOtherBlues(values);
  d.putDeltaArray(values, kFamilyOtherBlues);

  std::vector<double> snapH, snapV;
  ku::FontHinting::stemSnap(snapH, hinting.psHorizontalStems);
  ku::FontHinting::stemSnap(snapV, hinting.psVerticalStems);
  // The font's own dominant stems when it came with them (a CFF or MWF
  // source); otherwise the narrowest stem of each list. The narrowest is
  // rarely the dominant one, and rasterisers scale their stem darkening by
  // StdVW, so a known value is kept as it was.
  d.putEntry(kStdHW, hinting.stdHW != 0 || snapH.empty() ? hinting.stdHW : snapH.front(), 0);
  d.putEntry(kStdVW, hinting.stdVW != 0 || snapV.empty() ? hinting.stdVW : snapV.front(), 0);
  if (snapH.size() >= 2) d.putDeltaArray(snapH, kStemSnapH);
  if (snapV.size() >= 2) d.putDeltaArray(snapV, kStemSnapV);
  d.putEntry(kBlueScale, hinting.blueScale, kDefaultBlueScale);
  d.putEntry(kBlueShift, hinting.blueShift, kDefaultBlueShift);
  d.putEntry(kBlueFuzz, hinting.blueFuzz, kDefaultBlueFuzz);
  if (hinting.forceBold) {
    d.putInteger(1);
    d.putOperator(kForceBold);
  }
  d.putEntry(kDefaultWidthX, defaultWidthX, 0);
  d.putEntry(kNominalWidthX, nominalWidthX, 0);

  putSubrsAtEnd(d);
  return d.bytes;
}

std::vector<uint8_t> CffImpl::fontDict(uint32_t privateSize, uint32_t privateOffset) {
  using namespace ps::dict;
  ps::Charstring d = dictWriter();
  std::string name = postScriptName();
  d.putInteger(sid(name));
  d.putOperator(kFontName);
  d.putInteger(toInt32(privateSize));
  d.putInteger(toInt32(privateOffset));
  d.putOperator(kPrivate);
  return d.bytes;
}

std::vector<uint8_t> layoutCff(const CffSections& in) {
  const bool cidKeyed = in.cidKeyed;
  std::vector<uint8_t> fdSelect;
  if (cidKeyed) {
    fdSelect = {3, 0, 1, 0, 0, 0};
    putU16(fdSelect, static_cast<uint32_t>(in.glyphCount));
  }
  const auto privateSize = static_cast<uint32_t>(in.privateDict.size());
  const size_t charStringIndexSize = in.charStrings ? cffIndexSize(*in.charStrings) : in.charStringIndex.size();

  // The offsets are operands of the Top DICT (and of the Font DICT), whose
  // sizes move the sections after them: repeat until nothing moves.
  uint32_t charsetOffset = 0, fdSelectOffset = 0, charStringsOffset = 0, fdArrayOffset = 0, privateOffset = 0;
  uint32_t stringOffset = 0;
  std::vector<uint8_t> topBytes, fdArrayBytes;
  bool settled = false;
  for (int round = 0; round < kMaxCffLayoutRounds && !settled; ++round) {
    CffIndex topIndex;
    topIndex.addBytes(in.topDict(charsetOffset, charStringsOffset, privateSize, privateOffset, fdArrayOffset,
                                 fdSelectOffset));
    topBytes = topIndex.bytes();
    fdArrayBytes.clear();
    if (cidKeyed) {
      CffIndex fdArray;
      fdArray.addBytes(in.fontDict(privateSize, privateOffset));
      fdArrayBytes = fdArray.bytes();
    }
    uint64_t position = 4 + in.nameIndex.size() + topBytes.size();
    stringOffset = static_cast<uint32_t>(position);
    position += in.stringIndex.size() + in.globalSubrIndex.size();
    const uint64_t newCharset = position;
    position += in.charset.size();
    const uint64_t newFdSelect = cidKeyed ? position : 0;
    position += fdSelect.size();
    const uint64_t newCharStrings = position;
    position += charStringIndexSize;
    const uint64_t newFdArray = cidKeyed ? position : 0;
    position += fdArrayBytes.size();
    const uint64_t newPrivate = position;
    if (newPrivate + privateSize + in.localSubrIndex.size() > std::numeric_limits<int32_t>::max()) {
      logLine("CFF output: table larger than 2 GiB");
      throw Exception(Exception::kCffSectionOffset);
    }
    settled = newCharset == charsetOffset && newFdSelect == fdSelectOffset && newCharStrings == charStringsOffset &&
              newFdArray == fdArrayOffset && newPrivate == privateOffset;
    charsetOffset = static_cast<uint32_t>(newCharset);
    fdSelectOffset = static_cast<uint32_t>(newFdSelect);
    charStringsOffset = static_cast<uint32_t>(newCharStrings);
    fdArrayOffset = static_cast<uint32_t>(newFdArray);
    privateOffset = static_cast<uint32_t>(newPrivate);
  }
  if (!settled) throw Exception(Exception::kCffSectionOffset);

  std::vector<uint8_t> out;
  out.reserve(privateOffset + privateSize + in.localSubrIndex.size());
  out.push_back(in.majorVersion);
  out.push_back(in.minorVersion);
  out.push_back(4);  // hdrSize
  out.push_back(1);  // offSize
  append(out, in.nameIndex);
  append(out, topBytes);
  expectOffset(out, stringOffset);
  append(out, in.stringIndex);
  append(out, in.globalSubrIndex);
  expectOffset(out, charsetOffset);
  append(out, in.charset);
  if (cidKeyed) {
    expectOffset(out, fdSelectOffset);
    append(out, fdSelect);
  }
  expectOffset(out, charStringsOffset);
  if (in.charStrings)
    appendCffIndex(out, *in.charStrings);
  else
    append(out, in.charStringIndex);
  if (cidKeyed) {
    expectOffset(out, fdArrayOffset);
    append(out, fdArrayBytes);
  }
  expectOffset(out, privateOffset);
  append(out, in.privateDict);
  expectOffset(out, privateOffset + privateSize);
  append(out, in.localSubrIndex);
  return out;
}

void putSubrsAtEnd(ps::Charstring& dict) {
  // The local Subrs INDEX follows the Private DICT directly, so the Subrs
  // operand is the DICT's own size, which depends on the operand's width.
  const size_t base = dict.bytes.size();
  size_t size = base + 2;
  for (size_t next; (next = base + ps::integerSize(toInt32(double(size))) + 1) != size;) size = next;
  dict.putInteger(toInt32(double(size)));
  dict.putOperator(ps::dict::kSubrs);
}

std::vector<uint8_t> CffImpl::layout() {
  if (!prepared_) throw Exception(Exception::kNoCffGlyphs);
  const bool cidKeyed = table->cidKeyed;
  const ku::Style::Names& names = table->names;

  // Strings first: every string operand is entered in the String INDEX
  // before its size is known.
  topDict(0, 0, 0, 0, 0, 0);
  if (cidKeyed) fontDict(0, 0);

  CffIndex nameIndex;
  const std::string fontName = postScriptName();
  if (!names.postScriptName.empty() && fontName != names.postScriptName)
    logLine("CFF output: the PostScript name holds characters a CFF font name cannot; written as \"" + fontName +
            "\"");
  nameIndex.addString(fontName);
  CffSections sections;
  sections.majorVersion = table->majorVersion;
  sections.minorVersion = table->minorVersion;
  sections.cidKeyed = cidKeyed;
  sections.glyphCount = glyphCount_;
  sections.nameIndex = nameIndex.bytes();
  sections.stringIndex = strings.bytes();
  sections.globalSubrIndex = CffIndex().bytes();
  sections.charset = cidKeyed ? cffCidCharset(glyphCount_) : cffCharset(sids);
  CffIndex charStringIndex(encoder.charstringsSize());
  for (const auto& charstring : encoder.charstrings) charStringIndex.addBytes(charstring->bytes);
  sections.charStringIndex = charStringIndex.bytes();
  sections.privateDict = privateDict();
  CffIndex subrIndex;
  for (const auto& subroutine : encoder.localSubroutines) subrIndex.addBytes(subroutine);
  sections.localSubrIndex = subrIndex.bytes();
  sections.topDict = [this](uint32_t charset, uint32_t charStrings, uint32_t privateSize, uint32_t privateOffset,
                            uint32_t fdArray, uint32_t fdSelect) {
    return topDict(charset, charStrings, privateSize, privateOffset, fdArray, fdSelect);
  };
  sections.fontDict = [this](uint32_t privateSize, uint32_t privateOffset) {
    return fontDict(privateSize, privateOffset);
  };
  return layoutCff(sections);
}


// ---------------------------------------------------------------------------
// recalc and put

void CffImpl::recalc() {
  tCff& t = *table;
  if (!fontFile) throw Exception(Exception::kNoMaxp);
  auto& maxp = fontFile->requirePrepared<tMaxp>("maxp", Exception::kNoMaxp);
  auto& head = fontFile->requirePrepared<tHead>("head", Exception::kNoHead);

  placeNotdef(t.glyphs, t.metrics.unitsPerEm);
  requireGlyphCount(t.glyphs.size());
  t.measured = ku::MeasuredGlyphs();
  if (useCffBuilder && compileWithBuilder()) {
    prepared_ = false;
    t.setGlyphCountAndFontBox(maxp, head);
    return;
  }
  const ku::Options::OpenType* options = fontFile->exportOptions;
  setOptions(options);
  prepare(!options || options->quiet);
  compiled = layout();
  t.setGlyphCountAndFontBox(maxp, head);
}

void CffImpl::put(Stream* stream) {
  Stream& out = table->outputStream(stream);
  out.requireOutput();
  // An OpenType font whose CFF table is empty has no outlines at all:
  // never write one. (The font file recalculates the table before it is
  // put; a recalculation here would change 'maxp' and 'head' while the
  // file is compiled.)
  if (compiled.empty()) throw Exception(Exception::kNoCffGlyphs);
  out.write(compiled.data(), compiled.size());
}

void tCff::setGlyphCountAndFontBox(tMaxp& maxp, tHead& head) const {
  requireGlyphCount(glyphs.size());
  maxp.numGlyphs = static_cast<uint16_t>(glyphs.size());
  const ku::Rect& box = fontBox();
  if (box.isValid()) {
    head.xMin = toInt16(std::floor(box.x0));
    head.yMin = toInt16(std::floor(box.y0));
    head.xMax = toInt16(std::ceil(box.x1));
    head.yMax = toInt16(std::ceil(box.y1));
  }
}

}  // namespace ot

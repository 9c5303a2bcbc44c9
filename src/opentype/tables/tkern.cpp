#include "opentype/tables/tkern.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/scripttags.h"
#include "model/font.h"
#include "model/inputbudget.h"
#include "model/glyph.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"

namespace ot {

namespace {

constexpr uint32_t kOpenTypeSubtableHeader = 6;  // version, length, coverage
constexpr uint32_t kAppleSubtableHeader = 8;     // length (32-bit), coverage, tupleIndex
constexpr uint32_t kFormat0Head = 8;             // nPairs and the three search fields
constexpr uint32_t kPairSize = 6;
constexpr uint32_t kFormat2Head = 8;  // rowWidth and three offsets
constexpr uint32_t kFormat3Head = 6;  // glyphCount, three counts, flags
int16_t roundValue(double v, std::size_t& clamped) { return ku::clampTo<int16_t>(ku::roundHalfAway(v), clamped); }

}  // namespace

// --- pair orders and the script-aware selection -------------------------------

bool comparePairsByGlyphIndices(const ot_layout::GlyphOrder& order, const ku::KerningIDPair& a,
                                const ku::KerningIDPair& b) {
  const uint16_t aLeft = order.getGlyphIndex(a.left), bLeft = order.getGlyphIndex(b.left);
  if (aLeft != bLeft) return aLeft < bLeft;
  return order.getGlyphIndex(a.right) < order.getGlyphIndex(b.right);
}

void sortPairsByGlyphIndices(const ot_layout::GlyphOrder& order, std::vector<ku::KerningIDPair>& pairs) {
  // Each glyph's index is looked up once, not at every comparison; the
  // keys are unique as the pairs are, so the order is the comparison's.
  std::vector<std::uint64_t> keys(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    keys[i] = (std::uint64_t(order.getGlyphIndex(pairs[i].left)) << 48) |
              (std::uint64_t(order.getGlyphIndex(pairs[i].right)) << 32) | i;
  std::sort(keys.begin(), keys.end());
  std::vector<ku::KerningIDPair> sorted;
  sorted.reserve(pairs.size());
  for (std::uint64_t key : keys) sorted.push_back(pairs[key & 0xFFFFFFFFu]);
  pairs.swap(sorted);
}

bool comparePairsByAbsValue(const ku::KerningIDPair& a, const ku::KerningIDPair& b) {
  return std::fabs(a.value) > std::fabs(b.value);
}

bool comparePairsByValueWithScriptInfo(const GlyphICUInfoMap& info, const ku::KerningIDPair& a,
                                       const ku::KerningIDPair& b) {
  auto effective = [&info](const ku::KerningIDPair& p) {
    return info.count(p.left) && info.count(p.right) ? std::fabs(p.value) : 0.0;
  };
  return effective(a) > effective(b);
}

bool resolveGlyphICUInfo(uint32_t id, ku::Font& font, GlyphICUInfoMap& info) {
  // Alternates and small capitals (a.sc.alt) have no code point of their
  // own; they count for the script of the character they vary.
  std::string name = ot_layout::glyphNameById(id);
  while (!name.empty()) {
    const ku::Glyph* glyph = font.findGlyph(name);
    if (glyph && !glyph->unicodes.empty()) {
      info[id] = GlyphICUInfo{glyph->unicodes.front()};
      return true;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) break;
    name.erase(dot);
  }
  return false;
}

}  // namespace ot

// --- format 0 body ----------------------------------------------------------------

namespace ot_layout {

uint32_t KernTableFormat0Impl::get(ot::Reader& in, std::vector<KernValue>& values) {
  if (in.left() < ot::kFormat0Head) return ot::kFormat0Head;
  const uint16_t nPairs = in.u16();
  in.skip(6);  // searchRange, entrySelector and rangeShift follow from nPairs
  const std::size_t fit = std::min<std::size_t>(nPairs, in.left() / ot::kPairSize);
  values.reserve(values.size() + fit);
  for (std::size_t i = 0; i < fit; ++i) {
    const uint16_t left = in.u16(), right = in.u16();
    values.push_back(KernValue{left, right, in.s16()});
  }
  return ot::kFormat0Head + uint32_t(nPairs) * ot::kPairSize;
}

void KernTableFormat0Impl::put(ot::Stream& out, const ku::KerningIDPair* pairs, std::size_t count,
                               const GlyphOrder& order) {
  if (count > ot::tKern::kMaxSubtablePairs) throw ot::Exception(ot::Exception::kWriteFailed);
  const auto nPairs = static_cast<uint16_t>(count);
  uint16_t power = 0, entrySelector = 0;
  if (nPairs > 0) {
    power = 1;
    while (power * 2 <= nPairs) {
      power = static_cast<uint16_t>(power * 2);
      ++entrySelector;
    }
  }
  const auto searchRange = static_cast<uint16_t>(ot::kPairSize * power);
  out.putUShort(nPairs);
  out.putUShort(searchRange);
  out.putUShort(entrySelector);
  out.putUShort(static_cast<uint16_t>(ot::kPairSize * nPairs - searchRange));
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    out.putUShort(order.getGlyphIndex(pairs[i].left));
    out.putUShort(order.getGlyphIndex(pairs[i].right));
    out.putShort(ot::roundValue(pairs[i].value, clamped));
  }
  if (clamped)
    logLine("kern: " + std::to_string(clamped) + " pair value(s) outside 16 bits were held at the nearest end");
}

}  // namespace ot_layout

// --- the table ---------------------------------------------------------------------

namespace ot {

void tKern::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  const Reader table = bytes.reader();
  values.clear();
  classTables.clear();
  Reader in = table;
  in.need(4);
  const uint16_t version = in.u16();
  uint64_t nTables = in.u16();
  // Apple's header has a 32-bit version 1.0 whose first half reads as 1.
  const bool apple = version == 1;
  if (apple) nTables = in.u32();
  uint64_t position = in.pos();
  const uint64_t end = table.size();
  const uint32_t headerSize = apple ? kAppleSubtableHeader : kOpenTypeSubtableHeader;
  for (uint64_t i = 0; i < nTables; ++i) {
    const auto number = static_cast<uint32_t>(i + 1);
    if (end - position < headerSize) {
      logLine("kern: the table ends after " + std::to_string(i) + " of its " + std::to_string(nTables) +
              " subtables");
      break;
    }
    const uint64_t subtableLength = getSubtable(table.sub(position), apple, number);
    if (subtableLength == 0) break;
    position += subtableLength;
  }
  state = kRead;
}

uint64_t tKern::getSubtable(Reader in, bool apple, uint32_t number) {
  const uint64_t available = in.size();
  uint32_t headerSize, statedLength;
  unsigned format;
  if (apple) {
    headerSize = kAppleSubtableHeader;
    statedLength = in.u32();
    format = in.u16() & 0xFF;  // coverage: format in the low byte
    in.skip(2);                // tupleIndex
  } else {
    headerSize = kOpenTypeSubtableHeader;
    in.skip(2);  // version
    statedLength = in.u16();
    format = in.u16() >> 8;  // coverage: format in the high byte
  }
  // Direction and cross-stream bits are not looked at: every subtable's
  // pairs are kept alike.
  if (format > 3) throw Exception(Exception::kBadSubtableFormat);

  if (format == 0) {
    ot_layout::KernTableFormat0Impl body;
    const uint64_t pairsLength = headerSize + uint64_t(body.get(in, values));
    if (pairsLength > available) {
      logLine("kern: subtable " + std::to_string(number) +
              " runs past the end of the table; its pairs that fit were kept, later subtables are ignored");
      return 0;
    }
    // The next subtable starts where the stated length says: a subtable may
    // be padded after its pairs. A stated length shorter than the pairs is
    // not trusted: with more than 10920 pairs it no longer fits 16 bits (fonts
    // that carry such subtables exist), and a damaged one would step back into
    // the pairs.
    if (statedLength >= pairsLength && statedLength <= available) return statedLength;
    return pairsLength;
  }

  if (statedLength < headerSize || statedLength > available) {
    // A length of 0 would read the same subtable again and again; one past
    // the end would read whatever follows the table.
    logLine("kern: subtable " + std::to_string(number) + " has the length " + std::to_string(statedLength) +
            ", which does not fit the table; it and later subtables are ignored");
    return 0;
  }
  // Format 1 (a state machine) gives no pairs here.
  if (format == 2) readFormat2(in.sub(0, statedLength), headerSize, number);
  if (format == 3) readFormat3(in.sub(headerSize, statedLength - headerSize), number);
  return statedLength;
}

void tKern::readFormat2(Reader in, uint32_t headerSize, uint32_t number) {
  auto skip = [number](const std::string& why) {
    logLine("kern: subtable " + std::to_string(number) + " (class kerning) " + why + "; it is ignored");
  };
  if (in.size() < headerSize + kFormat2Head) return skip("is shorter than its header");
  Reader body = in.sub(headerSize);
  body.skip(2);  // rowWidth: the class values are offsets already
  const uint16_t leftTable = body.u16(), rightTable = body.u16(), array = body.u16();
  // A class value is an offset: the left one to a row (from the subtable's
  // start), the right one within it. Equal values make one class; classes
  // count from 1, as a second class 0 stands for every glyph the classes do
  // not list where GPOS is written.
  auto readClasses = [&](uint16_t offset, std::vector<ot_layout::KernClassTable::Member>& members,
                         std::vector<uint16_t>& values) {
    if (!in.hasAt(offset, 4)) return false;
    Reader table = in.sub(offset);
    const uint16_t firstGlyph = table.u16(), nGlyphs = table.u16();
    if (table.left() < 2u * nGlyphs || firstGlyph + uint32_t(nGlyphs) > 0x10000) return false;
    std::map<uint16_t, uint16_t> classes;
    members.reserve(nGlyphs);
    for (uint32_t i = 0; i < nGlyphs; ++i) {
      const uint16_t value = table.u16();
      const auto [at, fresh] = classes.try_emplace(value, static_cast<uint16_t>(classes.size() + 1));
      if (fresh) values.push_back(value);
      members.emplace_back(static_cast<uint16_t>(firstGlyph + i), at->second);
    }
    return true;
  };
  ot_layout::KernClassTable read;
  std::vector<uint16_t> leftValues, rightValues;
  if (!readClasses(leftTable, read.left, leftValues) || !readClasses(rightTable, read.right, rightValues))
    return skip("has a class table outside it");
  // Every class pair is a cell: what it costs is held to the table's size.
  const uint64_t cells = uint64_t(leftValues.size()) * rightValues.size();
  if (!ku::InputBudget(in.size()).charge(cells, "class pairs"))
    return skip("has " + std::to_string(cells) + " class pairs, more than its size allows");
  bool outside = false;
  // Rows may overlap in one array, so that a few kilobytes hold a million
  // cells: the cells are counted first and held in one allocation.
  auto forEachCell = [&](auto&& take) {
    for (std::size_t l = 0; l < leftValues.size(); ++l)
      for (std::size_t r = 0; r < rightValues.size(); ++r) {
        // A value is found as shapers find it: the sum of the two class
        // values counts from the subtable's start and lands on a value of
        // the array (a sum before the array gives none).
        const std::size_t sum = std::size_t(leftValues[l]) + rightValues[r];
        const std::size_t at = sum < array ? 0 : array + (sum - array) / 2 * 2;
        if (sum < array || !in.hasAt(at, 2)) {
          outside = true;
          continue;
        }
        if (const int16_t value = static_cast<int16_t>(in.u16At(at))) take(l, r, value);
      }
  };
  std::size_t count = 0;
  forEachCell([&count](std::size_t, std::size_t, int16_t) { ++count; });
  read.cells.reserve(count);
  forEachCell([&read](std::size_t l, std::size_t r, int16_t value) {
    read.cells.push_back({static_cast<uint16_t>(l + 1), static_cast<uint16_t>(r + 1), double(value)});
  });
  if (outside)
    logLine("kern: subtable " + std::to_string(number) +
            " (class kerning) points outside its values for some class pairs; those pairs are ignored");
  classTables.push_back(std::move(read));
}

void tKern::readFormat3(Reader in, uint32_t number) {
  auto skip = [number](const char* why) {
    logLine("kern: subtable " + std::to_string(number) + " (class kerning) " + why + "; it is ignored");
  };
  if (in.size() < kFormat3Head) return skip("is shorter than its header");
  const uint16_t glyphCount = in.u16();
  const uint8_t kernValueCount = in.u8();
  const uint8_t leftClassCount = in.u8();
  const uint8_t rightClassCount = in.u8();
  in.skip(1);  // flags: none defined
  if (kernValueCount == 0 || leftClassCount == 0 || rightClassCount == 0) return;
  const uint64_t needed = kFormat3Head + 2 * uint64_t(kernValueCount) + 2 * uint64_t(glyphCount) +
                          uint64_t(leftClassCount) * rightClassCount;
  if (needed > in.size()) return skip("is longer than its length");

  std::vector<int16_t> kernValue(kernValueCount);
  for (auto& v : kernValue) v = in.s16();
  const std::span<const uint8_t> leftClass = in.take(glyphCount), rightClass = in.take(glyphCount);
  const std::span<const uint8_t> kernIndex = in.take(std::size_t(leftClassCount) * rightClassCount);

  // The subtable is a class matrix and stays one: every glyph below
  // glyphCount is a member on either side, every class pair a cell. Class
  // values and value indexes come from the file: one outside its array
  // gives no pair. Classes are held one up, as a second class 0 stands for
  // every glyph the classes do not list where GPOS is written.
  ot_layout::KernClassTable read;
  bool outside = false;
  read.left.reserve(glyphCount);
  read.right.reserve(glyphCount);
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    read.left.emplace_back(static_cast<uint16_t>(glyph), leftClass[glyph] + 1u);
    read.right.emplace_back(static_cast<uint16_t>(glyph), rightClass[glyph] + 1u);
    outside = outside || leftClass[glyph] >= leftClassCount || rightClass[glyph] >= rightClassCount;
  }
  read.cells.reserve(static_cast<std::size_t>(std::count_if(kernIndex.begin(), kernIndex.end(), [&](uint8_t index) {
    return index < kernValueCount && kernValue[index] != 0;
  })));
  for (uint16_t left = 0; left < leftClassCount; ++left)
    for (uint16_t right = 0; right < rightClassCount; ++right) {
      const uint8_t index = kernIndex[std::size_t(left) * rightClassCount + right];
      if (index >= kernValueCount) {
        outside = true;
        continue;
      }
      if (kernValue[index] != 0)
        read.cells.push_back({static_cast<uint16_t>(left + 1), static_cast<uint16_t>(right + 1), double(kernValue[index])});
    }
  if (outside)
    logLine("kern: subtable " + std::to_string(number) +
            " (class kerning) refers to classes or values it does not have; those pairs are ignored");
  classTables.push_back(std::move(read));
}

void tKern::recalc() { state = kRecalculated; }

void tKern::setSource(ku::Font* source, const std::shared_ptr<ot_layout::GlyphOrder>* order) {
  font = source;
  glyphOrder = order;
}

const ot_layout::GlyphOrder* tKern::outputOrder() const {
  if (glyphOrder && *glyphOrder) return glyphOrder->get();
  if (fontFile && fontFile->glyphOrder) return fontFile->glyphOrder.get();
  return nullptr;
}

std::vector<ku::KerningIDPair> tKern::writablePairs(const ku::KerningMap& kerning,
                                                    const std::function<bool(const ku::KerningIDPair&)>& usable,
                                                    std::size_t* refused) {
  const ku::Options::OpenType* options = fontFile ? fontFile->exportOptions : nullptr;
  const bool limit = !options || options->kernLimit;
  const bool byScript = font && (!options || options->kernByScript);
  // The table's pairs apply in visual order: a right-to-left pair, kerned
  // in logical order, would kern the wrong neighbours. GPOS carries those.
  std::optional<ot_layout::RightToLeftGlyphs> rightToLeft;
  if (font) rightToLeft.emplace(font);
  // By script, a pair between glyphs of encoded characters ranks by its
  // magnitude and any other pair as 0; among pairs that rank alike the
  // stronger one, then the one walked first, goes first.
  struct Kept {
    double rank = 0, magnitude = 0;
    std::size_t index = 0;
    ku::KerningIDPair pair;
  };
  auto before = [](const Kept& a, const Kept& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.magnitude != b.magnitude) return a.magnitude > b.magnitude;
    return a.index < b.index;
  };
  GlyphICUInfoMap info;
  std::set<std::uint32_t> tried;
  auto encoded = [&](std::uint32_t id) {
    if (tried.insert(id).second) resolveGlyphICUInfo(id, *font, info);
    return info.count(id) != 0;
  };
  // The pairs kept so far; once full, a heap whose front is the one to go
  // first, so that a class table of millions of pairs holds no more.
  std::vector<Kept> kept;
  std::size_t index = 0;
  for (const ku::KerningIDPair& pair : kerning) {
    if (usable && !usable(pair)) {
      if (refused) ++*refused;
      continue;
    }
    if (rightToLeft && rightToLeft->hasPair(pair.left, pair.right)) continue;
    const double magnitude = std::fabs(pair.value);
    Kept next{byScript && encoded(pair.left) && encoded(pair.right) ? magnitude : 0.0, magnitude, index++, pair};
    if (!limit || kept.size() < kMaxSubtablePairs) {
      kept.push_back(next);
      if (limit && kept.size() == kMaxSubtablePairs) std::make_heap(kept.begin(), kept.end(), before);
    } else if (before(next, kept.front())) {
      std::pop_heap(kept.begin(), kept.end(), before);
      kept.back() = next;
      std::push_heap(kept.begin(), kept.end(), before);
    }
  }
  std::vector<ku::KerningIDPair> pairs;
  pairs.reserve(kept.size());
  for (const Kept& k : kept) pairs.push_back(k.pair);
  return pairs;
}

void tKern::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.putUShort(0);

  std::vector<ku::KerningIDPair> pairs;
  const ot_layout::GlyphOrder* order = outputOrder();
  // The pairs as they are now: the font's map may have been replaced since
  // setSource (pairs are shared between copies until changed).
  if (font) {
    logUnlistedKerning(font->features.kerning(), "kern");
    // A pair whose glyph is not in the output has no glyph index; written
    // as glyph 0 it would kern .notdef and could repeat another pair.
    std::size_t missing = 0;
    pairs = writablePairs(
        font->features.kerning(),
        [order](const ku::KerningIDPair& p) { return order && order->hasGlyphId(p.left) && order->hasGlyphId(p.right); },
        &missing);
    if (missing)
      logLine("kern: " + std::to_string(missing) +
              " kerning pair(s) name glyphs that are not in the font and were left out");
  }
  if (order) sortPairsByGlyphIndices(*order, pairs);  // without an order no pair is left

  const std::size_t nTables = (pairs.size() + kMaxSubtablePairs - 1) / kMaxSubtablePairs;
  if (nTables > 0xFFFF) throw Exception(Exception::kWriteFailed);
  out.putUShort(static_cast<uint16_t>(nTables));
  for (std::size_t start = 0; start < pairs.size(); start += kMaxSubtablePairs)
    putSubtable(out, pairs.data() + start, std::min(kMaxSubtablePairs, pairs.size() - start), *order);
  state = kWritten;
}

void tKern::putSubtable(Stream& out, const ku::KerningIDPair* pairs, std::size_t count,
                        const ot_layout::GlyphOrder& order) {
  out.putUShort(0);  // version
  out.putUShort(static_cast<uint16_t>(kOpenTypeSubtableHeader + kFormat0Head + kPairSize * count));
  out.putUShort(1);  // horizontal, format 0
  ot_layout::KernTableFormat0Impl body;
  body.put(out, pairs, count, order);
}

void tKern::addToKerning(const std::vector<ot_layout::KernValue>& values, const ot_layout::GlyphOrder& order,
                         ku::KerningMap& kerning) {
  kerning.add(false, [&](auto&& emit) {
    for (const auto& v : values) {
      const uint32_t left = order.getGlyphId(v.left);
      const uint32_t right = order.getGlyphId(v.right);
      // An index without a glyph name has no id to kern by.
      if (left == 0 || right == 0) continue;
      emit(left, right, v.value);
    }
  });
}

void tKern::addToKerning(const ot_layout::GlyphOrder& order, ku::KerningMap& kerning) {
  addToKerning(values, order, kerning);
  if (classTables.empty()) return;
  auto members = [&order](const std::vector<ot_layout::KernClassTable::Member>& read) {
    std::vector<ku::KerningClasses::Member> result;
    result.reserve(read.size());
    for (const auto& [index, cls] : read)
      // An index without a glyph name has no id to kern by.
      if (const uint32_t id = order.getGlyphId(index)) result.emplace_back(id, cls);
    return result;
  };
  {
    ku::KerningMap::Batch batch(kerning, false);
    // The cells are handed over, not copied: a table may hold millions.
    for (ot_layout::KernClassTable& table : classTables)
      batch.addClasses(std::make_shared<const ku::KerningClasses>(members(table.left), members(table.right),
                                                                  std::move(table.cells)));
  }
  classTables.clear();
  kerning.setListBudget(std::max<uint64_t>(kerning.listBudget(), ku::InputBudget(length).allowed()));
}

}  // namespace ot

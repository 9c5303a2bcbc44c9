#include "opentype/tables/tcmap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "model/glyph.h"
#include "model/programlog.h"
#include "opentype/tables/codepages.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tos2.h"

namespace ot {

namespace {

constexpr uint32_t kBmpSize = 0x10000;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint64_t kMaxFormat4Length = 0xFFFF;
constexpr uint32_t kFormat6MaxEntries = (0xFFFF - 10) / 2;

std::string subtableName(const CmapSubtable& s) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "cmap subtable (%u, %u) format %u", unsigned(s.platform),
                unsigned(s.encoding), unsigned(s.format));
  return buffer;
}

// Unicode-range bits and the intervals that set them, tested in this order.
struct UnicodeInterval {
  int bit;
  uint32_t first, last;
};
constexpr UnicodeInterval kUnicodeIntervals[] = {
    {0, 0x20, 0x7E},         {1, 0x80, 0xFF},         {2, 0x100, 0x17F},       {3, 0x180, 0x24F},
    {4, 0x250, 0x2AF},       {5, 0x2B0, 0x2FF},       {6, 0x300, 0x36F},       {7, 0x370, 0x3FF},
    {9, 0x400, 0x4FF},       {10, 0x530, 0x58F},      {11, 0x590, 0x5FF},      {13, 0x600, 0x6FF},
    {15, 0x900, 0x97F},      {16, 0x980, 0x9FF},      {17, 0xA00, 0xA7F},      {18, 0xA80, 0xAFF},
    {19, 0xB00, 0xB7F},      {20, 0xB80, 0xBFF},      {21, 0xC00, 0xC7F},      {22, 0xC80, 0xCFF},
    {23, 0xD00, 0xD7F},      {24, 0xE00, 0xE7F},      {25, 0xE80, 0xEFF},      {26, 0x10A0, 0x10FF},
    {28, 0x1100, 0x11FF},    {29, 0x1E00, 0x1EFF},    {30, 0x1F00, 0x1FFF},    {31, 0x2000, 0x206F},
    {32, 0x2070, 0x209F},    {33, 0x20A0, 0x20CF},    {34, 0x20D0, 0x20FF},    {35, 0x2100, 0x214F},
    {36, 0x2150, 0x218F},    {37, 0x2190, 0x21FF},    {38, 0x2200, 0x22FF},    {39, 0x2300, 0x23FF},
    {40, 0x2400, 0x243F},    {41, 0x2440, 0x245F},    {42, 0x2460, 0x24FF},    {43, 0x2500, 0x257F},
    {44, 0x2580, 0x259F},    {45, 0x25A0, 0x25FF},    {46, 0x2600, 0x26FF},    {47, 0x2700, 0x27BF},
    {48, 0x3000, 0x303F},    {49, 0x3040, 0x309F},    {50, 0x30A0, 0x30FF},    {51, 0x3100, 0x312F},
    {52, 0x3130, 0x318F},    {54, 0x3200, 0x32FF},    {55, 0x3300, 0x33FF},    {59, 0x4E00, 0x9FFF},
    {56, 0xAC00, 0xD7A3},    {60, 0xE000, 0xF8FF},    {61, 0xF900, 0xFAFF},    {62, 0xFB00, 0xFB4F},
    {63, 0xFB50, 0xFDFF},    {64, 0xFE20, 0xFE2F},    {65, 0xFE30, 0xFE4F},    {66, 0xFE50, 0xFE6F},
    {67, 0xFE70, 0xFEFF},    {68, 0xFF00, 0xFFEF},    {69, 0xFFF0, 0xFFFF},    {85, 0x10300, 0x1032F},
    {86, 0x10330, 0x1034F},  {87, 0x10400, 0x1044F},  {88, 0x1D000, 0x1D1FF},  {89, 0x1D400, 0x1D7FF},
    {90, 0xFFF80, 0xFFFFF},  {91, 0x10FF80, 0x10FFFF},
};

// Code-page bits and the characters whose presence sets them (a second
// code of 0: none).
struct CodePageProbe {
  int bit;
  uint32_t code, second;
};
constexpr CodePageProbe kCodePageProbes[] = {
    {0, 0x00EA, 0},       {1, 0x0148, 0x010C}, {2, 0x0451, 0x042F}, {3, 0x03CB, 0},
    {4, 0x0130, 0},       {5, 0x05D0, 0},      {6, 0x0622, 0},      {7, 0x0173, 0},
    {8, 0x20AB, 0x01B0},  {16, 0x0E01, 0},     {29, 0xFB02, 0x0131}, {30, 0x2592, 0},
};

// Readers of the stored formats. Each reads in `r`, the window from the
// subtable's start to the end of the table, and bounds what it reads by
// that end or by a shorter window it is given.

void readFormat0(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 4)) return logLine(subtableName(sub) + " is cut off; left empty");
  sub.length = r.u16At(2);
  if (sub.length != 262) return;
  if (!r.hasAt(0, 262)) return logLine(subtableName(sub) + " is cut off; left empty");
  sub.language = r.u16At(4);
  Reader glyphIds = r.at(6);
  for (uint32_t c = 0; c < 256; ++c) sub.codes.add(c, glyphIds.u8());
}

void readFormat2(CmapSubtable& sub, const Reader& r) {
  // The 16-bit length field of the older formats is not trusted as a
  // bound: big fonts are known to store a wrapped value. The table's own
  // end bounds the reads.
  constexpr std::size_t kHeader = 6 + 512;
  if (!r.hasAt(0, kHeader)) return logLine(subtableName(sub) + " is cut off; left empty");
  sub.length = r.u16At(2);
  sub.language = r.u16At(4);
  std::array<uint16_t, 256> keys{};
  Reader subHeaderKeys = r.at(6);
  for (int h = 0; h < 256; ++h) keys[h] = subHeaderKeys.u16() / 8;
  bool damaged = false;
  for (uint32_t h = 0; h < 256; ++h) {
    const std::size_t header = kHeader + 8 * std::size_t(keys[h]);
    if (!r.hasAt(header, 8)) {
      damaged = true;
      continue;
    }
    Reader subHeader = r.at(header);
    const uint32_t firstCode = subHeader.u16();
    const uint32_t entryCount = subHeader.u16();
    const uint16_t idDelta = subHeader.u16();
    const std::size_t ids = header + 6 + subHeader.u16();
    // High bytes with sub-header 0 are single-byte codes; the others lead
    // two-byte codes.
    const bool singleByte = keys[h] == 0;
    for (uint32_t k = 0; k < entryCount && firstCode + k < 256; ++k) {
      const uint32_t low = firstCode + k;
      if (singleByte && low != h) continue;
      if (!r.hasAt(ids + 2 * std::size_t(k), 2)) {
        damaged = true;
        break;
      }
      uint32_t glyph = r.u16At(ids + 2 * std::size_t(k));
      if (glyph != 0) glyph = (glyph + idDelta) & 0xFFFF;
      sub.codes.add((singleByte ? low : (h << 8) + low) & 0xFFFF, glyph);
    }
  }
  if (damaged) logLine(subtableName(sub) + " reaches past the table; the codes there are left unmapped");
}

// Variation sequences are kept as their bytes: their glyph ids are the
// source's, so they go into an output only with the source's glyph order.
void readFormat14(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 10)) return logLine(subtableName(sub) + " is cut off; left out");
  const uint32_t length = r.u32At(2);
  if (length < 10 || !r.hasAt(0, length)) return logLine(subtableName(sub) + " reaches past the table; left out");
  const std::span<const uint8_t> bytes = r.sub(0, length).bytes();
  sub.variationBytes.assign(bytes.begin(), bytes.end());
}

void readFormat4(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 14)) return logLine(subtableName(sub) + " is cut off; left empty");
  sub.length = r.u16At(2);
  sub.language = r.u16At(4);
  const std::size_t segCount = r.u16At(6) / 2;
  // Bounded by the table, not by the 16-bit length: fonts with more than
  // 64 KB of segments store a wrapped length and are still read whole.
  if (!r.hasAt(0, 16 + 8 * segCount))
    return logLine(subtableName(sub) + ": its segments reach past the table; left empty");
  Reader ends = r.at(14), starts = r.at(16 + 2 * segCount), deltas = r.at(16 + 4 * segCount),
         rangeOffsets = r.at(16 + 6 * segCount);
  uint64_t budget = kFormat4CodeBudget;
  bool damaged = false, overBudget = false;
  for (std::size_t j = 0; j < segCount; ++j) {
    const uint32_t end = ends.u16(), start = starts.u16();
    const uint16_t delta = deltas.u16();
    // idRangeOffset counts from its own position.
    const std::size_t p = rangeOffsets.pos();
    uint32_t rangeOffset = rangeOffsets.u16();
    if (rangeOffset == 0xFFFF) rangeOffset = 0;
    if (end < start) continue;
    if (end - start + 1 > budget) {
      overBudget = true;
      continue;
    }
    budget -= end - start + 1;
    for (uint32_t c = start; c <= end; ++c) {
      if (rangeOffset == 0) {
        sub.codes.add(c, (c + delta) & 0xFFFF);
        continue;
      }
      const std::size_t at = p + rangeOffset + 2 * std::size_t(c - start);
      if (!r.hasAt(at, 2)) {
        damaged = true;
        break;
      }
      uint32_t glyph = r.u16At(at);
      if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      sub.codes.add(c, glyph);
    }
  }
  if (damaged) logLine(subtableName(sub) + ": glyph ids reach past the table; those codes are left unmapped");
  if (overBudget) logLine(subtableName(sub) + ": overlapping segments cover too many codes; the excess is skipped");
}

void readFormat6(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 10)) return logLine(subtableName(sub) + " is cut off; left empty");
  sub.length = r.u16At(2);
  sub.language = r.u16At(4);
  const uint32_t firstCode = r.u16At(6);
  uint32_t entryCount = r.u16At(8);
  const std::size_t end = std::min<std::size_t>(r.size(), std::max<uint32_t>(sub.length, 10));
  const uint32_t fits = uint32_t((end - 10) / 2);
  if (entryCount > fits) {
    logLine(subtableName(sub) + ": " + std::to_string(entryCount) + " entries do not fit its length; " +
            std::to_string(fits) + " read");
    entryCount = fits;
  }
  // The codes of a trimmed array must stay inside 16 bits.
  if (firstCode + entryCount > kBmpSize) {
    logLine(subtableName(sub) + ": entries run past U+FFFF; those are dropped");
    entryCount = kBmpSize - firstCode;
  }
  Reader glyphIds = r.at(10);
  for (uint32_t k = 0; k < entryCount; ++k) sub.codes.add(firstCode + k, glyphIds.u16());
}

// Formats 8, 12 and 13 share their group records; `body` is the subtable
// as far as its length reaches, `groups` where the group count is stored,
// the groups follow it.
void readGroups(CmapSubtable& sub, const Reader& body, std::size_t groups, bool sequential) {
  if (!body.hasAt(groups, 4)) return logLine(subtableName(sub) + " is cut off; left empty");
  Reader in = body.at(groups);
  uint64_t count = in.u32();
  const uint64_t fits = in.left() / 12;
  if (count > fits) {
    logLine(subtableName(sub) + ": " + std::to_string(count) + " groups do not fit its length; " +
            std::to_string(fits) + " read");
    count = fits;
  }
  uint64_t budget = kGroupCodeBudget;
  uint64_t skipped = 0;
  for (uint64_t g = 0; g < count; ++g) {
    const uint32_t first = in.u32(), last = in.u32(), value = in.u32();
    if (first > last || last > kMaxCodePoint || uint64_t(last - first) + 1 > budget) {
      ++skipped;
      continue;
    }
    budget -= uint64_t(last - first) + 1;
    CmapSubtable::Range range;
    range.firstCode = int32_t(first);
    range.lastCode = int32_t(last);
    range.value = int32_t(value);
    range.sequential = sequential;
    sub.ranges.push_back(std::move(range));
  }
  if (skipped)
    logLine(subtableName(sub) + ": " + std::to_string(skipped) +
            " groups outside U+0000-U+10FFFF, reversed or overlapping skipped");
}

// The subtable of a 32-bit length as far as it reaches, kept inside the
// table.
Reader longBody(CmapSubtable& sub, const Reader& r) {
  sub.length = r.u32At(4);
  if (sub.length > r.size()) logLine(subtableName(sub) + ": its length reaches past the table");
  return r.sub(0, std::min<std::size_t>(r.size(), sub.length));
}

void readFormat8(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 12)) return logLine(subtableName(sub) + " is cut off; left empty");
  const Reader body = longBody(sub, r);
  sub.language = r.u32At(8);
  readGroups(sub, body, 12 + 8192, true);
}

void readFormat10(CmapSubtable& sub, const Reader& r) {
  if (!r.hasAt(0, 20)) return logLine(subtableName(sub) + " is cut off; left empty");
  const Reader body = longBody(sub, r);
  sub.language = r.u32At(8);
  const uint32_t startCharCode = r.u32At(12);
  uint64_t numChars = r.u32At(16);
  const uint64_t fits = body.size() >= 20 ? (body.size() - 20) / 2 : 0;
  if (numChars > fits) {
    logLine(subtableName(sub) + ": " + std::to_string(numChars) + " characters do not fit its length; " +
            std::to_string(fits) + " read");
    numChars = fits;
  }
  if (startCharCode > kMaxCodePoint) numChars = 0;
  numChars = std::min<uint64_t>(numChars, uint64_t(kMaxCodePoint) - startCharCode + 1);
  Reader glyphIds = body.at(std::min<std::size_t>(body.size(), 20));
  for (uint64_t k = 0; k < numChars; ++k) sub.set(startCharCode + uint32_t(k), glyphIds.u16());
}

void readFormat12(CmapSubtable& sub, const Reader& r, bool sequential) {
  if (!r.hasAt(0, 16)) return logLine(subtableName(sub) + " is cut off; left empty");
  const Reader body = longBody(sub, r);
  sub.language = r.u32At(8);
  readGroups(sub, body, 12, sequential);
}

}  // namespace

// --- BmpCodes ------------------------------------------------------------------

namespace {

bool codeBefore(const BmpCodes::Entry& a, const BmpCodes::Entry& b) { return a.code < b.code; }

}  // namespace

void BmpCodes::settle() {
  // Readers meet the codes in order in every well-made font: sorting is
  // then a check.
  if (!std::is_sorted(entries_.begin(), entries_.end(), codeBefore))
    std::stable_sort(entries_.begin(), entries_.end(), codeBefore);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && entries_[i + 1].code == entries_[i].code) continue;  // a later mapping wins
    if (entries_[i].glyph != 0) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
  entries_.shrink_to_fit();
}

void BmpCodes::set(uint32_t code, uint32_t glyph) {
  if (entries_.empty() || entries_.back().code < code) {
    if (glyph != 0) entries_.push_back({code, glyph});
    return;
  }
  auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{code, 0}, codeBefore);
  if (it != entries_.end() && it->code == code) {
    if (glyph != 0)
      it->glyph = glyph;
    else
      entries_.erase(it);
  } else if (glyph != 0) {
    entries_.insert(it, {code, glyph});
  }
}

uint32_t BmpCodes::get(uint32_t code) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{code, 0}, codeBefore);
  return it != entries_.end() && it->code == code ? it->glyph : 0;
}

// --- CmapSubtable -------------------------------------------------------------

void CmapSubtable::set(uint32_t code, uint32_t glyph) {
  glyph &= 0xFFFF;
  if (code <= 0xFFFF) {
    codes.widen(code <= 0xFF ? 256 : kBmpSize);
    codes.set(code, glyph);
    return;
  }
  for (const Range& r : ranges) {
    if (int64_t(code) < r.firstCode || int64_t(code) > r.lastCode) continue;
    const uint32_t current = r.sequential ? uint32_t(r.value + (int64_t(code) - r.firstCode)) : uint32_t(r.value);
    if (r.glyphIds.empty() && current == glyph) return;
    break;
  }
  supplementary[code] = glyph;
}

namespace {

// The glyph a range holding `code` gives it.
uint32_t rangeGlyph(const CmapSubtable::Range& r, uint32_t code) {
  const int64_t k = int64_t(code) - r.firstCode;
  if (!r.glyphIds.empty()) return k < int64_t(r.glyphIds.size()) ? r.glyphIds[std::size_t(k)] : 0;
  return r.sequential ? uint32_t(r.value + k) : uint32_t(r.value);
}

bool holds(const CmapSubtable::Range& r, uint32_t code) {
  return int64_t(code) >= r.firstCode && int64_t(code) <= r.lastCode;
}

}  // namespace

uint32_t CmapSubtable::lookup(uint32_t code) const {
  if (code < codes.span()) return codes.get(code);
  if (auto it = supplementary.find(code); it != supplementary.end()) return it->second;
  for (const Range& r : ranges)
    if (holds(r, code)) return rangeGlyph(r, code);
  return 0;
}

bool CmapSubtable::mapsAnyOf(uint32_t first, uint32_t last) const {
  if (first > last) return false;
  uint32_t code = first;
  if (code < codes.span()) {
    const auto& entries = codes.entries();
    auto it = std::lower_bound(entries.begin(), entries.end(), BmpCodes::Entry{first, 0}, codeBefore);
    if (it != entries.end() && it->code <= last && it->code < codes.span()) return true;
    if (uint64_t(last) < codes.span()) return false;
    code = codes.span();
  }
  // Past the BMP codes: the supplementary map, then the first range that
  // holds the code. Only the ranges that reach into the interval can.
  std::vector<const Range*> reaching;
  for (const Range& r : ranges)
    if (r.lastCode >= int64_t(code) && r.firstCode <= int64_t(last)) reaching.push_back(&r);
  if (reaching.empty()) {
    for (auto it = supplementary.lower_bound(code); it != supplementary.end() && it->first <= last; ++it)
      if (it->second != 0) return true;
    return false;
  }
  for (;; ++code) {
    uint32_t glyph = 0;
    if (auto it = supplementary.find(code); it != supplementary.end()) {
      glyph = it->second;
    } else {
      for (const Range* r : reaching)
        if (holds(*r, code)) {
          glyph = rangeGlyph(*r, code);
          break;
        }
    }
    if (glyph != 0) return true;
    if (code == last) return false;
  }
}

void CmapSubtable::build(uint16_t platformId, uint16_t encodingId, uint32_t languageId, uint16_t formatId,
                         const std::vector<ku::Glyph*>& glyphs) {
  platform = platformId;
  encoding = encodingId;
  language = languageId;
  format = formatId;
  codes.clear();
  ranges.clear();
  supplementary.clear();
  truncated = false;
  beyondUnicode = 0;
  firstBeyondUnicode.clear();
  if (format == 6) return;

  codes.widen(kBmpSize);
  hasBMP = hasSupplementary = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const ku::Glyph* glyph = glyphs[i];
    if (!glyph) continue;
    for (uint32_t c : glyph->unicodes) {
      if (c > kMaxCodePoint) {
        // No sfnt map can hold it: validators refuse such a group.
        if (beyondUnicode++ == 0) firstBeyondUnicode = glyph->name;
      } else if (c <= 0xFFFF) {
        codes.add(c, uint32_t(i));
        hasBMP = true;
      } else {
        supplementary[c] = uint32_t(i);
        hasSupplementary = true;
      }
    }
  }
  codes.settle();
  if (format == 4) {
    buildSegments();
    fitFormat4();
  } else {
    buildGroups();
  }
}

void CmapSubtable::buildSegments() {
  ranges.clear();
  codes.widen(kBmpSize);
  auto terminal = [] {
    Range r;
    r.firstCode = r.lastCode = 0xFFFF;
    r.value = 0;  // idDelta 1: U+FFFF maps to glyph 0
    return r;
  };
  // A run of eight or more consecutive glyphs on consecutive codes is a
  // segment of its own (idDelta); otherwise the segment takes every code
  // up to the next unmapped one, with its glyph ids listed.
  const std::vector<BmpCodes::Entry>& entries = codes.entries();
  auto follows = [&](std::size_t k) { return entries[k + 1].code == entries[k].code + 1; };
  std::size_t p = 0;
  while (p < entries.size()) {
    std::size_t n = 0;
    while (p + n + 1 < entries.size() && follows(p + n) && entries[p + n + 1].glyph == entries[p + n].glyph + 1) ++n;
    Range r;
    r.firstCode = int32_t(entries[p].code);
    r.value = int32_t(entries[p].glyph);
    if (n >= 8) {
      r.lastCode = int32_t(entries[p + n].code);
      p += n + 1;
    } else {
      std::size_t l = p;
      while (l + 1 < entries.size() && follows(l)) ++l;
      r.lastCode = int32_t(entries[l].code);
      if (l > p)
        for (std::size_t k = p; k <= l; ++k) r.glyphIds.push_back(uint16_t(entries[k].glyph));
      p = l + 1;
    }
    ranges.push_back(std::move(r));
  }
  if (ranges.empty() || ranges.back().lastCode != 0xFFFF) {
    ranges.push_back(terminal());
  } else if (ranges.back().firstCode != 0xFFFF) {
    // A format 4 map ends with a segment of U+FFFF alone. When U+FFFF is
    // mapped, the segment that reaches it stops at U+FFFE and the last one
    // keeps U+FFFF's glyph.
    Range& reaching = ranges.back();
    reaching.lastCode = 0xFFFE;
    if (!reaching.glyphIds.empty()) reaching.glyphIds.pop_back();
    if (reaching.glyphIds.size() == 1) reaching.glyphIds.clear();  // one code: idDelta says it
    Range last = terminal();
    last.value = int32_t(codes.get(0xFFFF));
    ranges.push_back(std::move(last));
  }
}

void CmapSubtable::buildGroups() {
  ranges.clear();
  bool open = false;
  Range current;
  auto add = [&](uint32_t c, uint32_t glyph) {
    if (glyph == 0) return;
    if (open && int64_t(c) == int64_t(current.lastCode) + 1 &&
        int64_t(glyph) == int64_t(current.value) + (int64_t(c) - current.firstCode)) {
      current.lastCode = int32_t(c);
      return;
    }
    if (open) ranges.push_back(current);
    current = Range();
    current.firstCode = current.lastCode = int32_t(c);
    current.value = int32_t(glyph);
    open = true;
  };
  for (const BmpCodes::Entry& entry : codes.entries()) add(entry.code, entry.glyph);
  for (const auto& [c, glyph] : supplementary) add(c, glyph);
  if (open) ranges.push_back(current);
}

uint64_t CmapSubtable::format4Length() const {
  uint64_t size = 16;
  for (const Range& r : ranges) {
    if (r.lastCode > 0xFFFF) continue;
    size += 8 + 2 * uint64_t(r.glyphIds.size());
  }
  return size;
}

void CmapSubtable::fitFormat4() {
  if (format4Length() <= kMaxFormat4Length) return;
  // Keep the lowest codes: the segments in order while they fit, with
  // room left for the terminal segment that every format 4 map ends with.
  uint64_t size = 16 + 8;
  uint32_t firstLeftOut = 0xFFFF;
  for (auto it = ranges.begin(); it != ranges.end();) {
    if (it->lastCode > 0xFFFF) {
      it = ranges.erase(it);
      continue;
    }
    const uint64_t cost = 8 + 2 * uint64_t(it->glyphIds.size());
    if (size + cost <= kMaxFormat4Length) {
      size += cost;
      ++it;
      continue;
    }
    const uint64_t room = size + 8 < kMaxFormat4Length ? (kMaxFormat4Length - size - 8) / 2 : 0;
    if (!it->glyphIds.empty() && room > 0) {
      it->glyphIds.resize(std::size_t(room));
      it->lastCode = it->firstCode + int32_t(room) - 1;
      size += 8 + 2 * room;
      firstLeftOut = uint32_t(it->lastCode) + 1;
      ++it;
    } else {
      firstLeftOut = uint32_t(it->firstCode);
    }
    ranges.erase(it, ranges.end());
    break;
  }
  if (ranges.empty() || ranges.back().lastCode != 0xFFFF) {
    Range r;
    r.firstCode = r.lastCode = 0xFFFF;
    ranges.push_back(std::move(r));
  }
  truncated = true;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer,
                "cmap: the format 4 map would be longer than 65535 bytes; codes from U+%04X on are left "
                "to the format 12 map",
                unsigned(firstLeftOut));
  logLine(buffer);
}

namespace {

// Calls give(glyph, code) for every code `sub` maps, in the order it holds
// them: BMP codes, supplementary codes, then the ranges (a code two ranges
// cover comes twice). A many-to-one range whose glyph lies below
// `glyphCount` gives its codes while `manyToOne` lasts, and uses it up.
template <class Give>
void forEachCode(const CmapSubtable& sub, std::size_t glyphCount, uint64_t& manyToOne, Give&& give) {
  for (const BmpCodes::Entry& entry : sub.codes.entries()) give(uint64_t(entry.glyph), entry.code);
  for (const auto& [c, glyph] : sub.supplementary) give(uint64_t(glyph), c);
  for (const CmapSubtable::Range& r : sub.ranges) {
    const int64_t n = int64_t(r.lastCode) - r.firstCode + 1;
    if (!r.sequential) {
      const uint64_t glyph = uint32_t(r.value);
      if (n <= 0 || glyph == 0 || glyph >= glyphCount) continue;
      const uint64_t taken = std::min(uint64_t(n), manyToOne);
      manyToOne -= taken;
      for (uint64_t k = 0; k < taken; ++k) give(glyph, uint32_t(r.firstCode + int64_t(k)));
      continue;
    }
    for (int64_t k = 0; k < n; ++k) {
      const uint64_t glyph = !r.glyphIds.empty() ? (k < int64_t(r.glyphIds.size()) ? r.glyphIds[std::size_t(k)] : 0)
                                                 : uint64_t(uint32_t(r.value)) + uint64_t(k);
      give(glyph, uint32_t(r.firstCode + k));
    }
  }
}

}  // namespace

void assignUnicodes(const std::vector<const CmapSubtable*>& maps, const std::vector<ku::Glyph*>& glyphs,
                    uint64_t manyToOneBudget) {
  // A code goes to a glyph unless the glyph holds it already. Most glyphs
  // hold a code or two, which a look through the list settles at once; a
  // glyph whose list grows long (a last-resort font's glyph of thousands of
  // codes) has its codes in a hashed set from then on, so that it costs no
  // search of its list per code.
  constexpr std::size_t kSearchedCodes = 16;
  std::unordered_set<uint64_t> held;
  std::vector<bool> hashed(glyphs.size(), false);  // the glyphs whose codes are in `held`
  auto key = [](uint64_t glyph, uint32_t code) { return glyph << 32 | code; };
  uint64_t budget = manyToOneBudget;
  for (const CmapSubtable* map : maps)
    forEachCode(*map, glyphs.size(), budget, [&](uint64_t glyph, uint32_t code) {
      if (glyph == 0 || glyph >= glyphs.size() || !glyphs[std::size_t(glyph)]) return;
      std::vector<uint32_t>& codes = glyphs[std::size_t(glyph)]->unicodes;
      if (codes.size() < kSearchedCodes) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        return;
      }
      if (!hashed[std::size_t(glyph)]) {
        for (uint32_t c : codes) held.insert(key(glyph, c));
        hashed[std::size_t(glyph)] = true;
      }
      if (held.insert(key(glyph, code)).second) codes.push_back(code);
    });
}

CmapSubtable::Shortfall CmapSubtable::shortfall(std::size_t glyphCount, const std::vector<uint32_t>* held) const {
  Shortfall s;
  auto note = [](uint64_t& count, uint32_t& first, uint64_t n, uint32_t from) {
    if (n == 0) return;
    if (count == 0 || from < first) first = from;
    count += n;
  };
  auto isHeld = [&](uint32_t code) { return std::binary_search(held->begin(), held->end(), code); };
  // Codes first..last, all pointing below glyphCount.
  auto within = [&](uint32_t first, uint32_t last) {
    if (!held || first > last) return;
    const auto from = std::lower_bound(held->begin(), held->end(), first);
    const auto to = std::upper_bound(from, held->end(), last);
    const uint64_t missing = uint64_t(last - first) + 1 - uint64_t(to - from);
    if (missing == 0) return;
    // The first code the list lacks is looked for only when it may come
    // first: the walk is at most the range's own length.
    uint32_t firstMissing = s.firstMissing;
    if (s.missing == 0 || first < s.firstMissing) {
      firstMissing = first;
      for (auto it = from; it != to && *it == firstMissing; ++it) ++firstMissing;
    }
    note(s.missing, s.firstMissing, missing, firstMissing);
  };
  auto one = [&](uint64_t glyph, uint32_t code) {
    if (glyph == 0) return;
    if (glyph >= glyphCount) note(s.past, s.firstPast, 1, code);
    else if (held && !isHeld(code)) note(s.missing, s.firstMissing, 1, code);
  };
  for (const BmpCodes::Entry& entry : codes.entries()) one(entry.glyph, entry.code);
  for (const auto& [c, glyph] : supplementary) one(glyph, c);
  for (const Range& r : ranges) {
    if (r.lastCode < r.firstCode) continue;
    const uint32_t first = uint32_t(r.firstCode), last = uint32_t(r.lastCode);
    if (!r.glyphIds.empty()) {
      for (uint64_t k = 0; k <= uint64_t(last - first); ++k)
        one(k < r.glyphIds.size() ? r.glyphIds[std::size_t(k)] : 0, first + uint32_t(k));
      continue;
    }
    const uint64_t value = uint32_t(r.value);
    if (value >= glyphCount) {
      note(s.past, s.firstPast, uint64_t(last - first) + 1, first);
      continue;
    }
    if (!r.sequential) {
      if (value != 0) within(first, last);
      continue;
    }
    // Glyphs value, value + 1, ...: the codes up to the last glyph, then
    // the codes past it; glyph 0 (value 0 at the first code) maps nothing.
    const uint64_t lastHeld = std::min<uint64_t>(last, first + (glyphCount - 1 - value));
    within(first + (value == 0 ? 1 : 0), uint32_t(lastHeld));
    if (lastHeld < last) note(s.past, s.firstPast, last - lastHeld, uint32_t(lastHeld + 1));
  }
  return s;
}

// --- tCmap ---------------------------------------------------------------------

tCmap::tCmap(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tCmap::init() {
  version = 0;
  subtables.clear();
  state = kNew;
}

CmapSubtable* tCmap::findSubtable(int platform, int encoding, int format, long long language) const {
  for (const auto& s : subtables) {
    if (platform >= 0 && s->platform != platform) continue;
    if (encoding >= 0 && s->encoding != encoding) continue;
    if (format >= 0 && s->format != format) continue;
    if (language >= 0 && s->language != language) continue;
    return s.get();
  }
  return nullptr;
}

void tCmap::get(Stream* stream) {
  const TableBytes bytes = fetch(stream);
  const Reader table = bytes.reader();
  if (!table.hasAt(0, 4)) throw Exception(Exception::kReadFailed);
  version = table.u16At(0);
  if (version != 0) throw Exception(Exception::kBadVersion);
  const std::size_t numTables = table.u16At(2);
  if (!table.hasAt(4, 8 * numTables)) throw Exception(Exception::kReadFailed);

  subtables.clear();
  Reader records = table.at(4);
  for (std::size_t i = 0; i < numTables; ++i) {
    const uint16_t platform = records.u16(), encoding = records.u16();
    auto sub = std::make_unique<CmapSubtable>(platform, encoding, offset + records.u32());
    sub->format = 4;
    subtables.push_back(std::move(sub));
  }
  for (auto it = subtables.begin(); it != subtables.end();) {
    CmapSubtable& sub = **it;
    const uint64_t s = uint64_t(sub.offset) - offset;
    if (sub.offset < offset || !table.hasAt(s, 2)) {
      logLine(subtableName(sub) + " lies outside the table; left out");
      it = subtables.erase(it);
      continue;
    }
    sub.format = table.u16At(s);
    const Reader r = table.sub(s);
    if (sub.format == 0 || sub.format == 2 || sub.format == 4 || sub.format == 6) sub.codes.widen(kBmpSize);
    switch (sub.format) {
      case 0: readFormat0(sub, r); break;
      case 2: readFormat2(sub, r); break;
      case 4: readFormat4(sub, r); break;
      case 6: readFormat6(sub, r); break;
      case 8: readFormat8(sub, r); break;
      case 10: readFormat10(sub, r); break;
      case 12: readFormat12(sub, r, true); break;
      case 13: readFormat12(sub, r, false); break;
      case 14: readFormat14(sub, r); break;
      default: throw Exception(Exception::kBadCmapFormat);
    }
    sub.codes.settle();
    ++it;
  }
  state = kRead;
}

void tCmap::recalc() {
  version = 0;
  if (!fontFile) throw Exception(Exception::kNoMaxp);
  const auto& maxp = fontFile->requirePrepared<tMaxp>("maxp", Exception::kNoMaxp);
  std::vector<ku::Glyph*>* list = fontFile->glyphList();
  static const std::vector<ku::Glyph*> kNoGlyphs;
  const std::vector<ku::Glyph*>& glyphs = list ? *list : kNoGlyphs;
  if (glyphs.size() != maxp.numGlyphs) throw Exception(Exception::kCountMismatch);

  if (subtables.empty()) {
    auto win = std::make_unique<CmapSubtable>();
    win->build(3, 1, 0, 4, glyphs);
    if (win->beyondUnicode)
      logLine("cmap: " + std::to_string(win->beyondUnicode) +
              " code point(s) above U+10FFFF left out (the first on \"" + win->firstBeyondUnicode + "\")");
    subtables.push_back(std::move(win));
  }
  CmapSubtable* mac = findSubtable(1, 0, -1);
  CmapSubtable* win = findSubtable(3, 1, -1);
  if (!win) win = findSubtable(0, 3, -1);

  auto* os2 = dynamic_cast<tOS2*>(fontFile->getTable("OS/2"));
  if (win && os2) {
    auto mapped = [win](uint32_t code) { return code != 0 && win->lookup(code) != 0; };
    if (std::none_of(os2->unicodeRange.begin(), os2->unicodeRange.end(), [](bool v) { return v; })) {
      for (const UnicodeInterval& interval : kUnicodeIntervals)
        if (win->mapsAnyOf(interval.first, interval.last)) os2->unicodeRange[std::size_t(interval.bit)] = true;
    }
    if (std::none_of(os2->codePageRange.begin(), os2->codePageRange.end(), [](bool v) { return v; })) {
      for (const CodePageProbe& probe : kCodePageProbes)
        if (mapped(probe.code) || mapped(probe.second)) os2->codePageRange[std::size_t(probe.bit)] = true;
    }
  }

  if (win && !mac) {
    auto roman = std::make_unique<CmapSubtable>(1, 0);
    roman->format = 6;
    roman->language = 0;
    const int* table = codePageTable(kMacRomanCodePage);
    for (int byte = 0; byte < 256; ++byte) {
      const int code = codePageToUnicode(table, byte);
      if (code < 0) continue;
      if (uint32_t glyph = win->lookup(uint32_t(code))) roman->set(uint32_t(byte), glyph);
    }
    subtables.push_back(std::move(roman));
  }

  // A BMP map that did not fit format 4 is complete only in format 12.
  if (win && (win->hasSupplementary || win->truncated) && !findSubtable(3, 10, 12)) {
    auto full = std::make_unique<CmapSubtable>();
    full->build(3, 10, 0, 12, glyphs);
    subtables.push_back(std::move(full));
  }
  state = kRecalculated;
}

namespace {

void writeFormat4(Stream& out, const CmapSubtable& sub) {
  std::vector<const CmapSubtable::Range*> segments;
  for (const auto& r : sub.ranges)
    if (r.lastCode <= 0xFFFF) segments.push_back(&r);
  const uint32_t segCount = uint32_t(segments.size());
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= segCount) {
    power *= 2;
    ++log2;
  }
  out.putUShort(4);
  out.putUShort(uint16_t(sub.length));
  out.putUShort(uint16_t(sub.language));
  out.putUShort(uint16_t(2 * segCount));
  out.putUShort(uint16_t(2 * power));
  out.putUShort(uint16_t(log2));
  out.putUShort(uint16_t(2 * segCount - 2 * power));
  for (const auto* r : segments) out.putUShort(uint16_t(r->lastCode));
  out.putUShort(0);
  for (const auto* r : segments) out.putUShort(uint16_t(r->firstCode));
  for (const auto* r : segments)
    out.putShort(r->glyphIds.empty() ? int16_t(uint16_t(r->value - r->firstCode)) : int16_t(0));
  uint32_t idsBefore = 0;
  for (uint32_t j = 0; j < segCount; ++j) {
    const auto* r = segments[j];
    if (r->glyphIds.empty()) {
      out.putUShort(0);
      continue;
    }
    out.putUShort(uint16_t(2 * (segCount + idsBefore - j)));
    idsBefore += uint32_t(r->glyphIds.size());
  }
  for (const auto* r : segments)
    for (uint16_t id : r->glyphIds) out.putUShort(id);
}

// First and one-past-last code of a format 6 array: the mapped codes with
// everything between them.
std::pair<uint32_t, uint32_t> format6Span(const CmapSubtable& sub) {
  const auto& entries = sub.codes.entries();
  if (entries.empty()) return {0u, 0u};
  return {entries.front().code, entries.back().code + 1};
}

void writeFormat6(Stream& out, const CmapSubtable& sub) {
  const auto [first, end] = format6Span(sub);
  out.putUShort(6);
  out.putUShort(uint16_t(sub.length));
  out.putUShort(uint16_t(sub.language));
  out.putUShort(uint16_t(first));
  out.putUShort(uint16_t(end - first));
  for (uint32_t c = first; c < end; ++c) out.putUShort(uint16_t(sub.codes.get(c)));
}

void writeFormat12(Stream& out, const CmapSubtable& sub, uint16_t format) {
  out.putUShort(format);
  out.putUShort(0);
  out.putULong(sub.length);
  out.putULong(sub.language);
  out.putULong(uint32_t(sub.ranges.size()));
  for (const auto& r : sub.ranges) {
    out.putULong(uint32_t(r.firstCode));
    out.putULong(uint32_t(r.lastCode));
    out.putULong(uint32_t(r.value));
  }
}

// The bytes writeFormat4, writeFormat6 or writeFormat12 write for `sub`.
uint32_t subtableLength(const CmapSubtable& sub) {
  switch (sub.format) {
    case 4: {
      uint32_t segments = 0, ids = 0;
      for (const auto& r : sub.ranges) {
        if (r.lastCode > 0xFFFF) continue;
        ++segments;
        ids += uint32_t(r.glyphIds.size());
      }
      return 16 + 8 * segments + 2 * ids;
    }
    case 6: {
      const auto [first, end] = format6Span(sub);
      return 10 + 2 * (end - first);
    }
    case 14:
      return uint32_t(sub.variationBytes.size());
    default:
      return 16 + 12 * uint32_t(sub.ranges.size());
  }
}

}  // namespace

bool CmapSubtable::writable() const {
  if (sharesDataOf || format == 4 || format == 10 || format == 12 || format == 13) return true;
  if (format == 14) return !variationBytes.empty();
  if (format != 6) return false;
  const auto span = format6Span(*this);
  return span.second - span.first <= kFormat6MaxEntries;
}

void tCmap::put(Stream* stream) {
  Stream& out = outputStream(stream);
  out.requireOutput();

  // Maps read from a font keep their codes in the array; the writers
  // need segments or groups.
  for (auto& s : subtables) {
    if (s->format == 10) s->format = 12;
    if ((s->format == 4 || s->format == 12) && s->ranges.empty() && (s->codes.span() != 0 || !s->supplementary.empty())) {
      if (s->format == 4)
        s->buildSegments();
      else
        s->buildGroups();
    }
    if (s->format == 4) s->fitFormat4();
  }

  // Unicode-platform records share the data of the Windows maps.
  auto share = [&](uint16_t encoding, uint16_t format, uint16_t fromEncoding) {
    if (findSubtable(0, encoding, format)) return;
    const CmapSubtable* source = findSubtable(3, fromEncoding, format, 0);
    if (!source) return;
    auto shared = std::make_unique<CmapSubtable>(0, encoding);
    shared->format = format;
    shared->sharesDataOf = source;
    subtables.push_back(std::move(shared));
  };
  share(3, 4, 1);
  share(4, 12, 10);

  // Which subtables can be written at all.
  std::vector<CmapSubtable*> written;
  subtables.sort([](const auto& x, const auto& y) {
    if (x->platform != y->platform) return x->platform < y->platform;
    if (x->encoding != y->encoding) return x->encoding < y->encoding;
    return x->language < y->language;
  });
  for (auto& s : subtables) {
    if (!s->writable()) {
      logLine(subtableName(*s) + " cannot be written; left out");
      continue;
    }
    written.push_back(s.get());
  }

  // Where each subtable goes: after the records, every one with data of
  // its own padded to 4; the shared ones point at their source's data.
  uint32_t at = 4 + 8 * uint32_t(written.size());
  for (CmapSubtable* s : written) {
    if (s->sharesDataOf) continue;
    s->length = subtableLength(*s);
    s->offset = at;
    at += (s->length + 3) & ~3u;
  }
  for (CmapSubtable* s : written) {
    if (!s->sharesDataOf) continue;
    s->offset = s->sharesDataOf->offset;
    s->length = s->sharesDataOf->length;
  }

  out.putUShort(version);
  out.putUShort(uint16_t(written.size()));
  for (CmapSubtable* s : written) {
    out.putUShort(s->platform);
    out.putUShort(s->encoding);
    out.putULong(s->offset);
  }
  for (CmapSubtable* s : written) {
    if (s->sharesDataOf) continue;
    switch (s->format) {
      case 4: writeFormat4(out, *s); break;
      case 6: writeFormat6(out, *s); break;
      case 14: out.write(s->variationBytes.data(), s->variationBytes.size()); break;
      default: writeFormat12(out, *s, s->format); break;
    }
    for (uint32_t n = s->length; n % 4 != 0; ++n) out.putByte(0);
  }
  state = kWritten;
}

}  // namespace ot

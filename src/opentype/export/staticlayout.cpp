#include "opentype/export/staticlayout.h"

#include <bit>
#include <cstdint>
#include <set>

#include "otcore/exception.h"
#include "otcore/reader.h"

namespace ot {

namespace {

constexpr uint16_t kVariationIndexFormat = 0x8000;
constexpr uint16_t kDeviceBits = 0x00F0;  // XPlaDevice .. YAdvDevice

// Walks the positioning structures of one table, nulling offsets to
// VariationIndex device tables. Offsets are patched in `bytes`; reading goes
// through `table`, a window on the same bytes.
class Cleaner {
public:
  explicit Cleaner(std::string& bytes)
      : bytes_(bytes), table_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

  int removed() const { return removed_; }

  // The 16-bit offset stored at `at`, relative to `base`: nulled when it
  // points at a VariationIndex device table.
  void device(std::size_t base, std::size_t at) {
    if (!isVariationIndex(base, at)) return;
    bytes_[at] = 0;
    bytes_[at + 1] = 0;
    ++removed_;
  }

  bool isVariationIndex(std::size_t base, std::size_t at) const {
    const uint16_t offset = table_.u16At(at);
    return offset && table_.hasAt(base + offset, 6) && table_.u16At(base + offset + 4) == kVariationIndexFormat;
  }

  // A value record of `format` at `at`, its offsets relative to `base`;
  // returns its size.
  std::size_t valueRecord(uint16_t format, std::size_t base, std::size_t at) {
    std::size_t position = at;
    for (uint16_t bit = 1; bit <= 0x80; bit <<= 1) {
      if (!(format & bit)) continue;
      if (bit & kDeviceBits) device(base, position);
      position += 2;
    }
    return position - at;
  }

  // An anchor table at `at` (format 3 carries two device offsets).
  void anchor(std::size_t at) {
    if (!table_.hasAt(at, 10) || table_.u16At(at) != 3) return;
    device(at, at + 6);
    device(at, at + 8);
  }

  // The anchors of an array of `count` records of `perRecord` anchor
  // offsets each, after a 16-bit count at `at` (MarkArray skips a class).
  void anchorArray(std::size_t at, std::size_t perRecord, std::size_t skip) {
    Reader r = table_.at(at);
    const uint16_t count = r.u16();
    for (uint16_t i = 0; i < count; ++i) {
      r.skip(skip);
      for (std::size_t k = 0; k < perRecord; ++k)
        if (const uint16_t offset = r.u16()) anchor(at + offset);
    }
  }

  void gpos() {
    const uint16_t lookupList = table_.u16At(8);
    if (!lookupList) return;
    Reader list = table_.at(lookupList);
    const uint16_t lookupCount = list.u16();
    for (uint16_t i = 0; i < lookupCount; ++i) {
      const std::size_t lookup = std::size_t(lookupList) + list.u16();
      Reader l = table_.at(lookup);
      const uint16_t type = l.u16();
      l.skip(2);
      const uint16_t subtableCount = l.u16();
      for (uint16_t s = 0; s < subtableCount; ++s) {
        std::size_t subtable = lookup + l.u16();
        uint16_t subtableType = type;
        if (type == 9) {
          subtableType = table_.u16At(subtable + 2);
          subtable += table_.u32At(subtable + 4);
        }
        // A subtable reached twice (shared by lookups) is cleaned once.
        if (done_.insert(subtable).second) gposSubtable(subtableType, subtable);
      }
    }
  }

  void gdef() {
    const uint16_t minor = table_.u16At(2);
    if (minor >= 3 && table_.u32At(14) != 0) {
      bytes_[3] = 2;  // version 1.2: no item variation store
      ++removed_;
    }
    const uint16_t ligCaretList = table_.u16At(8);
    if (!ligCaretList) return;
    Reader list = table_.at(ligCaretList);
    list.skip(2);  // coverage
    const uint16_t count = list.u16();
    for (uint16_t i = 0; i < count; ++i) {
      const std::size_t ligGlyph = std::size_t(ligCaretList) + list.u16();
      Reader g = table_.at(ligGlyph);
      const uint16_t carets = g.u16();
      for (uint16_t c = 0; c < carets; ++c) {
        const std::size_t caret = ligGlyph + g.u16();
        // A caret without its device table is a plain coordinate: format 1
        // (a format 3 caret must have one).
        if (table_.u16At(caret) == 3 && isVariationIndex(caret, caret + 4)) {
          bytes_[caret + 1] = 1;
          ++removed_;
        }
      }
    }
  }

private:
  void gposSubtable(uint16_t type, std::size_t at) {
    Reader r = table_.at(at);
    const uint16_t format = r.u16();
    switch (type) {
      case 1: {  // single adjustment
        r.skip(2);
        const uint16_t valueFormat = r.u16();
        if (!(valueFormat & kDeviceBits)) return;
        const uint16_t count = format == 2 ? r.u16() : 1;
        const std::size_t size = 2 * std::popcount(unsigned(valueFormat & 0xFF));
        for (uint16_t i = 0; i < count; ++i) valueRecord(valueFormat, at, r.pos() + i * size);
        return;
      }
      case 2: {  // pair adjustment
        r.skip(2);
        const uint16_t format1 = r.u16();
        const uint16_t format2 = r.u16();
        if (!((format1 | format2) & kDeviceBits)) return;
        if (format == 1) {
          const uint16_t pairSetCount = r.u16();
          for (uint16_t i = 0; i < pairSetCount; ++i) {
            // Value records of a pair set are relative to the pair set.
            const std::size_t pairSet = at + r.u16();
            if (!done_.insert(pairSet).second) continue;
            const uint16_t pairCount = table_.u16At(pairSet);
            std::size_t record = pairSet + 2;
            for (uint16_t k = 0; k < pairCount; ++k) {
              record += 2;  // second glyph
              record += valueRecord(format1, pairSet, record);
              record += valueRecord(format2, pairSet, record);
            }
          }
        } else if (format == 2) {
          r.skip(4);  // class definitions
          const uint16_t class1Count = r.u16();
          const uint16_t class2Count = r.u16();
          std::size_t record = r.pos();  // the reader's positions are table offsets
          for (uint32_t k = 0; k < uint32_t(class1Count) * class2Count; ++k) {
            record += valueRecord(format1, at, record);
            record += valueRecord(format2, at, record);
          }
        }
        return;
      }
      case 3: {  // cursive attachment
        r.skip(2);
        const uint16_t count = r.u16();
        for (uint16_t i = 0; i < count; ++i)
          for (int k = 0; k < 2; ++k)
            if (const uint16_t offset = r.u16()) anchor(at + offset);
        return;
      }
      case 4:    // mark to base
      case 5:    // mark to ligature
      case 6: {  // mark to mark
        r.skip(4);  // the two coverages
        const uint16_t classCount = r.u16();
        const uint16_t markArray = r.u16();
        const uint16_t baseArray = r.u16();
        anchorArray(at + markArray, 1, 2);
        if (type != 5) {
          anchorArray(at + baseArray, classCount, 0);
        } else {
          Reader ligatures = table_.at(at + baseArray);
          const uint16_t count = ligatures.u16();
          for (uint16_t i = 0; i < count; ++i) anchorArray(at + baseArray + ligatures.u16(), classCount, 0);
        }
        return;
      }
      default:
        return;  // contextual lookups hold no positions of their own
    }
  }

  std::string& bytes_;
  Reader table_;
  std::set<std::size_t> done_;
  int removed_ = 0;
};

}  // namespace

int removeVariationReferences(const Tag& tag, std::string& bytes) {
  Cleaner cleaner(bytes);
  try {
    if (tag == Tag("GPOS"))
      cleaner.gpos();
    else if (tag == Tag("GDEF"))
      cleaner.gdef();
  } catch (const Exception&) {
    // Left as far as it could be followed.
  }
  return cleaner.removed();
}

}  // namespace ot

#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "layout/coverage.h"
#include "layout/valuerecord.h"
#include "otcore/reader.h"

namespace ot_layout {

class GlyphOrder;
struct LayoutFont;
namespace ot_bin_layout {
class Output;
}

// One ligature caret position.
struct CaretValue {
  std::int16_t coordinate = 0;
  std::int16_t contourPoint = -1;
  DeviceTable device;

  void readBinary(const ot::Reader& table, std::size_t offset);
  void writeBinary(ot_bin_layout::Output& out) const;
};

struct GDefAttachListTable {
  Coverage coverage;
  std::vector<std::vector<std::uint16_t>> points;  // parallel

  void readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order);
  void writeBinary(ot_bin_layout::Output& out, const GlyphOrder& order) const;
  void removeGlyphs(const std::set<std::uint32_t>& ids);
};

struct GDefCaretListTable {
  Coverage coverage;
  std::vector<std::vector<CaretValue>> carets;  // parallel

  void readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order);
  void writeBinary(ot_bin_layout::Output& out, const GlyphOrder& order) const;
  void fromFont(const LayoutFont* font);
  void toFont(const LayoutFont* font) const;
  void clear();
  void removeGlyphs(const std::set<std::uint32_t>& ids);
};

// A font's GDEF table with layout glyph ids. Glyph classes, mark
// attachment classes and carets also live in the font's glyphs; the data
// is applied to them after a read and rebuilt from them before a write.
class GDefTableData {
public:
  GDefTableData() = default;
  GDefTableData(const GDefTableData&) = default;
  GDefTableData(GDefTableData&&) = default;
  GDefTableData& operator=(const GDefTableData&) = default;
  GDefTableData& operator=(GDefTableData&&) = default;
  virtual ~GDefTableData() = default;

  std::uint32_t version = 0x00010000;
  const LayoutFont* layoutFont = nullptr;
  ClassDefinitionTable glyphClasses;
  GDefAttachListTable attachList;
  GDefCaretListTable caretList;
  ClassDefinitionTable markAttachClasses;
  // The mark glyph sets lookups filter marks with (GDEF 1.2).
  std::vector<Coverage> markGlyphSets;

  bool empty() const;
  void clear();
  // Reads a GDEF table (the whole window), adding to the present content.
  bool readBinary(const ot::Reader& table, const GlyphOrder& order);
  // Writes GDEF 1.0, or 1.2 when mark glyph sets exist.
  bool writeBinary(ot_bin_layout::Output& out, const GlyphOrder& order) const;
  void applyToFont();
  void fromFont();
  void getUsedGlyphs(std::set<std::uint32_t>& ids) const;
  void removeGlyphs(const std::set<std::uint32_t>& ids);
  void removeMissingGlyphs(const GlyphOrder& order);
  void applyGlyphClass(int cls);
};

}  // namespace ot_layout

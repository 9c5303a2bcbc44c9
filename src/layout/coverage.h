#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "otcore/reader.h"

namespace ot_layout {

class GlyphOrder;
namespace ot_bin_layout {
class Output;
}

// The permutation that visits `values` in ascending order (ties keep their
// input order).
std::vector<std::uint16_t> sortedOrder(const std::vector<std::uint16_t>& values);

// The glyph indices of `ids` for a binary table and the positions that
// visit them in ascending index order. Ids the order does not map and
// repeats of an index already taken are left out, so a coverage written
// from `indices` (in `positions` order) is sorted and free of duplicates,
// and the first rule of a glyph is the one that stays.
struct SortedGlyphs {
  std::vector<std::uint16_t> indices;    // by rule position, 0 where unmapped
  std::vector<std::uint32_t> positions;  // rule positions to write, ascending index
  // The written indices, in writing order.
  std::vector<std::uint16_t> sorted() const;
};
SortedGlyphs sortGlyphs(const std::vector<std::uint32_t>& ids, const GlyphOrder& order);
// What sortGlyphs(ids, order).sorted() returns, without the positions.
std::vector<std::uint16_t> sortedIndices(const std::vector<std::uint32_t>& ids, const GlyphOrder& order);

// An ordered list of layout glyph ids; the position of a glyph is its
// coverage index, which parallel arrays of the subtables refer to. Not
// necessarily sorted; duplicates are possible.
class Coverage {
public:
  std::vector<std::uint32_t> glyphs;

  // Appends the glyphs of the Coverage table at `offset` of `table`.
  // Exception 26 for an unknown format, 2 for damage (data outside the
  // table, a range ending before it starts, more glyphs than a font has).
  void readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order);
  // Writes a Coverage table for glyph indices in ascending order.
  static void writeBinary(ot_bin_layout::Output& out, const std::vector<std::uint16_t>& indices);

  // Feature-file text of glyphs [first, first + count) (count < 0: to the
  // end). Mode 1 always brackets, 2 never, 0 all but a lone first glyph.
  void printFea(std::ostream& out, int mode, int first, int count) const;
  int indexOf(std::uint32_t id) const;
  void appendTo(Coverage& target) const;
  int xmlFormat() const;

  std::size_t size() const { return glyphs.size(); }
  bool empty() const { return glyphs.empty(); }
  std::uint32_t operator[](std::size_t i) const { return glyphs[i]; }
  bool operator==(const Coverage&) const = default;
};

// Glyph-to-class assignment with the derived list of class 0 glyphs.
class ClassDefinitionTable {
public:
  ClassDefinitionTable() = default;
  ClassDefinitionTable(const ClassDefinitionTable&) = default;
  ClassDefinitionTable(ClassDefinitionTable&&) = default;
  ClassDefinitionTable& operator=(const ClassDefinitionTable&) = default;
  ClassDefinitionTable& operator=(ClassDefinitionTable&&) = default;
  virtual ~ClassDefinitionTable() = default;

  std::vector<std::uint32_t> glyphs;
  std::vector<std::uint16_t> classes;  // parallel to glyphs
  std::vector<std::uint32_t> classZeroGlyphs;  // ascending, unique

  // Drops the glyphs of the set (also from class 0) and every explicit
  // class 0 entry.
  virtual void removeGlyphs(const std::set<std::uint32_t>& ids);
  virtual void getUsedGlyphs(std::set<std::uint32_t>& ids) const;
  // True when no entry has a class above 0.
  virtual bool empty() const;

  void readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order);
  void writeBinary(ot_bin_layout::Output& out, const GlyphOrder& order) const;

  void setClassZeroGlyphs(const std::vector<std::uint32_t>& ids);
  unsigned getGlyphs(std::vector<std::uint32_t>& out, std::uint16_t cls) const;
  int classCount() const;
  std::uint16_t maxClass() const;
  bool hasClass(std::uint16_t cls) const;
  void printClass(std::ostream& out, std::uint16_t cls, const std::map<std::uint16_t, Coverage>* coverages) const;

  std::size_t entries() const { return glyphs.size() < classes.size() ? glyphs.size() : classes.size(); }
};

}  // namespace ot_layout

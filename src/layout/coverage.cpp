/*
 * Reads Coverage and class definition tables into lists of layout glyph ids and writes such lists
 * back as sorted glyph indices. A GlyphOrder translates in both directions. Readers append in
 * stored order, and both range formats pass through rangeGlyphs, which checks and counts the
 * records before memory is reserved for their glyphs. On the way out, sortGlyphs or sortedIndices
 * supplies the ascending, duplicate-free indices that the writers need to compare the cost of the
 * two formats. The class 0 list is derived data: readBinary finishes by computing it, and code
 * that edits glyphs or classes directly must call setClassZeroGlyphs again.
 */
#include "layout/coverage.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>

#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/readbudget.h"
#include "otcore/exception.h"
#include "otcore/limits.h"

namespace ot_layout {

using ot_bin_layout::Output;

// Sorts positions instead of values, so {30, 10, 20} gives {1, 2, 0}. Positions are 16 bits wide,
// which limits the input to 65536 values.
std::vector<std::uint16_t> sortedOrder(const std::vector<std::uint16_t>& values) {
  std::vector<std::uint16_t> order(values.size());
  std::iota(order.begin(), order.end(), std::uint16_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) { return values[a] < values[b]; });
  return order;
}

// Ids that map to the indices 7, 3, nothing and 7 give indices {7, 3, 0, 7} and positions {1, 0}:
// the unmapped third id and the repeated 7 are not visited.
SortedGlyphs sortGlyphs(const std::vector<std::uint32_t>& ids, const GlyphOrder& order) {
  SortedGlyphs result;
  // Unmapped ids keep the 0 set here, which is also a real glyph index, so membership has to be
  // read from positions and not from indices.
  result.indices.resize(ids.size());
  std::vector<std::uint32_t> mapped;
  mapped.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!order.hasGlyphId(ids[i])) continue;
    result.indices[i] = order.getGlyphIndex(ids[i]);
    mapped.push_back(static_cast<std::uint32_t>(i));
  }
  // Stability matters: positions with an equal index stay in input order, so the loop below meets
  // the earliest rule of a glyph first and keeps that one.
  std::stable_sort(mapped.begin(), mapped.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return result.indices[a] < result.indices[b]; });
  for (std::uint32_t p : mapped)
    if (result.positions.empty() || result.indices[result.positions.back()] != result.indices[p])
      result.positions.push_back(p);
  return result;
}

std::vector<std::uint16_t> sortedIndices(const std::vector<std::uint32_t>& ids, const GlyphOrder& order) {
  std::vector<std::uint16_t> out;
  out.reserve(ids.size());
  for (std::uint32_t id : ids)
    if (order.hasGlyphId(id)) out.push_back(order.getGlyphIndex(id));
  // A plain sort is enough here because equal indices cannot be told apart, and no positions are
  // returned that would show which one was kept.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint16_t> SortedGlyphs::sorted() const {
  std::vector<std::uint16_t> out;
  out.reserve(positions.size());
  for (std::uint32_t p : positions) out.push_back(indices[p]);
  return out;
}

// --- Coverage -------------------------------------------------------------------

namespace {

// The glyphs the `count` range records at the cursor of `in` stand for. A
// range ending before its start, or more glyphs in all than a font can
// have, is damage.
std::size_t rangeGlyphs(const ot::Reader& in, std::uint16_t count) {
  // A range record takes six bytes: first glyph, last glyph and a third 16-bit value.
  in.need(6u * count);
  std::size_t total = 0;
  // The scan works on a copy, so the caller's cursor still stands at the first record and the
  // caller can read the ranges again to expand them.
  ot::Reader scan = in;
  for (std::uint16_t r = 0; r < count; ++r) {
    const std::uint16_t start = scan.u16(), end = scan.u16();
    // The third value is a start coverage index or a class, depending on the table, and has no
    // influence on the glyph count.
    scan.skip(2);
    if (end < start) in.fail();
    // Widened before the sum, since the range 0 to 65535 holds 65536 glyphs, one more than 16 bits
    // can express.
    total += std::size_t(end) - start + 1;
    // Overlapping ranges count their glyphs again, so a short table can claim a very long list.
    // Testing inside the loop stops at the first range that passes the limit.
    if (total > ot::kMaxLayoutGlyphList) in.fail();
  }
  return total;
}

}  // namespace

void Coverage::readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  if (format == 1) {
    const std::uint16_t count = in.u16();
    in.need(2u * count);
    // One unit for the table and one per glyph, charged before the list grows.
    ReadBudget::charge(1u + count);
    glyphs.reserve(glyphs.size() + count);
    for (std::uint16_t i = 0; i < count; ++i) glyphs.push_back(order.getGlyphId(in.u16()));
  } else if (format == 2) {
    const std::uint16_t ranges = in.u16();
    const std::size_t total = rangeGlyphs(in, ranges);
    ReadBudget::charge(1u + total);
    glyphs.reserve(glyphs.size() + total);
    std::int32_t lastEnd = -1;
    // The start coverage index the next range should carry. After a first range 10 to 12 the
    // second one should say 3.
    std::size_t index = 0;
    for (std::uint16_t r = 0; r < ranges; ++r) {
      const std::uint16_t start = in.u16(), end = in.u16(), startIndex = in.u16();
      // Sanitizers take a range that begins on the previous one's last
      // glyph; not one that begins earlier, nor a start coverage index other
      // than the count of the glyphs the ranges before it cover.
      if (start < lastEnd || startIndex != index) order.noteUnorderedRanges();
      lastEnd = end;
      index += std::size_t(end) - start + 1;
      // The counter is wider than a glyph index on purpose: with end at 65535 a 16-bit counter
      // would wrap to 0 and the loop would not finish.
      for (std::uint32_t g = start; g <= end; ++g) glyphs.push_back(order.getGlyphId(static_cast<std::uint16_t>(g)));
    }
  } else {
    throw ot::Exception(ot::Exception::kBadSubtableFormat);
  }
}

namespace {

// Runs of consecutive indices (an equal index continues its run).
template <class Same>
std::size_t countRuns(std::size_t n, Same continues) {
  // The first element opens a run by itself, so the predicate is asked from position 1 on and may
  // look at the element before.
  std::size_t runs = n ? 1 : 0;
  for (std::size_t i = 1; i < n; ++i)
    if (!continues(i)) ++runs;
  return runs;
}

}  // namespace

// The indices must be ascending, as sortedIndices returns them. An empty list becomes a range
// table with no ranges.
void Coverage::writeBinary(Output& out, const std::vector<std::uint16_t>& indices) {
  const std::size_t n = indices.size();
  if (n == 0) {
    out.u16(2);
    out.u16(0);
    return;
  }
  // The cast turns a step backwards into a large number (5 after 9 gives 65532), which ends the
  // run.
  auto continues = [&](std::size_t i) { return std::uint16_t(indices[i] - indices[i - 1]) <= 1; };
  const std::size_t runs = countRuns(n, continues);
  // A range costs six bytes and a listed glyph two, so ranges pay off below a third of the glyph
  // count. Ten glyphs in two runs take 16 bytes as ranges against 24 as a list; nine glyphs in
  // three runs take 22 either way and are listed.
  if (runs < n / 3) {
    out.u16(2);
    out.u16(ot_bin_layout::checked16(runs));
    std::size_t start = 0;
    std::uint32_t coverageIndex = 0;
    // Goes one step past the last index so that the final run is written by the same code. The
    // bound is tested before the predicate, which would otherwise read beyond the end.
    for (std::size_t i = 1; i <= n; ++i) {
      if (i < n && continues(i)) continue;
      out.u16(indices[start]);
      out.u16(indices[i - 1]);
      out.u16(static_cast<std::uint16_t>(coverageIndex));
      coverageIndex += std::uint32_t(indices[i - 1]) - indices[start] + 1;
      start = i;
    }
  } else {
    out.u16(1);
    out.u16(ot_bin_layout::checked16(n));
    for (std::uint16_t index : indices) out.u16(index);
  }
}

void Coverage::printFea(std::ostream& out, int mode, int first, int count) const {
  const int size = static_cast<int>(glyphs.size());
  // The end is worked out before a negative first is raised to 0, so first -1 with count 2 prints
  // just the glyph at position 0.
  int end = (count < 0 || first + count >= size) ? size : first + count;
  if (first < 0) first = 0;
  const bool brackets = !(mode == 2 || (mode == 0 && first == 0 && end == 1));
  if (brackets) out << '[';
  for (int i = first; i < end; ++i) {
    if (i > first) out << ' ';
    printGlyphName(out, glyphs[static_cast<std::size_t>(i)]);
  }
  if (brackets) out << ']';
}

// Searches linearly because the list need not be sorted. A repeated glyph reports its first
// position, and an absent one gives -1.
int Coverage::indexOf(std::uint32_t id) const {
  auto it = std::find(glyphs.begin(), glyphs.end(), id);
  return it == glyphs.end() ? -1 : static_cast<int>(it - glyphs.begin());
}

void Coverage::appendTo(Coverage& target) const { target.glyphs.insert(target.glyphs.end(), glyphs.begin(), glyphs.end()); }

// Applies the size rule of writeBinary to the layout ids in list order. Unsigned subtraction makes
// a descending step huge, so it starts a new run.
int Coverage::xmlFormat() const {
  const std::size_t n = glyphs.size();
  const std::size_t runs = countRuns(n, [&](std::size_t i) { return glyphs[i] - glyphs[i - 1] <= 1; });
  return runs < n / 3 ? 2 : 1;
}

// --- ClassDefinitionTable -----------------------------------------------------------

void ClassDefinitionTable::readBinary(const ot::Reader& table, std::size_t offset, const GlyphOrder& order) {
  ot::Reader in = table.at(offset);
  const std::uint16_t format = in.u16();
  if (format == 2) {
    const std::uint16_t ranges = in.u16();
    const std::size_t total = rangeGlyphs(in, ranges);
    ReadBudget::charge(1u + total);
    glyphs.reserve(glyphs.size() + total);
    classes.reserve(classes.size() + total);
    // Starts at -1 so that a first range beginning at glyph 0 is not taken for an overlap by the
    // test below.
    std::int32_t lastEnd = -1;
    for (std::uint16_t r = 0; r < ranges; ++r) {
      const std::uint16_t start = in.u16(), end = in.u16(), cls = in.u16();
      // Stricter than for a Coverage table: a range that begins on the previous one's last glyph
      // is noted too, since that glyph would get two classes.
      if (start <= lastEnd) order.noteUnorderedRanges();
      lastEnd = end;
      for (std::uint32_t g = start; g <= end; ++g) {
        glyphs.push_back(order.getGlyphId(static_cast<std::uint16_t>(g)));
        classes.push_back(cls);
      }
    }
  } else if (format == 1) {
    const std::uint16_t start = in.u16(), count = in.u16();
    in.need(2u * count);
    ReadBudget::charge(1u + count);
    for (std::uint32_t i = 0; i < count; ++i) {
      glyphs.push_back(order.getGlyphId(static_cast<std::uint16_t>(start + i)));
      classes.push_back(in.u16());
    }
  } else {
    throw ot::Exception(ot::Exception::kBadSubtableFormat);
  }
  // Deriving class 0 walks the whole glyph order however small the table is, so that work is
  // charged as well.
  ReadBudget::charge(order.size());
  setClassZeroGlyphs(order.allIds());
}

// Where a glyph has several entries, the first one's class is written, because sortGlyphs keeps
// the earliest position.
void ClassDefinitionTable::writeBinary(Output& out, const GlyphOrder& order) const {
  std::vector<std::uint32_t> ids(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(entries()));
  const SortedGlyphs sorted = sortGlyphs(ids, order);
  const std::size_t n = sorted.positions.size();
  if (n == 0) {
    out.u16(2);
    out.u16(0);
    return;
  }
  auto indexAt = [&](std::size_t k) { return sorted.indices[sorted.positions[k]]; };
  auto classAt = [&](std::size_t k) { return classes[sorted.positions[k]]; };
  auto continues = [&](std::size_t k) { return indexAt(k) - indexAt(k - 1) <= 1 && classAt(k) == classAt(k - 1); };
  const std::size_t runs = countRuns(n, continues);
  // The array form stores a class for every index between the first and the last glyph, so its
  // cost follows the span. Glyphs 10, 11 and 50 of one class have two runs and a span of 41; 2 is
  // below 13, so ranges are written.
  const std::size_t span = std::size_t(indexAt(n - 1)) - indexAt(0) + 1;
  if (runs < span / 3) {
    out.u16(2);
    out.u16(ot_bin_layout::checked16(runs));
    std::size_t start = 0;
    for (std::size_t k = 1; k <= n; ++k) {
      if (k < n && continues(k)) continue;
      out.u16(indexAt(start));
      out.u16(indexAt(k - 1));
      out.u16(classAt(start));
      start = k;
    }
  } else {
    out.u16(1);
    out.u16(indexAt(0));
    out.u16(ot_bin_layout::checked16(span));
    out.u16(classAt(0));
    for (std::size_t k = 1; k < n; ++k) {
      // Indices the table skips get class 0: going from 10 to 13 writes two zeros, for 11 and 12.
      for (std::uint32_t gap = indexAt(k) - indexAt(k - 1); gap > 1; --gap) out.u16(0);
      out.u16(classAt(k));
    }
  }
}

// Compacts both arrays in place. The write position never passes the read position, so no entry is
// overwritten before it has been looked at.
void ClassDefinitionTable::removeGlyphs(const std::set<std::uint32_t>& ids) {
  std::erase_if(classZeroGlyphs, [&](std::uint32_t g) { return ids.count(g) != 0; });
  const std::size_t n = entries();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (classes[i] == 0 || ids.count(glyphs[i])) continue;
    glyphs[kept] = glyphs[i];
    classes[kept] = classes[i];
    ++kept;
  }
  glyphs.resize(kept);
  classes.resize(kept);
}

void ClassDefinitionTable::getUsedGlyphs(std::set<std::uint32_t>& ids) const {
  // Class 0 holds most of a font's glyphs, ascending, and the set often has
  // them already from the lookup's other tables: each is looked for next to
  // the one before, not from the root (a range insert hints only the end).
  auto next = ids.begin();
  for (std::uint32_t glyph : classZeroGlyphs) next = std::next(ids.insert(next, glyph));
  for (std::size_t i = 0, n = entries(); i < n; ++i)
    if (classes[i] != 0) ids.insert(glyphs[i]);
}

// The class 0 list is not consulted, so a table whose entries all name class 0 counts as empty.
bool ClassDefinitionTable::empty() const {
  for (std::size_t i = 0, n = entries(); i < n; ++i)
    if (classes[i] != 0) return false;
  return true;
}

void ClassDefinitionTable::setClassZeroGlyphs(const std::vector<std::uint32_t>& ids) {
  // Sorted arrays, not node sets: this runs for every class table a font
  // reads, over all of its glyphs.
  std::vector<std::uint32_t> classed;
  classed.reserve(entries());
  for (std::size_t i = 0, n = entries(); i < n; ++i)
    if (classes[i] != 0) classed.push_back(glyphs[i]);
  std::sort(classed.begin(), classed.end());
  // A glyph order's ids come ascending and unique: taken as they are, not
  // copied for every table.
  const bool ascending = std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
  std::vector<std::uint32_t> copy;
  if (!ascending) {
    copy = ids;
    std::sort(copy.begin(), copy.end());
    copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
  }
  const std::vector<std::uint32_t>& all = ascending ? ids : copy;
  // Written in place and cut to length: a font's class tables each give
  // thousands of glyphs to class 0, one call apiece through an inserter.
  classZeroGlyphs.resize(all.size());
  // Both inputs must be sorted. The result goes straight into classZeroGlyphs, so an ascending
  // `ids` must not be that same vector.
  const auto end =
      std::set_difference(all.begin(), all.end(), classed.begin(), classed.end(), classZeroGlyphs.begin());
  classZeroGlyphs.erase(end, classZeroGlyphs.end());
}

// Appends to `out` and returns how many glyphs were added. Class 0 comes from the derived list,
// which includes glyphs without an entry.
unsigned ClassDefinitionTable::getGlyphs(std::vector<std::uint32_t>& out, std::uint16_t cls) const {
  if (cls == 0) {
    out.insert(out.end(), classZeroGlyphs.begin(), classZeroGlyphs.end());
    return static_cast<unsigned>(classZeroGlyphs.size());
  }
  unsigned count = 0;
  for (std::size_t i = 0, n = entries(); i < n; ++i)
    if (classes[i] == cls) {
      out.push_back(glyphs[i]);
      ++count;
    }
  return count;
}

// Counts distinct classes, with class 0 included even when no entry names it: classes 1 and 3 give
// 3. An array indexed by class needs maxClass() + 1 places instead, here 4.
int ClassDefinitionTable::classCount() const {
  std::set<std::uint16_t> distinct(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(entries()));
  return static_cast<int>(distinct.size()) + (distinct.count(0) ? 0 : 1);
}

std::uint16_t ClassDefinitionTable::maxClass() const {
  std::uint16_t top = 0;
  for (std::size_t i = 0, n = entries(); i < n; ++i) top = std::max(top, classes[i]);
  return top;
}

bool ClassDefinitionTable::hasClass(std::uint16_t cls) const {
  if (cls == 0) return true;
  for (std::size_t i = 0, n = entries(); i < n; ++i)
    if (classes[i] == cls) return true;
  return false;
}

// A coverage given for the class takes precedence over the table's own members. Both are printed
// in mode 1, so a single glyph is bracketed too.
void ClassDefinitionTable::printClass(std::ostream& out, std::uint16_t cls,
                                      const std::map<std::uint16_t, Coverage>* coverages) const {
  if (coverages) {
    auto found = coverages->find(cls);
    if (found != coverages->end()) {
      found->second.printFea(out, 1, 0, -1);
      return;
    }
  }
  Coverage members;
  getGlyphs(members.glyphs, cls);
  members.printFea(out, 1, 0, -1);
}

}  // namespace ot_layout

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "layout/valuerecord.h"

namespace ot_layout {

struct GPosPair {
  GPosValue value1, value2;
};

// The class pairs of a class subtable that have values, held as the cells
// of its matrix: each cell names its two classes and one of the subtable's
// distinct value pairs. A matrix of a million cells that repeats a few
// dozen values (a class table whose rows all read one array) costs eight
// bytes a cell, not a pair of value records with their device slots.
// Cells keep the order they were added in. Copies share the cells until
// one of them changes (a subtable is copied whole on its way to be
// written).
class ClassPairCells {
public:
  struct Cell {
    std::uint16_t firstClass = 0, secondClass = 0;
    std::uint32_t value = 0;  // index into the distinct value pairs
  };
  // A cell with its values, as a reader of the matrix sees it.
  struct Entry {
    std::uint16_t firstClass, secondClass;
    const GPosPair& values;
    const GPosValue& value1;
    const GPosValue& value2;
  };
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    const_iterator() = default;
    Entry operator*() const { return owner_->entry(at_); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

  private:
    friend class ClassPairCells;
    const_iterator(const ClassPairCells* owner, std::size_t at) : owner_(owner), at_(at) {}
    const ClassPairCells* owner_ = nullptr;
    std::size_t at_ = 0;
  };

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::size_t size() const { return cells_ ? cells_->size() : 0; }
  bool empty() const { return size() == 0; }
  Entry operator[](std::size_t at) const { return entry(at); }
  void reserve(std::size_t cells) { own().reserve(cells); }
  void clear() { *this = ClassPairCells(); }

  // Appends the cell of the two classes with `values`.
  void add(std::uint16_t firstClass, std::uint16_t secondClass, const GPosPair& values) {
    add(firstClass, secondClass, values.value1, values.value2);
  }
  void add(std::uint16_t firstClass, std::uint16_t secondClass, const GPosValue& value1, const GPosValue& value2) {
    const std::uint32_t value = intern(value1, value2);
    own().push_back(Cell{firstClass, secondClass, value});
  }
  // Gives the cell at `at` other values.
  void setValues(std::size_t at, const GPosValue& value1, const GPosValue& value2) {
    const std::uint32_t value = intern(value1, value2);
    own().at(at).value = value;
  }
  // Renumbers the classes of every cell.
  template <typename First, typename Second>
  void renumber(First&& first, Second&& second) {
    for (Cell& cell : own()) {
      cell.firstClass = first(cell.firstClass);
      cell.secondClass = second(cell.secondClass);
    }
  }
  // Changes every distinct value pair through `change(GPosPair&)`.
  template <typename Change>
  void mapValues(Change&& change) {
    if (!values_) return;
    std::vector<GPosPair>& all = ownValues();
    for (GPosPair& values : all) change(values);
    index_.clear();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (const auto key = keyOf(all[i].value1, all[i].value2)) index_.try_emplace(*key, static_cast<std::uint32_t>(i));
  }
  // Erases the cells `drop(entry)` names; the values stay.
  template <typename Drop>
  void eraseIf(Drop&& drop) {
    std::vector<Cell>& cells = own();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (!drop(entry(i))) cells[kept++] = cells[i];
    cells.resize(kept);
  }

private:
  Entry entry(std::size_t at) const {
    const Cell& cell = (*cells_)[at];
    const GPosPair& values = (*values_)[cell.value];
    return Entry{cell.firstClass, cell.secondClass, values, values.value1, values.value2};
  }
  // The index of `values` among the distinct ones, added when new. Values
  // with device tables are not looked up: each is held as it came.
  std::uint32_t intern(const GPosValue& value1, const GPosValue& value2) {
    auto append = [&] {
      std::vector<GPosPair>& all = ownValues();
      GPosPair& values = all.emplace_back();
      values.value1 = value1;
      values.value2 = value2;
      return static_cast<std::uint32_t>(all.size() - 1);
    };
    const auto key = keyOf(value1, value2);
    if (!key) return append();
    const auto found = index_.find(*key);
    if (found != index_.end()) return found->second;
    const std::uint32_t at = append();
    index_.emplace(*key, at);
    return at;
  }
  // The numbers of a value pair without device tables; none for one with.
  static std::optional<std::array<std::int16_t, 8>> keyOf(const GPosValue& value1, const GPosValue& value2) {
    for (const GPosValue* value : {&value1, &value2})
      for (const auto& device : value->devices)
        if (device) return std::nullopt;
    return std::array<std::int16_t, 8>{value1.xPlacement, value1.yPlacement, value1.xAdvance, value1.yAdvance,
                                       value2.xPlacement, value2.yPlacement, value2.xAdvance, value2.yAdvance};
  }

  // The cells or values, this copy's own once it has changed them.
  template <typename T>
  static std::vector<T>& owned(std::shared_ptr<std::vector<T>>& held) {
    if (!held)
      held = std::make_shared<std::vector<T>>();
    else if (held.use_count() > 1)
      held = std::make_shared<std::vector<T>>(*held);
    return *held;
  }
  std::vector<Cell>& own() { return owned(cells_); }
  std::vector<GPosPair>& ownValues() { return owned(values_); }

  std::shared_ptr<std::vector<Cell>> cells_;
  std::shared_ptr<std::vector<GPosPair>> values_;
  // The distinct values without device tables, by their numbers.
  std::map<std::array<std::int16_t, 8>, std::uint32_t> index_;
};

}  // namespace ot_layout

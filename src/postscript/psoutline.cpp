#include "postscript/psoutline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hinting/autohintglyph.h"
#include "model/contour.h"
#include "model/drawnnodes.h"
#include "model/hint.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/numbers.h"
#include "model/shape.h"

namespace ps {

namespace {

// Type 2 charstrings hold at most 48 operands; these leave room for the
// width operand and keep every merged operator below the limit.
constexpr size_t kStemOperandLimit = 47;

// Coordinates that are whole numbers below this size, and their sums and
// differences, are exact.
constexpr double kExactWhole = 0x1p51;

bool isSmallWhole(double v) { return std::fabs(v) < kExactWhole && v == static_cast<double>(static_cast<int64_t>(v)); }
bool isSmallWhole(const ku::Point& p) { return isSmallWhole(p.x) && isSmallWhole(p.y); }

}  // namespace

// Shapes drawn as parts of composites, by shape, matrix (to the bit) and
// direction: the items they gave and the items their nodes started at
// (both from the shape's first item), the rounded point of the first move
// and the current point drawing them ended at. Bounded: when full it
// starts again empty.
class PartMemo {
public:
  struct Entry {
    const ku::Shape* shape;
    ku::Matrix m;
    bool reversed;
    std::uint64_t hash;
    std::uint32_t itemStart, itemCount, nodeStart, nodeCount;
    ku::Point firstMove, end;
  };
  static constexpr std::size_t kMaxItems = std::size_t{1} << 14;

  static std::uint64_t hashOf(const ku::Shape* shape, const ku::Matrix& m, bool reversed) {
    std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(shape)) ^ (reversed ? 1 : 0);
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
      h = (h ^ std::bit_cast<std::uint64_t>(v)) * 0xff51afd7ed558ccdULL;
      h ^= h >> 29;
    }
    return h;
  }

  const Entry* find(const ku::Shape* shape, const ku::Matrix& m, bool reversed, std::uint64_t hash) const {
    if (buckets_.empty())
      return nullptr;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = hash & mask;; b = (b + 1) & mask) {
      const std::uint32_t at = buckets_[b];
      if (at == kNone)
        return nullptr;
      const Entry& e = entries_[at];
      if (e.hash == hash && e.shape == shape && e.reversed == reversed && sameBits(e.m, m))
        return &e;
    }
  }

  // Remembers the outline's items from the entry's itemStart on, and its
  // nodes from nodeStart on, as drawn from the entry's shape; nothing of a
  // shape too big to keep.
  void add(Entry entry, const std::vector<Item>& drawn, const std::vector<int32_t>& nodes, std::size_t nodeStart) {
    const std::size_t count = drawn.size() - entry.itemStart;
    if (count > kMaxItems)
      return;
    if (items.size() + count > kMaxItems)
      clear();
    if (buckets_.empty()) {
      buckets_.assign(64, kNone);
      // Room for all the items at once: growing would copy them, and the
      // pages not reached are never touched.
      items.reserve(kMaxItems);
    }
    if (2 * (entries_.size() + 1) > buckets_.size()) {
      buckets_.assign(2 * buckets_.size(), kNone);
      for (std::uint32_t k = 0; k < entries_.size(); ++k)
        place(k);
    }
    const std::size_t drawnStart = entry.itemStart;
    entry.itemStart = static_cast<std::uint32_t>(items.size());
    entry.itemCount = static_cast<std::uint32_t>(count);
    entry.nodeStart = static_cast<std::uint32_t>(this->nodes.size());
    entry.nodeCount = static_cast<std::uint32_t>(nodes.size() - nodeStart);
    items.insert(items.end(), drawn.begin() + static_cast<std::ptrdiff_t>(drawnStart), drawn.end());
    this->nodes.resize(entry.nodeStart + entry.nodeCount);
    int32_t* to = this->nodes.data() + entry.nodeStart;
    const int32_t* from = nodes.data() + nodeStart;
    for (std::uint32_t k = 0; k < entry.nodeCount; ++k)
      to[k] = from[k] - static_cast<int32_t>(drawnStart);
    entries_.push_back(entry);
    place(static_cast<std::uint32_t>(entries_.size() - 1));
  }

  std::vector<Item> items;
  std::vector<int32_t> nodes;

private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static bool sameBits(const ku::Matrix& a, const ku::Matrix& b) {
    static_assert(sizeof(ku::Matrix) == 6 * sizeof(double));
    return std::memcmp(&a, &b, sizeof(ku::Matrix)) == 0;
  }
  void place(std::uint32_t k) {
    const std::size_t mask = buckets_.size() - 1;
    std::size_t b = entries_[k].hash & mask;
    while (buckets_[b] != kNone)
      b = (b + 1) & mask;
    buckets_[b] = k;
  }
  void clear() {
    items.clear();
    nodes.clear();
    entries_.clear();
    std::fill(buckets_.begin(), buckets_.end(), kNone);
  }
  std::vector<Entry> entries_;
  // Open addressing by hash, linear probing: entry indices, kNone where
  // free, at most half of them taken.
  std::vector<std::uint32_t> buckets_;
};

struct ShapeRoom {
  explicit ShapeRoom(PsOutline* outline) : curves(outline) {}
  psCurves curves;
  PartMemo parts;
};

PsOutline::ShapeRoomHolder::ShapeRoomHolder() = default;
PsOutline::ShapeRoomHolder::ShapeRoomHolder(const ShapeRoomHolder&) {}
PsOutline::ShapeRoomHolder& PsOutline::ShapeRoomHolder::operator=(const ShapeRoomHolder&) {
  room.reset();
  return *this;
}
PsOutline::ShapeRoomHolder::~ShapeRoomHolder() = default;

PsOutline::PsOutline() {
  items.reserve(256);
  nodeItems.reserve(2048);
}

void PsOutline::useOwnAutohinter() {
  if (!autohinter)
    return;
  ownAutohinter = autohinter->clone();
  autohinter = ownAutohinter.get();
}

void PsOutline::reset() {
  items.clear();
  operators.clear();
  hstems.clear();
  vstems.clear();
  nodeItems.clear();
  replacementSubrs.clear();
  hintSets.clear();
  steadyStems.clear();
  hintMasks.clear();
  current = ku::Point();
  sbx = sby = 0;
  baseComponent = accentComponent = nullptr;
  baseGlyph = accentGlyph = nullptr;
  baseCode = accentCode = -1;
}

void PsOutline::addHint(const ku::Hint& hint, const ku::Matrix& m) {
  ku::Hint mapped = hint.transformed(m);
  ku::PsHint stem{mapped.position, mapped.width, mapped.name};
  std::vector<ku::PsHint>& list = mapped.horizontal ? hstems : vstems;
  if (std::find(list.begin(), list.end(), stem) == list.end())
    list.push_back(stem);
}

ShapeRoom& PsOutline::shapeRoom() {
  if (!shapeRoom_.room)
    shapeRoom_.room = std::make_unique<ShapeRoom>(this);
  return *shapeRoom_.room;
}

bool PsOutline::reverses(const ku::Shape& shape, const ku::Matrix& m) const {
  return fixDirection && (reverseGlyph >= 0 ? reverseGlyph == 1 : shape.area(m) < 0);
}

void PsOutline::collectShape(const ku::Shape& shape, const ku::Matrix& m) { drawShape(shape, m, reverses(shape, m)); }

void PsOutline::collectPart(const ku::Shape& shape, const ku::Matrix& m) {
  const bool reversed = reverses(shape, m);
  // Whole-number points only (a trace wants every point drawn).
  if (!rememberParts || precision != 0 || ku::curveTrace) {
    drawShape(shape, m, reversed);
    return;
  }
  PartMemo& memo = shapeRoom().parts;
  const std::uint64_t hash = PartMemo::hashOf(&shape, m, reversed);
  const PartMemo::Entry* known = memo.find(&shape, m, reversed, hash);
  // Drawing the shape again would make its first move from the current
  // point to the rounded point remembered, and its further items from that
  // point on: from a current point that is a small whole number, as the
  // one it was drawn from was, that point is reached exactly (a zero as
  // +0), so they are the items remembered, and the current point ends
  // where it did.
  const bool exact = isSmallWhole(current);
  if (known && exact) {
    const std::size_t start = items.size();
    if (known->itemCount == 0)
      return;
    const Item* from = memo.items.data() + known->itemStart;
    items.insert(items.end(), from, from + known->itemCount);
    Item& move = items[start];
    move.dx1 = known->firstMove.x - current.x;
    move.dy1 = known->firstMove.y - current.y;
    const std::size_t nodeStart = nodeItems.size();
    nodeItems.resize(nodeStart + known->nodeCount);
    int32_t* toNode = nodeItems.data() + nodeStart;
    const int32_t* fromNode = memo.nodes.data() + known->nodeStart;
    for (std::uint32_t k = 0; k < known->nodeCount; ++k)
      toNode[k] = fromNode[k] + static_cast<int32_t>(start);
    current = known->end;
    return;
  }
  const std::size_t itemStart = items.size(), nodeStart = nodeItems.size();
  drawShape(shape, m, reversed);
  const ku::Point& firstMove = shapeRoom().curves.firstMove();
  if (known || !exact || (items.size() > itemStart && !isSmallWhole(firstMove)))
    return;
  memo.add(PartMemo::Entry{&shape, m, reversed, hash, static_cast<std::uint32_t>(itemStart), 0, 0, 0, firstMove,
                           current},
           items, nodeItems, nodeStart);
}

namespace {

// Whether the node walk would pass on every node of the contour, drawn
// forwards or reversed, as it came.
bool drawsWhole(const ku::Contour& contour, bool reversed) {
  ku::PlainNodes check;
  auto look = [&](const ku::Point& p, ku::Node::Kind kind, bool first)
                  __attribute__((always_inline)) { check.node(p, kind, first); };
  contour.forEachNode(reversed, look);
  return check.end();
}

}  // namespace

void PsOutline::drawShape(const ku::Shape& shape, const ku::Matrix& m, bool reversed) {
  psCurves& curves = shapeRoom().curves;
  curves.begin();
  // Point::transformed's own test, made once per shape: most shapes are
  // drawn as they stand.
  const bool identity = m.isIdentity();
  // Only the nodes that draw something become items; a node left out
  // still numbers the item that follows it, for the hint replacements
  // that name nodes. A lone segment that goes nowhere stays, as real fonts'
  // charstrings have always had it.
  struct Sink {
    psCurves& curves;
    std::vector<int32_t>& nodeItems;
    const std::vector<Item>& items;
    bool drew = false;
    [[gnu::always_inline]] void kept(const ku::Point& q, ku::Node::Kind kind, bool first) {
      drew = true;
      if (first)
        curves.node(q, kind, true);
      else
        curves.nextNode(q, kind);
    }
    [[gnu::noinline]] void dropped() { nodeItems.push_back(static_cast<int32_t>(items.size())); }
  } sink{curves, nodeItems, items};
  ku::DrawnNodes drawn(true);
  auto feed = [&](const ku::Point& p, ku::Node::Kind kind, bool first) __attribute__((always_inline)) {
    drawn.node(identity ? p : m.map(p), kind, first, sink);
  };
  for (const ku::Contour& contour : shape.contours) {
    if (contour.open)
      continue;
    if (contour.nodes.empty())
      continue;
    if (identity && drawsWhole(contour, reversed)) {
      curves.drawPlain(contour, reversed);
      continue;
    }
    // A reversed contour is read in place rather than from a reversed copy.
    contour.forEachNode(reversed, feed);
    drawn.end(sink);
    // A contour of which nothing was kept was not started.
    if (sink.drew)
      curves.finish();
    sink.drew = false;
  }
}

void PsOutline::collectHints(const ku::Layer& layer, const ku::Matrix& m, size_t nodeBase,
                             const std::vector<int32_t>* subroutines) {
  if (!type2 && !layer.hintCommands.empty()) {
    // Type 1 hint replacement: the commands before the first replacement
    // point make the initial stem set; each replacement point calls the
    // subroutine the Type 1 writer made for it.
    bool initial = true;
    for (size_t k = 0; k < layer.hintCommands.size(); ++k) {
      const ku::HintCommand& command = layer.hintCommands[k];
      if (command.code == 3) {
        initial = false;
        if (command.argument >= 0 && static_cast<size_t>(command.argument) < nodeItems.size() - nodeBase)
          replacementSubrs[nodeItems[nodeBase + command.argument]] =
              subroutines && k < subroutines->size() ? (*subroutines)[k] : command.subroutine;
      } else if (initial) {
        // Commands naming a hint the layer does not have are skipped.
        if (command.argument >= 0 && static_cast<size_t>(command.argument) < layer.hints.size())
          addHint(layer.hints[command.argument], m);
      }
    }
    return;
  }
  if (type2 && !layer.hintCommands.empty()) {
    // Type 2 hint replacement: each set the commands make comes into force
    // at the item of its node, the first at the layer's first item. A set
    // starting at a node the layer does not have is never reached.
    const size_t nodes = nodeItems.size() - nodeBase;
    int32_t at = nodes > 0 ? nodeItems[nodeBase] : static_cast<int32_t>(items.size());
    std::vector<const ku::Hint*> set;
    for (const ku::HintCommand& command : layer.hintCommands) {
      if (command.code == 3) {
        addHintSet(at, set, m);
        set.clear();
        const bool known = command.argument >= 0 && static_cast<size_t>(command.argument) < nodes;
        at = known ? nodeItems[nodeBase + static_cast<size_t>(command.argument)] : -1;
      } else if (command.argument >= 0 && static_cast<size_t>(command.argument) < layer.hints.size()) {
        set.push_back(&layer.hints[static_cast<size_t>(command.argument)]);
      }
    }
    addHintSet(at, set, m);
    return;
  }
  for (const ku::Hint& hint : layer.hints) {
    addHint(hint, m);
    if (type2) {
      const ku::Hint mapped = hint.transformed(m);
      steadyStems.push_back(SetStem{mapped.horizontal, ku::PsHint{mapped.position, mapped.width, mapped.name}});
    }
  }
}

void PsOutline::addHintSet(int32_t item, const std::vector<const ku::Hint*>& set, const ku::Matrix& m) {
  if (item < 0)
    return;
  std::vector<SetStem>& stems = hintSets[item];
  stems.clear();
  for (const ku::Hint* hint : set) {
    const ku::Hint mapped = hint->transformed(m);
    const SetStem stem{mapped.horizontal, ku::PsHint{mapped.position, mapped.width, mapped.name}};
    if (std::find(stems.begin(), stems.end(), stem) == stems.end())
      stems.push_back(stem);
    addHint(*hint, m);
  }
}

bool PsOutline::prepareHintMasks() {
  hintMasks.clear();
  if (hintSets.empty())
    return true;
  // Sets starting past the last item are never reached; the first one
  // stands for the whole glyph when it has no items.
  std::vector<std::pair<int32_t, const std::vector<SetStem>*>> sets;
  for (const auto& [item, set] : hintSets)
    if (sets.empty() || static_cast<size_t>(item) < items.size())
      sets.emplace_back(item, &set);
  auto declare = [&](size_t setCount) {
    hstems.clear();
    vstems.clear();
    auto add = [&](const SetStem& s) {
      std::vector<ku::PsHint>& list = s.horizontal ? hstems : vstems;
      if (std::find(list.begin(), list.end(), s.stem) == list.end())
        list.push_back(s.stem);
    };
    for (const SetStem& s : steadyStems)
      add(s);
    for (size_t k = 0; k < setCount; ++k)
      for (const SetStem& s : *sets[k].second)
        add(s);
    std::stable_sort(hstems.begin(), hstems.end());
    std::stable_sort(vstems.begin(), vstems.end());
  };
  declare(sets.size());
  const size_t count = hstems.size() + vstems.size();
  if (count > kMaxHintMaskStems) {
    declare(1);
    return false;
  }
  // Mask bits follow the declared stems: horizontal ones first, each
  // direction in the order written, the first stem in the high bit.
  auto maskOf = [&](const std::vector<SetStem>* set) {
    Operands bytes;
    bytes.resize((count + 7) / 8);
    auto mark = [&](const SetStem& s) {
      const std::vector<ku::PsHint>& list = s.horizontal ? hstems : vstems;
      size_t bit = static_cast<size_t>(std::find(list.begin(), list.end(), s.stem) - list.begin());
      if (!s.horizontal)
        bit += hstems.size();
      bytes[bit / 8] = static_cast<double>(static_cast<int>(bytes[bit / 8]) | (0x80 >> (bit % 8)));
    };
    for (const SetStem& s : steadyStems)
      mark(s);
    if (set)
      for (const SetStem& s : *set)
        mark(s);
    return bytes;
  };
  // Before the first set's item only the steady stems are in force.
  hintMasks.emplace_back(0, maskOf(sets.front().first <= 0 ? sets.front().second : nullptr));
  for (const auto& [item, set] : sets) {
    if (item <= 0)
      continue;
    Operands mask = maskOf(set);
    if (!(mask == hintMasks.back().second))
      hintMasks.emplace_back(item, mask);
  }
  // One mask for the whole glyph needs no mask at all.
  if (hintMasks.size() == 1)
    hintMasks.clear();
  return true;
}

ku::Rect PsOutline::itemsBox() const {
  // Rect::add in place. Its test of an empty or invalid box is needed only
  // until the box holds numbers: after that a point not a number compares
  // false and changes nothing, and a number keeps min <= max. So the points
  // up to the first that holds numbers each start the box again, and the
  // rest only widen it, without the test.
  double x = 0.0, y = 0.0;
  const Item* item = items.data();
  const Item* const end = item + items.size();
  ku::Rect r;
  if (item == end)
    return r;
  r.empty = false;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  // The item's points in turn (1 or 3); the first that holds numbers ends
  // the search, at its point `k`.
  int k = 0;
  auto valid = [&](double px, double py) {
    x0 = x1 = px;
    y0 = y1 = py;
    return x0 <= x1 && y0 <= y1;
  };
  for (; item != end; ++item) {
    x += item->dx1;
    y += item->dy1;
    k = 1;
    if (valid(x, y))
      break;
    if (item->isCurve) {
      x += item->dx2;
      y += item->dy2;
      k = 2;
      if (valid(x, y))
        break;
      x += item->dx3;
      y += item->dy3;
      k = 3;
      if (valid(x, y))
        break;
    }
  }
  auto widen = [&](double px, double py) {
    x0 = px < x0 ? px : x0;
    x1 = px > x1 ? px : x1;
    y0 = py < y0 ? py : y0;
    y1 = py > y1 ? py : y1;
  };
  if (item != end) {
    // The rest of the item the box started in.
    if (item->isCurve) {
      if (k < 2) {
        x += item->dx2;
        y += item->dy2;
        widen(x, y);
      }
      if (k < 3) {
        x += item->dx3;
        y += item->dy3;
        widen(x, y);
      }
    }
#if defined(__SSE2__)
    // The same in pairs: minpd gives a < b ? a : b and maxpd a > b ? a : b,
    // lane by lane, the widening above to the bit (a point not a number
    // keeps the box); x and y are summed as above. dx and dy lie next to
    // each other in an item.
    static_assert(offsetof(Item, dy1) == offsetof(Item, dx1) + sizeof(double) &&
                  offsetof(Item, dy2) == offsetof(Item, dx2) + sizeof(double) &&
                  offsetof(Item, dy3) == offsetof(Item, dx3) + sizeof(double));
    __m128d at = _mm_set_pd(y, x), low = _mm_set_pd(y0, x0), high = _mm_set_pd(y1, x1);
    auto widenBy = [&](const double* d) {
      at = _mm_add_pd(at, _mm_loadu_pd(d));
      low = _mm_min_pd(at, low);
      high = _mm_max_pd(at, high);
    };
    for (++item; item != end; ++item) {
      widenBy(&item->dx1);
      if (item->isCurve) {
        widenBy(&item->dx2);
        widenBy(&item->dx3);
      }
    }
    double lows[2], highs[2];
    _mm_storeu_pd(lows, low);
    _mm_storeu_pd(highs, high);
    x0 = lows[0], y0 = lows[1], x1 = highs[0], y1 = highs[1];
#else
    for (++item; item != end; ++item) {
      x += item->dx1;
      y += item->dy1;
      widen(x, y);
      if (item->isCurve) {
        x += item->dx2;
        y += item->dy2;
        widen(x, y);
        x += item->dx3;
        y += item->dy3;
        widen(x, y);
      }
    }
#endif
  }
  r.x0 = x0;
  r.y0 = y0;
  r.x1 = x1;
  r.y1 = y1;
  return r;
}

Operator& PsOutline::addOperator(int32_t id) {
  operators.emplace_back();
  operators.back().id = id;
  return operators.back();
}

void PsOutline::writeType1Stems() {
  auto isStem3 = [](const std::vector<ku::PsHint>& s, bool checkSigns) {
    if (s.size() != 3)
      return false;
    if (checkSigns && (s[0].width < 0 || s[1].width < 0 || s[2].width < 0))
      return false;
    if (s[0].width != s[2].width)
      return false;
    double lowGap = (2 * s[1].position + s[1].width) - (2 * s[0].position + s[0].width);
    double highGap = (2 * s[2].position + s[2].width) - (2 * s[1].position + s[1].width);
    return lowGap == highGap;
  };
  if (isStem3(hstems, true)) {
    Operator& op = addOperator(1002);
    for (const ku::PsHint& s : hstems) {
      op.put(s.position);
      op.put(s.width);
    }
  } else {
    for (const ku::PsHint& s : hstems) {
      Operator& op = addOperator(1);
      op.put(s.position);
      op.put(s.width);
    }
  }
  if (isStem3(vstems, false)) {
    Operator& op = addOperator(1001);
    for (const ku::PsHint& s : vstems) {
      op.put(s.position - sbx);
      op.put(s.width);
    }
  } else {
    for (const ku::PsHint& s : vstems) {
      Operator& op = addOperator(3);
      op.put(s.position - sbx);
      op.put(s.width);
    }
  }
}

void PsOutline::writeType2Stems(int widthFlag) {
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<ku::PsHint>& stems = pass == 0 ? hstems : vstems;
    if (stems.empty())
      continue;
    int32_t id = pass == 0 ? 1 : 3;
    addOperator(id);
    size_t index = operators.size() - 1;
    double edge = 0;
    for (const ku::PsHint& s : stems) {
      if (operators[index].operands.size() + widthFlag >= kStemOperandLimit) {
        // Readers start every stem operator's deltas again from 0.
        addOperator(id);
        index = operators.size() - 1;
        widthFlag = 0;
        edge = 0;
      }
      operators[index].put(s.position - edge);
      operators[index].put(s.width);
      edge = s.position + s.width;
    }
  }
}

template <class Sink>
void PsOutline::walkType2Path(Sink& sink, Item* path, std::size_t count) {
  int32_t prevKind = 2;
  size_t nextMask = 0;
  const size_t masks = hintMasks.size();
  for (size_t i = 0; i < count; ++i) {
    if (nextMask < masks && hintMasks[nextMask].first == static_cast<int32_t>(i)) {
      sink.mask(hintMasks[nextMask++].second);
      // Nothing merges across a mask.
      prevKind = 2;
    }
    Item& item = path[i];
    int32_t kind = item.classify();
    const size_t operands = sink.count();
    int32_t lastId = sink.lastId();
    bool merge = false;
    switch (kind) {
      case 3: merge = prevKind == 4 && operands <= 46; break;
      case 4: merge = prevKind == 3 && operands <= 46; break;
      case 5:
        if (operands <= 45 && lastId == 5) {
          merge = true;
        } else if (operands <= 45 && lastId == 8) {
          sink.rename(24);  // rrcurveto followed by a line: rcurveline
          merge = true;
        }
        break;
      case 6: merge = lastId == 27 && operands <= 43; break;
      case 7: merge = lastId == 26 && operands <= 43; break;
      case 8: merge = prevKind == 9 && operands <= 43; break;
      case 9: merge = prevKind == 8 && operands <= 43; break;
      // A curve starting on an axis and ending off it closes an alternating
      // run, or stands alone as hv/vhcurveto with the trailing end operand.
      // An open rrcurveto takes it at the same cost and stays open for a
      // following free curve or line.
      case 10:
        merge = (prevKind == 9 && operands <= 42) || (lastId == 8 && operands <= 42);
        break;
      case 11:
        merge = (prevKind == 8 && operands <= 42) || (lastId == 8 && operands <= 42);
        break;
      // A curve with one axis end opens an hh/vvcurveto with the odd leading
      // operand; an open rrcurveto takes it at the same cost and stays open
      // for more, so it does unless the next curve would continue the
      // hh/vvcurveto.
      case 12:
      case 13:
        if (lastId == 8 && operands <= 42) {
          int32_t nextKind = -1;
          if (i + 1 < count)
            nextKind = path[i + 1].classify();
          merge = nextKind != (kind == 12 ? 7 : 6);
        }
        break;
      case 14:
        if (operands <= 41 && lastId == 8) {
          merge = true;
        } else if (operands <= 41 && lastId == 5) {
          sink.rename(25);  // rlineto followed by a curve: rlinecurve
          merge = true;
        }
        break;
      default: break;
    }
    if (!merge) {
      static const int32_t kType2Operator[15] = {4, 22, 21, 6, 7, 5, 27, 26, 31, 30, 31, 30, 26, 27, 8};
      sink.open(kType2Operator[kind]);
    }
    sink.putItem(item);
    prevKind = kind;
  }
}

void PsOutline::writeType2Path() {
  struct {
    PsOutline& outline;
    int32_t lastId() const { return outline.operators.empty() ? -1 : outline.operators.back().id; }
    size_t count() const { return outline.operators.empty() ? 0 : outline.operators.back().operands.size(); }
    void rename(int32_t id) { outline.operators.back().id = id; }
    void open(int32_t id) { outline.addOperator(id); }
    void putItem(const Item& item) { outline.operators.back().putItem(item); }
    void mask(const Operands& bytes) { outline.addOperator(19).operands = bytes; }
  } sink{*this};
  walkType2Path(sink, items.data(), items.size());
}

void PsOutline::writeType2Path(Charstring& out) { writeType2Path(out, items.data(), items.size()); }

namespace {

// The sink of walkType2Path that writes the bytes Charstring::putOperators
// would write for its operators. Each operator's operands are written as
// they come; its byte, which a later item may still change (rcurveline,
// rlinecurve), when the next one opens or the path ends. With `kWhole` the
// operands are known to be whole numbers within 16 bits, and are encoded
// as such.
template <bool kWhole>
struct PathBytes {
  const Charstring& out;
  uint8_t* at;
  int32_t id = -1;
  size_t operands = 0;
  // A move opened right after another (moves never merge, so each opens
  // its own operator).
  bool movesInRow = false;
  static bool isMove(int32_t op) { return op == 4 || op == 21 || op == 22; }
  int32_t lastId() const { return id; }
  size_t count() const { return operands; }
  void rename(int32_t renamed) { id = renamed; }
  void close() {
    // Path operators are one byte; a mask's byte went before its bytes.
    if (id > 0 && id != 19)
      *at++ = static_cast<uint8_t>(id);
  }
  void open(int32_t opened) {
    close();
    if constexpr (kWhole)
      movesInRow = movesInRow || (isMove(opened) && isMove(id));
    id = opened;
    operands = 0;
  }
  // A whole number within 16 bits in the form encodeOperand gives it.
  static uint8_t* encodeWhole(int32_t v, uint8_t* to) {
    if (v >= -107 && v <= 107) {
      *to++ = static_cast<uint8_t>(v + 139);
    } else if (v >= -1131 && v <= 1131) {
      const int32_t magnitude = (v < 0 ? -v : v) - 108;
      *to++ = static_cast<uint8_t>((v < 0 ? 251 : 247) + (magnitude >> 8));
      *to++ = static_cast<uint8_t>(magnitude & 0xFF);
    } else {
      *to++ = 28;
      *to++ = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
      *to++ = static_cast<uint8_t>(v);
    }
    return to;
  }
  void putItem(const Item& item) {
    // The operands Operator::putItem gives the operator. The position is
    // kept in a local while they are written: a byte written through it
    // might otherwise be the position itself, to be read again.
    double values[6];
    const int n = item.operandsOf(id == 8 ? 14 : item.kind, values);
    uint8_t* to = at;
    for (int k = 0; k < n; ++k) {
      if constexpr (kWhole)
        to = encodeWhole(static_cast<int32_t>(values[k]), to);
      else
        to = out.encodeOperand(values[k], to);
    }
    at = to;
    operands += static_cast<size_t>(n);
  }
  void mask(const Operands& maskBytes) {
    close();
    id = 19;
    operands = maskBytes.size();
    *at++ = 19;
    for (double v : maskBytes)
      *at++ = static_cast<uint8_t>(v);
  }
};

}  // namespace

template <class Sink>
Sink PsOutline::writePathBytes(Charstring& out, Item* first, std::size_t count) {
  // An item writes at most six operands and the byte of the operator
  // before it, a mask its operator byte and its bytes besides; the room
  // left over is given back at the end.
  constexpr std::size_t kItemRoom = 6 * Charstring::kMaxNumberBytes + 1;
  std::size_t room = count * kItemRoom + 1;
  for (const auto& [item, bytes] : hintMasks)
    room += 1 + bytes.size();
  std::vector<uint8_t>& bytes = out.bytes;
  const std::size_t start = bytes.size();
  bytes.resize(start + room);
  uint8_t* const begin = bytes.data() + start;
  Sink sink{out, begin};
  walkType2Path(sink, first, count);
  sink.close();
  bytes.resize(start + static_cast<std::size_t>(sink.at - begin));
  return sink;
}

void PsOutline::writeType2Path(Charstring& out, Item* first, std::size_t count) {
  writePathBytes<PathBytes<false>>(out, first, count);
}

bool PsOutline::writeWholeType2Path(Charstring& out, Item* first, std::size_t count) {
  return !writePathBytes<PathBytes<true>>(out, first, count).movesInRow;
}

namespace {

// The Type 1 operator of each kind of item (Item::classify).
constexpr uint8_t kType1Operator[15] = {4, 22, 21, 6, 7, 5, 8, 8, 31, 30, 8, 8, 8, 8, 8};

}  // namespace

template <class Call, class Close, class Segment>
void PsOutline::walkType1Path(Call&& call, Close&& close, Segment&& segment) {
  int segments = 0;
  Item firstMove;
  for (size_t i = 0; i < items.size(); ++i) {
    // Read in place but for the first move, which is written relative to
    // the side bearing point.
    Item* item = &items[i];
    if (!replacementSubrs.empty()) {
      auto subr = replacementSubrs.find(static_cast<int32_t>(i));
      if (subr != replacementSubrs.end() && subr->second >= 0)
        call(subr->second);
    }
    if (item->isMove) {
      if (i != 0) {
        close();
        segments = 0;
      } else {
        firstMove = *item;
        firstMove.dx1 -= sbx;
        firstMove.dy1 -= sby;
        item = &firstMove;
      }
    }
    segment(*item, item->classify());
    ++segments;
  }
  if (segments > 0)
    close();
}

void PsOutline::writeType1Path() {
  walkType1Path(
      [&](int32_t subroutine) {
        // callothersubr with the subroutine, 1 and 3; pop; callsubr.
        Operator& call = addOperator(1016);
        call.put(subroutine);
        call.put(1);
        call.put(3);
        addOperator(1017);
        addOperator(10);
      },
      [&] { addOperator(9); },
      [&](const Item& item, int32_t kind) { addOperator(kType1Operator[kind]).putItem(item); });
}

void PsOutline::writeType1Path(Charstring& out) {
  if (leaveType1Path)
    return;
  // The most one item writes is a closepath, six operands and its
  // operator, and each replacement subroutine call adds three operands and
  // five operator bytes. The bytes are written in place in that room, the
  // rest given back at the end: most glyphs' paths are all one-byte
  // operands.
  constexpr std::size_t kItemRoom = 1 + 6 * Charstring::kMaxNumberBytes + 1;
  constexpr std::size_t kCallRoom = 3 * Charstring::kMaxNumberBytes + 5;
  std::vector<uint8_t>& bytes = out.bytes;
  const std::size_t start = bytes.size();
  bytes.resize(start + items.size() * kItemRoom + replacementSubrs.size() * kCallRoom + 1);
  uint8_t* const first = bytes.data() + start;
  uint8_t* at = first;
  walkType1Path(
      [&](int32_t subroutine) {
        at = out.encodeOperand(subroutine, at);
        at = out.encodeOperand(1, at);
        at = out.encodeOperand(3, at);
        for (uint8_t b : {uint8_t(12), uint8_t(16), uint8_t(12), uint8_t(17), uint8_t(10)})
          *at++ = b;
      },
      [&] { *at++ = 9; },
      [&](const Item& s, int32_t kind) {
        // The operands Operator::putItem gives the kind's operator.
        const uint8_t op = kType1Operator[kind];
        double values[6];
        const int count = s.operandsOf(op == 8 ? 14 : kind, values);
        for (int k = 0; k < count; ++k)
          at = out.encodeOperand(values[k], at);
        *at++ = op;
      });
  bytes.resize(start + static_cast<std::size_t>(at - first));
}

void PsOutline::generateHints(const ku::Layer* layer, const std::vector<int>& hIndices,
                              const std::vector<int>& vIndices, bool sideBearing) {
  double x = 0;
  if (layer && sideBearing) {
    ku::Rect r = layer->boundingBox(true).transformed(layer->matrix.multiplied(matrix));
    if (r.isValid())
      x = r.x0;
  }
  generateHintsAt(layer, hIndices, vIndices, x);
}

void PsOutline::generateHintsAt(const ku::Layer* layer, const std::vector<int>& hIndices,
                                const std::vector<int>& vIndices, double sideBearingX) {
  operators.clear();
  hstems.clear();
  vstems.clear();
  if (!layer)
    return;
  ku::Matrix m = layer->matrix.multiplied(matrix);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<int>& indices = pass == 0 ? hIndices : vIndices;
    std::vector<ku::PsHint>& stems = pass == 0 ? hstems : vstems;
    for (int index : indices) {
      // Indices come from the hint commands of the font; one naming no hint
      // of the layer is skipped.
      if (index < 0 || static_cast<size_t>(index) >= layer->hints.size())
        continue;
      ku::Hint mapped = layer->hints[index].transformed(m);
      stems.push_back(ku::PsHint{mapped.position, mapped.width, mapped.name});
    }
  }
  std::stable_sort(hstems.begin(), hstems.end());
  std::stable_sort(vstems.begin(), vstems.end());
  sbx = sideBearingX;
  writeType1Stems();
  addOperator(11);
}

void PsOutline::getOperators(std::vector<uint8_t>& packed) const {
  packed.clear();
  size_t size = 0;
  for (const Operator& op : operators)
    size += 4 + op.operands.size() * sizeof(double);
  packed.reserve(size);
  for (const Operator& op : operators) {
    uint16_t header[2] = {static_cast<uint16_t>(op.operands.size()), static_cast<uint16_t>(op.id)};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
    packed.insert(packed.end(), h, h + sizeof header);
    if (op.operands.empty())
      continue;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(op.operands.data());
    packed.insert(packed.end(), d, d + op.operands.size() * sizeof(double));
  }
}

void PsOutline::setOperators(const std::vector<uint8_t>& packed) {
  operators.clear();
  size_t pos = 0;
  while (packed.size() - pos >= 4) {
    uint16_t header[2];
    std::memcpy(header, packed.data() + pos, sizeof header);
    pos += sizeof header;
    size_t bytes = size_t(header[0]) * sizeof(double);
    if (bytes > packed.size() - pos)
      break;
    Operator& op = addOperator(header[1]);
    op.operands.resize(header[0]);
    if (bytes > 0)
      std::memcpy(op.operands.data(), packed.data() + pos, bytes);
    pos += bytes;
  }
}

void appendHints::hint(double position, double width, bool horizontal) {
  hints_.emplace_back(position, width, horizontal);
}

void appendHints::hintCommand(int kind, int index) { commands_.emplace_back(kind, index); }

void appendHints::finish() {
  // Commands name the hints of the sets; the first set comes into force at
  // the first item, each later one at the item of its point.
  const bool replaced = std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return c.first == 3; });
  if (outline_->type2 && replaced) {
    std::vector<const ku::Hint*> set;
    int32_t at = 0;
    for (const auto& [kind, index] : commands_) {
      if (kind == 3) {
        outline_->addHintSet(at, set, outline_->matrix);
        set.clear();
        at = index >= 0 && static_cast<std::size_t>(index) < pointItems.size()
                 ? pointItems[static_cast<std::size_t>(index)]
                 : -1;
      } else if (index >= 0 && static_cast<std::size_t>(index) < hints_.size()) {
        set.push_back(&hints_[static_cast<std::size_t>(index)]);
      }
    }
    outline_->addHintSet(at, set, outline_->matrix);
  } else if (commands_.empty()) {
    for (const ku::Hint& h : hints_)
      outline_->addHint(h, outline_->matrix);
  } else {
    for (const auto& [kind, index] : commands_) {
      if (kind == 3)
        break;
      if (index >= 0 && static_cast<std::size_t>(index) < hints_.size())
        outline_->addHint(hints_[static_cast<std::size_t>(index)], outline_->matrix);
    }
  }
  hints_.clear();
  commands_.clear();
}

}  // namespace ps

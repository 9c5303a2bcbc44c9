#include "model/compactoutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/layer.h"

namespace ku {
namespace {

// Layout of the bytes, numbers as LEB128 (signed ones zigzagged):
//   flags (bit 0: one shape, bit 1: coordinates as raw doubles, bits 2-6:
//     the scale shift k, bit 7: node names)
//   contour count, per contour: node count * 2 + open,
//     per node: kind | smooth << 2 | extremes << 3, then x and y, then
//     with node names 0 for none or 1 + the zigzagged difference of its
//     number from the one after the last name's number (from 0)
//   hint count, per hint: horizontal, position, width
//   hint command count, per command: code, argument, subroutine
// Coordinates that are whole once multiplied by 2^k (whole numbers, and the
// halves and quarters that SVG and UFO outlines hold) go as differences of
// those multiples from the previous one (nodes and hints each start from
// 0), k being the smallest shift that serves every coordinate of the
// outline; an outline with any other coordinate keeps all of them as the
// 8 bytes of their doubles. Multiplying and dividing by a power of two is
// exact, so either way the same doubles come back.
constexpr unsigned kOneShape = 1;
constexpr unsigned kRawDoubles = 2;
constexpr unsigned kShiftBit = 2;
constexpr unsigned kShiftMask = 0x1F;
constexpr unsigned kNodeNames = 0x80;
constexpr int kMaxShift = 16;
constexpr int kNoShift = kMaxShift + 1;

// Multiples this far from 0 are exact in a double and in an int64
// difference.
constexpr double kWholeLimit = 2147483648.0 * 65536.0;

std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

// The number a node name stands for, or -1 for a name that is not a
// number. Outlines made from TrueType points name each node after its
// point, so those names are kept; any other text is not.
std::int64_t nameNumber(const NameHandle& name) {
  const std::uint32_t n = name.bits() & NameHandle::kMaxNumber;
  return NameHandle::number(n) == name ? static_cast<std::int64_t>(n) : -1;
}

// Whether v is whole (of a magnitude kWholeLimit allows; a truncating
// conversion is exact there, and fails NaN and the infinities).
inline bool whole(double v) {
  return std::fabs(v) < kWholeLimit && static_cast<double>(static_cast<std::int64_t>(v)) == v;
}

// Finds the smallest shift k (0..kMaxShift) for which every coordinate
// times 2^k is whole and within kWholeLimit; kNoShift when there is none.
class ShiftFinder {
public:
  [[gnu::always_inline]] void add(double v) {
    // Most coordinates are whole at the shift found so far; +0.0 is whole,
    // -0.0 is not kept (it would come back as +0.0).
    if (whole(v * scale_) && (v != 0 || !std::signbit(v))) {
      largest_ = std::max(largest_, std::fabs(v));
      return;
    }
    grow(v);
  }
  // The shift, once every coordinate was added.
  int shift() const {
    if (shift_ == kNoShift || !(largest_ * scale_ < kWholeLimit)) return kNoShift;
    return shift_;
  }

private:
  [[gnu::noinline]] void grow(double v) {
    // Once one coordinate needs raw doubles, all go raw.
    if (shift_ == kNoShift) return;
    // NaN, the infinities and -0.0 go raw.
    if (!(std::fabs(v) < kWholeLimit) || v == 0) {
      shift_ = kNoShift;
      return;
    }
    while (!whole(v * scale_)) {
      if (++shift_ == kNoShift) return;
      scale_ *= 2;
    }
    largest_ = std::max(largest_, std::fabs(v));
  }

  int shift_ = 0;
  double scale_ = 1;
  double largest_ = 0;
};

// Writes into room made beforehand for the worst case (see pack), so that
// no byte checks for room.
class Writer {
public:
  explicit Writer(std::uint8_t* out, int shift) : p_(out), raw_(shift == kNoShift) {
    if (!raw_) scale_ = static_cast<double>(std::int64_t{1} << shift);
  }
  void unsignedNumber(std::uint64_t v) {
    while (v >= 0x80) {
      *p_++ = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<std::uint8_t>(v);
  }
  void signedNumber(std::int64_t v) { unsignedNumber(zigzag(v)); }
  void byte(std::uint8_t b) { *p_++ = b; }
  void coordinate(double v, std::int64_t& previous) {
    if (raw_) {
      std::memcpy(p_, &v, sizeof v);
      p_ += sizeof v;
      return;
    }
    const auto multiple = static_cast<std::int64_t>(v * scale_);
    signedNumber(multiple - previous);
    previous = multiple;
  }
  std::uint8_t* end() const { return p_; }

  // The most bytes one number or coordinate takes.
  static constexpr std::size_t kMaxNumber = 10;

private:
  std::uint8_t* p_;
  bool raw_;
  double scale_ = 1;
};

// The most bytes one node takes: its bits and two coordinates.
constexpr std::size_t kMaxNodeBytes = 1 + 2 * Writer::kMaxNumber;

// Reads what Writer wrote; the bytes come from pack, so running off their
// end is a fault of this file, reported rather than read past. Where the
// bytes left are known to hold what is read (a node at its longest), the
// reads skip that check: the <false> forms.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  void setShift(int shift) {
    raw_ = shift == kNoShift;
    if (!raw_) unit_ = 1.0 / static_cast<double>(std::int64_t{1} << shift);
  }
  // Whether at least n bytes are left.
  bool has(std::size_t n) const { return static_cast<std::size_t>(end_ - p_) >= n; }
  template <bool kChecked = true>
  std::uint64_t unsignedNumber() {
    // Differences of neighbouring coordinates mostly take one or two bytes.
    if constexpr (!kChecked) {
      const std::uint64_t first = p_[0];
      if (first < 0x80) {
        ++p_;
        return first;
      }
      const std::uint64_t second = p_[1];
      if (second < 0x80) {
        p_ += 2;
        return (first & 0x7F) | second << 7;
      }
    }
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte<kChecked>();
      v |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80) || shift >= 63) return v;
    }
  }
  template <bool kChecked = true>
  std::int64_t signedNumber() {
    return unzigzag(unsignedNumber<kChecked>());
  }
  template <bool kChecked = true>
  std::uint8_t byte() {
    if constexpr (kChecked)
      if (p_ == end_) throw std::logic_error("compact outline: bytes end early");
    return *p_++;
  }
  template <bool kChecked = true>
  double coordinate(std::int64_t& previous) {
    return raw_ ? rawCoordinate<kChecked>() : multipleCoordinate<kChecked>(previous);
  }
  // `count` nodes to `out`, every field written; the names with kNames.
  // One loop per form of coordinate and name: a test of each per node cost
  // a big font's every unpacking.
  template <bool kRaw, bool kNames>
  void nodes(Node* out, std::size_t count, std::int64_t& x, std::int64_t& y, std::int64_t& nextName) {
    const std::size_t longest = kMaxNodeBytes + (kNames ? Writer::kMaxNumber : 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (has(longest))
        node<false, kRaw, kNames>(out[i], x, y, nextName);
      else
        node<true, kRaw, kNames>(out[i], x, y, nextName);
    }
  }

private:
  template <bool kChecked>
  double rawCoordinate() {
    if constexpr (kChecked)
      if (!has(sizeof(double))) throw std::logic_error("compact outline: bytes end early");
    double v;
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  template <bool kChecked>
  double multipleCoordinate(std::int64_t& previous) {
    previous += signedNumber<kChecked>();
    return static_cast<double>(previous) * unit_;
  }
  template <bool kChecked, bool kRaw, bool kNames>
  void node(Node& n, std::int64_t& x, std::int64_t& y, std::int64_t& nextName) {
    const std::uint8_t bits = byte<kChecked>();
    n.kind = static_cast<Node::Kind>(bits & 3);
    n.smooth = (bits & 4) != 0;
    n.extremes = static_cast<std::uint8_t>(bits >> 3);
    if constexpr (kRaw) {
      n.point.x = rawCoordinate<kChecked>();
      n.point.y = rawCoordinate<kChecked>();
    } else {
      n.point.x = multipleCoordinate<kChecked>(x);
      n.point.y = multipleCoordinate<kChecked>(y);
    }
    n.name = NameHandle();
    if constexpr (kNames) {
      const std::uint64_t code = unsignedNumber<kChecked>();
      if (code == 0) return;
      const std::int64_t number = nextName + unzigzag(code - 1);
      n.name = NameHandle::number(static_cast<std::uint32_t>(number));
      nextName = number + 1;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool raw_ = true;
  double unit_ = 1;
};

// Whether the layer is of the kind pack takes; on the way, the coordinates
// go through `shift`, the nodes are counted and `names` tells whether any
// node has a name.
bool plainLayer(const Layer& layer, ShiftFinder& shift, std::size_t& nodes, bool& names) {
  static const Layer kDefault("Body");
  if (layer.name != kDefault.name || !layer.matrix.isIdentity() || layer.opacity != kDefault.opacity ||
      layer.firstFlag != kDefault.firstFlag || layer.secondFlag != kDefault.secondFlag ||
      layer.thirdFlag != kDefault.thirdFlag || !(layer.referencePoint == kDefault.referencePoint) ||
      !layer.guides.empty() || !layer.anchors.empty() || layer.shapes.size() > 1)
    return false;
  if (!layer.shapes.empty()) {
    static const Shape kShape;
    const Shape& s = layer.shapes.front();
    if (!s.name.empty() || !(s.pen == kShape.pen) || !(s.body == kShape.body) || !s.picture.isEmpty() ||
        !s.matrix.isIdentity() || s.opacity != kShape.opacity)
      return false;
    for (const Contour& c : s.contours) {
      if (!c.name.empty()) return false;
      nodes += c.nodes.size();
      for (const Node& n : c.nodes) {
        if (n.extremes >= 32) return false;
        if (!n.name.empty()) {
          if (nameNumber(n.name) < 0) return false;
          names = true;
        }
        shift.add(n.point.x);
        shift.add(n.point.y);
      }
    }
  }
  for (const Hint& h : layer.hints) {
    if (!h.name.empty() || !h.firstNode.empty() || !h.secondNode.empty()) return false;
    shift.add(h.position);
    shift.add(h.width);
  }
  for (const HintCommand& command : layer.hintCommands)
    if (!command.name.empty()) return false;
  return true;
}

}  // namespace

std::shared_ptr<const CompactOutline> CompactOutline::pack(const Layer& layer) {
  ShiftFinder finder;
  std::size_t nodes = 0;
  bool names = false;
  if (!plainLayer(layer, finder, nodes, names)) return nullptr;
  const int shift = finder.shift();
  const bool raw = shift == kNoShift;
  const std::vector<Contour>* contours = layer.shapes.empty() ? nullptr : &layer.shapes.front().contours;
  // Room for the worst case: every number at its longest.
  const std::size_t contourCount = contours ? contours->size() : 0;
  const std::size_t room = Writer::kMaxNumber * (4 + contourCount + 2 * nodes + 2 * layer.hints.size() +
                                                 3 * layer.hintCommands.size() + (names ? nodes : 0)) +
                           nodes + layer.hints.size();
  // Built in a buffer that keeps its room, then stored at its size.
  thread_local std::vector<std::uint8_t> buffer;
  if (buffer.size() < room) buffer.resize(room);
  Writer w(buffer.data(), shift);
  std::shared_ptr<CompactOutline> result(new CompactOutline);
  result->hasShape_ = contours != nullptr;
  w.unsignedNumber((result->hasShape_ ? kOneShape : 0) | (names ? kNodeNames : 0) |
                   (raw ? kRawDoubles : static_cast<unsigned>(shift) << kShiftBit));
  if (contours) {
    w.unsignedNumber(contourCount);
    std::int64_t x = 0, y = 0;
    std::int64_t nextName = 0;
    for (const Contour& c : *contours) {
      w.unsignedNumber(c.nodes.size() * 2 + (c.open ? 1 : 0));
      for (const Node& n : c.nodes) {
        w.byte(static_cast<std::uint8_t>(n.kind | (n.smooth ? 4 : 0) | (n.extremes << 3)));
        w.coordinate(n.point.x, x);
        w.coordinate(n.point.y, y);
        if (!names) continue;
        if (n.name.empty()) {
          w.byte(0);
          continue;
        }
        // Point names count up one by one: a byte each.
        const std::int64_t number = nameNumber(n.name);
        w.unsignedNumber(zigzag(number - nextName) + 1);
        nextName = number + 1;
      }
      if (!c.open) ++result->closedContours_;
    }
    result->nodes_ = static_cast<unsigned>(nodes);
  }
  w.unsignedNumber(layer.hints.size());
  std::int64_t position = 0, width = 0;
  for (const Hint& h : layer.hints) {
    w.byte(h.horizontal ? 1 : 0);
    w.coordinate(h.position, position);
    w.coordinate(h.width, width);
  }
  w.unsignedNumber(layer.hintCommands.size());
  for (const HintCommand& command : layer.hintCommands) {
    if (command.code == 3) result->hasHintReplacement_ = true;
    w.signedNumber(command.code);
    w.signedNumber(command.argument);
    w.signedNumber(command.subroutine);
  }
  result->hasHints_ = !layer.hints.empty();
  result->bytes_.assign(buffer.data(), w.end());
  return result;
}

void CompactOutline::unpack(Layer& layer) const {
  Reader r(bytes_.data(), bytes_.size());
  const std::uint64_t flags = r.unsignedNumber();
  r.setShift((flags & kRawDoubles) ? kNoShift : static_cast<int>((flags >> kShiftBit) & kShiftMask));
  if (flags & kOneShape) {
    std::vector<Contour>& contours = layer.shapes.emplace_back().contours;
    contours.resize(r.unsignedNumber());
    std::int64_t x = 0, y = 0;
    std::int64_t nextName = 0;
    const bool raw = (flags & kRawDoubles) != 0, names = (flags & kNodeNames) != 0;
    // The nodes are read into room kept from outline to outline and copied
    // to their contour at their count: sized with resize, every node would
    // be written twice.
    thread_local std::vector<Node> room;
    for (Contour& c : contours) {
      const std::uint64_t count = r.unsignedNumber();
      c.open = (count & 1) != 0;
      const std::size_t n = static_cast<std::size_t>(count / 2);
      if (room.size() < n) room.resize(n);
      Node* const out = room.data();
      if (raw)
        names ? r.nodes<true, true>(out, n, x, y, nextName) : r.nodes<true, false>(out, n, x, y, nextName);
      else
        names ? r.nodes<false, true>(out, n, x, y, nextName) : r.nodes<false, false>(out, n, x, y, nextName);
      c.nodes.assign(out, out + n);
    }
  }
  layer.hints.resize(r.unsignedNumber());
  std::int64_t position = 0, width = 0;
  for (Hint& h : layer.hints) {
    h.horizontal = r.byte() != 0;
    h.position = r.coordinate(position);
    h.width = r.coordinate(width);
  }
  layer.hintCommands.resize(r.unsignedNumber());
  for (HintCommand& command : layer.hintCommands) {
    command.code = static_cast<std::int32_t>(r.signedNumber());
    command.argument = static_cast<std::int32_t>(r.signedNumber());
    command.subroutine = static_cast<std::int32_t>(r.signedNumber());
  }
}

}  // namespace ku

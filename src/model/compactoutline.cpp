#include "model/compactoutline.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/layer.h"

namespace ku {
namespace {

// Layout of the bytes, numbers as LEB128 (signed ones zigzagged):
//   flags (bit 0: one shape, bit 1: coordinates as raw doubles, bit 2:
//     node names)
//   contour count, per contour: node count * 2 + open,
//     per node: kind | smooth << 2 | extremes << 3, then x and y, then
//     with node names 0 for none or 1 + the zigzagged difference of its
//     number from the one after the last name's number (from 0)
//   hint count, per hint: horizontal, position, width
//   hint command count, per command: code, argument, subroutine
// Whole coordinates go as differences from the previous one (nodes and
// hints each start from 0); an outline with any other coordinate keeps
// all of them as the 8 bytes of their doubles.
constexpr unsigned kOneShape = 1;
constexpr unsigned kRawDoubles = 2;
constexpr unsigned kNodeNames = 4;

// Whole numbers this far from 0 are exact in a double and in an int64
// difference.
constexpr double kWholeLimit = 2147483648.0;

std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

bool isWhole(double v) {
  return std::fabs(v) < kWholeLimit && std::floor(v) == v && !(v == 0 && std::signbit(v));
}

class Writer {
public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void unsignedNumber(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void signedNumber(std::int64_t v) { unsignedNumber(zigzag(v)); }
  void byte(std::uint8_t b) { out_.push_back(b); }
  void coordinate(double v, double& previous, bool raw) {
    if (raw) {
      std::uint8_t bytes[sizeof v];
      std::memcpy(bytes, &v, sizeof v);
      out_.insert(out_.end(), bytes, bytes + sizeof v);
      return;
    }
    signedNumber(static_cast<std::int64_t>(v) - static_cast<std::int64_t>(previous));
    previous = v;
  }

private:
  std::vector<std::uint8_t>& out_;
};

// Reads what Writer wrote; the bytes come from pack, so running off their
// end is a fault of this file, reported rather than read past.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  std::uint64_t unsignedNumber() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      v |= std::uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80) || shift >= 63) return v;
    }
  }
  std::int64_t signedNumber() { return unzigzag(unsignedNumber()); }
  std::uint8_t byte() {
    if (p_ == end_) throw std::logic_error("compact outline: bytes end early");
    return *p_++;
  }
  double coordinate(double& previous, bool raw) {
    if (raw) {
      if (end_ - p_ < static_cast<std::ptrdiff_t>(sizeof(double)))
        throw std::logic_error("compact outline: bytes end early");
      double v;
      std::memcpy(&v, p_, sizeof v);
      p_ += sizeof v;
      return v;
    }
    previous = static_cast<double>(static_cast<std::int64_t>(previous) + signedNumber());
    return previous;
  }

private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The number a node name stands for, or -1 for a name that is not a
// number. Outlines made from TrueType points name each node after its
// point, so those names are kept; any other text is not.
std::int64_t nameNumber(const NameHandle& name) {
  const std::uint32_t n = name.bits() & NameHandle::kMaxNumber;
  return NameHandle::number(n) == name ? static_cast<std::int64_t>(n) : -1;
}

bool plainLayer(const Layer& layer) {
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
      for (const Node& n : c.nodes)
        if ((!n.name.empty() && nameNumber(n.name) < 0) || n.extremes >= 32) return false;
    }
  }
  for (const Hint& h : layer.hints)
    if (!h.name.empty() || !h.firstNode.empty() || !h.secondNode.empty()) return false;
  for (const HintCommand& command : layer.hintCommands)
    if (!command.name.empty()) return false;
  return true;
}

bool namedNodes(const Layer& layer) {
  if (layer.shapes.empty()) return false;
  for (const Contour& c : layer.shapes.front().contours)
    for (const Node& n : c.nodes)
      if (!n.name.empty()) return true;
  return false;
}

bool wholeCoordinates(const Layer& layer) {
  if (!layer.shapes.empty()) {
    for (const Contour& c : layer.shapes.front().contours)
      for (const Node& n : c.nodes)
        if (!isWhole(n.point.x) || !isWhole(n.point.y)) return false;
  }
  for (const Hint& h : layer.hints)
    if (!isWhole(h.position) || !isWhole(h.width)) return false;
  return true;
}

}  // namespace

std::shared_ptr<const CompactOutline> CompactOutline::pack(const Layer& layer) {
  if (!plainLayer(layer)) return nullptr;
  const bool raw = !wholeCoordinates(layer);
  const bool names = namedNodes(layer);
  // Built in a buffer that keeps its room, then stored at its size.
  thread_local std::vector<std::uint8_t> buffer;
  buffer.clear();
  Writer w(buffer);
  std::shared_ptr<CompactOutline> result(new CompactOutline);
  result->hasShape_ = !layer.shapes.empty();
  w.unsignedNumber((result->hasShape_ ? kOneShape : 0) | (raw ? kRawDoubles : 0) | (names ? kNodeNames : 0));
  if (result->hasShape_) {
    const std::vector<Contour>& contours = layer.shapes.front().contours;
    w.unsignedNumber(contours.size());
    double x = 0, y = 0;
    std::int64_t nextName = 0;
    for (const Contour& c : contours) {
      w.unsignedNumber(c.nodes.size() * 2 + (c.open ? 1 : 0));
      for (const Node& n : c.nodes) {
        w.byte(static_cast<std::uint8_t>(n.kind | (n.smooth ? 4 : 0) | (n.extremes << 3)));
        w.coordinate(n.point.x, x, raw);
        w.coordinate(n.point.y, y, raw);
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
      result->nodes_ += static_cast<unsigned>(c.nodes.size());
      if (!c.open) ++result->closedContours_;
    }
  }
  w.unsignedNumber(layer.hints.size());
  double position = 0, width = 0;
  for (const Hint& h : layer.hints) {
    w.byte(h.horizontal ? 1 : 0);
    w.coordinate(h.position, position, raw);
    w.coordinate(h.width, width, raw);
  }
  w.unsignedNumber(layer.hintCommands.size());
  for (const HintCommand& command : layer.hintCommands) {
    w.signedNumber(command.code);
    w.signedNumber(command.argument);
    w.signedNumber(command.subroutine);
  }
  result->hasHints_ = !layer.hints.empty();
  result->bytes_.assign(buffer.begin(), buffer.end());
  return result;
}

void CompactOutline::unpack(Layer& layer) const {
  Reader r(bytes_.data(), bytes_.size());
  const std::uint64_t flags = r.unsignedNumber();
  const bool raw = (flags & kRawDoubles) != 0;
  const bool names = (flags & kNodeNames) != 0;
  if (flags & kOneShape) {
    std::vector<Contour>& contours = layer.shapes.emplace_back().contours;
    contours.resize(r.unsignedNumber());
    double x = 0, y = 0;
    std::int64_t nextName = 0;
    for (Contour& c : contours) {
      const std::uint64_t count = r.unsignedNumber();
      c.open = (count & 1) != 0;
      c.nodes.resize(count / 2);
      for (Node& n : c.nodes) {
        const std::uint8_t bits = r.byte();
        n.kind = static_cast<Node::Kind>(bits & 3);
        n.smooth = (bits & 4) != 0;
        n.extremes = static_cast<std::uint8_t>(bits >> 3);
        n.point.x = r.coordinate(x, raw);
        n.point.y = r.coordinate(y, raw);
        if (!names) continue;
        const std::uint64_t code = r.unsignedNumber();
        if (code == 0) continue;
        const std::int64_t number = nextName + unzigzag(code - 1);
        n.name = NameHandle::number(static_cast<std::uint32_t>(number));
        nextName = number + 1;
      }
    }
  }
  layer.hints.resize(r.unsignedNumber());
  double position = 0, width = 0;
  for (Hint& h : layer.hints) {
    h.horizontal = r.byte() != 0;
    h.position = r.coordinate(position, raw);
    h.width = r.coordinate(width, raw);
  }
  layer.hintCommands.resize(r.unsignedNumber());
  for (HintCommand& command : layer.hintCommands) {
    command.code = static_cast<std::int32_t>(r.signedNumber());
    command.argument = static_cast<std::int32_t>(r.signedNumber());
    command.subroutine = static_cast<std::int32_t>(r.signedNumber());
  }
}

}  // namespace ku

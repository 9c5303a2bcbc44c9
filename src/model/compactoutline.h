#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ku {

class Layer;

// A plain "Body" layer packed into bytes: a few bytes a node where the
// layer itself takes more than 24. Big fonts keep their outlines like this
// while nobody draws or edits them; unpacking gives the layer back exactly
// (same nodes, kinds, flags, hints and hint commands, the same doubles).
//
// Only what outlines read from charstrings or TrueType points look like
// can be packed: the layer and its single shape (if any) at their
// defaults, no names but node names that are numbers (point numbers), no
// guides, anchors or pictures. pack answers null for anything else.
class CompactOutline {
public:
  static std::shared_ptr<const CompactOutline> pack(const Layer& layer);
  // Fills `layer`, a fresh "Body" layer, with the packed outline.
  void unpack(Layer& layer) const;

  // What KumoData answers about its "Body" layer without unpacking it.
  unsigned nodes() const { return nodes_; }
  int closedContours() const { return closedContours_; }
  bool hasShape() const { return hasShape_; }
  bool hasHints() const { return hasHints_; }
  // Whether a hint command is a replacement point (code 3).
  bool hasHintReplacement() const { return hasHintReplacement_; }
  std::size_t byteSize() const { return bytes_.size(); }
  // Whether both unpack to the same layer: pack always gives the same
  // bytes for the same layer, and different layers differ in their bytes.
  bool sameBytes(const CompactOutline& other) const { return bytes_ == other.bytes_; }

private:
  CompactOutline() = default;

  std::vector<std::uint8_t> bytes_;
  unsigned nodes_ = 0;
  int closedContours_ = 0;
  bool hasShape_ = false;
  bool hasHints_ = false;
  bool hasHintReplacement_ = false;
};

}  // namespace ku

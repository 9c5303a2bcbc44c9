#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "otcore/byteimage.h"

namespace mac {

class ResourceFork;

// One resource of a fork's map: where its data lies in the fork.
struct Resource {
  std::string type;  // four characters
  std::string name;  // empty when the resource has none
  // Offset in the fork of the first data byte (after the length word).
  std::uint32_t dataOffset = 0;
  std::uint32_t length = 0;
  std::uint16_t id = 0;
  std::uint8_t attributes = 0;
  std::uint16_t nameOffset = 0xFFFF;
};

// The header of a bitmap font ("NFNT"/"FONT"); its strike is never read.
struct Nfnt {
  std::uint16_t fontType = 0x9000;
  std::uint16_t firstChar = 0, lastChar = 255;
  std::int16_t widMax = 0, kernMax = 0, nDescent = 0, fRectWidth = 0, fRectHeight = 0;
  std::uint16_t owTLoc = 0;
  std::int16_t ascent = 0, descent = 0, leading = 0;
  std::uint16_t rowWords = 0;

  bool load(std::span<const std::uint8_t> bytes);
};

// The resource map of a fork held in memory. Every count, offset and length
// is checked against the fork: a damaged resource is left out with a log
// line, and a resource's bytes are a window of exactly its length.
class ResourceFork {
public:
  // False, with a log line naming `path`, when the header or the map does
  // not lie inside the fork.
  bool load(std::shared_ptr<const ot::ByteImage> fork, const std::string& path = {});

  const std::vector<Resource>& resources() const { return resources_; }
  // The first resource of the type (and of that name when it is not
  // empty), in map order; null when none.
  const Resource* find(const std::string& type, const std::string& name = {}) const;
  // The first resource of the type with that ID; null when none.
  const Resource* findById(const std::string& type, std::uint16_t id) const;
  std::span<const std::uint8_t> bytes(const Resource& resource) const;
  // The resource's bytes as an image of their own (sharing the fork's).
  std::shared_ptr<const ot::ByteImage> window(const Resource& resource) const;
  const std::shared_ptr<const ot::ByteImage>& image() const { return fork_; }

private:
  std::shared_ptr<const ot::ByteImage> fork_;
  std::vector<Resource> resources_;
};

}  // namespace mac

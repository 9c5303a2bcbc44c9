/*
 * Reads the map of a Mac resource fork into a flat list of Resource entries and hands out their
 * bytes. ResourceFork::load must succeed before lookups find anything: it checks the header, then
 * the type list, then each type's references, and stores offsets already checked against the fork.
 * find and findById search that list in map order, while bytes and window cut a resource's range
 * out of the shared image without checking it again. Nfnt::load decodes a bitmap font header
 * separately, from bytes its caller supplies.
 */
#include "io/mac/resourcefork.h"

#include "io/mac/macbytes.h"
#include "model/programlog.h"

namespace mac {

namespace {

constexpr int kLoggedDamage = 8;

}  // namespace

// Reads thirteen 16-bit fields, 26 bytes, in stored order. One failed read moves the reader to its
// end, so with shorter input the remaining fields become 0 rather than keeping their defaults, and
// the result is false.
bool Nfnt::load(std::span<const std::uint8_t> bytes) {
  Bytes in(bytes);
  fontType = static_cast<std::uint16_t>(in.u16());
  firstChar = static_cast<std::uint16_t>(in.u16());
  lastChar = static_cast<std::uint16_t>(in.u16());
  widMax = in.s16();
  kernMax = in.s16();
  nDescent = in.s16();
  fRectWidth = in.s16();
  fRectHeight = in.s16();
  owTLoc = static_cast<std::uint16_t>(in.u16());
  ascent = in.s16();
  descent = in.s16();
  leading = in.s16();
  rowWords = static_cast<std::uint16_t>(in.u16());
  return !in.failed();
}

bool ResourceFork::load(std::shared_ptr<const ot::ByteImage> fork, const std::string& path) {
  resources_.clear();
  fork_ = std::move(fork);
  if (!fork_) return false;
  const auto bytes = fork_->bytes();
  const std::string who = path.empty() ? std::string("resource fork") : path;
  Bytes in(bytes);
  // Held in 64 bits so that the sums below cannot wrap: in 32 bits, offset 0xFFFFFFF0 plus length
  // 0x20 would come out as 0x10 and pass.
  const std::uint64_t dataOffset = in.u32(), mapOffset = in.u32(), dataLength = in.u32(), mapLength = in.u32();
  // A map needs 30 bytes: 24 skipped, two 16-bit offsets and the 16-bit type count.
  if (in.failed() || mapLength < 30 || mapOffset + mapLength > bytes.size() || dataOffset + dataLength > bytes.size()) {
    logLine("Error: " + who + ": the resource map lies outside the fork; not read");
    return false;
  }
  Bytes map(bytes.subspan(mapOffset, mapLength));
  map.seek(24);
  const std::uint32_t typeListOffset = map.u16(), nameListOffset = map.u16();
  // Type list: count - 1, then eight bytes per type.
  if (!map.seek(typeListOffset)) {
    logLine("Error: " + who + ": the resource type list lies outside the map; not read");
    return false;
  }
  // A stored 0xFFFF wraps to 0, an empty list. A failed read yields 0 and so a count of 1, which
  // is why failed() is tested as well.
  const std::uint32_t typeCount = (map.u16() + 1) & 0xFFFF;
  if (map.failed() || std::uint64_t(typeCount) * 8 > map.left()) {
    logLine("Error: " + who + ": " + std::to_string(typeCount) + " resource types do not fit in the map; not read");
    return false;
  }
  struct TypeRecord {
    std::string type;
    std::uint32_t count;
    std::uint32_t refOffset;
  };
  std::vector<TypeRecord> types;
  types.reserve(typeCount);
  for (std::uint32_t i = 0; i < typeCount; ++i) {
    TypeRecord t;
    t.type = map.tag();
    t.count = (map.u16() + 1) & 0xFFFF;
    t.refOffset = map.u16();
    types.push_back(t);
  }
  // References of different types never share bytes: more than the map
  // can hold apart means types pointing at the same list.
  std::uint64_t total = 0;
  for (const TypeRecord& t : types) total += t.count;
  // A reference takes 12 bytes, so a 120-byte map holds at most 10. The test also bounds the
  // reserve and the loops below.
  if (total > mapLength / 12) {
    logLine("Error: " + who + ": " + std::to_string(total) + " resources do not fit in the map; not read");
    return false;
  }
  resources_.reserve(total);
  int damaged = 0;
  auto damage = [&](const std::string& what) {
    if (++damaged <= kLoggedDamage) logLine("Warning: " + who + ": " + what + "; left out");
  };
  const std::size_t nameList = nameListOffset;
  for (const TypeRecord& t : types) {
    Bytes refs(bytes.subspan(mapOffset, mapLength));
    // Reference offsets count from the start of the type list, not from the map.
    const std::uint64_t start = std::uint64_t(typeListOffset) + t.refOffset;
    if (!refs.seek(start) || std::uint64_t(t.count) * 12 > refs.left()) {
      damage("the " + std::to_string(t.count) + " '" + t.type + "' references lie outside the map");
      continue;
    }
    for (std::uint32_t k = 0; k < t.count; ++k) {
      Resource r;
      r.type = t.type;
      r.id = static_cast<std::uint16_t>(refs.u16());
      r.nameOffset = static_cast<std::uint16_t>(refs.u16());
      r.attributes = static_cast<std::uint8_t>(refs.u8());
      const std::uint64_t at = dataOffset + refs.u24();
      // These four bytes complete the 12-byte reference (2 + 2 + 1 + 3 + 4); without the skip, the
      // next one would be read from the wrong place.
      refs.skip(4);
      const std::string label = "resource '" + r.type + "' " + std::to_string(r.id);
      // 0xFFFF marks a resource without a name. A name that does not fit leaves r.name empty, but
      // the resource itself is still kept if its data fits.
      if (r.nameOffset != 0xFFFF) {
        Bytes names(bytes.subspan(mapOffset, mapLength));
        if (!names.seek(nameList + r.nameOffset)) {
          damage("the name of " + label + " lies outside the map");
        } else {
          r.name = names.pstring();
          if (names.failed()) damage("the name of " + label + " runs past the map");
        }
      }
      if (at + 4 > bytes.size()) {
        damage("the data of " + label + " lies outside the fork");
        continue;
      }
      Bytes data(bytes);
      data.seek(at);
      const std::uint64_t length = data.u32();
      // The check above guarantees at + 4 fits, so this subtraction cannot wrap. With at = 100 and
      // length 20, the data starts at 104 and the fork must hold 124 bytes.
      if (length > bytes.size() - at - 4) {
        damage("the data of " + label + " (" + std::to_string(length) + " bytes) runs past the fork");
        continue;
      }
      r.dataOffset = static_cast<std::uint32_t>(at + 4);
      r.length = static_cast<std::uint32_t>(length);
      resources_.push_back(std::move(r));
    }
  }
  if (damaged > kLoggedDamage)
    logLine("Warning: " + who + ": " + std::to_string(damaged) + " damaged resources left out in all");
  return true;
}

// The pointer leads into resources_, so another load invalidates it.
const Resource* ResourceFork::find(const std::string& type, const std::string& name) const {
  for (const Resource& r : resources_)
    if (r.type == type && (name.empty() || r.name == name)) return &r;
  return nullptr;
}

const Resource* ResourceFork::findById(const std::string& type, std::uint16_t id) const {
  for (const Resource& r : resources_)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

// The resource must come from the current load, since its offsets are used as they stand.
std::span<const std::uint8_t> ResourceFork::bytes(const Resource& resource) const {
  if (!fork_) return {};
  return fork_->bytes().subspan(resource.dataOffset, resource.length);
}

std::shared_ptr<const ot::ByteImage> ResourceFork::window(const Resource& resource) const {
  return ot::ByteImage::window(fork_, resource.dataOffset, resource.length);
}

}  // namespace mac

#include "opentype/sfnt/collection.h"

#include "otcore/reader.h"

namespace ot {

namespace {

constexpr std::size_t kCollectionHeader = 12;  // tag, version, numFonts
constexpr std::size_t kOffsetTable = 12;       // the least a face's own header takes

// `n` bytes at `at`, or false when the stream has fewer.
bool readAt(std::istream& in, std::streamoff at, uint8_t* bytes, std::size_t n) {
  in.clear();
  in.seekg(at);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(n)));
}

}  // namespace

FaceLocation locateFace(std::istream& in, long face) {
  FaceLocation location;
  uint8_t header[kCollectionHeader];
  const bool whole = readAt(in, 0, header, sizeof header);
  in.clear();
  if (!whole) return location;  // kUnreadable: not even a font header
  Reader reader(header, sizeof header);
  if (reader.u32() != kCollectionTag) {
    location.faceCount = 1;
    location.result = face == 0 ? FaceLocation::kFound : FaceLocation::kNotACollection;
    return location;
  }
  location.isCollection = true;
  reader.skip(4);  // version: 1.0 and 2.0 share the part read here
  location.faceCount = reader.u32();
  if (face < 0 || static_cast<uint64_t>(face) >= location.faceCount) {
    location.result = FaceLocation::kNoSuchFace;
    return location;
  }
  uint8_t entry[4];
  if (!readAt(in, static_cast<std::streamoff>(kCollectionHeader + 4 * static_cast<uint64_t>(face)), entry,
              sizeof entry)) {
    in.clear();
    return location;  // kUnreadable: the entry lies past the end
  }
  location.offset = Reader(entry, sizeof entry).u32();
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.clear();
  if (size < 0 || static_cast<uint64_t>(location.offset) + kOffsetTable > static_cast<uint64_t>(size)) {
    location.result = FaceLocation::kOutsideTheFile;
    return location;
  }
  location.result = FaceLocation::kFound;
  return location;
}

}  // namespace ot

#pragma once

#include <cstdint>
#include <istream>

namespace ot {

// The tag that opens a font collection file ('ttcf').
inline constexpr uint32_t kCollectionTag = 0x74746366;

// Where one font of a file starts.
struct FaceLocation {
  enum Result {
    kFound,
    kUnreadable,       // the file is too short for its header or the face's entry
    kNotACollection,   // a face other than 0 asked of a single font
    kNoSuchFace,       // the face number is negative or not below the collection's count
    kOutsideTheFile,   // the collection's entry points past the end of the file
  };
  Result result = kUnreadable;
  uint32_t offset = 0;     // start of the face's offset table (0 for a single font)
  uint32_t faceCount = 0;  // fonts in the file: 1 for a single font
  bool isCollection = false;

  explicit operator bool() const { return result == kFound; }
};

// The offset of font `face` in the file: 0 for face 0 of a single font, the
// collection header's entry for a 'ttcf' file. Reads the header from the
// stream's start; the stream's state is cleared afterwards, its position is
// left unspecified.
FaceLocation locateFace(std::istream& in, long face);

}  // namespace ot

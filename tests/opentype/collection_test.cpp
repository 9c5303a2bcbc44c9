#include "opentype/sfnt/collection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "otcore/byteimage.h"

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::put16;
using testsupport::put32;
using testsupport::putTag;

// A 'ttcf' header listing `offsets`, then `padding` zero bytes.
std::string collection(std::initializer_list<uint32_t> offsets, std::size_t padding, uint32_t count = 0) {
  std::string s;
  putTag(s, "ttcf");
  put32(s, 0x00010000);
  put32(s, count ? count : static_cast<uint32_t>(offsets.size()));
  for (uint32_t offset : offsets) put32(s, offset);
  s.append(padding, '\0');
  return s;
}

std::string singleFont() {
  std::string s;
  put32(s, 0x00010000);
  put16(s, 0);  // numTables
  s.append(6, '\0');
  return s;
}

}  // namespace

TEST(Collection, LocatesFacesAndNamesEachFailure) {
  using L = ot::FaceLocation;
  struct Case {
    const char* name;
    std::string bytes;
    long face;
    L::Result result;
    uint32_t offset, count;
  } cases[] = {
      {"single font, face 0", singleFont(), 0, L::kFound, 0, 1},
      {"single font, face 1", singleFont(), 1, L::kNotACollection, 0, 1},
      {"shorter than any header", std::string("\0\1\0", 3), 0, L::kUnreadable, 0, 0},
      {"collection, first face", collection({20, 32}, 24), 0, L::kFound, 20, 2},
      {"collection, second face", collection({20, 32}, 24), 1, L::kFound, 32, 2},
      {"collection, face past the count", collection({20, 32}, 24), 2, L::kNoSuchFace, 0, 2},
      {"collection, negative face", collection({20, 32}, 24), -1, L::kNoSuchFace, 0, 2},
      // The count promises three entries; the file ends after two.
      {"collection, entry past the end", collection({20, 32}, 0, 3), 2, L::kUnreadable, 0, 3},
      // The face's offset table would end past the file's last byte.
      {"collection, offset outside", collection({20, 1000}, 24), 1, L::kOutsideTheFile, 1000, 2},
      {"collection, header only", collection({}, 0), 0, L::kNoSuchFace, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream text(c.bytes, std::ios::in | std::ios::binary);
    // The loader reads font files as images in memory: the same answers.
    ot::ImageInput image(ot::ByteImage::ofBytes(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
    for (std::istream* in : {static_cast<std::istream*>(&text), static_cast<std::istream*>(&image)}) {
      const L location = ot::locateFace(*in, c.face);
      EXPECT_EQ(location.result, c.result);
      EXPECT_EQ(static_cast<bool>(location), c.result == L::kFound);
      EXPECT_EQ(location.offset, c.offset);
      EXPECT_EQ(location.faceCount, c.count);
      EXPECT_TRUE(in->good());  // the caller can seek and read on
    }
  }
}

TEST(Collection, RealCollectionFacesStartWithAnOffsetTable) {
  std::ifstream in(testsupport::fonts::kZenHei, std::ios::binary);
  ASSERT_TRUE(in);
  for (long face : {0L, 1L, 2L}) {
    SCOPED_TRACE(face);
    const ot::FaceLocation location = ot::locateFace(in, face);
    ASSERT_TRUE(location);
    EXPECT_TRUE(location.isCollection);
    EXPECT_EQ(location.faceCount, 3u);  // Zen Hei, Zen Hei Mono, Zen Hei Sharp
    in.seekg(location.offset);
    char version[4] = {};
    ASSERT_TRUE(in.read(version, 4));
    EXPECT_EQ(std::string(version, 4), std::string("\0\1\0\0", 4));
  }
}

}}  // namespace KESTREL_UNITY_ID

#include "layout/layoutfea.h"

#include <gtest/gtest.h>

#include <sstream>

#include "layout/glyphorder.h"
#include "model/font.h"
#include "layout/layoutassertexception.h"
#include "otcore/stream.h"
#include "otcore/tag.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(LayoutFea, StartsEmptyAndCopiesItsFont) {
  ku::Font font;
  ot_layout::LayoutFea layout(&font);
  EXPECT_EQ(layout.getFont(), &font);
  EXPECT_TRUE(layout.empty());
  for (unsigned kind : {0u, 1u, 2u, 3u, 4u}) EXPECT_FALSE(layout.hasTable(kind));
  EXPECT_FALSE(layout.hasFeature(ot::Tag("kern")));
  EXPECT_EQ(layout.maxContext, 0u);

  layout.maxContext = 3;
  ot_layout::LayoutFea copy(layout);
  EXPECT_EQ(copy.getFont(), &font);
  EXPECT_EQ(copy.maxContext, 3u);
  copy.setFont(nullptr);
  EXPECT_EQ(copy.getFont(), nullptr);
  EXPECT_EQ(layout.getFont(), &font);
}

TEST(LayoutFea, UnknownKindsAndEmptyTablesWriteNothing) {
  ot_layout::LayoutFea layout(nullptr);
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  ot_layout::GlyphOrder order;
  for (int kind : {0, 4}) {
    EXPECT_FALSE(layout.readTable(&stream, kind, order));
    EXPECT_FALSE(layout.writeTable(&stream, kind, order));
  }
  for (int kind : {1, 2, 3}) EXPECT_FALSE(layout.writeTable(&stream, kind, order));
  EXPECT_TRUE(bytes.str().empty());
  EXPECT_FALSE(layout.gsub().removeFeature(ot::Tag("liga")));
  layout.removeMissingGlyphs({});
  EXPECT_TRUE(layout.empty());
}

TEST(LayoutAssertException, CarriesTextAndNumberThroughCopies) {
  try {
    throw LayoutAssertException("lookup index out of range", 12);
  } catch (const LayoutAssertException& e) {
    LayoutAssertException copy = e;
    EXPECT_EQ(copy.text(), "lookup index out of range");
    EXPECT_EQ(copy.number(), 12);
  }
}

}}  // namespace KESTREL_UNITY_ID

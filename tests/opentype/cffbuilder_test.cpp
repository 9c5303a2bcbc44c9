#include "opentype/cff/cffbuilder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(CffBuilder, MessagesGoToTheLogOrStandardErrorByType) {
  struct Case {
    int32_t type;
    std::string text, log, err;
  };
  const Case cases[] = {
      {0, "n", "", "[NOTE] n\n"},
      {1, "x", "", "[WARNING] x\n"},
      {2, "e", "CFF builder error: [E] e\n", ""},
      {3, "y", "CFF builder error: [F] y\n", ""},
      {7, "z", "", "z\n"},
      {3, "", "", ""},
  };
  for (const Case& c : cases) {
    testsupport::LogCapture log;
    std::ostringstream err;
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    CffBuilderImpl impl;
    const bool answer = impl.messageFunction(c.text, c.type);
    std::cerr.rdbuf(saved);
    EXPECT_TRUE(answer);
    EXPECT_EQ(log.text(), c.log) << c.type;
    EXPECT_EQ(err.str(), c.err) << c.type;
  }
}

TEST(CffBuilder, FatalThrowsOneAndEmptyInputGivesNothing) {
  CffBuilder builder;
  testsupport::LogCapture log;
  EXPECT_THROW(
      {
        try {
          builder.impl().fatal();
        } catch (int code) {
          EXPECT_EQ(code, 1);
          throw;
        }
      },
      int);
  std::istringstream empty;
  EXPECT_EQ(builder.compile(CffBuilder::kKeepGlyphOrder, empty), "");

  // A program without glyphs is a fatal condition, named on the log.
  std::istringstream noGlyphs("%!PS-AdobeFont-1.0: X\n/FontName /X def\ncurrentdict end\n");
  EXPECT_THROW(CffBuilder().compile(CffBuilder::kKeepGlyphOrder, noGlyphs), int);
  EXPECT_NE(log.text().find("CFF builder error: [F] "), std::string::npos) << log.text();

  // The forced failure used to check the fallback road.
  CffBuilder::forceFailure(true);
  std::istringstream any("%!");
  EXPECT_THROW(CffBuilder().compile(0, any), int);
  CffBuilder::forceFailure(false);
}

}}  // namespace KESTREL_UNITY_ID

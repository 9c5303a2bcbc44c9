#include "opentype/cff/cffbuilder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"
#include "model/style.h"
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

// The String INDEX of a built table: its texts in order.
std::vector<std::string> stringIndexOf(const std::string& table) {
  std::size_t at = static_cast<uint8_t>(table.at(2));  // past the header
  auto skipIndex = [&](std::vector<std::string>* texts) {
    const std::size_t count = (static_cast<uint8_t>(table.at(at)) << 8) | static_cast<uint8_t>(table.at(at + 1));
    at += 2;
    if (count == 0) return;
    const std::size_t size = static_cast<uint8_t>(table.at(at++));
    auto offset = [&](std::size_t k) {
      std::size_t value = 0;
      for (std::size_t b = 0; b < size; ++b) value = (value << 8) | static_cast<uint8_t>(table.at(at + k * size + b));
      return value;
    };
    const std::size_t data = at + (count + 1) * size - 1;
    for (std::size_t k = 0; texts && k < count; ++k) texts->push_back(table.substr(data + offset(k), offset(k + 1) - offset(k)));
    at = data + offset(count);
  };
  skipIndex(nullptr);  // names
  skipIndex(nullptr);  // Top DICTs
  std::vector<std::string> texts;
  skipIndex(&texts);
  return texts;
}

// A text met again, as a glyph name or a DICT string, or a standard
// string, keeps the one id it has: the String INDEX holds each new text
// once, in the order first met (glyph names, then the DICT strings).
TEST(CffBuilder, EachTextEntersTheStringIndexOnce) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->names.postScriptName = "Same-Regular";
  style->names.family = "Same Face, Long Enough";
  style->names.fullName = "Same Face, Long Enough";
  style->names.weight = "Regular";
  style->names.version = "Same";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  for (const char* name : {".notdef", "Same", "A", "Zed"}) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    glyph->advance.x = 500;
    font->glyphs.push_back(glyph);
  }
  ku::Package package(style.get(), font.get());
  std::stringstream program;
  uint32_t flags = 0;
  ku::Rect box;
  testsupport::LogCapture log;
  ASSERT_TRUE(writeBuilderProgram(package, program, {}, flags, box));
  CffBuilder builder;
  const std::string table = builder.compile(flags, program);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(builder.glyphCount(), 4u);
  // "A" and "Regular" are standard strings; the version is a glyph's name,
  // the full name the family name.
  const std::vector<std::string> expected = {"Same", "Zed", "Same Face, Long Enough"};
  EXPECT_EQ(stringIndexOf(table), expected);
}

// Of names used more than once, the one named is the first met again in
// glyph order.
TEST(CffBuilder, FirstNameMetAgainIsNamed) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->names.postScriptName = "Twice-Regular";
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  for (const char* name : {".notdef", "z", "y", "x", "w"}) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    glyph->advance.x = 500;
    font->glyphs.push_back(glyph);
  }
  ku::Package package(style.get(), font.get());
  struct Case {
    std::vector<std::string> names;  // given to the program's glyphs in order
    std::string named;               // empty: none used twice
  };
  const Case cases[] = {
      {{".notdef", "z", "y", "x", "w"}, ""},
      {{".notdef", "z", "y", "z", "y"}, "z"},
      {{".notdef", "y", "z", "z", "y"}, "z"},
      {{".notdef", "b", "a", "a", "a"}, "a"},
      // Names of no standard string, whose ids the table gives.
      {{".notdef", "uni0101", "z.alt", "uni0101", "w"}, "uni0101"},
      {{".notdef", "uni0101", "z.alt", "w", "z.alt"}, "z.alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::stringstream program;
    uint32_t flags = 0;
    ku::Rect box;
    std::vector<t1::CharString> charStrings;
    testsupport::LogCapture log;
    ASSERT_TRUE(writeBuilderProgram(package, program, {}, flags, box, &charStrings));
    ASSERT_EQ(charStrings.size(), c.names.size());
    for (std::size_t k = 0; k < c.names.size(); ++k) charStrings[k].name = c.names[k];
    CffBuilder builder;
    bool failed = false;
    try {
      builder.impl().compileTable(flags, program.str(), charStrings, std::nullopt);
    } catch (int) {
      failed = true;
    }
    EXPECT_EQ(failed, !c.named.empty());
    if (failed) {
      EXPECT_EQ(log.text(), "CFF builder error: [F] glyph name " + c.named + " used twice\n");
    }
  }
}

}}  // namespace KESTREL_UNITY_ID

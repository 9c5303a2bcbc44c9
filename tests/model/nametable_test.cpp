#include "model/nametable.h"

#include "model/encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr char kHeader[] = "%%MARWICK NAMETABLE\n";

ku::Nametable loaded(const std::string& text, bool* ok = nullptr) {
  ku::Nametable table;
  std::istringstream in(text);
  bool result = table.load(in);
  if (ok) *ok = result;
  return table;
}

// A stream that can only be read forward, as a pipe is: it cannot tell
// its length.
class ForwardOnly : public std::streambuf {
public:
  explicit ForwardOnly(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

private:
  std::string text_;
};

// A table of `count` entries "0x<code> n<code>", codes from 0x100.
std::string numberedEntries(int count) {
  std::string text = kHeader;
  for (int i = 0; i < count; ++i) {
    const int code = 0x100 + i;
    text += std::to_string(code) + " n" + std::to_string(code) + "\n";
  }
  return text;
}

}  // namespace

TEST(Nametable, CodesInDecimalHexAndOctal) {
  for (const char* line : {"0x0041 A", "65 A", "0101 A", "  +65\tA trailing words"}) {
    SCOPED_TRACE(line);
    ku::Nametable t = loaded(std::string(kHeader) + line + "\n");
    EXPECT_EQ(t.getUnicode("A"), 65);
    EXPECT_EQ(t.getName(65), "A");
  }
}

TEST(Nametable, AlternateNameIsFoundButNeverGiven) {
  ku::Nametable t = loaded(std::string(kHeader) + "0x391 !Alpha\n");
  EXPECT_EQ(t.getUnicode("Alpha"), 0x391);
  EXPECT_EQ(t.getName(0x391), "uni0391");
}

TEST(Nametable, LookupsBothWaysAndSkippedLines) {
  const std::string text = std::string(kHeader) +
                           "% a comment line 0x42 B\n"
                           "0x0042 B\n"
                           "0x00C5 Aring\n"
                           "0x212B !angstrom\n"
                           "abc C\n"           // no code
                           "-5 negative\n"     // negative code
                           "0x44\n"            // no name
                           "0x45 !\n"          // empty alternate
                           "70F\n"             // no blank between the fields
                           "\n"
                           "0x1F600 grinningface\n";
  bool ok = false;
  ku::Nametable t = loaded(text, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(t.records().size(), 4u);
  EXPECT_EQ(t.getUnicode("B"), 0x42);
  EXPECT_EQ(t.getUnicode("Aring"), 0xC5);
  EXPECT_EQ(t.getUnicode("angstrom"), 0x212B);
  EXPECT_EQ(t.getUnicode("grinningface"), 0x1F600);
  for (const char* unknown : {"C", "negative", "", "F", "b", "Arin"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(t.getUnicode(unknown), -1);
  }
  EXPECT_EQ(t.getName(0xC5), "Aring");
  EXPECT_EQ(t.getName(0x44), "uni0044");
  // Names above the 16-bit index are always made, whatever the table holds.
  EXPECT_EQ(t.getName(0x1F600), "u1F600");
  EXPECT_EQ(t.getName(0x10000), "u10000");
}

TEST(Nametable, LastSortingPrimaryNameWinsItsCode) {
  ku::Nametable t = loaded(std::string(kHeader) + "0x41 Zed\n0x41 A\n0x41 M\n");
  EXPECT_EQ(t.getName(0x41), "Zed");
  EXPECT_EQ(t.getUnicode("A"), 0x41);
  EXPECT_EQ(t.getUnicode("M"), 0x41);
}

TEST(Nametable, HeaderDecidesWhetherAnythingLoads) {
  bool ok = false;
  ku::Nametable withWords = loaded("%%MARWICK NAMETABLE version 2\n65 A\n", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(withWords.getUnicode("A"), 65);

  for (const char* text : {"65 A\n", "%%MARWICK NAMETABL\n65 A\n", " %%MARWICK NAMETABLE\n65 A\n", ""}) {
    SCOPED_TRACE(text);
    ku::Nametable t = loaded(text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.getUnicode("A"), -1);
    EXPECT_EQ(t.getName(0x41), "uni0041");
  }

  std::ifstream missing("/nonexistent/standard.nam");
  ku::Nametable t;
  EXPECT_FALSE(t.load(missing));
  EXPECT_TRUE(t.empty());
}

TEST(Nametable, FailedLoadEmptiesAnEarlierTable) {
  ku::Nametable t = loaded(std::string(kHeader) + "65 A\n");
  ASSERT_EQ(t.getName(65), "A");
  std::istringstream bad("not a name table\n");
  EXPECT_FALSE(t.load(bad));
  EXPECT_EQ(t.getUnicode("A"), -1);
  EXPECT_EQ(t.getName(65), "uni0041");
}

TEST(Nametable, OverlongLineEndsReadingAndLongNamesAreDropped) {
  std::string text = std::string(kHeader) + "65 A\n";
  text += "66 " + std::string(ku::Nametable::kMaxName, 'n') + "\n";      // longest name kept
  text += "67 " + std::string(ku::Nametable::kMaxName + 1, 'x') + "\n";  // too long: skipped
  text += "68 D " + std::string(3000, ' ') + "\n";                        // line cut, reading ends
  text += "69 E\n";
  ku::Nametable t = loaded(text);
  EXPECT_EQ(t.getUnicode("A"), 65);
  EXPECT_EQ(t.getName(66), std::string(ku::Nametable::kMaxName, 'n'));
  EXPECT_EQ(t.getName(67), "uni0043");
  EXPECT_EQ(t.getUnicode("D"), 68);
  EXPECT_EQ(t.getUnicode("E"), -1);
}

TEST(Nametable, NegativeCodeHasNoName) {
  ku::Nametable t = loaded(std::string(kHeader) + "65 A\n");
  EXPECT_EQ(t.getName(-1), "");
  EXPECT_EQ(ku::Nametable().getName(-0x7FFFFFFF), "");
}

TEST(Nametable, ShippedListLoadsWithUniqueNames) {
  std::ifstream in(KESTREL_RESOURCES_DIR "/standard.nam");
  ASSERT_TRUE(in.good());
  ku::Nametable t;
  ASSERT_TRUE(t.load(in));
  std::set<std::string> names;
  for (const ku::NametableRecord& r : t.records()) EXPECT_TRUE(names.insert(r.name).second) << r.name;
  EXPECT_GT(t.records().size(), 4000u);

  EXPECT_EQ(t.getName(0x41), "A");
  EXPECT_EQ(t.getName(0x20), "space");
  EXPECT_EQ(t.getName(0xC5), "Aring");
  EXPECT_EQ(t.getName(0x2206), "Delta");    // the AGLFN choice of the two deltas
  EXPECT_EQ(t.getName(0x394), "uni0394");
  EXPECT_EQ(t.getName(0x410), "uni0410");   // legacy afii names are alternates only
  EXPECT_EQ(t.getUnicode("afii10017"), 0x410);
  EXPECT_EQ(t.getUnicode("Deltagreek"), 0x394);
  EXPECT_EQ(t.getUnicode("increment"), 0x2206);
  EXPECT_EQ(t.getUnicode("Euro"), 0x20AC);

  // A glyph named from its code point keeps the name the program's encodings
  // use, so Type 1 and PFM output can encode it.
  for (int code = 0; code < 256; ++code) {
    for (const std::string& name : {ku::StandardEncoding::getName(code), ku::Encoding1252::getName(code),
                                    ku::EncodingMacRoman::getName(code), ku::EncodingPFM::getName(code)}) {
      const std::int32_t unicode = t.getUnicode(name);
      if (unicode < 0) continue;
      EXPECT_EQ(t.getName(unicode), name) << code;
    }
  }
  EXPECT_EQ(t.getName(0xFB01), "fi");
  EXPECT_EQ(t.getName(0xB2), "twosuperior");
}

TEST(Nametable, GlobalTableServesUnicodeGlyphName) {
  ku::Nametable& global = ku::Nametable::global();
  EXPECT_EQ(&global, &ku::Nametable::global());
  std::istringstream in(std::string(kHeader) + "0x263A smileface\n");
  ASSERT_TRUE(global.load(in));
  EXPECT_EQ(ku::unicodeGlyphName(0x263A), "smileface");
  EXPECT_EQ(ku::unicodeGlyphName(0x263B), "uni263B");
  std::istringstream none("");
  global.load(none);  // leave the process-wide table empty again
  EXPECT_EQ(ku::unicodeGlyphName(0x263A), "uni263A");
}

TEST(Nametable, UniNamesGiveTheirCodePoints) {
  const struct {
    const char* name;
    std::int32_t code;
  } cases[] = {
      {"uni00A0", 0xA0},     {"uni0591", 0x591},  {"uniFFFD", 0xFFFD}, {"u1F600", 0x1F600}, {"u10FFFF", 0x10FFFF},
      {"u0041", 0x41},       {"uni00a0", -1},     {"uni00A", -1},      {"uni00660069", -1},  {"uniD800", -1},
      {"u110000", -1},       {"u041", -1},        {"u1234567", -1},    {"uni0041.sc", -1},   {"unicorn", -1},
      {"Tcommaaccent", -1},  {"", -1},
  };
  ku::Nametable empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ku::codePointOfUniName(c.name), c.code);
    EXPECT_EQ(ku::codePointOfGlyphName(empty, c.name), c.code);
  }
  // The table's entry comes first.
  std::istringstream in(std::string(kHeader) + "0x0162 !Tcommaaccent\n0x2206 uni0394\n");
  ku::Nametable table;
  ASSERT_TRUE(table.load(in));
  EXPECT_EQ(ku::codePointOfGlyphName(table, "Tcommaaccent"), 0x162);
  EXPECT_EQ(ku::codePointOfGlyphName(table, "uni0394"), 0x2206);
  EXPECT_EQ(ku::codePointOfGlyphName(table, "uni0163"), 0x163);
}

TEST(Nametable, StreamsOfEveryKindLoadAlike) {
  // Several times the size a stream of unknown length is first read in.
  const std::string text = numberedEntries(8000);
  std::istringstream seekable(text);
  ku::Nametable expected;
  ASSERT_TRUE(expected.load(seekable));
  ASSERT_EQ(expected.records().size(), 8000u);

  ForwardOnly forward(text);
  std::istream piped(&forward);
  ku::Nametable t;
  ASSERT_TRUE(t.load(piped));
  EXPECT_EQ(t.records().size(), 8000u);
  for (int code : {0x100, 0x100 + 4000, 0x100 + 7999}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(t.getName(code), "n" + std::to_string(code));
    EXPECT_EQ(t.getUnicode("n" + std::to_string(code)), code);
  }

  // A stream read from where it stands, not from its start.
  std::istringstream after("skipped line\n" + std::string(kHeader) + "65 A\n");
  std::string skipped;
  std::getline(after, skipped);
  ku::Nametable tail;
  ASSERT_TRUE(tail.load(after));
  EXPECT_EQ(tail.getUnicode("A"), 65);
}

TEST(Nametable, CopiesAndMovesBeforeTheFirstLookupAnswerAlike) {
  const std::string text = std::string(kHeader) + "0x41 A\n0x42 B\n0x391 !Alpha\n";
  auto check = [](const ku::Nametable& t) {
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.records().size(), 3u);
    EXPECT_EQ(t.getUnicode("B"), 0x42);
    EXPECT_EQ(t.getUnicode("Alpha"), 0x391);
    EXPECT_EQ(t.getName(0x41), "A");
    EXPECT_EQ(t.getName(0x391), "uni0391");
  };
  auto fresh = [&] {
    ku::Nametable t;
    std::istringstream in(text);
    EXPECT_TRUE(t.load(in));
    return t;
  };
  {
    SCOPED_TRACE("copy");
    const ku::Nametable source = fresh();
    const ku::Nametable copy(source);
    check(copy);
    check(source);
  }
  {
    SCOPED_TRACE("copy assignment");
    const ku::Nametable source = fresh();
    ku::Nametable copy = fresh();
    std::istringstream other(std::string(kHeader) + "0x43 C\n");
    ASSERT_TRUE(copy.load(other));
    copy = source;
    check(copy);
    EXPECT_EQ(copy.getUnicode("C"), -1);
  }
  {
    SCOPED_TRACE("move");
    ku::Nametable source = fresh();
    const ku::Nametable moved(std::move(source));
    check(moved);
  }
  {
    SCOPED_TRACE("move assignment");
    ku::Nametable source = fresh();
    ku::Nametable moved;
    moved = std::move(source);
    check(moved);
  }
}

TEST(Nametable, FirstLookupsFromManyThreadsAgree) {
  ku::Nametable t;
  std::istringstream in(numberedEntries(3000));
  ASSERT_TRUE(t.load(in));
  std::vector<std::int32_t> found(8, -2);
  std::vector<std::string> named(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < found.size(); ++k)
    threads.emplace_back([&, k] {
      found[k] = t.getUnicode("n" + std::to_string(0x100 + 10 * k));
      named[k] = t.getName(static_cast<std::int32_t>(0x100 + 20 * k));
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(found[k], static_cast<std::int32_t>(0x100 + 10 * k));
    EXPECT_EQ(named[k], "n" + std::to_string(0x100 + 20 * k));
  }
}

}}  // namespace KESTREL_UNITY_ID

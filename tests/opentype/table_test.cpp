/*
 * Checks how a font table moves through its load states and how its bytes are read, copied, padded
 * and written. A pending table knows only its offset and length: prepare loads it through its font
 * file, while put on a plain table copies the raw bytes from the source. tBinary keeps its bytes
 * in memory and can be made from data without a file. The last test covers the factory that picks
 * a class by tag and its extension by a subclass.
 */
#include "opentype/sfnt/table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/tablefactory.h"
#include "opentype/sfnt/tbinary.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

using sfnt_fixture::makeSfnt;

// Records the size of every write that reaches the buffer.
class ChunkRecorder : public std::stringbuf {
public:
  std::vector<std::streamsize> writes;

protected:
  // Block writes arrive here whole, so each entry is the size of one write. The bytes are still
  // passed on, which lets a test compare str() as well.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writes.push_back(n);
    return std::stringbuf::xsputn(s, n);
  }
};

class CountingTable : public ot::Table {
public:
  using ot::Table::Table;
  // prepare judges by the state, not by the call: unless recalc moves it to kRecalculated, prepare
  // returns false.
  void recalc() override {
    ++recalcs;
    if (succeed) state = kRecalculated;
  }
  int recalcs = 0;
  bool succeed = false;
};

TEST(Table, PrepareFollowsTheLoadState) {
  CountingTable t;
  EXPECT_FALSE(t.prepare());  // state 0: base recalc does nothing
  EXPECT_EQ(t.recalcs, 1);

  t.succeed = true;
  EXPECT_TRUE(t.prepare());
  EXPECT_EQ(t.state, ot::Table::kRecalculated);

  // In these states the table already has its content, so prepare succeeds without calling recalc
  // again.
  for (int s : {ot::Table::kRecalculated, ot::Table::kWritten, ot::Table::kRead}) {
    t.state = s;
    t.recalcs = 0;
    EXPECT_TRUE(t.prepare());
    EXPECT_EQ(t.recalcs, 0);
  }
}

TEST(Table, PreparingAPendingTableLoadsItThroughItsFontFile) {
  std::string bytes = "ABCDEFGH";
  std::istringstream in(bytes);
  ot::FontFile file(&in);
  // The cast relies on the factory making a tBinary for "prep". Offset 2 and length 4 then select
  // CDEF from the eight source bytes.
  auto* t = static_cast<ot::tBinary*>(file.newTable("prep"));
  t->offset = 2;
  t->length = 4;
  t->state = ot::Table::kPending;
  EXPECT_TRUE(t->prepare());
  ASSERT_NE(t->data(), nullptr);
  EXPECT_EQ(std::string(t->data()->begin(), t->data()->end()), "CDEF");
}

TEST(Table, RawCopyWritesPendingBytesInChunksOf4096) {
  std::string source(12000, '\0');
  // Neighbouring bytes differ by 13, so a copy starting one byte off would not match.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 13 + 1);
  struct Case {
    uint32_t length;
    std::vector<std::streamsize> chunks;
  };
  // 10000 bytes split into 4096 + 4096 + 1808, and a length of 0 must cause no write at all.
  for (const Case& c : {Case{10000, {4096, 4096, 1808}}, Case{4096, {4096}}, Case{5, {5}}, Case{0, {}}}) {
    SCOPED_TRACE(c.length);
    std::istringstream in(source);
    ot::FontFile file(&in);
    ot::Table* t = file.newTable("zzzz");
    t->offset = 7;
    t->length = c.length;
    t->state = ot::Table::kPending;
    ChunkRecorder buffer;
    std::ostream out(&buffer);
    ot::Stream stream(nullptr, &out);
    t->put(&stream);
    EXPECT_EQ(buffer.writes, c.chunks);
    EXPECT_EQ(buffer.str(), source.substr(7, c.length));
    // A raw copy neither loads the table nor marks it written, unlike tBinary's put.
    EXPECT_EQ(t->state, ot::Table::kPending);
  }
}

TEST(Table, RawCopyErrors) {
  std::ostringstream sink;
  ot::Stream out(nullptr, &sink);

  ot::Table orphan;
  orphan.state = ot::Table::kPending;
  EXPECT_EQ(codeOf([&] { orphan.put(&out); }), ot::Exception::kNoFontFile);

  std::istringstream in(std::string(100, 'x'));
  ot::FontFile file(&in);
  ot::Table* loaded = file.newTable("abcd");
  loaded->length = 4;
  loaded->state = ot::Table::kRead;  // a plain table's get reads nothing
  EXPECT_EQ(codeOf([&] { loaded->put(&out); }), ot::Exception::kNotPending);

  loaded->state = ot::Table::kPending;
  // Given no stream, put falls back on the font file's own, which here has only an input.
  EXPECT_EQ(codeOf([&] { loaded->put(nullptr); }), ot::Exception::kWriteFailed);  // read-only file
  loaded->offset = 98;  // runs past the end of the source
  EXPECT_EQ(codeOf([&] { loaded->put(&out); }), ot::Exception::kReadFailed);

  // The cast selects the constructor taking a TableServer, giving a file with nothing to read
  // from.
  ot::FontFile noInput(static_cast<ot::TableServer*>(nullptr));
  ot::Table* t = noInput.newTable("abcd");
  t->state = ot::Table::kPending;
  EXPECT_EQ(codeOf([&] { t->put(&out); }), ot::Exception::kReadFailed);
}

TEST(Table, PadReachesAMultipleOfFour) {
  // Opening at the end matters: otherwise the padding would overwrite "abcde" from its start. Five
  // bytes need three zeros to reach eight.
  std::ostringstream sink("abcde", std::ios::ate);
  ot::Stream out(nullptr, &sink);
  ot::Table t;
  t.pad(&out);
  EXPECT_EQ(sink.str(), std::string("abcde\0\0\0", 8));
  EXPECT_EQ(codeOf([&] { t.pad(nullptr); }), ot::Exception::kWriteFailed);
}

TEST(TBinary, GetReadsExactlyItsLength) {
  std::istringstream in("..HELLO..");
  ot::Stream stream(&in, nullptr);
  ot::tBinary t("fpgm", nullptr);
  t.offset = 2;
  t.length = 5;
  t.get(&stream);
  EXPECT_EQ(t.state, ot::Table::kRead);
  ASSERT_NE(t.data(), nullptr);
  EXPECT_EQ(std::string(t.data()->begin(), t.data()->end()), "HELLO");

  // A table running past the end of its stream is an error, not zeros.
  ot::tBinary cut("prep", nullptr);
  // 6 + 10 runs past the nine bytes of the stream. The failed read must leave the table as it was,
  // still pending and without data.
  cut.offset = 6;
  cut.length = 10;
  cut.state = ot::Table::kPending;
  std::istringstream in2("..HELLO..");
  ot::Stream stream2(&in2, nullptr);
  EXPECT_EQ(codeOf([&] { cut.get(&stream2); }), ot::Exception::kReadFailed);
  EXPECT_EQ(cut.state, ot::Table::kPending);
  EXPECT_EQ(cut.data(), nullptr);

  EXPECT_EQ(codeOf([&] { cut.get(nullptr); }), ot::Exception::kReadFailed);  // no font file
}

TEST(TBinary, MadeFromBytesOrGivenData) {
  ot::tBinary fromBytes("GSUB", std::string("\x01\x02\x03", 3));
  EXPECT_EQ(fromBytes.state, ot::Table::kRead);
  EXPECT_EQ(fromBytes.data()->size(), 3u);

  ot::tBinary t("cvt ", nullptr);
  EXPECT_EQ(t.state, ot::Table::kConstructed);
  EXPECT_EQ(t.data(), nullptr);
  t.setData({1, 2});
  // The second call replaces the first bytes rather than adding to them, and neither call changes
  // the state.
  t.setData({9, 8, 7, 6, 5});
  EXPECT_EQ(t.state, ot::Table::kConstructed);
  EXPECT_EQ(*t.data(), (std::vector<uint8_t>{9, 8, 7, 6, 5}));
  // The writer's cvt/fpgm/prep: prepare leaves them as they are (false) and
  // put still writes the bytes.
  EXPECT_FALSE(t.prepare());
  std::ostringstream sink;
  ot::Stream out(nullptr, &sink);
  t.put(&out);
  EXPECT_EQ(sink.str(), std::string("\x09\x08\x07\x06\x05"));
}

TEST(TBinary, PutWritesTheBytesAndMarksItWritten) {
  std::ostringstream sink;
  ot::Stream out(nullptr, &sink);
  ot::tBinary t("GPOS", std::string("layout"));
  t.put(&out);
  EXPECT_EQ(sink.str(), "layout");
  EXPECT_EQ(t.state, ot::Table::kWritten);

  ot::tBinary empty("prep", nullptr);
  // A table without data writes nothing, yet still ends up as kWritten.
  empty.put(&out);
  EXPECT_EQ(sink.str(), "layout");
  EXPECT_EQ(empty.state, ot::Table::kWritten);

  ot::Stream none;
  EXPECT_EQ(codeOf([&] { t.put(&none); }), ot::Exception::kWriteFailed);
}

class TestTable : public ot::Table {
public:
  // kNew differs from the kConstructed that the built-in factory leaves, so the state also tells
  // who made the table.
  TestTable() { state = kNew; }
};
// A container whose own tags make TestTables: subclasses extend the
// factory by overriding createTable.
class TestFontFile : public ot::FontFile {
public:
  using ot::FontFile::FontFile;
  // An override has to set the tag and the font file itself, as the base factory does for its own
  // tables. Other tags must go on to the base, or the registered classes would be lost.
  std::unique_ptr<ot::Table> createTable(const ot::Tag& tag) override {
    if (tag == ot::Tag("zTS1") || tag == ot::Tag("zTS2")) {
      auto table = std::make_unique<TestTable>();
      table->tag = tag;
      table->fontFile = this;
      return table;
    }
    return ot::FontFile::createTable(tag);
  }
};

TEST(TableFactory, MakesTheRegisteredClassOrAPlainTable) {
  std::istringstream in;
  TestFontFile file(&in);
  for (const char* tag : {"cvt ", "fpgm", "prep", "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "mort", "morx"}) {
    SCOPED_TRACE(tag);
    std::unique_ptr<ot::Table> t = file.createTable(tag);
    ASSERT_NE(dynamic_cast<ot::tBinary*>(t.get()), nullptr);
    EXPECT_EQ(t->tag, ot::Tag(tag));
    EXPECT_EQ(t->fontFile, &file);
    EXPECT_EQ(t->state, ot::Table::kConstructed);
  }
  std::unique_ptr<ot::Table> plain = file.createTable("abcd");
  // typeid through a reference gives the exact dynamic type, while a dynamic_cast to ot::Table
  // would accept a tBinary too.
  const ot::Table& plainTable = *plain;
  EXPECT_EQ(typeid(plainTable), typeid(ot::Table));
  EXPECT_EQ(plain->state, ot::Table::kConstructed);
  EXPECT_EQ(plain->tag, ot::Tag("abcd"));
  // "cvt" without its space is another tag.
  std::unique_ptr<ot::Table> cvt = file.createTable("cvt");
  const ot::Table& cvtTable = *cvt;
  EXPECT_EQ(typeid(cvtTable), typeid(ot::Table));

  for (const char* tag : {"zTS1", "zTS2"}) {
    std::unique_ptr<ot::Table> t = file.createTable(tag);
    ASSERT_NE(dynamic_cast<TestTable*>(t.get()), nullptr);
    EXPECT_EQ(t->tag, ot::Tag(tag));
    EXPECT_EQ(t->fontFile, &file);
    EXPECT_EQ(t->state, ot::Table::kNew);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

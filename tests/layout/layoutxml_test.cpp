// TTX-style layout XML: ttx's own forms read into the model, our documents
// read back unchanged, and documents that must fail leaving the layout as
// it was with one log line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>

#include "layout/attachment.h"
#include "layout/context.h"
#include "layout/layoutfea.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "layout/xml/layoutxmlwriter.h"
#include "layout/xml/subtablexmlparser.h"
#include "layout_fixture.h"
#include "model/programlog.h"
#include "otcore/stream.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace ot_layout;
using layout_fixture::Order;

namespace {

// Log lines written while it lives.
struct LogCapture {
  LogCapture() { previous = captureLogLines(&text); }
  ~LogCapture() { captureLogLines(previous); }
  std::string text;
  std::string* previous = nullptr;
};

bool read(LayoutFea& layout, const std::string& document) {
  std::istringstream in(document);
  return layout.readXml(&in, "test.ttx");
}

std::string gsubDocument(const std::string& lookups, const std::string& features = {}) {
  return "<?xml version=\"1.0\"?><ttFont><GSUB><ScriptList><ScriptRecord index=\"0\"><ScriptTag value=\"latn\"/>"
         "<Script><DefaultLangSys><ReqFeatureIndex value=\"65535\"/><FeatureIndex index=\"0\" value=\"0\"/>"
         "</DefaultLangSys></Script></ScriptRecord></ScriptList><FeatureList><FeatureRecord index=\"0\">"
         "<FeatureTag value=\"liga\"/><Feature>" +
         (features.empty() ? std::string("<LookupListIndex index=\"0\" value=\"0\"/>") : features) +
         "</Feature></FeatureRecord></FeatureList><LookupList>" + lookups + "</LookupList></GSUB></ttFont>";
}

const Lookup& lookupAt(const FeaturesData& data, int key) { return data.lookups.lookups.at(key); }

template <class T>
const T& subtable(const FeaturesData& data, int key, std::size_t index = 0) {
  const Lookup& lookup = lookupAt(data, key);
  EXPECT_GT(lookup.subtables.size(), index);
  return dynamic_cast<const T&>(*lookup.subtables.at(index));
}

std::string tableBytes(LayoutFea& layout, int kind, const GlyphOrder& order) {
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  if (!layout.writeTable(&stream, kind, order)) return {};
  return bytes.str();
}

// A stream of a document that repeats one lookup without end; seekable
// when `size` is given (it then claims that many bytes).
class RepeatingLookups : public std::streambuf {
public:
  explicit RepeatingLookups(std::uint64_t size) : size_(size) {
    chunk_ = "<?xml version=\"1.0\"?><ttFont><GSUB><LookupList>";
    refill();
  }

protected:
  int_type underflow() override {
    refill();
    return traits_type::to_int_type(*gptr());
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (!size_) return pos_type(off_type(-1));
    at_ = dir == std::ios_base::end ? off_type(size_) + off : dir == std::ios_base::cur ? at_ + off : off;
    return pos_type(at_);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    if (!size_) return pos_type(off_type(-1));
    at_ = off_type(pos);
    return pos;
  }

private:
  void refill() {
    if (gptr()) chunk_.clear();  // the header goes out once
    for (int i = 0; i < 64; ++i)
      chunk_ += "<Lookup index=\"" + std::to_string(i) + "\"><LookupType value=\"1\"/></Lookup>";
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
  }
  std::uint64_t size_;
  off_type at_ = 0;
  std::string chunk_;
};

}  // namespace

// The forms fontTools' ttx writes: subtables without Format, MultipleSubst
// as Substitution in/out, ligature components after a comma and a blank,
// null anchors as empty="1", context rules naming lookups by index.
TEST(LayoutXml, ReadsTtxFormsIntoTheModel) {
  Order g("lx", 12);
  auto n = [&](int i) { return "lx." + std::to_string(i); };
  LayoutFea layout(&g.font);
  const std::string gsub = gsubDocument(
      "<Lookup index=\"0\"><LookupType value=\"6\"/><LookupFlag value=\"0\"/>"
      "<ChainContextSubst index=\"0\" Format=\"3\"><BacktrackCoverage index=\"0\"><Glyph value=\"" + n(1) +
      "\"/></BacktrackCoverage><InputCoverage index=\"0\"><Glyph value=\"" + n(2) + "\"/></InputCoverage>"
      "<SubstLookupRecord index=\"0\"><SequenceIndex value=\"0\"/><LookupListIndex value=\"4\"/></SubstLookupRecord>"
      "</ChainContextSubst></Lookup>"
      "<Lookup index=\"1\"><LookupType value=\"2\"/><LookupFlag value=\"0\"/><MultipleSubst index=\"0\">"
      "<Substitution in=\"" + n(3) + "\" out=\"" + n(4) + "," + n(5) + "\"/></MultipleSubst></Lookup>"
      "<Lookup index=\"2\"><LookupType value=\"3\"/><LookupFlag value=\"0\"/><AlternateSubst index=\"0\">"
      "<AlternateSet glyph=\"" + n(6) + "\"><Alternate glyph=\"" + n(7) + "\"/><Alternate glyph=\"" + n(8) +
      "\"/></AlternateSet></AlternateSubst></Lookup>"
      "<Lookup index=\"3\"><LookupType value=\"4\"/><LookupFlag value=\"0\"/><LigatureSubst index=\"0\">"
      "<LigatureSet glyph=\"" + n(1) + "\"><Ligature components=\"" + n(1) + ", " + n(2) + "\" glyph=\"" + n(9) +
      "\"/></LigatureSet></LigatureSubst></Lookup>"
      "<Lookup index=\"4\"><LookupType value=\"1\"/><LookupFlag value=\"16\"/><SingleSubst index=\"0\">"
      "<Substitution in=\"" + n(2) + "\" out=\"" + n(10) + "\"/></SingleSubst><MarkFilteringSet value=\"1\"/>"
      "</Lookup>",
      "<LookupListIndex index=\"0\" value=\"0\"/><LookupListIndex index=\"1\" value=\"1\"/>"
      "<LookupListIndex index=\"2\" value=\"2\"/><LookupListIndex index=\"3\" value=\"3\"/>");
  const std::string gpos =
      "<GPOS><ScriptList><ScriptRecord index=\"0\"><ScriptTag value=\"latn\"/><Script><DefaultLangSys>"
      "<ReqFeatureIndex value=\"65535\"/><FeatureIndex index=\"0\" value=\"0\"/></DefaultLangSys></Script>"
      "</ScriptRecord></ScriptList><FeatureList><FeatureRecord index=\"0\"><FeatureTag value=\"mark\"/><Feature>"
      "<LookupListIndex index=\"0\" value=\"0\"/><LookupListIndex index=\"1\" value=\"1\"/></Feature></FeatureRecord>"
      "</FeatureList><LookupList><Lookup index=\"0\"><LookupType value=\"4\"/><LookupFlag value=\"0\"/>"
      "<MarkBasePos index=\"0\" Format=\"1\"><MarkCoverage><Glyph value=\"" + n(11) + "\"/></MarkCoverage>"
      "<BaseCoverage><Glyph value=\"" + n(1) + "\"/></BaseCoverage><MarkArray><MarkRecord index=\"0\">"
      "<Class value=\"1\"/><MarkAnchor Format=\"1\"><XCoordinate value=\"5\"/><YCoordinate value=\"6\"/>"
      "</MarkAnchor></MarkRecord></MarkArray><BaseArray><BaseRecord index=\"0\"><BaseAnchor index=\"0\" "
      "Format=\"1\"><XCoordinate value=\"1\"/><YCoordinate value=\"2\"/></BaseAnchor><BaseAnchor index=\"1\" "
      "empty=\"1\"/></BaseRecord></BaseArray></MarkBasePos></Lookup>"
      "<Lookup index=\"1\"><LookupType value=\"1\"/><LookupFlag value=\"0\"/><SinglePos index=\"0\" Format=\"1\">"
      "<Coverage><Glyph value=\"" + n(1) + "\"/><Glyph value=\"" + n(2) + "\"/></Coverage><ValueFormat value=\"4\"/>"
      "<Value XAdvance=\"-7\"><XAdvDevice><StartSize value=\"12\"/><EndSize value=\"13\"/><DeltaFormat value=\"1\"/>"
      "<DeltaValue value=\"[1, 0, -1]\"/></XAdvDevice></Value></SinglePos></Lookup></LookupList></GPOS>";
  const std::string gdef = "<GDEF><Version value=\"0x00010002\"/><MarkGlyphSetsDef><Coverage index=\"0\">"
                           "<Glyph value=\"" + n(11) + "\"/></Coverage><Coverage index=\"1\"><Glyph value=\"" +
                           n(10) + "\"/></Coverage></MarkGlyphSetsDef></GDEF>";
  std::string document = gsub;
  document.insert(document.rfind("</ttFont>"), gpos + gdef);
  LogCapture log;
  ASSERT_TRUE(read(layout, document));
  EXPECT_EQ(log.text, "");

  const FeaturesData& s = layout.gsub();
  ASSERT_EQ(s.lookups.lookups.size(), 5u);
  const auto& chain = subtable<LsChainedContext>(s, 1);
  ASSERT_EQ(chain.rules.size(), 1u);
  EXPECT_EQ(chain.rules[0].backtrack.at(0).glyphs, g.ids({1}));
  ASSERT_EQ(chain.rules[0].lookupRecords.size(), 1u);
  EXPECT_EQ(chain.rules[0].lookupRecords[0].lookupKey, 5);  // LookupList index 4 is key 5
  const auto& multiple = subtable<LsMultiple>(s, 2);
  EXPECT_EQ(multiple.coverage.glyphs, g.ids({3}));
  EXPECT_EQ(multiple.sequences.at(0), g.ids({4, 5}));
  const auto& alternate = subtable<LsAlternate>(s, 3);
  EXPECT_EQ(alternate.sequences.at(0), g.ids({7, 8}));
  const auto& ligature = subtable<LsLigature>(s, 4);
  EXPECT_EQ(ligature.sequences.at(0), g.ids({1, 1, 2}));
  EXPECT_EQ(ligature.ligatureGlyphs, g.ids({9}));
  EXPECT_EQ(subtable<LsSingle>(s, 5).substitutes, g.ids({10}));
  EXPECT_EQ(lookupAt(s, 5).markFilteringSet, 1);
  EXPECT_EQ(lookupAt(s, 5).flags, 16);

  const FeaturesData& p = layout.gpos();
  const auto& marks = subtable<LpMarkToBase>(p, 1);
  EXPECT_EQ(marks.classCount, 2);
  ASSERT_EQ(marks.baseAnchors.size(), 1u);
  ASSERT_NE(marks.baseAnchors[0].at(0), nullptr);
  EXPECT_EQ(marks.baseAnchors[0].at(0)->y, 2);
  EXPECT_EQ(marks.baseAnchors[0].at(1), nullptr);  // empty="1" stays null
  const auto& single = subtable<LpSingle>(p, 2);
  ASSERT_EQ(single.values.size(), 2u);  // one Value for every coverage glyph
  EXPECT_EQ(single.values[1].xAdvance, -7);
  ASSERT_TRUE(single.values[1].devices[2]);
  EXPECT_EQ(single.values[1].devices[2]->records.size(), 2u);  // sizes 12 and 13 only
  ASSERT_EQ(layout.gdef().markGlyphSets.size(), 2u);
  EXPECT_EQ(layout.gdef().markGlyphSets[1].glyphs, g.ids({10}));

  // Our own document of this layout reads back to the same binary tables.
  std::ostringstream ours;
  ASSERT_TRUE(writeLayoutXml(layout, ours, g.order));
  const std::string gsubBytes = tableBytes(layout, kGsub, g.order), gposBytes = tableBytes(layout, kGpos, g.order);
  const std::string gdefBytes = tableBytes(layout, kGdef, g.order);
  LayoutFea again(&g.font);
  ASSERT_TRUE(read(again, ours.str())) << ours.str();
  EXPECT_EQ(tableBytes(again, kGsub, g.order), gsubBytes);
  EXPECT_EQ(tableBytes(again, kGpos, g.order), gposBytes);
  EXPECT_EQ(tableBytes(again, kGdef, g.order), gdefBytes);
  EXPECT_NE(ours.str().find("<BaseAnchor index=\"1\" empty=\"1\"/>"), std::string::npos);
  EXPECT_NE(ours.str().find("<MarkFilteringSet value=\"1\"/>"), std::string::npos);
}

// Documents that cannot be read end within moments, name the problem in one
// line and leave the layout as it was.
TEST(LayoutXml, RefusedDocumentsLeaveTheLayoutUnchanged) {
  Order g("lxbad", 4);
  const std::string fifo = ::testing::TempDir() + "layoutxml.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
  laughs += "]><ttFont>&lol9;</ttFont>";
  std::string nested;
  for (int i = 0; i < 1000000; ++i) nested += "<a>";
  const std::string good = gsubDocument("<Lookup index=\"0\"><LookupType value=\"1\"/><SingleSubst>"
                                        "<Substitution in=\"lxbad.1\" out=\"lxbad.2\"/></SingleSubst></Lookup>");
  struct Case {
    const char* name;
    std::string document;
    const char* logged;
  };
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "line 1"},
      {"billion laughs", laughs, "DOCTYPE"},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY x SYSTEM \"" + fifo + "\">]><t>&x;</t>",
       "DOCTYPE"},
      {"deep nesting", nested, "nest deeper"},
      {"not XML", "GSUB", "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutFea layout(&g.font);
    ASSERT_TRUE(read(layout, good));
    const std::size_t lookups = layout.gsub().lookups.lookups.size();
    ASSERT_EQ(lookups, 1u);
    LogCapture log;
    EXPECT_FALSE(read(layout, c.document));
    EXPECT_EQ(layout.gsub().lookups.lookups.size(), lookups);
    EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("test.ttx"), std::string::npos) << log.text;
    EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 1) << log.text;
  }
  std::remove(fifo.c_str());

  // 200 MB of repeated lookups: refused by its size when the stream tells
  // it, else at the lookup limit.
  for (std::uint64_t size : {std::uint64_t(200) << 20, std::uint64_t(0)}) {
    LayoutFea layout(&g.font);
    RepeatingLookups source(size);
    std::istream in(&source);
    LogCapture log;
    EXPECT_FALSE(layout.readXml(&in));
    EXPECT_TRUE(layout.gsub().lookups.lookups.empty());
    EXPECT_NE(log.text.find(size ? "larger than" : "lookups in one table"), std::string::npos) << log.text;
  }

  LayoutFea layout(&g.font);
  LogCapture log;
  EXPECT_FALSE(layout.readXml(nullptr));
  std::istringstream ended;
  ended.get();
  EXPECT_FALSE(layout.readXml(&ended));
  EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 2) << log.text;
}

// A feature or rule naming a LookupList index that no Lookup declared
// loses that reference only, with one line giving the count.
TEST(LayoutXml, UndeclaredLookupReferencesAreDroppedAndCounted) {
  Order g("lxref", 4);
  LayoutFea layout(&g.font);
  LogCapture log;
  ASSERT_TRUE(read(layout, gsubDocument("<Lookup index=\"5\"><LookupType value=\"6\"/>"
                                        "<ChainContextSubst index=\"0\" Format=\"3\"><InputCoverage index=\"0\">"
                                        "<Glyph value=\"lxref.1\"/></InputCoverage><SubstLookupRecord index=\"0\">"
                                        "<SequenceIndex value=\"0\"/><LookupListIndex value=\"9\"/>"
                                        "</SubstLookupRecord></ChainContextSubst></Lookup>",
                                        "<LookupListIndex index=\"0\" value=\"5\"/>"
                                        "<LookupListIndex index=\"1\" value=\"7\"/>")));
  EXPECT_NE(log.text.find("2 references to lookups"), std::string::npos) << log.text;
  const Language& language = layout.gsub().scripts.at(ot::Tag("latn")).languages.at(ot::Tag("DFLT"));
  EXPECT_EQ(language.features.at(ot::Tag("liga")).lookups, std::vector<int>{1});  // index 5 is key 1
  EXPECT_TRUE(subtable<LsChainedContext>(layout.gsub(), 1).rules.at(0).lookupRecords.empty());
  // The table is writable.
  EXPECT_FALSE(tableBytes(layout, kGsub, g.order).empty());
}

// Names that 'post' allows but XML does not take raw stay well formed.
TEST(LayoutXml, GlyphNamesWithMarkupCharactersAreEscaped) {
  ku::Font font;
  for (const char* name : {"plain", "a\"b", "<c>", "d&e"}) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    font.glyphs.push_back(glyph);
  }
  font.rebuildGlyphMaps();
  const GlyphOrder order(std::vector<ku::Glyph*>(font.glyphs.begin(), font.glyphs.end()), &font);
  LayoutFea layout(&font);
  Lookup* lookup = layout.gsub().lookups.newLookup();
  lookup->tableKind = kGsub;
  lookup->type = 11;
  auto single = std::make_unique<LsSingle>();
  single->coverage.glyphs = {order.getGlyphId(1), order.getGlyphId(2)};
  single->substitutes = {order.getGlyphId(3), order.getGlyphId(0)};
  lookup->addSubtable(std::move(single));
  layout.gsub().scripts.createNew("latn")->languages.createNew("dflt")->features.createNew("salt")->lookups = {1};
  std::ostringstream out;
  ASSERT_TRUE(writeLayoutXml(layout, out, order));
  EXPECT_NE(out.str().find("in=\"a&quot;b\" out=\"d&amp;e\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("&lt;c&gt;"), std::string::npos);
  const std::string before = tableBytes(layout, kGsub, order);
  LayoutFea again(&font);
  LogCapture log;
  ASSERT_TRUE(read(again, out.str())) << log.text;
  EXPECT_EQ(tableBytes(again, kGsub, order), before);
}

// Without a GDEF element the font keeps its GDEF data, mark glyph sets
// included, so lookups filtering marks keep their set.
TEST(LayoutXml, WithoutGdefTheFontKeepsItsMarkGlyphSets) {
  Order g("lxsets", 4);
  LayoutFea layout(&g.font);
  layout.gdef().markGlyphSets.resize(1);
  layout.gdef().markGlyphSets[0].glyphs = g.ids({3});
  ASSERT_TRUE(read(layout, gsubDocument("<Lookup index=\"0\"><LookupType value=\"1\"/><LookupFlag value=\"16\"/>"
                                        "<SingleSubst><Substitution in=\"lxsets.1\" out=\"lxsets.2\"/></SingleSubst>"
                                        "<MarkFilteringSet value=\"0\"/></Lookup>")));
  ASSERT_EQ(layout.gdef().markGlyphSets.size(), 1u);
  std::ostringstream out;
  ASSERT_TRUE(writeLayoutXml(layout, out, g.order));
  EXPECT_NE(out.str().find("<MarkFilteringSet value=\"0\"/>"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("<LookupFlag value=\"16\"/>"), std::string::npos);
}

TEST(LayoutXml, DeltaValuesStopAtTheEndSizeWithoutWrapping) {
  struct Case {
    const char* text;
    std::uint16_t start, end;
    std::vector<std::pair<int, int>> records;  // ppem, delta
  };
  const Case cases[] = {
      {"[1, 0, -1]", 12, 13, {{12, 1}, {13, 0}}},
      {"[200]", 9, 9, {{9, -56}}},  // kept as a signed byte
      {"[1, 2, 3]", 65535, 65535, {{65535, 1}}},
      {"[1, 2, 3]", 65534, 65535, {{65534, 1}, {65535, 2}}},
      {"", 5, 9, {{5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<int, int>> got;
    for (const DeviceTableRecord& r : ot_layout::xml::deltaRecords(c.text, c.start, c.end)) got.emplace_back(r.ppem, r.delta);
    EXPECT_EQ(got, c.records);
  }
}

// Scripts and a feature using lookups 0 and 1 (unused lookups are dropped).
const std::string kUseLookups =
    "<ScriptList><ScriptRecord index=\"0\"><ScriptTag value=\"latn\"/><Script><DefaultLangSys>"
    "<FeatureIndex index=\"0\" value=\"0\"/></DefaultLangSys></Script></ScriptRecord></ScriptList><FeatureList>"
    "<FeatureRecord index=\"0\"><FeatureTag value=\"test\"/><Feature><LookupListIndex index=\"0\" value=\"0\"/>"
    "<LookupListIndex index=\"1\" value=\"1\"/></Feature></FeatureRecord></FeatureList>";

// Scripts and a feature using lookup 0 alone, so that no undeclared lookup
// is named in the log.
const std::string kUseLookupZero =
    "<ScriptList><ScriptRecord index=\"0\"><ScriptTag value=\"latn\"/><Script><DefaultLangSys>"
    "<FeatureIndex index=\"0\" value=\"0\"/></DefaultLangSys></Script></ScriptRecord></ScriptList><FeatureList>"
    "<FeatureRecord index=\"0\"><FeatureTag value=\"test\"/><Feature><LookupListIndex index=\"0\" value=\"0\"/>"
    "</Feature></FeatureRecord></FeatureList>";

// A class index names a slot of a record's anchor list: the same high index
// in every record asks for 65 536 slots each. The slots are counted against
// the document's size; past the budget the subtable is left out, and the
// same records at low indices are read.
TEST(LayoutXml, HighAnchorClassIndicesAreBoundedByTheDocumentsSize) {
  Order g("lxan", 400);
  for (const char* index : {"65535", "1"}) {
    SCOPED_TRACE(index);
    std::string bases, records;
    for (int i = 1; i < 400; ++i) {
      bases += "<Glyph value=\"lxan." + std::to_string(i) + "\"/>";
      records += "<BaseRecord index=\"" + std::to_string(i - 1) + "\"><BaseAnchor index=\"" + index +
                 "\" Format=\"1\"><XCoordinate value=\"1\"/><YCoordinate value=\"2\"/></BaseAnchor></BaseRecord>";
    }
    const std::string document =
        "<ttFont><GPOS>" + kUseLookupZero + "<LookupList><Lookup index=\"0\"><LookupType value=\"4\"/>"
        "<MarkBasePos index=\"0\" Format=\"1\"><MarkCoverage><Glyph value=\"lxan.0\"/></MarkCoverage><BaseCoverage>" +
        bases + "</BaseCoverage><MarkArray><MarkRecord index=\"0\"><Class value=\"1\"/><MarkAnchor Format=\"1\">"
        "<XCoordinate value=\"5\"/><YCoordinate value=\"6\"/></MarkAnchor></MarkRecord></MarkArray><BaseArray>" +
        records + "</BaseArray></MarkBasePos></Lookup></LookupList></GPOS></ttFont>";
    LayoutFea layout(&g.font);
    LogCapture log;
    ASSERT_TRUE(read(layout, document)) << log.text;
    const Lookup& lookup = lookupAt(layout.gpos(), layout.gpos().lookups.lookups.begin()->first);
    if (std::string(index) == "1") {
      ASSERT_EQ(lookup.subtables.size(), 1u);
      const auto& marks = dynamic_cast<const LpMarkToBase&>(*lookup.subtables[0]);
      EXPECT_EQ(marks.classCount, 2);
      EXPECT_EQ(marks.baseAnchors.size(), 399u);
      EXPECT_EQ(log.text, "");
    } else {
      EXPECT_TRUE(lookup.subtables.empty());
      EXPECT_NE(log.text.find("1 subtables cannot be read and are left out"), std::string::npos) << log.text;
    }
  }
}

// One lookup of each remaining grammar, as ttx writes it.
TEST(LayoutXml, ReadsEachSubtableGrammar) {
  Order g("lxg", 8);
  auto doc = [](const char* table, const std::string& lookup) {
    return std::string("<ttFont><") + table + ">" + kUseLookups + "<LookupList><Lookup index=\"0\">" + lookup +
           "</Lookup></LookupList></" + table + "></ttFont>";
  };
  {
    SCOPED_TRACE("extension wrapper");
    LayoutFea layout(&g.font);
    ASSERT_TRUE(read(layout, doc("GSUB", "<LookupType value=\"7\"/><ExtensionSubst index=\"0\" Format=\"1\">"
                                         "<ExtensionLookupType value=\"4\"/><LigatureSubst><LigatureSet glyph=\"lxg.1\">"
                                         "<Ligature components=\"lxg.2\" glyph=\"lxg.3\"/></LigatureSet></LigatureSubst>"
                                         "</ExtensionSubst>")));
    EXPECT_EQ(lookupAt(layout.gsub(), 1).type, 14);
    EXPECT_EQ(subtable<LsLigature>(layout.gsub(), 1).sequences.at(0), g.ids({1, 2}));
  }
  {
    SCOPED_TRACE("subtable of another type than its lookup");
    LayoutFea layout(&g.font);
    LogCapture log;
    ASSERT_TRUE(read(layout, doc("GSUB", "<LookupType value=\"2\"/><SingleSubst>"
                                         "<Substitution in=\"lxg.1\" out=\"lxg.2\"/></SingleSubst>")));
    EXPECT_NE(log.text.find("1 subtables cannot be read"), std::string::npos) << log.text;
  }
  {
    SCOPED_TRACE("context format 1");
    LayoutFea layout(&g.font);
    ASSERT_TRUE(read(layout,
                     doc("GSUB", "<LookupType value=\"5\"/><ContextSubst index=\"0\" Format=\"1\"><Coverage>"
                                 "<Glyph value=\"lxg.1\"/></Coverage><SubRuleSet index=\"0\"><SubRule index=\"0\">"
                                 "<Input index=\"0\" value=\"lxg.2\"/></SubRule></SubRuleSet></ContextSubst>")));
    const auto& context = subtable<LsChainedContext>(layout.gsub(), 1);
    ASSERT_EQ(context.rules.size(), 1u);
    ASSERT_EQ(context.rules[0].input.size(), 2u);
    EXPECT_EQ(context.rules[0].input[0].glyphs, g.ids({1}));
    EXPECT_EQ(context.rules[0].input[1].glyphs, g.ids({2}));
  }
  {
    SCOPED_TRACE("chained classes");
    LayoutFea layout(&g.font);
    ASSERT_TRUE(read(layout,
                     doc("GSUB", "<LookupType value=\"6\"/><ChainContextSubst index=\"0\" Format=\"2\"><Coverage>"
                                 "<Glyph value=\"lxg.1\"/><Glyph value=\"lxg.4\"/></Coverage><BacktrackClassDef>"
                                 "<ClassDef glyph=\"lxg.5\" class=\"1\"/></BacktrackClassDef><InputClassDef>"
                                 "<ClassDef glyph=\"lxg.4\" class=\"1\"/></InputClassDef><LookAheadClassDef/>"
                                 "<ChainSubClassSet index=\"0\" empty=\"1\"/><ChainSubClassSet index=\"1\">"
                                 "<ChainSubClassRule index=\"0\"><Backtrack index=\"0\" value=\"0\"/>"
                                 "</ChainSubClassRule></ChainSubClassSet></ChainContextSubst>")));
    const auto& chain = subtable<LsChainedContext>(layout.gsub(), 1);
    ASSERT_EQ(chain.rules.size(), 1u);
    EXPECT_EQ(chain.rules[0].input.at(0).glyphs, g.ids({4}));  // coverage glyphs of class 1
    // Class 0 of the backtrack: every glyph the class definition leaves out.
    EXPECT_EQ(chain.rules[0].backtrack.at(0).size(), 7u);
  }
  {
    SCOPED_TRACE("pairs, cursive, reverse");
    LayoutFea layout(&g.font);
    const std::string gpos =
        "<ttFont><GPOS>" + kUseLookups + "<LookupList><Lookup index=\"0\"><LookupType value=\"2\"/><PairPos index=\"0\" Format=\"1\">"
        "<Coverage><Glyph value=\"lxg.1\"/></Coverage><ValueFormat1 value=\"4\"/><ValueFormat2 value=\"0\"/>"
        "<PairSet index=\"0\"><PairValueRecord index=\"0\"><SecondGlyph value=\"lxg.2\"/><Value1 XAdvance=\"-30\"/>"
        "</PairValueRecord><PairValueRecord index=\"1\"><SecondGlyph value=\"lxg.3\"/><Value1 XAdvance=\"0\"/>"
        "</PairValueRecord></PairSet></PairPos><PairPos index=\"1\" Format=\"2\"><Coverage><Glyph value=\"lxg.1\"/>"
        "<Glyph value=\"lxg.6\"/></Coverage><ValueFormat1 value=\"4\"/><ValueFormat2 value=\"0\"/><ClassDef1>"
        "<ClassDef glyph=\"lxg.6\" class=\"1\"/></ClassDef1><ClassDef2><ClassDef glyph=\"lxg.2\" class=\"1\"/>"
        "</ClassDef2><Class1Record index=\"0\"><Class2Record index=\"0\"><Value1 XAdvance=\"0\"/></Class2Record>"
        "<Class2Record index=\"1\"><Value1 XAdvance=\"0\"/></Class2Record></Class1Record><Class1Record index=\"1\">"
        "<Class2Record index=\"0\"><Value1 XAdvance=\"0\"/></Class2Record><Class2Record index=\"1\">"
        "<Value1 XAdvance=\"-12\"/></Class2Record></Class1Record></PairPos></Lookup>"
        "<Lookup index=\"1\"><LookupType value=\"3\"/><CursivePos index=\"0\" Format=\"1\"><Coverage>"
        "<Glyph value=\"lxg.1\"/></Coverage><EntryExitRecord index=\"0\"><EntryAnchor empty=\"1\"/>"
        "<ExitAnchor Format=\"1\"><XCoordinate value=\"40\"/><YCoordinate value=\"0\"/></ExitAnchor>"
        "</EntryExitRecord></CursivePos></Lookup></LookupList></GPOS>"
        "<GSUB>" + kUseLookups + "<LookupList><Lookup index=\"0\"><LookupType value=\"8\"/><ReverseChainSingleSubst index=\"0\" "
        "Format=\"1\"><Coverage><Glyph value=\"lxg.1\"/></Coverage><LookAheadCoverage index=\"0\">"
        "<Glyph value=\"lxg.2\"/></LookAheadCoverage><Substitute index=\"0\" value=\"lxg.7\"/>"
        "</ReverseChainSingleSubst></Lookup></LookupList></GSUB></ttFont>";
    LogCapture log;
    ASSERT_TRUE(read(layout, gpos));
    EXPECT_EQ(log.text.find("cannot be read"), std::string::npos) << log.text;
    const auto& pairs = subtable<LpPair>(layout.gpos(), 1, 0);
    ASSERT_TRUE(pairs.format1);
    // A zero pair stays: it keeps later subtables from kerning the pair.
    ASSERT_EQ(pairs.format1->pairs.size(), 2u);
    EXPECT_EQ(pairs.format1->pairs[0].value1.xAdvance, -30);
    const auto& classes = subtable<LpPair>(layout.gpos(), 1, 1);
    ASSERT_TRUE(classes.format2);
    ASSERT_EQ(classes.format2->pairs.size(), 1u);  // zero class pairs are not kept
    EXPECT_EQ(classes.format2->pairs[0].firstClass, 1);
    EXPECT_EQ(classes.format2->classDef1.classZeroGlyphs, g.ids({1}));
    const auto& cursive = subtable<LpCursive>(layout.gpos(), 2);
    ASSERT_EQ(cursive.records.size(), 1u);
    EXPECT_EQ(cursive.records[0].entry, nullptr);
    ASSERT_NE(cursive.records[0].exit, nullptr);
    EXPECT_EQ(cursive.records[0].exit->x, 40);
    const auto& reverse = subtable<LsReverseChainedContext>(layout.gsub(), 1);
    EXPECT_EQ(reverse.substitutes, g.ids({7}));
    EXPECT_EQ(reverse.lookahead.at(0).glyphs, g.ids({2}));
  }
}

}}  // namespace KESTREL_UNITY_ID

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/style.h"
#include "model/xmlparser.h"
#include "model/xmlplain.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Records the events as text.
class Recorder : public xml::XmlParser {
public:
  void startElement(const char* name, const char** attributes) override {
    events += std::string("<") + name;
    for (const char** a = attributes; a && *a; a += 2) events += std::string(" ") + a[0] + "=" + a[1];
    events += ">";
    if (stopAt == name) stopParser();
  }
  void endElement(const char* name) override { events += std::string("</") + name + ">"; }
  void contentData(const char* data, int length) override { events += std::string(data, length); }

  std::string events;
  std::string stopAt;
};

}  // namespace

TEST(XmlParser, HandlersSeeTheDocumentInOrder) {
  Recorder r;
  std::istringstream doc("<a x=\"1&amp;2\"><b>t</b></a>");
  EXPECT_TRUE(r.parse(doc));
  EXPECT_EQ(r.events, "<a x=1&2><b>t</b></a>");

  // A syntax error fails the parse after the events before it.
  Recorder broken;
  std::istringstream bad("<a><b>t</c></a>");
  EXPECT_FALSE(broken.parse(bad));
  EXPECT_EQ(broken.events, "<a><b>t");

  // A handler that stops the parser ends it with success.
  Recorder stopping;
  stopping.stopAt = "a";
  std::istringstream doc2("<a><b/></a>");
  EXPECT_TRUE(stopping.parse(doc2));
  EXPECT_EQ(stopping.events, "<a>");
}

TEST(XmlParser, DocumentOfExactlyOneChunk) {
  std::string doc = "<a>";
  doc += std::string(xml::XmlParser::kChunkSize - 7, 'x');
  doc += "</a>";
  ASSERT_EQ(doc.size(), std::size_t(xml::XmlParser::kChunkSize));
  Recorder r;
  std::istringstream in(doc);
  EXPECT_TRUE(r.parse(in));
  EXPECT_EQ(r.events.size(), doc.size());
}

// The in-memory reading gives expat's events and verdict for every document:
// the plain ones it reads itself, the others it hands to expat.
TEST(XmlParser, InMemoryReadingAgreesWithExpat) {
  struct Case {
    std::string document;
    bool plain;  // read without expat
  };
  const std::string decl = "<?xml version=\"1.0\" standalone=\"no\"?>\n";
  const std::string doctype =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" >\n";
  const Case cases[] = {
      {"<a/>", true},
      {decl + doctype + "<svg><!-- c - d --><defs>\n<font id='x'><glyph d=\"M0 0L1 1\"/></font></defs></svg>\n", true},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><a b = 'x' c=\"y\" >t</a >", true},
      // References and line ends, decoded as expat decodes them.
      {"<a u=\"&#xf001;&#65;&amp;&lt;&gt;&quot;&apos;&#x10FFFF;\" v='a\tb\nc\r\nd\re'>x&amp;y\r\nz\rw&#9;</a>", true},
      {"<a v=\"&#9;&#10;&#13;\" w='\"' x=\"'\" y=\"a>b]]>\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", true},
      {"<a><b><c/></b><b/></a><!-- after -->\n", true},
      // Left to expat: other encodings, subsets, entities, CDATA, PIs.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>", false},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
      {"<a>&nbsp;</a>", false},
      {"<a><![CDATA[<x>]]></a>", false},
      {"<a><?pi data?></a>", false},
      {"<?xml version=\"1.1\"?><a/>", false},
      {"<\xC3\xA9/>", false},
      // Malformed: expat's verdict and the events before the error.
      {"<a><b>t</c></a>", false},
      {"<a><b></a>", false},
      {"<a x='1' x='2'/>", false},
      {"<a x='1'y='2'/>", false},
      {"<a x='<'/>", false},
      {"<a>&#0;</a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>&#x110000;</a>", false},
      {"<a>&#X41;</a>", false},
      {"<a>&amp</a>", false},
      {"<a>x]]>y</a>", false},
      {"<a>\x01</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<a>\xED\xA0\x80</a>", false},
      {"<a>\xEF\xBF\xBE</a>", false},
      {"<a>\xF4\x90\x80\x80</a>", false},
      {"<a>\xE2\x82</a>", false},
      {"<a/><b/>", false},
      {"<a/>text", false},
      {"text<a/>", false},
      {" <?xml version=\"1.0\"?><a/>", false},
      {"<a><!-- x -- y --></a>", false},
      {"<a><!-- x ---></a>", false},
      {"<a>", false},
      {"<a x=\"1></a>", false},
      {"", false},
      {"<1a/>", false},
      {"<a></ab>", false},
      {"<ab></a>", false},
  };
  for (const Case& c : cases) {
    Recorder expat, inMemory;
    std::istringstream a(c.document), b(c.document);
    const bool expatOk = expat.parse(a);
    inMemory.createParser();
    EXPECT_EQ(inMemory.parseExistingInMemory(b), expatOk) << c.document;
    EXPECT_EQ(inMemory.events, expat.events) << c.document;
    std::string copy = c.document;
    EXPECT_EQ(xml::PlainDocument(copy).check(), c.plain) << c.document;
  }
}

// A handler stopping the plain reading ends it with success; an empty
// element still ends, as with expat.
TEST(XmlParser, InMemoryReadingStops) {
  for (const char* stopAt : {"b", "c"}) {
    const std::string doc = "<a><b/><c><d/></c></a>";
    Recorder expat, inMemory;
    expat.stopAt = inMemory.stopAt = stopAt;
    std::istringstream a(doc), b(doc);
    EXPECT_TRUE(expat.parse(a));
    inMemory.createParser();
    EXPECT_TRUE(inMemory.parseExistingInMemory(b));
    EXPECT_EQ(inMemory.events, expat.events) << stopAt;
  }
}

TEST(XmlHelpers, EscapingTrimmingAndTags) {
  EXPECT_EQ(xml::escapeXmlText("Caf\xC3\xA9 <b>"), "Caf&#xe9; &lt;b&gt;");
  EXPECT_EQ(xml::escapeXmlText("a\"&'"), "a&quot;&amp;&#39;");
  EXPECT_EQ(xml::escapeXmlText("bad \xC3 <"), "bad \xC3 &lt;");  // ill-formed UTF-8 keeps its bytes
  EXPECT_EQ(xml::escapeXmlText(std::string("a\x01\x1F\tb", 5)), "a\tb");  // no XML can carry these
  EXPECT_EQ(xml::escapeCodePoint(65), "A");
  EXPECT_EQ(xml::escapeCodePoint(' '), "&#x20;");
  EXPECT_EQ(xml::escapeCodePoint('-'), "&#x2d;");
  EXPECT_EQ(xml::escapeCodePoint(0x4E00), "&#x4e00;");

  std::string text = " \tx y \n";
  xml::trim(text);
  EXPECT_EQ(text, "x y");
  text = "\r";
  xml::trim(text);
  EXPECT_EQ(text, "\r");

  std::ostringstream out;
  const char* plain[] = {"name", "a", nullptr};
  xml::writeStartTag("glyph", plain, out);
  EXPECT_EQ(out.str(), "<glyph name=\"a\">");
  // Font-supplied values cannot close the attribute or open markup.
  out.str("");
  const char* hostile[] = {"id", "x\"><script>", nullptr};
  xml::writeStartTag("glyph", hostile, out);
  xml::writeEndTag("glyph", out);
  EXPECT_EQ(out.str(), "<glyph id=\"x&quot;&gt;&lt;script&gt;\"></glyph>");
  out.str("");
  xml::writeStartTag("g", nullptr, out);
  EXPECT_EQ(out.str(), "<g>");

  // And what is written parses back to the same value.
  Recorder r;
  std::istringstream back("<glyph id=\"x&quot;&gt;&lt;script&gt;\"></glyph>");
  EXPECT_TRUE(r.parse(back));
  EXPECT_EQ(r.events, "<glyph id=x\"><script>></glyph>");
}

TEST(XmlHelpers, StyleMetricsFromCollectedValues) {
  ku::Style style;
  xml::StyleMetricsRecord record;
  record.unitsPerEm = 2048;
  record.values = {{5, 1400}, {99, 7}};
  xml::setStyleMetrics(record, &style);
  ku::Style::Metrics expected;
  expected.init(2048);
  expected.capHeight = 1400;
  EXPECT_EQ(style.metrics.unitsPerEm, 2048);
  EXPECT_EQ(style.metrics.capHeight, 1400);
  EXPECT_EQ(style.metrics.ascender, expected.ascender);
  EXPECT_EQ(style.metrics.xHeight, expected.xHeight);
}

}}  // namespace KESTREL_UNITY_ID

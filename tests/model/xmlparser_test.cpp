#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/style.h"
#include "model/xmlparser.h"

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

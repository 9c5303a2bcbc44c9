#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include <expat.h>

namespace ku {
class Style;
}

namespace xml {

// The event-driven XML reader every XML-based format derives from: expat
// underneath, one virtual handler per event, all doing nothing by default.
// Strings arrive as UTF-8. One object may parse many documents in turn.
class XmlParser {
public:
  XmlParser() = default;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;
  virtual ~XmlParser();

  // attributes: name, value, name, value, ..., null.
  virtual void startElement(const char* name, const char** attributes);
  virtual void endElement(const char* name);
  // Character data, not null-terminated.
  virtual void contentData(const char* data, int length);
  virtual void processingInstruction(const char* target, const char* data);
  virtual void defaultHandler(const char* text, int length);
  // 1 accepts a document that is not standalone.
  virtual int notStandaloneHandler();
  virtual void unparsedEntityDecl(const char* entityName, const char* base, const char* systemId,
                                  const char* publicId, const char* notationName);
  virtual void notationDecl(const char* notationName, const char* base, const char* systemId,
                            const char* publicId);
  virtual void startNamespace(const char* prefix, const char* uri);
  virtual void endNamespace(const char* prefix);

  // A new expat parser (no encoding argument, no namespace processing)
  // whose events reach the handlers above. An earlier parser is kept
  // alive no longer than this object; parse frees it.
  void createParser();
  // Frees any parser, creates a new one and parses the whole stream. True
  // when the document was well-formed, or a handler stopped the parse.
  bool parse(std::istream& in);
  // Parses with the parser made by createParser, so that handlers a caller
  // registered with expat itself stay in force.
  bool parseExisting(std::istream& in);
  // As parseExisting, with the whole stream read into memory first. A
  // document of the plain form generated files take (see xmlplain.h) is
  // read there without expat, several times faster; any other, and any
  // malformed one, goes to expat, so that its errors are expat's. In the
  // plain reading only element and character data events are delivered,
  // character data possibly in fewer pieces. Streams longer than
  // kInMemoryLimit go to expat as they come.
  bool parseExistingInMemory(std::istream& in);
  bool isReady() const { return true; }
  // Bytes of the document the last parse read: budgets of what a reader
  // builds from a document are tied to it.
  std::uint64_t bytesRead() const { return bytesRead_; }

  // Ends the parse from inside a handler; the parse counts as a success.
  void stopParser();
  XML_Parser handle() const { return parser_; }

  // Reads a whole document held in `text` without expat when it keeps to
  // the plain form (see PlainDocument), delivering the events to the
  // handlers; the text is decoded in place. False, with nothing delivered,
  // when expat must read it.
  bool readPlain(std::string& text);

  // Bytes handed to expat at a time.
  static constexpr int kChunkSize = 49152;
  static constexpr std::size_t kInMemoryLimit = std::size_t(256) << 20;

private:
  void freeParser();
  bool feed(std::istream& in);

  XML_Parser parser_ = nullptr;
  // Set while the plain reading delivers events: stopParser ends it.
  bool plainReading_ = false;
  std::uint64_t bytesRead_ = 0;
  bool stopped_ = false;
};

// "<name a="v" ...>" in one write. Attribute values are escaped with
// escapeXmlText, so text a font supplies (names, ids) cannot end the value
// or open markup; names are the writer's own and go out as they stand.
// attributes: name, value, ..., null; a null array gives the bare tag.
void writeStartTag(const char* name, const char** attributes, std::ostream& out);
// "</name>" in one write.
void writeEndTag(const char* name, std::ostream& out);
// Removes trailing, then leading blanks, tabs and line feeds (a carriage
// return stays).
void trim(std::string& text);
// The five markup characters as entities; when the text is well-formed
// UTF-8 with code points above 127, those become "&#x...;" references.
// Control characters that XML 1.0 cannot carry at all (below 0x20 except
// tab, line feed and carriage return) are dropped, so that the result is
// always well-formed. Ill-formed UTF-8 keeps its bytes.
std::string escapeXmlText(const std::string& text);
// An ASCII letter or digit as itself, any other code point as "&#x...;".
std::string escapeCodePoint(uint32_t code);

// Values an XML-based font reader collects for a style's metrics.
struct StyleMetricsRecord {
  double unitsPerEm = 1000;
  // 0 ascender, 1 descender, 2 line gap, 3 safe top, 4 safe bottom, 5 cap
  // height, 6 x height, 7 width class, 8 weight class, 9 italic angle,
  // 10 underline position, 11 underline thickness; others are ignored.
  std::map<int, double> values;
};
// Resets the style's metrics for the units per em, then applies the values.
void setStyleMetrics(const StyleMetricsRecord& record, ku::Style* style);

}  // namespace xml

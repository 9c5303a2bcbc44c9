/*
 * Turns XML from a stream into calls of an XmlParser's handler methods, and writes tags and
 * escaped text for output. Expat does the parsing and reaches the handlers through free callback
 * functions that get the object back as user data; an in-memory parse first tries PlainDocument,
 * which calls the same handlers directly. A handler may end either kind of run with stopParser,
 * and such a stop counts as success. The parser must exist before bytes are fed, which each parse
 * method sees to by calling createParser.
 */
#include "model/xmlparser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <random>
#include <string>

#include "model/convertutf.h"
#include "model/style.h"
#include "model/xmlplain.h"

namespace xml {

namespace {

// The cast is valid only because createParser registers `this` of exactly this type as the user
// data.
XmlParser* self(void* userData) { return static_cast<XmlParser*>(userData); }

unsigned long hashSalt() {
  static const unsigned long salt = [] {
    std::random_device random;
    // Zero is drawn again because expat takes a salt of 0 as none set and would make its own.
    unsigned long value = 0;
    while (value == 0) value = (static_cast<unsigned long>(random()) << 32) ^ random();
    return value;
  }();
  return salt;
}

void onStart(void* u, const XML_Char* name, const XML_Char** attributes) { self(u)->startElement(name, attributes); }
void onEnd(void* u, const XML_Char* name) { self(u)->endElement(name); }
void onData(void* u, const XML_Char* data, int length) { self(u)->contentData(data, length); }
void onInstruction(void* u, const XML_Char* target, const XML_Char* data) {
  self(u)->processingInstruction(target, data);
}
void onDefault(void* u, const XML_Char* text, int length) { self(u)->defaultHandler(text, length); }
int onNotStandalone(void* u) { return self(u)->notStandaloneHandler(); }
void onUnparsedEntity(void* u, const XML_Char* entity, const XML_Char* base, const XML_Char* systemId,
                      const XML_Char* publicId, const XML_Char* notation) {
  self(u)->unparsedEntityDecl(entity, base, systemId, publicId, notation);
}
void onNotation(void* u, const XML_Char* notation, const XML_Char* base, const XML_Char* systemId,
                const XML_Char* publicId) {
  self(u)->notationDecl(notation, base, systemId, publicId);
}
void onStartNamespace(void* u, const XML_Char* prefix, const XML_Char* uri) { self(u)->startNamespace(prefix, uri); }
void onEndNamespace(void* u, const XML_Char* prefix) { self(u)->endNamespace(prefix); }

std::string hexReference(uint32_t code) {
  char buffer[16];
  // The longest result, "&#xffffffff;", is 12 characters and a terminator, so 16 bytes hold any
  // code.
  std::snprintf(buffer, sizeof buffer, "&#x%x;", static_cast<unsigned>(code));
  return buffer;
}

}  // namespace

XmlParser::~XmlParser() { freeParser(); }

void XmlParser::startElement(const char*, const char**) {}
void XmlParser::endElement(const char*) {}
void XmlParser::contentData(const char*, int) {}
void XmlParser::processingInstruction(const char*, const char*) {}
void XmlParser::defaultHandler(const char*, int) {}
// Nonzero lets parsing go on; 0 makes expat fail the document with an error, and makes readPlain
// decline it.
int XmlParser::notStandaloneHandler() { return 1; }
void XmlParser::unparsedEntityDecl(const char*, const char*, const char*, const char*, const char*) {}
void XmlParser::notationDecl(const char*, const char*, const char*, const char*) {}
void XmlParser::startNamespace(const char*, const char*) {}
void XmlParser::endNamespace(const char*) {}

void XmlParser::freeParser() {
  if (parser_) XML_ParserFree(parser_);
  // Cleared so that a second call does nothing and createParser sees that a new parser is needed.
  parser_ = nullptr;
}

void XmlParser::createParser() {
  // A parser used before is reset rather than made anew: readers that
  // parse thousands of small documents spend less on set-up. A reset
  // clears the handlers and the user data, which are set again below.
  if (!parser_ || XML_ParserReset(parser_, nullptr) != XML_TRUE) {
    freeParser();
    parser_ = XML_ParserCreate(nullptr);
  }
  // Creation can fail for lack of memory; parser_ then stays null and the parse methods return
  // false.
  if (!parser_) return;
  // Without a salt expat asks the system for random bytes at every
  // document; one random salt per process keeps its hash tables as hard
  // to flood, without a system call for each of thousands of small files.
  XML_SetHashSalt(parser_, hashSalt());
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, onStart, onEnd);
  XML_SetCharacterDataHandler(parser_, onData);
  XML_SetProcessingInstructionHandler(parser_, onInstruction);
  XML_SetDefaultHandler(parser_, onDefault);
  XML_SetUnparsedEntityDeclHandler(parser_, onUnparsedEntity);
  XML_SetNotationDeclHandler(parser_, onNotation);
  XML_SetNotStandaloneHandler(parser_, onNotStandalone);
  XML_SetNamespaceDeclHandler(parser_, onStartNamespace, onEndNamespace);
}

bool XmlParser::parse(std::istream& in) {
  createParser();
  bytesRead_ = 0;
  return feed(in);
}

bool XmlParser::parseExisting(std::istream& in) {
  // Unlike parse, this keeps a parser that already exists, with its state and settings, instead of
  // resetting it.
  if (!parser_) createParser();
  bytesRead_ = 0;
  return feed(in);
}

// Reads up to about kInMemoryLimit bytes, then offers a whole document to the plain reader and
// otherwise hands the text to expat. A longer stream goes on in chunks through feed, on the same
// expat parser, so its events continue where the first part ended.
bool XmlParser::parseExistingInMemory(std::istream& in) {
  if (!parser_) createParser();
  if (!parser_) return false;
  std::string text;
  std::size_t step = 1 << 16;
  // A stream that tells its size is read in one step, into room made once.
  std::streambuf* const buffer = in.rdbuf();
  const std::streamoff here = buffer ? std::streamoff(buffer->pubseekoff(0, std::ios::cur, std::ios::in)) : -1;
  // A stream that cannot seek reports -1 and is read in steps of 64 KiB instead.
  if (here >= 0) {
    const std::streamoff last = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    buffer->pubseekpos(here, std::ios::in);
    if (last > here) {
      // One byte more than the size, for the read that finds the end.
      step = static_cast<std::size_t>(std::min<std::streamoff>(last - here, kInMemoryLimit)) + 1;
      text.reserve(step);
    }
  }
  // With 1000 bytes left, step is 1001: the read gets 1000, hits the end and the loop stops after
  // one pass. A stream above the limit fills limit + 1 bytes and is still good, so the size test
  // ends the loop and `whole` is false.
  while (in.good() && text.size() <= kInMemoryLimit) {
    const std::size_t had = text.size();
    text.resize(had + step);
    in.read(text.data() + had, static_cast<std::streamsize>(step));
    // Cuts off the zero bytes that resize added beyond what the read delivered.
    text.resize(had + static_cast<std::size_t>(in.gcount()));
  }
  const bool whole = !in.good();
  bytesRead_ = text.size();
  if (whole && readPlain(text)) return true;
  // expat reads what is in memory (the whole stream, or its start).
  if (XML_Parse(parser_, text.data(), static_cast<int>(text.size()), whole ? 1 : 0) == XML_STATUS_ERROR)
    return XML_GetErrorCode(parser_) == XML_ERROR_ABORTED;
  if (whole) return true;
  // Swapping gives the memory back before the rest is streamed; clear() could keep it allocated.
  std::string().swap(text);
  return feed(in);
}

// False is returned before the sink gets any event, so the caller can pass the same text to expat
// without elements being reported twice.
bool XmlParser::readPlain(std::string& text) {
  PlainDocument document(text);
  if (!document.check() || (document.needsStandaloneAnswer() && !notStandaloneHandler())) return false;
  // Events go straight to the handlers.
  struct Forward : PlainDocument::Sink {
    XmlParser& p;
    explicit Forward(XmlParser& parser) : p(parser) {}
    void start(const char* name, const char** attributes) override { p.startElement(name, attributes); }
    void end(const char* name) override { p.endElement(name); }
    void text(const char* data, int length) override { p.contentData(data, length); }
    bool stopped() const override { return p.stopped_; }
  } forward(*this);
  // While this is set, stopParser only raises stopped_, which the sink reports through stopped();
  // expat is not running then.
  plainReading_ = true;
  stopped_ = false;
  document.read(forward);
  plainReading_ = false;
  return true;
}

void XmlParser::stopParser() {
  if (plainReading_) {
    stopped_ = true;
    return;
  }
  // XML_FALSE makes the stop final: XML_Parse returns an error with the code XML_ERROR_ABORTED,
  // which the callers turn into true.
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

bool XmlParser::feed(std::istream& in) {
  if (!parser_) return false;
  char buffer[kChunkSize];
  for (;;) {
    in.read(buffer, kChunkSize);
    const int count = static_cast<int>(in.gcount());
    bytesRead_ += static_cast<std::uint64_t>(count);
    // A stream of exactly kChunkSize bytes is still good after the first read; the second gets 0
    // bytes, and that empty final call lets expat check that the document is complete.
    const bool last = !in.good();
    if (XML_Parse(parser_, buffer, count, last ? 1 : 0) == XML_STATUS_ERROR)
      return XML_GetErrorCode(parser_) == XML_ERROR_ABORTED;
    if (last) return true;
  }
}

// `attributes` is a flat list of names and values in turn, ended by a null name; a null list
// writes none. Names go out as given, only values are escaped.
void writeStartTag(const char* name, const char** attributes, std::ostream& out) {
  std::string tag = "<";
  tag += name;
  for (const char** a = attributes; a && a[0]; a += 2) {
    tag += ' ';
    tag += a[0];
    tag += "=\"";
    if (a[1]) tag += escapeXmlText(a[1]);
    tag += '"';
    // A null value is written as "" and ends the list, since stepping on by two would pass the
    // terminator.
    if (!a[1]) break;
  }
  tag += '>';
  out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
}

void writeEndTag(const char* name, std::ostream& out) {
  const std::string tag = std::string("</") + name + ">";
  out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
}

// Strips spaces, tabs and newlines at both ends, so " a b\n" becomes "a b"; a carriage return
// counts as text.
void trim(std::string& text) {
  const char* blanks = " \t\n";
  const std::size_t last = text.find_last_not_of(blanks);
  if (last == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(last + 1);
  // Some other character is known to exist here, so the search cannot fail.
  text.erase(0, text.find_first_not_of(blanks));
}

// Works in two passes: markup characters become entities first, then characters above 127 become
// hexadecimal references, so "<é" gives "&lt;&#xe9;". The second pass copies ASCII unchanged,
// which keeps the first pass's "&" from being escaped again.
std::string escapeXmlText(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      case '\'': escaped += "&#39;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default:
        // Leaves the switch without appending: XML 1.0 does not allow these control characters,
        // even as references.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        escaped += c;
    }
  }
  bool ascii = true;
  for (char c : escaped)
    if (static_cast<unsigned char>(c) > 127) ascii = false;
  if (ascii) return escaped;
  std::u32string codes;
  // Text that is not valid UTF-8 keeps its bytes above 127 as they are, with the markup already
  // escaped.
  if (ku::utf8ToUtf32(escaped, codes, ku::ConversionMode::strict) != ku::ConversionResult::ok) return escaped;
  std::string rebuilt;
  rebuilt.reserve(escaped.size() * 2);
  for (char32_t code : codes) {
    if (code <= 127)
      rebuilt += static_cast<char>(code);
    else
      rebuilt += hexReference(static_cast<uint32_t>(code));
  }
  return rebuilt;
}

// Only ASCII letters and digits stay literal; a space, for example, becomes "&#x20;".
std::string escapeCodePoint(uint32_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9'))
    return std::string(1, static_cast<char>(code));
  return hexReference(code);
}

void setStyleMetrics(const StyleMetricsRecord& record, ku::Style* style) {
  if (!style) return;
  ku::Style::Metrics& m = style->metrics;
  m.init(record.unitsPerEm);
  // The order of this table gives each index in record.values its meaning: 0 is the ascender, 5
  // the cap height. Reordering it would send values to other metrics, and the bound 12 below must
  // match its length.
  double* const fields[] = {&m.ascender,    &m.descender,   &m.lineGap,     &m.safeTop,
                            &m.safeBottom,  &m.capHeight,   &m.xHeight,     &m.widthClass,
                            &m.weightClass, &m.italicAngle, &m.underlinePosition, &m.underlineThickness};
  // Runs after init, so the record's values have the last word; an index outside the table is
  // ignored.
  for (const auto& [index, value] : record.values)
    if (index >= 0 && index < 12) *fields[index] = value;
}

}  // namespace xml

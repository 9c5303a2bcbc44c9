#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xml {

// A whole XML document in memory, read without expat when it keeps to the
// plain form generated files take: UTF-8 (or ASCII), an XML declaration and
// a DOCTYPE without an internal subset at most, comments, elements with
// ASCII names, and no entity references but the five predefined ones and
// character references. No CDATA sections, no processing instructions.
//
// check() walks the whole text once and answers whether it is such a
// document and well-formed; anything else (including every malformed
// document) is left to expat, so that errors stay expat's. Only after a
// successful check does read() decode the text in place and deliver the
// events: nothing is delivered for a document the plain reading refuses.
class PlainDocument {
public:
  explicit PlainDocument(std::string& text) : text_(text) {}

  bool check();
  // True when the DOCTYPE names an external subset and the declaration does
  // not say standalone="yes": expat asks its not-standalone handler then.
  bool needsStandaloneAnswer() const { return externalSubset_ && !standalone_; }

  struct Sink {
    virtual ~Sink() = default;
    virtual void start(const char* name, const char** attributes) = 0;
    virtual void end(const char* name) = 0;
    virtual void text(const char* data, int length) = 0;
    // True once a handler asked the parse to stop.
    virtual bool stopped() const = 0;
  };
  // Decodes and delivers; the text is modified. Call once, after check().
  void read(Sink& sink);

private:
  struct Mark {
    std::uint32_t begin;  // '<'
    std::uint32_t end;    // one past '>'
  };
  bool checkDeclaration(std::size_t& i);
  bool checkDoctype(std::size_t& i);
  bool checkComment(std::size_t& i);
  bool checkStartTag(std::size_t& i, bool& empty, std::uint32_t mark);
  bool checkEndTag(std::size_t& i);
  bool checkText(std::size_t& i);
  bool checkValue(std::size_t& i, char quote);
  bool checkReference(std::size_t& i);
  bool checkUtf8(std::size_t& i);
  bool name(std::size_t& i);

  std::string& text_;
  std::vector<Mark> marks_;
  std::vector<std::uint32_t> open_;  // start of each open element's name
  std::vector<std::uint32_t> attributeNames_;  // scratch: begin, end, ...
  bool externalSubset_ = false;
  bool standalone_ = false;
  bool checked_ = false;
  bool valueDecoded_ = false;  // of the attribute value being checked
  // The attribute values that need decoding, as mark * 64 + attribute, in
  // document order.
  std::vector<std::uint64_t> decoded_;
};

}  // namespace xml

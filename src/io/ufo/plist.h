#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "io/ufo/ufoexception.h"

namespace ufo {

using XmlNode = rapidxml::xml_node<char>;

// One property-list file parsed in memory. The document owns the text it
// was parsed from (RapidXml points into it).
class PListDocument {
public:
  PListDocument() = default;
  PListDocument(const PListDocument&) = delete;
  PListDocument& operator=(const PListDocument&) = delete;

  // The first node, null for an empty document.
  XmlNode* first() const { return xml_.first_node(); }
  // The "dict" of a document shaped <plist><dict>...; null otherwise (such
  // a document counts as empty).
  XmlNode* rootDict() const;
  void clear();

private:
  friend class PListParser;
  rapidxml::xml_document<char> xml_;
  std::vector<char> buffer_;
};

// Reads property lists with RapidXml. Before parsing, a file above
// kMaxPlistBytes or nested deeper than kMaxNesting is refused, because
// the parser and the value tree recurse once per level.
class PListParser {
public:
  virtual ~PListParser() = default;
  // Reads the whole stream. False, after one log line naming `source`, for
  // a refused or malformed document. Empty text gives an empty document.
  bool parse(std::istream& in, PListDocument& document, const std::string& source);
  bool parseText(std::string text, PListDocument& document, const std::string& source);
};

// The text of an element: that of its first text child, empty when none.
std::string_view elementText(const XmlNode* element);
// The element's name.
std::string_view elementName(const XmlNode* element);
// True when the element holds child elements (not only text).
bool hasChildElements(const XmlNode* element);
// Calls f(key text, value element) for each key of a dict element, in
// order. A child element in a key position that is no "key" throws
// UfoParserException 1; a last key without a value ends the walk.
template <class F>
void forEachEntry(const XmlNode* dict, F&& f);

// Whether no element in `text` is nested deeper than `limit` levels.
bool nestingWithin(std::string_view text, int limit);

// One node of a property-list value tree: libs are turned into these so
// that readers look their entries up by key.
class PListValue {
public:
  enum Kind : int {
    kOther = 0,
    kString = 1,
    kInteger = 2,
    kReal = 3,
    kTrue = 4,
    kFalse = 5,
    kDate = 6,
    kData = 7,
    kArray = 8,
    kDict = 9,
  };

  PListValue(int kind, std::string value, std::string key)
      : kind(kind), value(std::move(value)), key(std::move(key)) {}
  // A container built from the children of an "array" or "dict" element,
  // starting at its first child.
  PListValue(int kind, const XmlNode* firstChild);

  static int kindOf(std::string_view elementName);

  // Appends a child to a dict, under `name` (its key and value text);
  // false for a value of another kind.
  bool addChild(std::unique_ptr<PListValue> child, const std::string& name);
  // The first child of that kind and key; with kind 0 or an empty key the
  // first child. Null when none.
  const PListValue* find(int kind, std::string_view key) const;

  int kind = kOther;
  // A data value's text is its decoded bytes when the file stored base64,
  // else the XML text it held (escaped, or printed from child elements).
  std::string value;
  std::string key;
  std::vector<std::unique_ptr<PListValue>> children;
};

template <class F>
void forEachEntry(const XmlNode* dict, F&& f) {
  auto nextElement = [](const XmlNode* node) {
    while (node && node->type() != rapidxml::node_element) node = node->next_sibling();
    return node;
  };
  for (const XmlNode* key = nextElement(dict ? dict->first_node() : nullptr); key;) {
    if (elementName(key) != "key") throw UfoParserException{UfoParserException::kPlistStructure};
    const XmlNode* value = nextElement(key->next_sibling());
    if (!value) return;
    f(elementText(key), value);
    key = nextElement(value->next_sibling());
  }
}

}  // namespace ufo

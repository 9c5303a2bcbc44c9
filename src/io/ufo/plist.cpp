/*
 * Turns property-list text into a tree of PListValue objects, with helpers for looking at the XML
 * nodes in between. PListParser limits size and nesting, copies the text into the document's
 * buffer and lets rapidxml parse it there, so the nodes point into that buffer. PListValue then
 * builds its own tree from those nodes and copies keys and texts, which lets it outlive the
 * document. Callers look entries up by kind and key through find.
 */
#include "io/ufo/plist.h"

#include <cstring>
#include <istream>
#include <iterator>

#include <rapidxml/rapidxml_print.hpp>

#include "io/ufo/ufolimits.h"
#include "model/png.h"
#include "model/programlog.h"
#include "model/xmlparser.h"

namespace ufo {

namespace {

// Base64 text as its bytes; blanks and line ends between the characters
// are skipped (property-list writers wrap the text).
std::string decodeBase64(std::string_view text) {
  std::string packed;
  packed.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') packed += c;
  ku::DataUriDecoder decoder;
  decoder.decodeBase64Text(packed);
  return decoder.output();
}

bool startsWithMarkup(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

}  // namespace

XmlNode* PListDocument::rootDict() const {
  // Parsing with flags 0 makes no nodes for the XML declaration, doctype or comments, so the first
  // node can be expected to be the root element.
  XmlNode* plist = first();
  if (!plist || plist->type() != rapidxml::node_element || elementName(plist) != "plist") return nullptr;
  XmlNode* dict = plist->first_node();
  if (!dict || dict->type() != rapidxml::node_element || elementName(dict) != "dict") return nullptr;
  return dict;
}

void PListDocument::clear() {
  // The nodes point into the buffer, so they go first.
  xml_.clear();
  buffer_.clear();
}

// Counts depth in a loop, without recursion, because the steps it protects do recurse: rapidxml's
// parsing and the PListValue constructor. With a limit of 2, "<a><b/><b/></a>" passes and
// "<a><b><c>" fails at the third tag.
bool nestingWithin(std::string_view text, int limit) {
  int depth = 0;
  std::size_t i = 0;
  auto skipPast = [&](const char* end) {
    const std::size_t found = text.find(end, i);
    i = found == std::string_view::npos ? text.size() : found + std::strlen(end);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // Comments and CDATA may contain "<" and ">" that are not tags, so they must be recognised
    // before the general "<!" case, which stops at the first ">".
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      // A start tag: to its ">" outside quoted attribute values.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // An empty element such as <true/> opens no level. In <a b="x>y"/> the quoted ">" is passed
      // over, so the slash is found before the real end.
      const bool empty = j < text.size() && text[j - 1] == '/';
      if (!empty && ++depth > limit) return false;
      i = j + 1;
    }
  }
  return true;
}

std::string_view elementText(const XmlNode* element) {
  if (!element) return {};
  // The result is a view into the document's buffer and is valid only until the document is
  // cleared or parsed again.
  for (const XmlNode* child = element->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_data) return {child->value(), child->value_size()};
  return {};
}

std::string_view elementName(const XmlNode* element) {
  return element ? std::string_view(element->name(), element->name_size()) : std::string_view();
}

bool hasChildElements(const XmlNode* element) {
  for (const XmlNode* child = element ? element->first_node() : nullptr; child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element) return true;
  return false;
}

bool PListParser::parse(std::istream& in, PListDocument& document, const std::string& source) {
  std::string text;
  char chunk[65536];
  while (in) {
    in.read(chunk, sizeof chunk);
    // The last read usually comes up short, so gcount tells how much arrived. Checking the size
    // after each chunk keeps memory to the limit plus at most one chunk.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxPlistBytes) {
      logLine("Error: " + source + " is larger than " + std::to_string(kMaxPlistBytes >> 20) +
              " MB; property list not read");
      document.clear();
      return false;
    }
  }
  return parseText(std::move(text), document, source);
}

bool PListParser::parseText(std::string text, PListDocument& document, const std::string& source) {
  document.clear();
  xml::trim(text);
  // Blank text is not an error: the document stays empty and rootDict finds nothing in it.
  if (text.empty()) return true;
  if (!nestingWithin(text, kMaxNesting)) {
    logLine("Error: " + source + " has elements nested deeper than " + std::to_string(kMaxNesting) +
            " levels; property list not read");
    return false;
  }
  document.buffer_.assign(text.begin(), text.end());
  // rapidxml parses in place and finds the end of its input by a zero byte.
  document.buffer_.push_back('\0');
  try {
    document.xml_.parse<0>(document.buffer_.data());
    return true;
  } catch (const rapidxml::parse_error& e) {
    logLine(std::string("plist parsing error: ") + e.what() + " in " + source);
  } catch (...) {
    logLine("plist parsing error in " + source);
  }
  // A failed parse may leave nodes behind; clearing gives the caller an empty document.
  document.clear();
  return false;
}

int PListValue::kindOf(std::string_view name) {
  static constexpr const char* kNames[] = {"string", "integer", "real", "true", "false",
                                           "date",   "data",    "array", "dict"};
  for (int i = 0; i < 9; ++i)
    if (name == kNames[i]) return i + 1;
  return kOther;
}

PListValue::PListValue(int kind, const XmlNode* firstChild) : kind(kind) {
  // Holds the last key until the next value takes it. Array items have no key before them and get
  // an empty one; of two keys in a row the second wins.
  std::string pendingKey;
  for (const XmlNode* node = firstChild; node; node = node->next_sibling()) {
    if (node->type() != rapidxml::node_element) continue;
    const std::string_view name = elementName(node);
    if (name == "key") {
      pendingKey = std::string(elementText(node));
      continue;
    }
    const int childKind = kindOf(name);
    std::unique_ptr<PListValue> child;
    if (childKind == kArray || childKind == kDict) {
      // Depth is bounded: the document passed the nesting check.
      child = std::make_unique<PListValue>(childKind, node->first_node());
      child->key = std::move(pendingKey);
    } else {
      std::string text(elementText(node));
      if (text.empty() && hasChildElements(node)) {
        // Markup stored as elements inside a value: its printed form.
        rapidxml::print(std::back_inserter(text), *node, 0);
      } else if (childKind == kData && !text.empty() && !startsWithMarkup(text)) {
        text = decodeBase64(text);
      }
      child = std::make_unique<PListValue>(childKind, std::move(text), std::move(pendingKey));
    }
    // A moved-from string has unspecified content, so it is emptied before the next value.
    pendingKey.clear();
    children.push_back(std::move(child));
  }
}

bool PListValue::addChild(std::unique_ptr<PListValue> child, const std::string& name) {
  if (kind != kDict || !child) return false;
  child->key = name;
  child->value = name;
  children.push_back(std::move(child));
  return true;
}

const PListValue* PListValue::find(int wanted, std::string_view wantedKey) const {
  if (children.empty()) return nullptr;
  // Without a definite kind or key the first child is returned, whatever it is.
  if (wanted == kOther || wantedKey.empty()) return children.front().get();
  for (const auto& child : children)
    if (child->kind == wanted && child->key == wantedKey) return child.get();
  return nullptr;
}

}  // namespace ufo

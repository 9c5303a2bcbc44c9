#include "web/woffmetadata.h"

#include <sstream>

#include "model/xmlparser.h"
#include "web/woffcompress.h"

namespace woff {

namespace {

void attribute(std::ostream& out, const char* name, const std::string& value) {
  out << ' ' << name << "=\"" << xml::escapeXmlText(value) << '"';
}

void optionalAttribute(std::ostream& out, const char* name, const std::string& value) {
  if (!value.empty()) attribute(out, name, value);
}

// dir="rtl" when right-to-left; vendor and credit lines carry one more
// space after it.
void direction(std::ostream& out, int value, bool extraSpace) {
  if (value != 1) return;
  out << " dir=\"rtl\"";
  if (extraSpace) out << ' ';
}

void textElement(std::ostream& out, const char* element, const MetaDataText& text) {
  if (text.content.empty()) return;
  out << "    <" << element;
  optionalAttribute(out, "xml:lang", text.language);
  direction(out, text.direction, false);
  optionalAttribute(out, "class", text.className);
  out << '>' << xml::escapeXmlText(text.content) << "</" << element << ">\n";
}

void textElements(std::ostream& out, const char* element, const std::vector<MetaDataText>& texts) {
  for (const MetaDataText& text : texts) textElement(out, element, text);
}

void textBlock(std::ostream& out, const char* element, const std::vector<MetaDataText>& texts) {
  if (texts.empty()) return;
  out << "  <" << element << ">\n";
  textElements(out, "text", texts);
  out << "  </" << element << ">\n";
}

}  // namespace

std::string MetaDataWriter::text(const MetaData& m) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata version=\"1.0\">\n";
  if (!m.uniqueId.empty()) {
    out << "  <uniqueid";
    attribute(out, "id", m.uniqueId);
    out << " />\n";
  }
  if (!m.vendor.name.empty()) {
    out << "  <vendor";
    attribute(out, "name", m.vendor.name);
    optionalAttribute(out, "url", m.vendor.url);
    direction(out, m.vendor.direction, true);
    optionalAttribute(out, "class", m.vendor.className);
    out << " />\n";
  }
  if (!m.credits.empty()) {
    out << "  <credits>\n";
    for (const MetaDataCredit& credit : m.credits) {
      out << "  <credit";
      attribute(out, "name", credit.name);
      optionalAttribute(out, "url", credit.url);
      optionalAttribute(out, "role", credit.role);
      direction(out, credit.direction, true);
      optionalAttribute(out, "class", credit.className);
      out << " />\n";
    }
    out << "  </credits>\n";
  }
  if (!m.description.url.empty() || !m.description.texts.empty()) {
    out << "  <description";
    optionalAttribute(out, "url", m.description.url);
    out << ">\n";
    textElements(out, "text", m.description.texts);
    out << "  </description>\n";
  }
  if (!m.license.url.empty() || !m.license.id.empty() || !m.license.texts.empty()) {
    out << "  <license";
    optionalAttribute(out, "url", m.license.url);
    optionalAttribute(out, "id", m.license.id);
    out << ">\n";
    textElements(out, "text", m.license.texts);
    out << "  </license>\n";
  }
  textBlock(out, "copyright", m.copyright);
  textBlock(out, "trademark", m.trademark);
  if (!m.licensee.name.empty()) {
    out << "  <licensee";
    attribute(out, "name", m.licensee.name);
    direction(out, m.licensee.direction, false);
    optionalAttribute(out, "class", m.licensee.className);
    out << " />\n";
  }
  for (const MetaDataExtension& extension : m.extensions) {
    out << "  <extension";
    optionalAttribute(out, "id", extension.id);
    out << ">\n";
    textElements(out, "name", extension.names);
    for (const MetaDataItem& item : extension.items) {
      out << "    <item";
      optionalAttribute(out, "id", item.id);
      out << ">\n";
      textElements(out, "name", item.names);
      textElements(out, "value", item.values);
      out << "  </item>\n";
    }
    out << "  </extension>\n";
  }
  out << "</metadata>\n";
  return out.str();
}

std::vector<uint8_t> MetaDataWriter::block(const MetaData* metadata, uint32_t& origLength) {
  origLength = 0;
  if (!metadata || !isValid(*metadata)) return {};
  const std::string xml = text(*metadata);
  // The block is always stored compressed, as the format demands, even in
  // the rare case where that is not smaller than the text.
  const std::vector<uint8_t> packed = deflate(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  origLength = static_cast<uint32_t>(xml.size());
  return packed;
}

}  // namespace woff

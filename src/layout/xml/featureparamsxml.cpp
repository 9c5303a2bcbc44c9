/*
 * Turns the feature parameters of size, stylistic set and character variant features from bytes to
 * XML and back. A small description per kind, giving the element name, the 16-bit fields in stored
 * order and whether characters follow, drives both directions, so the two stay in step. Writing is
 * one function; reading is a sequence in which begin picks the kind, child collects values and end
 * builds the bytes and closes the element.
 */
#include "layout/xml/featureparamsxml.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ot_layout {

struct FeatureParamsKind {
  const char* element;
  // The order is the stored order: field i lies at byte 2 * i.
  std::vector<const char*> fields;
  // Fields stored in decipoints, which ttx writes as points.
  std::vector<bool> deciPoints;
  // The last field counts the 24-bit characters that follow.
  bool characters;
};

namespace {

using Kind = FeatureParamsKind;

const Kind kSize{"FeatureParamsSize",
                 {"DesignSize", "SubfamilyID", "SubfamilyNameID", "RangeStart", "RangeEnd"},
                 {true, false, false, true, true},
                 false};
// The empty decipoint list is fine: deci() takes fields beyond its end as plain numbers.
const Kind kStylisticSet{"FeatureParamsStylisticSet", {"Version", "UINameID"}, {}, false};
const Kind kCharacterVariants{"FeatureParamsCharacterVariants",
                              {"Format", "FeatUILabelNameID", "FeatUITooltipTextNameID", "SampleTextNameID",
                               "NumNamedParameters", "FirstParamUILabelNameID", "CharCount"},
                              {},
                              true};
const Kind* const kKinds[] = {&kSize, &kStylisticSet, &kCharacterVariants};

// The size tag must match in full, the other two kinds by their first two letters. Null means the
// tag has no known parameters.
const Kind* kindOf(const ot::Tag& tag) {
  const std::string text = tag.str();
  if (text == "size") return &kSize;
  if (text.starts_with("ss")) return &kStylisticSet;
  if (text.starts_with("cv")) return &kCharacterVariants;
  return nullptr;
}

bool deci(const Kind& kind, std::size_t field) { return field < kind.deciPoints.size() && kind.deciPoints[field]; }

std::uint16_t u16At(const std::string& bytes, std::size_t at) {
  // Big-endian. The casts keep bytes from 0x80 up from turning negative: 0x01 0x90 gives 400. The
  // caller makes sure that both bytes exist.
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
}

const char* valueOf(const char** attributes) {
  // The list alternates names and values and ends with a null name; a null list has no value.
  for (const char** a = attributes; a && a[0]; a += 2)
    if (std::strcmp(a[0], "value") == 0) return a[1];
  return nullptr;
}

// A field's stored value from its text: decipoints from points, else a
// plain number; out-of-range values are clamped to the field.
std::uint32_t parseValue(const char* text, bool deciPoints, std::uint32_t limit) {
  if (!text) return 0;
  const char* end = text + std::strlen(text);
  double value = 0;
  // A missing or unreadable number, infinity and NaN all count as 0. Text after a leading number
  // is ignored.
  if (std::from_chars(text, end, value).ec != std::errc() || !std::isfinite(value)) return 0;
  // "10.5" points become 105; the rounding below absorbs what the multiplication leaves beyond a
  // whole number.
  if (deciPoints) value *= 10;
  value = std::round(value);
  if (value < 0) return 0;
  // Clamped while still a double, because converting a number too large for the integer type is
  // undefined. With a limit of 65535, "70000" gives 65535.
  return value > limit ? limit : static_cast<std::uint32_t>(value);
}

}  // namespace

void writeFeatureParamsXml(const ot::Tag& tag, const std::string& bytes, std::ostream& out, int indent) {
  const Kind* kind = kindOf(tag);
  // Nothing is written unless every fixed field is there, which lets the loop below read without
  // checks.
  if (!kind || bytes.size() < 2 * kind->fields.size()) return;
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  out << pad << '<' << kind->element;
  // The format is written here as an attribute and again below as a child element; child() takes
  // it from the latter.
  if (kind->characters) out << " Format=\"" << u16At(bytes, 0) << '"';
  out << ">\n";
  std::size_t count = 0;
  for (std::size_t i = 0; i < kind->fields.size(); ++i) {
    const std::uint16_t value = u16At(bytes, 2 * i);
    if (kind->characters && i + 1 == kind->fields.size()) {
      // The count goes out only as an XML comment, since end() takes it from the characters
      // listed.
      count = value;
      out << pad << "  <!-- " << kind->fields[i] << '=' << value << " -->\n";
    } else if (deci(*kind, i)) {
      // Splits the tenths without floating point: 105 is written as 10.5.
      out << pad << "  <" << kind->fields[i] << " value=\"" << value / 10 << '.' << value % 10 << "\"/>\n";
    } else {
      out << pad << "  <" << kind->fields[i] << " value=\"" << value << "\"/>\n";
    }
  }
  const std::size_t first = 2 * kind->fields.size();
  // Bounded by the bytes as well as by the stored count: after 14 bytes of fields, 20 bytes hold 2
  // characters even if the count says 5.
  for (std::size_t k = 0; k < count && first + 3 * k + 3 <= bytes.size(); ++k) {
    const std::size_t at = first + 3 * k;
    const std::uint32_t character = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16) |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
                                    static_cast<unsigned char>(bytes[at + 2]);
    out << pad << "  <Character index=\"" << k << "\" value=\"" << character << "\"/>\n";
  }
  out << pad << "</" << kind->element << ">\n";
}

bool FeatureParamsXmlReader::begin(const char* name) {
  for (const Kind* kind : kKinds)
    if (std::strcmp(name, kind->element) == 0) {
      kind_ = kind;
      // Starts every field at 0, which is what a field without a child element keeps.
      fields_.assign(kind->fields.size(), 0);
      characters_.clear();
      return true;
    }
  return false;
}

void FeatureParamsXmlReader::child(const char* name, const char** attributes) {
  if (!kind_) return;
  // Characters are kept in document order; their index attribute is not looked at.
  if (kind_->characters && std::strcmp(name, "Character") == 0) {
    // The count is a 16-bit field.
    if (characters_.size() < 0xFFFF) characters_.push_back(parseValue(valueOf(attributes), false, 0xFFFFFF));
    return;
  }
  for (std::size_t i = 0; i < kind_->fields.size(); ++i)
    if (std::strcmp(name, kind_->fields[i]) == 0) {
      // A repeated element overwrites the earlier value, and names that match no field are
      // ignored.
      fields_[i] = static_cast<std::uint16_t>(parseValue(valueOf(attributes), deci(*kind_, i), 0xFFFF));
      return;
    }
}

bool FeatureParamsXmlReader::end(const char* name, std::string& bytes) {
  // Another element's end leaves the collected values as they are.
  if (!kind_ || std::strcmp(name, kind_->element) != 0) return false;
  // The character count is the characters listed, whatever CharCount said.
  if (kind_->characters) fields_.back() = static_cast<std::uint16_t>(characters_.size());
  bytes.clear();
  for (std::uint16_t value : fields_) {
    bytes.push_back(static_cast<char>(value >> 8));
    bytes.push_back(static_cast<char>(value & 0xFF));
  }
  // Three bytes are enough, as child() limits each character to 0xFFFFFF.
  for (std::uint32_t character : characters_) {
    bytes.push_back(static_cast<char>(character >> 16));
    bytes.push_back(static_cast<char>((character >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(character & 0xFF));
  }
  // Closes the element, so later children are ignored until begin() accepts a new one.
  kind_ = nullptr;
  return true;
}

}  // namespace ot_layout

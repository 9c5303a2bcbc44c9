#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "io/ufo/plist.h"
#include "model/xmlparser.h"

namespace ku {
class Font;
class Style;
}  // namespace ku

namespace ufo {

// Maps the keys of "fontinfo.plist" onto a style (names, named values,
// flags, metrics, ranges) and the font's PostScript hinting values. Keys
// apply in file order; a later key writing the same field wins.
class FontInfoReader {
public:
  FontInfoReader(ku::Font& font, ku::Style& style, std::string source)
      : font_(font), style_(style), source_(std::move(source)) {}

  // Walks the dict of the document; throws UfoParserException 1 when a
  // key position holds another element.
  void read(const PListDocument& document);
  // A key whose value is text.
  void setValue(std::string_view key, std::string_view text);
  // A key whose value holds elements (lists).
  void setArray(std::string_view key, const XmlNode* value);
  // After the last key: metrics, width and version names, missing names.
  void finish();

  // The "integer" children of an "array" element, in order.
  static std::vector<int> readIntegers(const XmlNode* value);

private:
  bool real(std::string_view key, std::string_view text, double& out) const;
  bool integer(std::string_view key, std::string_view text, int& out) const;

  struct NameRecord {
    int nameId = -1, platformId = -1, encodingId = -1, languageId = -1;
    std::string text;
    // Lower is preferred; `postScript`: the font has PostScript outlines.
    int rank(bool postScript) const;
  };
  void readNameRecords(const XmlNode* value);
  void applyNameRecords();
  void fallBackFamilyName();

  ku::Font& font_;
  ku::Style& style_;
  // Per name ID the record a reader of the font's name table would take.
  std::map<int, NameRecord> nameRecords_;
  std::vector<NameRecord> nameRecordsRead_;
  bool hasPostScriptFullName_ = false;
  std::string source_;
  xml::StyleMetricsRecord metrics_;
};

}  // namespace ufo

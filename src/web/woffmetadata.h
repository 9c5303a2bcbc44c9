#pragma once

#include <cstdint>
#include <string>
#include <vector>


// The optional extended metadata block of a WOFF file. All strings are
// UTF-8; a direction of 1 means right-to-left, any other value
// left-to-right.
namespace woff {

struct MetaDataText {
  std::string language;
  int direction = 0;
  std::string className;
  std::string content;
};

struct MetaDataCredit {
  std::string name;
  std::string url;
  std::string role;
  int direction = 0;
  std::string className;
};

struct MetaDataItem {
  std::string id;
  std::vector<MetaDataText> names;
  std::vector<MetaDataText> values;
};

struct MetaDataExtension {
  std::string id;
  std::vector<MetaDataText> names;
  std::vector<MetaDataItem> items;
};

struct MetaData {
  std::string uniqueId;
  struct {
    std::string name;
    std::string url;
    int direction = 0;
    std::string className;
  } vendor;
  std::vector<MetaDataCredit> credits;
  struct {
    std::string url;
    std::vector<MetaDataText> texts;
  } description;
  struct {
    std::string url;
    std::string id;
    std::vector<MetaDataText> texts;
  } license;
  std::vector<MetaDataText> copyright;
  std::vector<MetaDataText> trademark;
  struct {
    std::string name;
    int direction = 0;
    std::string className;
  } licensee;
  std::vector<MetaDataExtension> extensions;
};

class MetaDataWriter {
public:
  // Every record can be written.
  static bool isValid(const MetaData&) { return true; }
  // The XML text of the block: the WOFF 1.0 extended metadata schema, one
  // element per line. Text taken from the font is escaped.
  static std::string text(const MetaData& metadata);
  // The block as the file stores it: the zlib-compressed text (no padding
  // after it); `origLength` receives the text's length. Empty, with
  // `origLength` 0, when `metadata` is null.
  static std::vector<uint8_t> block(const MetaData* metadata, uint32_t& origLength);
};

}  // namespace woff

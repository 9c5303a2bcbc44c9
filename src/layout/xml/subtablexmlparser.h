#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/attachment.h"
#include "layout/context.h"
#include "layout/positioning.h"
#include "layout/substitution.h"
#include "layout/xml/layoutxmlparser.h"

namespace ot_layout::xml {

// The parser of one subtable element. It fills the subtable the lookup made
// and, at the element's end, adds it to the lookup when its data hold
// together.
class SubtableXMLParser : public LayoutObjectParser {
public:
  void endElement(const char* name) override;
  virtual bool isValid() const = 0;

  int format = 0;
  std::unique_ptr<LookupSubtable> subtable;
  Lookup* lookup = nullptr;
  bool failed = false;
};

// A new parser for the subtable (which it takes over); null for a type
// without one.
std::unique_ptr<SubtableXMLParser> createSubtableParser(std::unique_ptr<LookupSubtable> subtable, int format);

// Shared readers of device tables, value records and anchors.
class DeviceTableParser {
public:
  // True when the element was handled.
  bool startElement(const char* name, const char** attributes);
  void clear() { target = nullptr; startSize = endSize = deltaFormat = 0; }
  DeviceTable* target = nullptr;
  std::uint16_t startSize = 0, endSize = 0, deltaFormat = 0;
};

class PosValueParser {
public:
  void startValue(GPosValue& value, const char** attributes);
  bool startElement(const char* name, const char** attributes);
  bool endElement(const char* name);
  void clear() { device.clear(); target = nullptr; }
  GPosValue* target = nullptr;
  DeviceTableParser device;
};

class AnchorTableParser {
public:
  bool startElement(const char* name, const char** attributes);
  bool endElement(const char* name);
  void clear() { device.clear(); target = nullptr; }
  AnchorTable* target = nullptr;
  DeviceTableParser device;
};

// The deltas of a DeltaValue text for sizes start..end: brackets dropped,
// values split at commas, kept as signed bytes; never past `end`, and
// never wrapping past 65535.
std::vector<DeviceTableRecord> deltaRecords(const char* text, std::uint16_t start, std::uint16_t end);

}  // namespace ot_layout::xml

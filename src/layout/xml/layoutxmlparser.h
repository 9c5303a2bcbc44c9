#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/binreader.h"
#include "layout/featuresdata.h"
#include "layout/gdef.h"
#include "layout/lookup.h"
#include "layout/xml/featureparamsxml.h"
#include "model/xmlparser.h"

// The reader of TTX-style layout XML (the vocabulary fontTools' ttx writes
// for GSUB, GPOS and GDEF). One parser object per element level; the
// parser that receives the next event is held by the document's driver,
// which is expat's user data, so two reads never see each other's events.
namespace ot_layout::xml {

class ParseDriver;

// Everything one document gives: filled while parsing, handed to the
// layout only after a complete parse.
struct LayoutXmlData {
  FeaturesData gsub, gpos;
  GDefTableData gdef;
  bool hasGdef = false;
  // Feature and rule references to LookupList indices no Lookup declared.
  int undeclaredLookups = 0;
};

class LayoutObjectParser {
public:
  virtual ~LayoutObjectParser() = default;
  virtual void startElement(const char* /*name*/, const char** /*attributes*/) {}
  virtual void endElement(const char* /*name*/) {}

  // The parser to return to when this parser's element ends.
  LayoutObjectParser* parent = nullptr;
  ParseDriver* driver = nullptr;

protected:
  // Makes `child` receive the events from the next one on.
  void enter(LayoutObjectParser* child);
  // Gives the events back to the parent.
  void leave();
  std::uint32_t glyph(const char* name) const;
};

// Attribute helpers (expat's array: name, value, ..., null).
const char* attribute(const char** attributes, const char* name);
// The value of the first attribute when it has that name, else null.
const char* firstAttribute(const char** attributes, const char* name);
// C atoi semantics: optional blanks and sign, digits up to the first other
// character, 0 when there are none; saturates instead of overflowing.
int toInt(const char* text);

struct LangData {
  int reqFeatureIndex = 0xFFFF;
  std::vector<int> featureIndices;
};

struct ScriptData {
  std::string tag;
  // Whether a DefaultLangSys element came, even one without features: the
  // binary reader keeps such a default language too.
  bool hasDefault = false;
  LangData defaultLangSys;
  std::map<std::string, LangData> langSys;
};

class LanguageXMLParser : public LayoutObjectParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  LangData* target = nullptr;
};

class ScriptListXMLParser : public LayoutObjectParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void reset();
  LanguageXMLParser language;
  std::map<std::string, ScriptData> scripts;
  ScriptData current;
};

class FeatureListXMLParser : public LayoutObjectParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void reset();
  std::map<int, ot_bin_layout::LayoutBinParser::FeatureTableRecord> features;
  ot_bin_layout::LayoutBinParser::FeatureTableRecord current;
  int index = -1;
  FeatureParamsXmlReader params;
};

class SubtableXMLParser;

class LookupXMLParser : public LayoutObjectParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  std::unique_ptr<SubtableXMLParser> subtableParser;
  Lookup* lookup = nullptr;
};

class LookupListXMLParser : public LayoutObjectParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  LookupXMLParser lookup;
  std::map<std::uint16_t, int> lookupKeys;
  LookupsTable* target = nullptr;
  int kind = 0;
};

class TableXMLParser : public LayoutObjectParser {
public:
  TableXMLParser();
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void reset();
  void buildTable();

  ScriptListXMLParser scriptList;
  FeatureListXMLParser featureList;
  LookupListXMLParser lookupList;
  FeaturesData* target = nullptr;
  int kind = 0;

private:
  void fillLanguage(Language& language, const LangData& data);
};

class GdefXMLParser;

// The document level: GSUB, GPOS and GDEF elements wherever they are.
class LayoutXMLParser : public LayoutObjectParser {
public:
  LayoutXMLParser();
  ~LayoutXMLParser() override;
  void startElement(const char* name, const char** attributes) override;

  // Parses the stream into `data`. False, with `error` set, when the
  // document is not well formed, too large, too deep or declares a DTD.
  bool parse(std::istream& input, LayoutXmlData& data, std::vector<std::uint32_t> allIds, std::string& error,
             int& droppedSubtables);

  TableXMLParser table;
  std::unique_ptr<GdefXMLParser> gdef;
  LayoutXmlData* data = nullptr;
};

// The expat driver: forwards every element event to the current parser
// and bounds depth and size.
class ParseDriver : public ::xml::XmlParser {
public:
  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

  LayoutObjectParser* current = nullptr;
  LayoutXmlData* result = nullptr;
  LayoutXmlData* data() const { return result; }
  // Every glyph id of the font, ascending: the glyphs a class definition
  // leaves in class 0.
  std::vector<std::uint32_t> allIds;
  // Subtables that were read but could not be kept.
  int droppedSubtables = 0;
  // Bytes of the document: its size when the stream tells it, else what
  // has been read so far.
  std::uint64_t documentBytes = 0;
  // Class slots of mark attachment records made so far (kXmlAnchorSlotsBase).
  std::uint64_t anchorSlots = 0;
  std::string error;
  int depth = 0;
  // Glyph names already looked up in this document.
  mutable std::unordered_map<std::string, std::uint32_t> glyphIds;
  std::uint32_t glyph(const char* name) const;
  // Ends the parse as a failure.
  void fail(const std::string& message);
};

// Internal lookup type and table kind of a subtable element name.
bool subtableTypeByName(const std::string& name, int& type, int& kind);

}  // namespace ot_layout::xml

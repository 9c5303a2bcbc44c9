/*
 * Reads layout XML from a stream with expat and fills the GSUB, GPOS and GDEF data of a
 * LayoutXmlData. ParseDriver passes element events to its current parser; enter hands them to a
 * child parser from the next event on, and leave hands them back. Scripts and features are first
 * collected with their indices unresolved, while lookups go straight into the target table under
 * new keys. At the GSUB or GPOS end tag buildTable joins the three and turns indices into keys.
 */
#include "layout/xml/layoutxmlparser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <expat.h>

#include "layout/glyphnamesengine.h"
#include "layout/limits.h"
#include "layout/xml/gdefxmlparser.h"
#include "layout/xml/subtablexmlparser.h"

namespace ot_layout::xml {

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void XMLCALL onDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // Layout documents never need a DTD; refusing it keeps entity expansion
  // and external files out of the picture altogether.
  static_cast<ParseDriver*>(static_cast<::xml::XmlParser*>(userData))->fail("a DOCTYPE is not accepted");
}

}  // namespace

const char* attribute(const char** attributes, const char* name) {
  for (const char** a = attributes; a && a[0]; a += 2)
    if (is(a[0], name)) return a[1];
  return nullptr;
}

const char* firstAttribute(const char** attributes, const char* name) {
  if (!attributes || !attributes[0] || !is(attributes[0], name)) return nullptr;
  return attributes[1];
}

int toInt(const char* text) {
  if (!text) return 0;
  errno = 0;
  // strtol saturates at the range of long. Where long has 64 bits, the two tests below bring the
  // result into int, so "4294967296" gives INT_MAX rather than the 0 a plain cast would leave.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool subtableTypeByName(const std::string& name, int& type, int& kind) {
  // GPOS kinds keep their numbers 1 to 8 and GSUB kinds stand 10 higher, so LigatureSubst, GSUB
  // type 4, is 14. Extension wrappers have no entry and give false.
  static const std::map<std::string, std::pair<int, int>> kNames = {
      {"SingleSubst", {11, kGsub}},     {"MultipleSubst", {12, kGsub}},     {"AlternateSubst", {13, kGsub}},
      {"LigatureSubst", {14, kGsub}},   {"ContextSubst", {15, kGsub}},      {"ChainContextSubst", {16, kGsub}},
      {"ReverseChainSingleSubst", {18, kGsub}}, {"SinglePos", {1, kGpos}}, {"PairPos", {2, kGpos}},
      {"CursivePos", {3, kGpos}},       {"MarkBasePos", {4, kGpos}},        {"MarkLigPos", {5, kGpos}},
      {"MarkMarkPos", {6, kGpos}},      {"ContextPos", {7, kGpos}},         {"ChainContextPos", {8, kGpos}},
  };
  auto found = kNames.find(name);
  if (found == kNames.end()) {
    type = kind = 0;
    return false;
  }
  type = found->second.first;
  kind = found->second.second;
  return true;
}

// --- switching -------------------------------------------------------------

void LayoutObjectParser::enter(LayoutObjectParser* child) {
  // The links are set on every entry because child objects are reused. The child does not see the
  // start tag being handled now, and it must call leave itself at its closing tag.
  child->parent = this;
  child->driver = driver;
  driver->current = child;
}

void LayoutObjectParser::leave() { driver->current = parent; }

std::uint32_t LayoutObjectParser::glyph(const char* name) const { return driver->glyph(name); }

std::uint32_t ParseDriver::glyph(const char* name) const {
  if (!name) return 0;
  // The name is stored with 0 before the lookup, so a name without a glyph is remembered too and
  // not searched again.
  auto [it, added] = glyphIds.try_emplace(name, 0);
  if (added) {
    it->second = GlyphNamesEngine::getGlyphId(it->first);
    // fontTools names seven glyphs of the standard Macintosh order
    // differently from this program's 'post' reader; a dump of a font that
    // relies on that order (DejaVuSans: "Idotaccent") still names our glyph.
    static const std::map<std::string, std::string> kOlderNames = {
        {".null", "null"},           {"Delta", "increment"}, {"nonbreakingspace", "nbspace"},
        {"periodcentered", "middot"}, {"macron", "overscore"}, {"Idotaccent", "Idot"},
        {"dcroat", "dslash"}};
    if (it->second == 0)
      if (auto older = kOlderNames.find(it->first); older != kOlderNames.end())
        it->second = GlyphNamesEngine::getGlyphId(older->second);
  }
  return it->second;
}

void ParseDriver::startElement(const char* name, const char** attributes) {
  // Expat may still deliver an event after it is told to stop; ignoring it keeps the parsers from
  // working on after a failure.
  if (!error.empty()) return;
  if (++depth > kMaxXmlDepth) {
    fail("elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    return;
  }
  if (current) current->startElement(name, attributes);
}

void ParseDriver::endElement(const char* name) {
  if (!error.empty()) return;
  --depth;
  if (current) current->endElement(name);
}

void ParseDriver::fail(const std::string& message) {
  if (error.empty()) error = message;
  stopParser();
}

// --- document --------------------------------------------------------------

LayoutXMLParser::LayoutXMLParser() : gdef(std::make_unique<GdefXMLParser>()) {}
// Defined here, where GdefXMLParser is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
LayoutXMLParser::~LayoutXMLParser() = default;

// Other elements are ignored while this parser stays current, so the tables are found below any
// wrapper such as ttx's root element. A second table of the same kind clears the first.
void LayoutXMLParser::startElement(const char* name, const char** /*attributes*/) {
  if (is(name, "GSUB") || is(name, "GPOS")) {
    table.reset();
    table.kind = is(name, "GSUB") ? kGsub : kGpos;
    table.target = table.kind == kGsub ? &data->gsub : &data->gpos;
    table.target->clear();
    enter(&table);
  } else if (is(name, "GDEF")) {
    data->hasGdef = true;
    data->gdef.clear();
    gdef->reset(&data->gdef);
    enter(gdef.get());
  }
}

bool LayoutXMLParser::parse(std::istream& input, LayoutXmlData& result, std::vector<std::uint32_t> allIds,
                            std::string& error, int& droppedSubtables) {
  // The driver lives for this call alone, so the glyph cache, depth and counts start afresh. When
  // parse returns false, the result may be partly filled and droppedSubtables has not been
  // written.
  data = &result;
  ParseDriver driver;
  driver.result = &result;
  driver.allIds = std::move(allIds);
  this->driver = &driver;
  parent = this;
  driver.current = this;
  driver.createParser();
  XML_Parser parser = driver.handle();
  if (!parser) {
    error = "the XML parser cannot be created";
    return false;
  }
  XML_SetStartDoctypeDeclHandler(parser, onDoctype);
  // A seekable stream tells its size before anything is read.
  const std::streampos start = input.tellg();
  // The size is what remains from the current position, which is restored before reading. A stream
  // that cannot seek is measured by the loop below instead.
  if (start != std::streampos(-1) && input.seekg(0, std::ios::end)) {
    const std::streampos end = input.tellg();
    input.seekg(start);
    if (end != std::streampos(-1)) driver.documentBytes = static_cast<std::uint64_t>(end - start);
    if (end != std::streampos(-1) && static_cast<std::uint64_t>(end - start) > kMaxXmlDocumentBytes) {
      error = "the document is larger than " + std::to_string(kMaxXmlDocumentBytes >> 20) + " MB";
      return false;
    }
  }
  // A failed seek leaves the fail bit set, and read would then deliver nothing.
  input.clear();
  std::uint64_t total = 0;
  std::vector<char> buffer(::xml::XmlParser::kChunkSize);
  for (;;) {
    input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const int count = static_cast<int>(input.gcount());
    total += static_cast<std::uint64_t>(count);
    driver.documentBytes = std::max(driver.documentBytes, total);
    if (total > kMaxXmlDocumentBytes) {
      error = "the document is larger than " + std::to_string(kMaxXmlDocumentBytes >> 20) + " MB";
      return false;
    }
    // A short read ends the stream. If the input is an exact multiple of the buffer size, one more
    // read returns 0 bytes and serves as the final call, which expat needs to detect an unclosed
    // document.
    const bool last = !input.good();
    if (XML_Parse(parser, buffer.data(), count, last ? 1 : 0) == XML_STATUS_ERROR || !driver.error.empty()) {
      const std::string what =
          driver.error.empty() ? std::string(XML_ErrorString(XML_GetErrorCode(parser))) : driver.error;
      error = what + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
              std::to_string(XML_GetCurrentColumnNumber(parser));
      return false;
    }
    if (last) break;
  }
  droppedSubtables = driver.droppedSubtables;
  if (input.bad()) {
    error = "the input cannot be read";
    return false;
  }
  return true;
}

// --- table -----------------------------------------------------------------

TableXMLParser::TableXMLParser() = default;

void TableXMLParser::reset() {
  target = nullptr;
  kind = 0;
  scriptList.reset();
  featureList.reset();
  lookupList.lookupKeys.clear();
}

void TableXMLParser::startElement(const char* name, const char** /*attributes*/) {
  if (is(name, "ScriptList")) {
    scriptList.reset();
    enter(&scriptList);
  } else if (is(name, "FeatureList")) {
    featureList.reset();
    enter(&featureList);
  } else if (is(name, "LookupList")) {
    // Unlike scripts and features, lookups are created in the target table as they are read;
    // lookupKeys then maps document indices to their keys.
    lookupList.lookupKeys.clear();
    lookupList.target = &target->lookups;
    lookupList.kind = kind;
    enter(&lookupList);
  }
}

void TableXMLParser::endElement(const char* name) {
  if (is(name, "GSUB") || is(name, "GPOS")) {
    // The lists refer to each other by index, and scripts may come before the features and lookups
    // they lead to, so resolving waits for the end tag.
    buildTable();
    leave();
  }
}

// Resolves two levels: FeatureIndex 3 finds feature record 3, and a LookupListIndex 5 in it
// becomes the key stored for lookup 5. A lookup index without a Lookup is counted and left out,
// while the feature stays.
void TableXMLParser::fillLanguage(Language& language, const LangData& data) {
  auto addRecord = [&](const ot_bin_layout::LayoutBinParser::FeatureTableRecord& record) {
    Feature* feature = language.features.createNew(record.tag);
    if (feature->params.empty()) feature->params = record.params;
    for (std::uint16_t index : record.lookupIndices) {
      auto key = lookupList.lookupKeys.find(index);
      if (key == lookupList.lookupKeys.end()) {
        ++driver->data()->undeclaredLookups;
        continue;
      }
      feature->lookups.push_back(key->second);
    }
  };
  const auto& features = featureList.features;
  if (data.reqFeatureIndex != 0xFFFF) {
    auto required = features.find(data.reqFeatureIndex);
    if (required != features.end()) {
      language.requiredFeature = required->second.tag;
      // A required feature that FeatureIndex does not list is kept as a
      // feature of the language too, as the binary reader keeps it.
      bool listed = false;
      for (int index : data.featureIndices) listed = listed || (index & 0xFFFF) == data.reqFeatureIndex;
      if (!listed) addRecord(required->second);
    }
  }
  for (int index : data.featureIndices) {
    auto found = features.find(index & 0xFFFF);
    if (found != features.end()) addRecord(found->second);
  }
}

// Must run once per table: the second half replaces rule indices by keys in place, and another run
// would take those keys for indices.
void TableXMLParser::buildTable() {
  for (const auto& [tagText, data] : scriptList.scripts) {
    Script* script = target->scripts.createNew(ot::Tag(tagText));
    if (data.hasDefault || data.defaultLangSys.reqFeatureIndex != 0xFFFF ||
        !data.defaultLangSys.featureIndices.empty()) {
      Language* language = nullptr;
      // A default language the script already holds, under either spelling, is filled instead of
      // adding another.
      for (auto& [tag, candidate] : script->languages)
        if (tag == ot::Tag("dflt") || tag == ot::Tag("DFLT")) {
          language = &candidate;
          break;
        }
      if (!language) language = script->languages.createNew(ot::Tag("DFLT"));
      fillLanguage(*language, data.defaultLangSys);
    }
    for (const auto& [languageTag, languageData] : data.langSys)
      fillLanguage(*script->languages.createNew(ot::Tag(languageTag)), languageData);
  }
  // Context rules name LookupList indices until here.
  for (auto& [key, lookup] : target->lookups.lookups) {
    if (lookup.type != 7 && lookup.type != 8 && lookup.type != 15 && lookup.type != 16) continue;
    for (auto& subtable : lookup.subtables) {
      auto* context = dynamic_cast<LsChainedContext*>(subtable.get());
      if (!context) continue;
      for (Context& rule : context->rules) {
        // A record naming index 4 gets the key lookup 4 was created with. A record whose index was
        // not declared is removed, and the rest of the rule is kept.
        std::erase_if(rule.lookupRecords, [&](SubstLookupRecord& record) {
          auto found = lookupList.lookupKeys.find(static_cast<std::uint16_t>(record.lookupKey));
          // The sign is tested as well because the cast turns -1 into 65535, which could be a
          // declared index.
          if (record.lookupKey < 0 || found == lookupList.lookupKeys.end()) {
            ++driver->data()->undeclaredLookups;
            return true;
          }
          record.lookupKey = found->second;
          return false;
        });
      }
    }
  }
}

// --- scripts ---------------------------------------------------------------

void ScriptListXMLParser::reset() {
  scripts.clear();
  current = ScriptData();
  language.target = nullptr;
}

void ScriptListXMLParser::startElement(const char* name, const char** attributes) {
  if (is(name, "ScriptTag")) {
    language.target = nullptr;
    const char* value = firstAttribute(attributes, "value");
    current.tag = value ? value : "";
  } else if (is(name, "DefaultLangSys")) {
    current.hasDefault = true;
    language.target = &current.defaultLangSys;
    enter(&language);
  } else if (is(name, "LangSysTag")) {
    if (const char* value = firstAttribute(attributes, "value")) {
      // In ttx the LangSysTag comes before its LangSys element, so the language parser takes over
      // already here, ignores the LangSys start and returns at the LangSys end. Map entries do not
      // move, so target stays valid while other languages are added.
      language.target = &current.langSys[value];
      enter(&language);
    }
  }
}

void ScriptListXMLParser::endElement(const char* name) {
  if (is(name, "ScriptRecord")) {
    // A record without a tag is dropped, and a repeated tag replaces the earlier script. Emptying
    // current afterwards keeps languages from carrying over.
    if (!current.tag.empty()) scripts[current.tag] = current;
    current = ScriptData();
  } else if (is(name, "ScriptList")) {
    leave();
  }
}

void LanguageXMLParser::startElement(const char* name, const char** attributes) {
  if (!target) return;
  if (is(name, "ReqFeatureIndex")) {
    // The mask turns -1 into 0xFFFF, the value for no required feature.
    if (const char* value = firstAttribute(attributes, "value")) target->reqFeatureIndex = toInt(value) & 0xFFFF;
  } else if (is(name, "FeatureIndex")) {
    // ttx writes index="0" value="3" here; firstAttribute would give null for that, so all
    // attributes are searched.
    for (const char** a = attributes; a && a[0]; a += 2)
      if (is(a[0], "value")) target->featureIndices.push_back(toInt(a[1]));
  }
}

void LanguageXMLParser::endElement(const char* name) {
  if (is(name, "DefaultLangSys") || is(name, "LangSys")) leave();
}

// --- features --------------------------------------------------------------

void FeatureListXMLParser::reset() {
  features.clear();
  current = {};
  index = -1;
  params = {};
}

void FeatureListXMLParser::startElement(const char* name, const char** attributes) {
  if (params.active()) {
    params.child(name, attributes);
    return;
  }
  if (params.begin(name)) return;
  if (is(name, "FeatureRecord")) {
    const char* value = firstAttribute(attributes, "index");
    index = value ? toInt(value) : -1;
  } else if (is(name, "FeatureTag")) {
    if (const char* value = firstAttribute(attributes, "value")) {
      current.tag = ot::Tag(value);
      // A blank tag is the binary reader's required-feature spelling.
      if (current.tag == "    ") current.tag = ot::Tag("REQD");
      // current is reused between records, so the tag starts a fresh one; lookup indices read
      // before the tag would be lost.
      current.lookupIndices.clear();
      current.params.clear();
    }
  } else if (is(name, "LookupListIndex")) {
    for (const char** a = attributes; a && a[0]; a += 2)
      if (is(a[0], "value")) current.lookupIndices.push_back(static_cast<std::uint16_t>(toInt(a[1])));
  }
}

void FeatureListXMLParser::endElement(const char* name) {
  // params is asked first, since closing its element fills current.params, which must happen
  // before the FeatureRecord end copies current.
  if (params.end(name, current.params)) return;
  if (is(name, "FeatureRecord")) {
    if (index >= 0) features[index] = current;
  } else if (is(name, "FeatureList")) {
    leave();
  }
}

// --- lookups ---------------------------------------------------------------

void LookupListXMLParser::startElement(const char* name, const char** attributes) {
  if (!is(name, "Lookup")) return;
  const char* index = firstAttribute(attributes, "index");
  if (!index) return;
  if (target->lookups.size() >= kMaxXmlLookups) {
    driver->fail("more than " + std::to_string(kMaxXmlLookups) + " lookups in one table");
    return;
  }
  lookup.subtableParser.reset();
  Lookup* created = target->newLookup();
  created->tableKind = kind;
  lookupKeys[static_cast<std::uint16_t>(toInt(index))] = created->key;
  lookup.lookup = created;
  enter(&lookup);
}

void LookupListXMLParser::endElement(const char* name) {
  if (is(name, "LookupList")) leave();
}

void LookupXMLParser::startElement(const char* name, const char** attributes) {
  if (is(name, "LookupType")) {
    if (const char* value = firstAttribute(attributes, "value"))
      lookup->type = internalLookupType(static_cast<std::uint16_t>(toInt(value)), lookup->tableKind);
    return;
  }
  if (is(name, "LookupFlag")) {
    if (const char* value = firstAttribute(attributes, "value")) lookup->flags = static_cast<std::uint16_t>(toInt(value));
    return;
  }
  if (is(name, "MarkFilteringSet")) {
    if (const char* value = firstAttribute(attributes, "value"))
      lookup->markFilteringSet = static_cast<std::uint16_t>(toInt(value));
    return;
  }
  int type = 0, kind = 0;
  // Unknown names are passed over with this parser still current, so the subtable inside an
  // extension wrapper arrives here in its turn.
  if (!subtableTypeByName(name, type, kind)) return;
  // An extension lookup takes the type of its first real subtable. This must precede
  // createSubtable, which gets no type argument, and later subtables have to match the type too.
  if (lookup->type == kGposExtension || lookup->type == kGsubExtension) lookup->type = type;
  const char* formatText = attribute(attributes, "Format");
  int format = formatText ? toInt(formatText) : 0;
  // ttx writes the GSUB kinds that have one form in the model without a
  // Format; their content says all.
  const bool oneForm = type == 11 || type == 12 || type == 13 || type == 14 || type == 18 || type == 3 ||
                       type == 4 || type == 5 || type == 6;
  // SingleSubst without a Format goes from 0 to 1, whereas PairPos (2) and the context types are
  // not in the list, stay at 0 and are dropped below.
  if (oneForm && format <= 0) format = 1;
  // The previous subtable parser is freed here rather than at its own end tag, where its method
  // would still be running.
  subtableParser.reset();
  auto subtable = lookup->createSubtable();
  if (format <= 0 || !subtable) {
    ++driver->droppedSubtables;
    return;
  }
  subtableParser = createSubtableParser(std::move(subtable), format);
  if (!subtableParser) {
    ++driver->droppedSubtables;
    return;
  }
  subtableParser->lookup = lookup;
  enter(subtableParser.get());
}

void LookupXMLParser::endElement(const char* name) {
  if (is(name, "Lookup")) leave();
}

// --- common subtable end ---------------------------------------------------

void SubtableXMLParser::endElement(const char* name) {
  int type = 0, kind = 0;
  if (!subtableTypeByName(name, type, kind)) return;
  // The element name, the lookup and the subtable object must agree on type and kind: a PairPos
  // (2, GPOS) inside a GSUB lookup is dropped and counted. A subtable marked as failed is neither
  // added nor counted here.
  if (!failed && subtable && type == lookup->type && kind == lookup->tableKind && type == subtable->lookupType &&
      kind == subtable->tableKind && isValid())
    lookup->addSubtable(std::move(subtable));
  else if (!failed)
    ++driver->droppedSubtables;
  leave();
}

}  // namespace ot_layout::xml

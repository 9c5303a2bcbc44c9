#include "io/ufo/ufoparser.h"

#include <algorithm>
#include <cctype>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "io/ufo/fontinfo.h"
#include "io/ufo/ufoexception.h"
#include "io/ufo/ufolimits.h"
#include "io/ufo/ufonumbers.h"
#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/layoutfea.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/style.h"

namespace ufo {

namespace {

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '+' || c == '*' || c == ':' ||
         c == '^' || c == '~' || c == '!';
}
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'; }

// A name the feature syntax reads as one glyph or class name.
bool isFeatureName(std::string_view name) {
  if (name.empty() || !isNameStart(name.front()) || name.size() > 63) return false;
  for (char c : name)
    if (!isNameChar(c)) return false;
  return true;
}

// Whether the feature text defines the class itself ("@name =").
bool definesClass(const std::string& features, const std::string& className) {
  for (std::size_t at = features.find(className); at != std::string::npos; at = features.find(className, at + 1)) {
    std::size_t end = at + className.size();
    if (end < features.size() && isNameChar(features[end])) continue;
    while (end < features.size() && (features[end] == ' ' || features[end] == '\t')) ++end;
    if (end < features.size() && features[end] == '=') return true;
  }
  return false;
}

std::size_t streamSize(std::istream& in) {
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace

// --- the entry object -------------------------------------------------------

Parser::Parser() : font_(std::make_unique<UfoFontParser>(*this)) {}

Parser::~Parser() = default;

bool Parser::parse(const ku::Package& package, PListValue& libRoot, const std::string& folder,
                   const ImportOptions* options) {
  folder_ = folder;
  // A UFO names its files by path: "periodcentered#1.glif" and "100%.glif"
  // are file names, not a fragment and an escape.
  setReferences(xml::References::filePaths);
  setBasePath(folder.c_str());
  return font_->parse(package, libRoot, options);
}

std::string Parser::includeFolder() const {
  std::string folder = folder_;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// --- the font ---------------------------------------------------------------

std::string UfoFontParser::fileName(const char* name) const { return owner_.getBasePath() + name; }

bool UfoFontParser::readDocument(const char* name, PListDocument& document, bool& present) {
  std::ifstream in;
  present = owner_.open(name, in);
  if (!present) return true;
  return plist_.parse(in, document, fileName(name));
}

bool UfoFontParser::parse(const ku::Package& package, PListValue& libRoot, const ImportOptions* options) {
  if (!package.font || !package.style) return false;
  font_ = package.font.get();
  style_ = package.style.get();
  options_ = options;
  bool present = false;
  if (!readDocument("metainfo.plist", metainfo_, present)) return false;
  if (!present) {
    logLine("Error while opening UFO: " + fileName("metainfo.plist") + " is missing");
    return false;
  }
  for (auto [name, document] : {std::pair<const char*, PListDocument*>{"fontinfo.plist", &fontinfo_},
                                {"groups.plist", &groups_},
                                {"kerning.plist", &kerning_},
                                {"lib.plist", &lib_},
                                {"glyphs/contents.plist", &contents_}})
    if (!readDocument(name, *document, present)) return false;

  const char* step = "metainfo.plist";
  try {
    readMetaInfo();
    step = "fontinfo.plist";
    FontInfoReader(*font_, *style_, fileName("fontinfo.plist")).read(fontinfo_);
    step = "lib.plist";
    readLib(libRoot);
    step = "glyphs/contents.plist";
    readGlyphs();
    step = "kerning.plist";
    const Groups groups = readGroups();
    readKerning(groups);
    step = "features";
    readLayout();
  } catch (const UfoParserException& e) {
    logLine("Error while opening UFO: " + std::to_string(e.code) + " (" + fileName(step) +
            " does not have the structure of its kind)");
    return false;
  }
  for (const std::string& note : font_->dropComponentsWithoutBase())
    logLine("Warning: " + owner_.getBasePath() + ": " + note);
  if (!leftOut_.openContours.empty())
    logLine("Warning: " + owner_.getBasePath() + ": " + std::to_string(leftOut_.openContours.size()) +
            " glyph(s) with an open contour have it closed by a straight line: " +
            ku::quotedNames(leftOut_.openContours));
  if (leftOut_.images > 0)
    logLine("Note: " + owner_.getBasePath() + ": the images of " + std::to_string(leftOut_.images) +
            " glyphs are not read (drawing references behind the outline, not glyph content)");
  return true;
}

void UfoFontParser::readMetaInfo() {
  forEachEntry(metainfo_.rootDict(), [&](std::string_view key, const XmlNode* value) {
    if (key == "creator") style_->names.byKeyword.emplace("ufo_creator", std::string(elementText(value)));
    if (key == "formatVersion") style_->names.byKeyword.emplace("ufo_formatVersion", std::string(elementText(value)));
  });
}

void UfoFontParser::readLib(PListValue& libRoot) {
  const XmlNode* dict = lib_.rootDict();
  if (!dict || !dict->first_node()) return;
  auto value = std::make_unique<PListValue>(PListValue::kDict, dict->first_node());
  const PListValue* fontLib = value.get();
  libRoot.addChild(std::move(value), "FontLibDict");
  if (const PListValue* xmlForm = fontLib->find(PListValue::kData, "com.marwick.tthinting")) {
    FontHintsXMLParser reader(*font_);
    parseHintXml(reader, xmlForm->value, fileName("lib.plist"), "TrueType hinting");
  } else if (const PListValue* dictForm = fontLib->find(PListValue::kDict, "com.marwick.v2.tth")) {
    readFontHintsDict(*dictForm, *font_);
  }
}

void UfoFontParser::readGlyphs() {
  programs_.prepare(*style_, *font_);
  UfoGlyphParser reader(programs_, leftOut_);
  // One buffer for every glyph file: it grows to the largest and stays.
  std::string glifBuffer;
  // Each glyph has a file of its own (UFO tools keep the names unique, also
  // ignoring case): a name listed again would read and build the same file
  // once per listing, so a small contents list could ask for any amount.
  std::unordered_set<std::string> files;
  std::size_t repeated = 0;
  std::string firstRepeated;
  forEachEntry(contents_.rootDict(), [&](std::string_view key, const XmlNode* value) {
    if (elementName(value) != "string") throw UfoParserException{UfoParserException::kPlistStructure};
    const std::string file = "glyphs/" + std::string(elementText(value));
    std::string identity = owner_.resolve(file.c_str());
    for (char& c : identity) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!files.insert(std::move(identity)).second) {
      if (repeated++ == 0) firstRepeated = std::string(key);
      return;
    }
    std::size_t size = 0;
    if (!owner_.readAll(file.c_str(), glifBuffer, kMaxGlifBytes, size)) {
      logLine("Warning: " + fileName(file.c_str()) + " cannot be opened; glyph \"" + std::string(key) + "\" left out");
      return;
    }
    if (size > kMaxGlifBytes) {
      logLine("Error: " + fileName(file.c_str()) + " is larger than " + std::to_string(kMaxGlifBytes >> 20) +
              " MB; glyph \"" + std::string(key) + "\" left out");
      return;
    }
    const std::string_view text(glifBuffer.data(), size);
    ku::Ref<ku::Glyph> glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
    glyph->generateId();
    glyph->index = static_cast<std::int32_t>(font_->glyphs.size());
    glyph->name = std::string(key);
    if (reader.parse(text, glyph.get(), fileName(file.c_str())))
      font_->glyphs.push_back(static_cast<ku::Glyph*>(glyph->clone()));  // the font holds its own reference
  });
  if (repeated > 0)
    logLine("Warning: " + fileName("glyphs/contents.plist") + ": " + std::to_string(repeated) +
            " glyph(s) name a file another glyph already names; left out (the first: \"" + firstRepeated + "\")");
}

UfoFontParser::Groups UfoFontParser::readGroups() const {
  Groups groups;
  forEachEntry(groups_.rootDict(), [&](std::string_view key, const XmlNode* value) {
    if (elementName(value) != "array") throw UfoParserException{UfoParserException::kPlistStructure};
    std::vector<std::string> members;
    for (const XmlNode* child = value->first_node(); child; child = child->next_sibling()) {
      if (child->type() != rapidxml::node_element) continue;
      if (elementName(child) != "string") throw UfoParserException{UfoParserException::kPlistStructure};
      const std::string_view member = elementText(child);
      if (!member.empty()) members.emplace_back(member);
    }
    groups[std::string(key)] = std::move(members);
  });
  return groups;
}

void UfoFontParser::readKerning(const Groups& groups) {
  // A pair written for glyphs wins over one reached through a group,
  // whatever their order in the file: glyph-glyph, then glyph-group, then
  // group-glyph, then group-group. Within a rank a later entry wins.
  // Glyph against glyph makes glyph pairs, which outrank every class pair
  // as the file's ranks ask (ku::KerningPrecedence); every entry that names
  // a group stays a class pair (one entry of two large groups stands for as
  // many glyph pairs as their sizes multiply to, a glyph against a group for
  // as many as the group has members).
  struct Entry {
    std::string left, right;
    double value;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;
  std::uint64_t skippedEntries = 0;
  KerningEntries glyphGroup, groupGlyph, groupGroup;
  std::uint64_t classEntries = 0;
  // The keys of those entries in the order first met: classes are numbered
  // in that order.
  KerningKeys keys;
  auto meet = [](std::vector<std::string>& order, std::unordered_set<std::string>& seen, std::string_view key) {
    if (seen.emplace(key).second) order.emplace_back(key);
  };
  std::unordered_set<std::string> leftSeen, rightSeen;
  forEachEntry(kerning_.rootDict(), [&](std::string_view leftKey, const XmlNode* rights) {
    if (elementName(rights) != "dict") throw UfoParserException{UfoParserException::kPlistStructure};
    const bool leftGroup = groups.count(std::string(leftKey)) > 0;
    forEachEntry(rights, [&](std::string_view rightKey, const XmlNode* valueNode) {
      const std::string_view kind = elementName(valueNode);
      if (kind != "integer" && kind != "real") throw UfoParserException{UfoParserException::kPlistStructure};
      double value = 0;
      if (!readReal(elementText(valueNode), value)) {
        logLine("Warning: " + fileName("kerning.plist") + ": the value of " + std::string(leftKey) + " " +
                std::string(rightKey) + " is no number; left out");
        return;
      }
      const bool rightGroup = groups.count(std::string(rightKey)) > 0;
      if (leftGroup || rightGroup) {
        KerningEntries& rank = leftGroup ? (rightGroup ? groupGroup : groupGlyph) : glyphGroup;
        const auto [at, added] = rank[std::string(leftKey)].insert_or_assign(std::string(rightKey), value);
        classEntries += added;
        meet(keys.left, leftSeen, leftKey);
        meet(keys.right, rightSeen, rightKey);
        return;
      }
      std::string key(leftKey);
      key += '\n';
      key += rightKey;
      const auto [at, added] = index.try_emplace(std::move(key), entries.size());
      if (!added) {
        entries[at->second].value = value;
      } else if (entries.size() >= kMaxKerningPairs) {
        index.erase(at);
        ++skippedEntries;
      } else {
        entries.push_back({std::string(leftKey), std::string(rightKey), value});
      }
    });
  });
  if (skippedEntries > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(skippedEntries) +
            " kerning entries of a glyph against a glyph beyond " + std::to_string(kMaxKerningPairs) +
            " are left out");
  // Pairs naming a glyph the font lacks are left out here, with a count:
  // kept, they would live on only where another font had such a glyph.
  std::unordered_set<std::string_view> names;
  for (const ku::Glyph* glyph : font_->glyphs)
    if (glyph) names.insert(glyph->name);
  std::list<ku::Pair> pairs;
  std::size_t strangers = 0;
  for (Entry& entry : entries) {
    if (!names.count(entry.left) || !names.count(entry.right)) {
      ++strangers;
      continue;
    }
    pairs.push_back({std::move(entry.left), std::move(entry.right), entry.value});
  }
  auto logStrangers = [&] {
    if (strangers > 0)
      logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(strangers) +
              " kerning pairs name glyphs the font does not have; left out");
  };
  // Nothing to replace: a font without kerning needs no glyph ids for it.
  if (pairs.empty() && classEntries == 0 && font_->features.kerning().empty()) {
    logStrangers();
    return;
  }
  // The glyph names are registered here: the classes take their ids.
  ku::setPairs(font_->features, pairs);
  const std::shared_ptr<const ku::KerningClasses> classes =
      kerningClasses(groups, names, glyphGroup, groupGlyph, groupGroup, keys, classEntries, strangers);
  logStrangers();
  if (!classes) return;
  ku::KerningMap::Batch batch(font_->features.editKerning(), false);
  batch.addClasses(classes);
}

std::shared_ptr<const ku::KerningClasses> UfoFontParser::kerningClasses(
    const Groups& groups, const std::unordered_set<std::string_view>& names, const KerningEntries& glyphGroup,
    const KerningEntries& groupGlyph, const KerningEntries& groupGroup, const KerningKeys& keys,
    std::uint64_t entries, std::size_t& strangers) const {
  // One class table holds them all, and each glyph is a member of one
  // class of a side: a shaper stops at the first class subtable that
  // covers a first glyph (ku::KerningPrecedence), so a glyph's whole row
  // must be where it is covered. A glyph kerned against a group is a left
  // class of its own whose row is its group's row overridden by its
  // entries; a glyph a group kerns is a right class of its own whose
  // column is its group's column overridden by those entries. Classes are
  // numbered in the order their keys are first met (so that group against
  // group alone makes the table it always made); glyphs whose rows are
  // alike share a class.
  std::set<std::string> leftGroups, rightGroups;
  for (const KerningEntries* rank : {&groupGlyph, &groupGroup})
    for (const auto& [left, rights] : *rank) leftGroups.insert(left);
  for (const KerningEntries* rank : {&glyphGroup, &groupGroup})
    for (const auto& [left, rights] : *rank)
      for (const auto& [right, value] : rights) rightGroups.insert(right);
  // Each glyph's group on a side, the first by name where several hold it
  // (kerning groups of a side are meant to be disjoint); members the font
  // lacks are counted.
  std::size_t missingMembers = 0;
  auto groupOf = [&](const std::set<std::string>& keys) {
    std::unordered_map<std::string_view, const std::string*> result;
    for (const std::string& key : keys)
      for (const std::string& member : groups.at(key)) {
        if (!names.count(member))
          ++missingMembers;
        else
          result.try_emplace(member, &key);
      }
    return result;
  };
  const auto leftGroupOf = groupOf(leftGroups), rightGroupOf = groupOf(rightGroups);
  // The columns, each a right class: each right group, and each glyph a
  // group kerns, in the order met.
  std::map<std::string_view, std::uint32_t> slot;
  std::vector<std::string_view> slotKeys;
  // Keys beyond 65535 classes a side.
  std::size_t unclassed = 0;
  // The glyph columns that leave each right group.
  std::map<std::string_view, std::vector<std::uint32_t>> glyphSlots;
  for (const std::string& key : keys.right) {
    const bool group = rightGroups.count(key) > 0;
    if (!group && !names.count(key)) continue;
    if (slotKeys.size() >= 0xFFFF) {
      ++unclassed;
      continue;
    }
    slot.emplace(key, static_cast<std::uint32_t>(slotKeys.size()));
    slotKeys.push_back(key);
    if (group) continue;
    if (const auto owner = rightGroupOf.find(key); owner != rightGroupOf.end())
      glyphSlots[*owner->second].push_back(slot.at(key));
  }
  for (const auto& [left, rights] : groupGlyph)
    for (const auto& [right, value] : rights) strangers += !names.count(right);
  // A row is its cells by column, settled: the last value given a column
  // counts, cells of value 0 go.
  using Row = std::vector<std::pair<std::uint32_t, double>>;
  auto settle = [](Row& row) {
    std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Row kept;
    for (std::size_t i = 0; i < row.size(); ++i)
      if ((i + 1 == row.size() || row[i + 1].first != row[i].first) && row[i].second != 0) kept.push_back(row[i]);
    row = std::move(kept);
  };
  // A group's value reaches the glyphs that left it for columns of their
  // own.
  auto putGroup = [&](Row& row, const std::string& group, double value) {
    const auto at = slot.find(group);
    if (at == slot.end()) return;
    row.emplace_back(at->second, value);
    if (const auto glyphs = glyphSlots.find(group); glyphs != glyphSlots.end())
      for (std::uint32_t s : glyphs->second) row.emplace_back(s, value);
  };
  // The cells copied into rows are bounded by the entries: a glyph's row
  // repeats its group's, and a glyph column repeats its group's cells.
  const std::uint64_t budget = kKerningCellsFloor + kKerningCellsPerEntry * entries;
  std::uint64_t spent = 0;
  std::uint64_t overBudget = 0;
  auto afford = [&](std::uint64_t cells, std::size_t entriesOfRow) {
    if (spent + cells > budget) {
      overBudget += entriesOfRow;
      return false;
    }
    spent += cells;
    return true;
  };
  auto groupCells = [&](const std::string& group) {
    const auto glyphs = glyphSlots.find(group);
    return 1 + (glyphs == glyphSlots.end() ? 0 : glyphs->second.size());
  };
  std::map<std::string_view, Row> groupRows, glyphRows;
  for (const std::string& group : leftGroups) {
    const auto gg = groupGroup.find(group), gl = groupGlyph.find(group);
    std::uint64_t cells = 0;
    std::size_t count = 0;
    if (gg != groupGroup.end())
      for (const auto& [right, value] : gg->second) cells += groupCells(right), ++count;
    if (gl != groupGlyph.end()) cells += gl->second.size(), count += gl->second.size();
    if (!afford(cells, count)) continue;
    Row row;
    if (gg != groupGroup.end())
      for (const auto& [right, value] : gg->second) putGroup(row, right, value);
    if (gl != groupGlyph.end())
      for (const auto& [right, value] : gl->second)
        if (const auto at = slot.find(right); at != slot.end()) row.emplace_back(at->second, value);
    settle(row);
    groupRows.emplace(group, std::move(row));
  }
  for (const auto& [glyph, rights] : glyphGroup) {
    if (!names.count(glyph)) {
      strangers += rights.size();
      continue;
    }
    const Row* base = nullptr;
    if (const auto group = leftGroupOf.find(glyph); group != leftGroupOf.end())
      if (const auto row = groupRows.find(*group->second); row != groupRows.end()) base = &row->second;
    std::uint64_t cells = base ? base->size() : 0;
    for (const auto& [right, value] : rights) cells += groupCells(right);
    if (!afford(cells, rights.size())) continue;
    Row row = base ? *base : Row{};
    for (const auto& [right, value] : rights) putGroup(row, right, value);
    settle(row);
    glyphRows.emplace(glyph, std::move(row));
  }
  // Left classes in the order their keys were met; a glyph whose row is
  // empty needs none, one whose row another glyph has shares its class.
  std::vector<const Row*> rowOfClass{nullptr};
  std::map<std::string_view, std::uint16_t> classOfKey;
  auto byContent = [](const Row* a, const Row* b) { return *a < *b; };
  std::map<const Row*, std::uint16_t, decltype(byContent)> glyphClassOfRow(byContent);
  auto newClass = [&](const Row& row) -> std::uint16_t {
    // Class numbers are 16 bits; a row beyond them gets none.
    if (rowOfClass.size() > 0xFFFF) {
      ++unclassed;
      return 0;
    }
    rowOfClass.push_back(&row);
    return static_cast<std::uint16_t>(rowOfClass.size() - 1);
  };
  for (const std::string& key : keys.left) {
    std::uint16_t cls = 0;
    if (const auto group = groupRows.find(key); group != groupRows.end()) {
      cls = newClass(group->second);
    } else if (const auto glyph = glyphRows.find(key); glyph != glyphRows.end() && !glyph->second.empty()) {
      const auto [it, fresh] = glyphClassOfRow.try_emplace(&glyph->second, 0);
      if (fresh) it->second = newClass(glyph->second);
      cls = it->second;
    }
    if (cls) classOfKey.emplace(key, cls);
  }
  std::vector<ku::KerningClasses::Member> left;
  for (const auto& [group, row] : groupRows) {
    const auto cls = classOfKey.find(group);
    if (cls == classOfKey.end()) continue;
    for (const std::string& member : groups.at(std::string(group))) {
      const auto owner = leftGroupOf.find(member);
      if (owner == leftGroupOf.end() || *owner->second != group || glyphRows.count(member)) continue;
      left.emplace_back(ot_layout::GlyphNamesEngine::getGlyphId(member), cls->second);
    }
  }
  for (const auto& [glyph, row] : glyphRows)
    if (const auto cls = classOfKey.find(glyph); cls != classOfKey.end())
      left.emplace_back(ot_layout::GlyphNamesEngine::getGlyphId(std::string(glyph)), cls->second);
  // Right class s + 1 for column s.
  std::vector<ku::KerningClasses::Cell> cells;
  for (std::size_t cls = 1; cls < rowOfClass.size(); ++cls)
    for (const auto& [s, value] : *rowOfClass[cls])
      cells.push_back({static_cast<std::uint16_t>(cls), static_cast<std::uint16_t>(s + 1), value});
  std::vector<ku::KerningClasses::Member> right;
  for (std::size_t s = 0; s < slotKeys.size(); ++s) {
    const auto cls = static_cast<std::uint16_t>(s + 1);
    const std::string key(slotKeys[s]);
    const auto group = groups.find(key);
    if (group == groups.end() || !rightGroups.count(key)) {
      right.emplace_back(ot_layout::GlyphNamesEngine::getGlyphId(key), cls);
      continue;
    }
    for (const std::string& member : group->second) {
      const auto owner = rightGroupOf.find(member);
      if (owner == rightGroupOf.end() || *owner->second != key || slot.count(member)) continue;
      right.emplace_back(ot_layout::GlyphNamesEngine::getGlyphId(member), cls);
    }
  }
  if (overBudget > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(overBudget) +
            " kerning entries of groups left out: the rows they share would take more than " +
            std::to_string(budget) + " class cells");
  if (unclassed > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(unclassed) +
            " kerning rows or columns beyond 65535 classes a side are left out");
  if (missingMembers > 0)
    logLine("Warning: " + fileName("groups.plist") + ": " + std::to_string(missingMembers) +
            " kerning group members name glyphs the font does not have; left out");
  if (cells.empty()) return nullptr;
  return std::make_shared<const ku::KerningClasses>(std::move(left), std::move(right), std::move(cells));
}

std::string UfoFontParser::groupClasses(const Groups& groups, const std::string& features) const {
  std::string text;
  int skipped = 0;
  int replaced = 0;
  for (const auto& [name, members] : groups) {
    if (name.empty() || members.empty()) continue;
    const std::string className = name.front() == '@' ? name : "@" + name;
    if (!isFeatureName(std::string_view(className).substr(1))) {
      ++skipped;
      continue;
    }
    if (definesClass(features, className)) continue;
    text += className + " = [";
    for (std::string member : members) {
      if (member.size() >= 2 && member.back() == '\'') member.pop_back();
      if (!isFeatureName(member) && member != ".notdef") member = "_nonexistentGlyph" + std::to_string(replaced++);
      text += member + " ";
    }
    text += "];\n";
  }
  if (skipped > 0)
    logLine("Warning: " + fileName("groups.plist") + ": " + std::to_string(skipped) +
            " groups have names the feature syntax cannot write; no classes made from them");
  return text;
}

void UfoFontParser::readLayout() {
  ku::Font::Features& features = font_->features;
  // The layout is made only when there is something to put into it.
  auto layoutEmpty = [&] { return !ku::hasLayout(features); };
  if (options_ && options_->readLayoutXml && layoutEmpty()) {
    std::ifstream in;
    if (owner_.open("data/com.marwick.v2.otl.ttx.xml", in))
      ku::readXml(features, &in, fileName("data/com.marwick.v2.otl.ttx.xml"));
  }
  std::ifstream in;
  if (!layoutEmpty() || !owner_.open("features.fea", in)) return;
  if (streamSize(in) > kMaxPlistBytes) {
    logLine("Error: " + fileName("features.fea") + " is larger than " + std::to_string(kMaxPlistBytes >> 20) +
            " MB; features not read");
    return;
  }
  std::string fea((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream text(groupClasses(readGroups(), fea) + fea);
  std::string fontName = style_->names.fullName;
  if (fontName.empty()) fontName = style_->names.postScriptName;
  if (fontName.empty()) fontName = style_->names.style;
  // Feature names take IDs after the font-specific names the info gives.
  int lastNameId = ku::kFirstFontSpecificNameId - 1;
  for (const auto& [keyword, name] : style_->names.byKeyword)
    lastNameId = std::max(lastNameId, ku::nameIdFromKeyword(keyword));
  ku::layout(features)->firstNameId = static_cast<std::uint16_t>(std::min(lastNameId + 1, 32767));
  ku::compileFeatures(features, &text, fontName, owner_.includeFolder());
}

}  // namespace ufo

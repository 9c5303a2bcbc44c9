#include "io/ufo/ufoparser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <list>
#include <map>
#include <memory>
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
  struct Entry {
    std::string left, right;
    double value;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;
  std::uint64_t skippedEntries = 0;
  // An entry that names a group stays a class pair: one entry of two large
  // groups stands for as many glyph pairs as their sizes multiply to, and a
  // glyph against a group for as many as the group has members. A glyph on
  // its own is a class of one member. Each rank is a class table of its
  // own, in the order of the ranks, so that the earlier rank's value counts;
  // the cell of a later entry for the same keys replaces the earlier one's.
  struct Ranked {
    std::map<std::string, std::uint16_t> leftClasses, rightClasses;
    std::map<std::pair<std::uint16_t, std::uint16_t>, double> cells;
  };
  // Glyph-group, group-glyph, group-group.
  std::array<Ranked, 3> ranked;
  std::uint64_t unclassed = 0;
  auto classOf = [](std::map<std::string, std::uint16_t>& classes, std::string_view key) -> std::uint16_t {
    const auto [it, fresh] = classes.try_emplace(std::string(key), 0);
    if (fresh) {
      // Class numbers are 16 bits; a key beyond them gets none.
      if (classes.size() > 0xFFFF) {
        classes.erase(it);
        return 0;
      }
      it->second = static_cast<std::uint16_t>(classes.size());
    }
    return it->second;
  };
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
        Ranked& table = ranked[leftGroup && rightGroup ? 2 : leftGroup ? 1 : 0];
        const std::uint16_t first = classOf(table.leftClasses, leftKey), second = classOf(table.rightClasses, rightKey);
        if (first && second)
          table.cells[{first, second}] = value;
        else
          ++unclassed;
        return;
      }
      if (entries.size() >= kMaxKerningPairs) {
        ++skippedEntries;
        return;
      }
      std::string key(leftKey);
      key += '\n';
      key += rightKey;
      const auto [at, added] = index.try_emplace(std::move(key), entries.size());
      if (added)
        entries.push_back({std::string(leftKey), std::string(rightKey), value});
      else
        entries[at->second].value = value;
    });
  });
  if (skippedEntries > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(skippedEntries) +
            " kerning entries of glyph against glyph beyond " + std::to_string(kMaxKerningPairs) + " are left out");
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
  // The members of each class by glyph id: a group's members, or the glyph
  // itself; those the font lacks are counted. A glyph in two groups of one
  // side of a table kerns as a member of the first by name (kerning groups
  // of a side are meant to be disjoint); those are counted too.
  std::size_t missingMembers = 0, sharedMembers = 0;
  // A group in several tables counts its missing members once.
  std::unordered_set<std::string> counted;
  auto members = [&](const std::map<std::string, std::uint16_t>& classes) {
    std::vector<ku::KerningClasses::Member> result;
    std::unordered_set<std::uint32_t> seen;
    auto add = [&](const std::string& name, std::uint16_t cls) {
      const std::uint32_t id = ot_layout::GlyphNamesEngine::getGlyphId(name);
      if (seen.insert(id).second)
        result.emplace_back(id, cls);
      else
        ++sharedMembers;
    };
    for (const auto& [key, cls] : classes) {
      const auto group = groups.find(key);
      if (group == groups.end()) {
        if (names.count(key))
          add(key, cls);
        else
          ++strangers;
        continue;
      }
      const bool first = counted.insert(key).second;
      for (const std::string& name : group->second) {
        if (!names.count(name)) {
          missingMembers += first ? 1 : 0;
          continue;
        }
        add(name, cls);
      }
    }
    return result;
  };
  // One line for each kind of entry left out, with its count.
  auto warn = [this](const char* file, std::size_t count, const char* what) {
    if (count > 0) logLine("Warning: " + fileName(file) + ": " + std::to_string(count) + what);
  };
  const bool anyCells = std::any_of(ranked.begin(), ranked.end(), [](const Ranked& r) { return !r.cells.empty(); });
  // Nothing to replace: a font without kerning needs no glyph ids for it.
  if (pairs.empty() && !anyCells && font_->features.kerning().empty()) {
    warn("kerning.plist", strangers, " kerning pairs name glyphs the font does not have; left out");
    return;
  }
  ku::setPairs(font_->features, pairs);
  if (anyCells) {
    ku::KerningMap::Batch batch(font_->features.editKerning(), false);
    for (const Ranked& table : ranked) {
      if (table.cells.empty()) continue;
      std::vector<ku::KerningClasses::Cell> classCells;
      for (const auto& [classPair, value] : table.cells) classCells.push_back({classPair.first, classPair.second, value});
      batch.addClasses(std::make_shared<const ku::KerningClasses>(members(table.leftClasses),
                                                                  members(table.rightClasses), std::move(classCells)));
    }
  }
  warn("kerning.plist", strangers, " kerning pairs name glyphs the font does not have; left out");
  warn("kerning.plist", unclassed, " kerning entries beyond 65535 classes a side are left out");
  warn("groups.plist", missingMembers, " kerning group members name glyphs the font does not have; left out");
  warn("groups.plist", sharedMembers,
       " glyphs belong to more than one kerning group of a side; each kerns as a member of the first by name");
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

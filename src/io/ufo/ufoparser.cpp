#include "io/ufo/ufoparser.h"

#include <algorithm>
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
    int rank;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;
  std::uint64_t total = 0;
  std::uint64_t skippedEntries = 0;
  const std::vector<std::string> none;
  // Group against group stays classes: one entry of two large groups stands
  // for as many glyph pairs as their sizes multiply to. The cell of a later
  // entry for the same groups replaces the earlier one's.
  std::map<std::string, std::uint16_t> leftClasses, rightClasses;
  std::map<std::pair<std::uint16_t, std::uint16_t>, double> cells;
  std::uint64_t unclassed = 0;
  auto classOf = [](std::map<std::string, std::uint16_t>& classes, std::string_view group) -> std::uint16_t {
    const auto [it, fresh] = classes.try_emplace(std::string(group), 0);
    if (fresh) {
      // Class numbers are 16 bits; a group beyond them gets none.
      if (classes.size() > 0xFFFF) {
        classes.erase(it);
        return 0;
      }
      it->second = static_cast<std::uint16_t>(classes.size());
    }
    return it->second;
  };
  auto expand = [&](std::string_view name, std::vector<std::string>& single, bool& isGroup) -> const std::vector<std::string>& {
    const auto found = groups.find(std::string(name));
    isGroup = found != groups.end();
    if (isGroup) return found->second;
    single.assign(1, std::string(name));
    return single;
  };
  forEachEntry(kerning_.rootDict(), [&](std::string_view leftKey, const XmlNode* rights) {
    if (elementName(rights) != "dict") throw UfoParserException{UfoParserException::kPlistStructure};
    std::vector<std::string> leftSingle;
    bool leftGroup = false;
    const std::vector<std::string>& lefts = expand(leftKey, leftSingle, leftGroup);
    forEachEntry(rights, [&](std::string_view rightKey, const XmlNode* valueNode) {
      const std::string_view kind = elementName(valueNode);
      if (kind != "integer" && kind != "real") throw UfoParserException{UfoParserException::kPlistStructure};
      double value = 0;
      if (!readReal(elementText(valueNode), value)) {
        logLine("Warning: " + fileName("kerning.plist") + ": the value of " + std::string(leftKey) + " " +
                std::string(rightKey) + " is no number; left out");
        return;
      }
      std::vector<std::string> rightSingle;
      bool rightGroup = false;
      const std::vector<std::string>& rightList = expand(rightKey, rightSingle, rightGroup);
      if (leftGroup && rightGroup) {
        const std::uint16_t first = classOf(leftClasses, leftKey), second = classOf(rightClasses, rightKey);
        if (first && second)
          cells[{first, second}] = value;
        else
          ++unclassed;
        return;
      }
      const std::uint64_t count = std::uint64_t(lefts.size()) * rightList.size();
      if (total + count > kMaxKerningPairs) {
        ++skippedEntries;
        return;
      }
      total += count;
      const int rank = (leftGroup ? 2 : 0) + (rightGroup ? 1 : 0);
      for (const std::string& left : lefts)
        for (const std::string& right : rightList) {
          std::string key = left;
          key += '\n';
          key += right;
          const auto [at, added] = index.try_emplace(std::move(key), entries.size());
          if (added)
            entries.push_back({left, right, value, rank});
          else if (rank <= entries[at->second].rank)
            entries[at->second].value = value, entries[at->second].rank = rank;
        }
    });
  });
  if (skippedEntries > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(skippedEntries) +
            " kerning entries left out: through their groups they would make more than " +
            std::to_string(kMaxKerningPairs) + " glyph pairs");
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
  if (strangers > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(strangers) +
            " kerning pairs name glyphs the font does not have; left out");
  if (unclassed > 0)
    logLine("Warning: " + fileName("kerning.plist") + ": " + std::to_string(unclassed) +
            " kerning entries of groups beyond 65535 classes a side are left out");
  // Nothing to replace: a font without kerning needs no glyph ids for it.
  if (pairs.empty() && cells.empty() && font_->features.kerning().empty()) return;
  ku::setPairs(font_->features, pairs);
  if (cells.empty()) return;
  // The groups' members by glyph id, those the font lacks counted.
  std::size_t missingMembers = 0;
  auto members = [&](const std::map<std::string, std::uint16_t>& classes) {
    std::vector<ku::KerningClasses::Member> result;
    for (const auto& [group, cls] : classes)
      for (const std::string& name : groups.at(group)) {
        if (!names.count(name)) {
          ++missingMembers;
          continue;
        }
        result.emplace_back(ot_layout::GlyphNamesEngine::getGlyphId(name), cls);
      }
    return result;
  };
  std::vector<ku::KerningClasses::Cell> classCells;
  for (const auto& [classPair, value] : cells) classCells.push_back({classPair.first, classPair.second, value});
  ku::KerningMap::Batch batch(font_->features.editKerning(), false);
  batch.addClasses(std::make_shared<const ku::KerningClasses>(members(leftClasses), members(rightClasses),
                                                              std::move(classCells)));
  if (missingMembers > 0)
    logLine("Warning: " + fileName("groups.plist") + ": " + std::to_string(missingMembers) +
            " kerning group members name glyphs the font does not have; left out");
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

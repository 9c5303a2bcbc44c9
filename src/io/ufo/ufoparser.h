#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/ufo/glifparser.h"
#include "io/ufo/hintreaders.h"
#include "io/ufo/plist.h"
#include "model/uri.h"

namespace ku {
class Font;
class KerningClasses;
struct Package;
class Style;
}  // namespace ku

namespace ufo {

// How the loader asks for a UFO to be read.
struct ImportOptions {
  bool unused = false;
  // Whether the layout XML file under the data folder may be read.
  bool readLayoutXml = true;
};

class Parser;

// Reads one UFO folder into the package's font and style.
class UfoFontParser {
public:
  explicit UfoFontParser(Parser& owner) : owner_(owner) {}
  virtual ~UfoFontParser() = default;

  // False when the font could not be read (after a log line).
  bool parse(const ku::Package& package, PListValue& libRoot, const ImportOptions* options);

  // The group table of "groups.plist": name to members.
  using Groups = std::map<std::string, std::vector<std::string>>;
  Groups readGroups() const;
  // The feature-file class definitions made from the groups, skipping the
  // names the feature syntax refuses and classes `features` defines itself.
  std::string groupClasses(const Groups& groups, const std::string& features) const;

private:
  bool readDocument(const char* name, PListDocument& document, bool& present);
  void readMetaInfo();
  void readLib(PListValue& libRoot);
  void readGlyphs();
  void readKerning(const Groups& groups);
  // Left key, then right key, to the value.
  using KerningEntries = std::map<std::string, std::map<std::string, double>>;
  // The left and right keys of such entries, in the order first met.
  struct KerningKeys {
    std::vector<std::string> left, right;
  };
  // The class table of the entries that name a group (glyph-group,
  // group-glyph, group-group), of `entries` in all; null when it kerns
  // nothing. Entries naming a glyph the font lacks are added to
  // `strangers`.
  std::shared_ptr<const ku::KerningClasses> kerningClasses(const Groups& groups,
                                                           const std::unordered_set<std::string_view>& names,
                                                           const KerningEntries& glyphGroup,
                                                           const KerningEntries& groupGlyph,
                                                           const KerningEntries& groupGroup, const KerningKeys& keys,
                                                           std::uint64_t entries,
                                                           std::size_t& strangers) const;
  void readLayout();
  std::string fileName(const char* name) const;

  Parser& owner_;
  const ImportOptions* options_ = nullptr;
  PListParser plist_;
  ku::Font* font_ = nullptr;
  ku::Style* style_ = nullptr;
  PListDocument metainfo_, fontinfo_, groups_, kerning_, lib_, contents_;
  // Glyph TrueType programs, for this read alone.
  GlyphProgramReader programs_;
  GlifLeftOut leftOut_;
};

// The entry object: opens files relative to the UFO folder (never outside
// it) and owns the font reader.
class Parser : public xml::UriReader {
public:
  Parser();
  ~Parser() override;

  // `folder`: the UFO folder, ending in "/". True when the font was read.
  bool parse(const ku::Package& package, PListValue& libRoot, const std::string& folder,
             const ImportOptions* options);
  // The folder holding the UFO folder: included feature files are found
  // there, as other UFO compilers do.
  std::string includeFolder() const;

private:
  std::unique_ptr<UfoFontParser> font_;
  std::string folder_;
};

}  // namespace ufo

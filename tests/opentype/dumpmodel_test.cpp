// kestrel-dev dump-model against fontTools: the glyphs, names and metrics
// the OpenType import builds from real fonts agree with what fontTools
// reads, apart from the differences the import's own rules make (each is
// named where it is allowed below).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/nametable.h"
#include "sanitizers.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

struct GlyphLine {
  std::string name, codes, advance, box, outline, components;
};

struct Model {
  std::vector<GlyphLine> glyphs;
  std::vector<std::string> other;  // every other line
  std::set<std::string> lines;
  std::string postFormat;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

Model parseModel(const std::string& text) {
  Model model;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line, '\t');
    if (f.size() == 8 && f[0] == "glyph") {
      std::size_t index = std::stoul(f[1]);
      if (model.glyphs.size() <= index) model.glyphs.resize(index + 1);
      model.glyphs[index] = {f[2], f[3], f[4], f[5], f[6], f[7]};
    } else if (f.size() == 3 && f[0] == "post") {
      model.postFormat = f[2];
    } else {
      model.other.push_back(line);
      model.lines.insert(line);
    }
  }
  return model;
}

// `name` is `base` with a numeric suffix the import adds to make a name
// unique (or nothing).
bool baseWithCounter(const std::string& name, const std::string& base) {
  if (name.compare(0, base.size(), base) != 0) return false;
  for (std::size_t i = base.size(); i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Whether our name for glyph `index` is one the import's naming rules give
// where fontTools says `theirs`. `fromStoredNames` is false for post 3.0
// fonts, whose glyphs have no stored names.
// The name list kestrel-dev names glyphs from (the application's own).
const ku::Nametable& nameList() {
  static const ku::Nametable list = [] {
    ku::Nametable table;
    std::ifstream in(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
    table.load(in);
    return table;
  }();
  return list;
}

bool allowedName(std::size_t index, const GlyphLine& ours, const std::string& theirs, bool fromStoredNames) {
  if (ours.name == theirs) return true;
  // Glyph 0 is always .notdef.
  if (index == 0) return ours.name == ".notdef";
  if (fromStoredNames) {
    // A repeated stored name gets a counter: fontTools writes "a#1", the
    // import "a001".
    std::size_t hash = theirs.find('#');
    return hash != std::string::npos && baseWithCounter(ours.name, theirs.substr(0, hash)) &&
           ours.name.size() > hash;
  }
  // Without stored names the import names a glyph after the application's
  // name list entry of one of its code points, after its components, or
  // "_" and its index; fontTools uses the Adobe Glyph List, and "glyph"
  // and the index.
  if (ours.codes != "-") {
    for (const std::string& code : split(ours.codes, ','))
      if (baseWithCounter(ours.name, nameList().getName(static_cast<int32_t>(std::stoul(code, nullptr, 16)))))
        return true;
    return false;
  }
  char own[32];
  std::snprintf(own, sizeof own, "_%.03u", static_cast<unsigned>(index));
  if (ours.name == own) return true;
  std::string joined = ours.components;
  std::replace(joined.begin(), joined.end(), ',', '_');
  return ours.components != "-" && baseWithCounter(ours.name, joined);
}

// Component glyph indices, through each side's own names.
std::vector<int> componentIndices(const std::string& components, const std::map<std::string, int>& indices) {
  std::vector<int> out;
  if (components == "-") return out;
  for (const std::string& name : split(components, ',')) {
    auto found = indices.find(name);
    out.push_back(found == indices.end() ? -1 : found->second);
  }
  return out;
}

struct FontCase {
  const char* label;
  const char* path;
  int face;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.path << " face " << c.face; }

class DumpModel : public testing::TestWithParam<FontCase> {};

TEST_P(DumpModel, AgreesWithFontTools) {
  const FontCase& c = GetParam();
  if (!std::filesystem::exists(c.path)) KESTREL_MISSING(c.path);
#if KESTREL_ASAN
  // The CJK collection's faces take most of a minute under the sanitizers;
  // the release build and KESTREL_LONG_TESTS=1 read them. Collection faces
  // past the first are read in the sanitizer build by the face-limit test's
  // collection of small fonts.
  if (c.path == std::string(fonts::kZenHei) && !testsupport::longTests())
    GTEST_SKIP() << "large font: run in the release build";
#endif

  // Both readers run at once: a large collection takes a while in each.
  sfnt_fixture::TempFile ours("dump.txt"), theirs("reference.txt");
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "model_reference.py").string();
  std::string face = std::to_string(c.face);
  auto [status, output] = sfnt_fixture::run(
      "/usr/bin/python3 '" + script + "' '" + c.path + "' " + face + " > '" + theirs.path() + "' 2>/dev/null & " +
      "'" KESTREL_DEV_PATH "' dump-model '" + c.path + "' --face " + face + " > '" + ours.path() +
      "'; dev=$?; wait $!; ref=$?; [ $dev -eq 0 ] && [ $ref -eq 0 ]");
  ASSERT_EQ(status, 0) << output;
  Model dump = parseModel(sfnt_fixture::readFile(ours.path()));
  Model reference = parseModel(sfnt_fixture::readFile(theirs.path()));

  ASSERT_FALSE(reference.glyphs.empty());
  ASSERT_EQ(dump.glyphs.size(), reference.glyphs.size());
  EXPECT_TRUE(dump.lines.count("glyphs\tcount\t" + std::to_string(reference.glyphs.size())));

  // Style names, metrics, hinting data and the kerning pair count.
  for (const std::string& line : reference.other)
    EXPECT_TRUE(dump.lines.count(line)) << "fontTools: " << line;

  std::map<std::string, int> ourIndices, theirIndices;
  for (std::size_t i = 0; i < dump.glyphs.size(); ++i) {
    ourIndices.emplace(dump.glyphs[i].name, static_cast<int>(i));
    theirIndices.emplace(reference.glyphs[i].name, static_cast<int>(i));
  }
  EXPECT_EQ(ourIndices.size(), dump.glyphs.size()) << "glyph names are unique";

  bool storedNames = reference.postFormat == "2.0";
  int failures = 0;
  for (std::size_t i = 0; i < dump.glyphs.size() && failures < 20; ++i) {
    const GlyphLine& a = dump.glyphs[i];
    const GlyphLine& b = reference.glyphs[i];
    // The outline box differs from the stored box where the import's rules
    // say so (one- and two-point contours left out, x at the hmtx side
    // bearing); the reference script applies them.
    bool same = a.codes == b.codes && a.advance == b.advance && a.box == b.box && a.outline == b.outline;
    // A component that places glyph 0 is dropped.
    std::vector<int> expected = componentIndices(b.components, theirIndices);
    std::erase(expected, 0);
    same = same && componentIndices(a.components, ourIndices) == expected;
    same = same && allowedName(i, a, b.name, storedNames);
    if (!same) {
      ++failures;
      ADD_FAILURE() << "glyph " << i << "\n  ours:     " << a.name << " " << a.codes << " " << a.advance << " ["
                    << a.box << "] [" << a.outline << "] " << a.components << "\n  fontTools: " << b.name << " "
                    << b.codes << " " << b.advance << " [" << b.box << "] [" << b.outline << "] " << b.components;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DumpModel,
    testing::Values(FontCase{"DejaVuSans", fonts::kDejaVuSans, 0},
                    FontCase{"DejaVuSansMono", fonts::kDejaVuSansMono, 0},
                    FontCase{"LiberationSans", fonts::kLiberationSans, 0},
                    // post 3.0: no stored glyph names
                    FontCase{"Lato", fonts::kLato, 0},
                    FontCase{"ZenHeiFace0", fonts::kZenHei, 0},
                    FontCase{"ZenHeiFace1", fonts::kZenHei, 1}),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.label); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID

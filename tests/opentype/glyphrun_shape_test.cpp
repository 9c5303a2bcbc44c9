// Lookups of real fonts applied to glyph runs through the layout model
// (Lookup::doSubstitution, Lookup::doPositioning) give the glyphs and
// positions HarfBuzz gives with only that feature on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/layoutfea.h"
#include "model/convertutf.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;
using ot_layout::GlyphNamesEngine;

// Every feature HarfBuzz turns on by itself for Latin text, turned off.
const char* const kDefaultsOff =
    "-rvrn,-ltra,-ltrm,-frac,-numr,-dnom,-rand,-ccmp,-locl,-mark,-mkmk,-rlig,-calt,-clig,-curs,-dist,-kern,-liga,"
    "-rclt,-abvm,-blwm";

// Parses one font file into a model font and style that it keeps for as long as it lives; run()
// and lookups() then only read the result.
struct Imported {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  bool ok = false;

  // The parser's result leaves the constructor through `ok` alone, so a test has to check it
  // before using the font.
  explicit Imported(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    ku::Package package(style.get(), font.get());
    testsupport::LogCapture quiet;
    ot::Parser parser(package, &in);
    ok = parser.parse(ku::Options::OTImport());
    ku::registerGlyphs(font->features);
  }

  // The layout ids of the text's characters, through the glyphs' code points.
  std::vector<std::uint32_t> run(const std::string& text) const {
    std::vector<std::uint32_t> ids;
    std::u32string codes;
    ku::utf8ToUtf32(text, codes, ku::ConversionMode::lenient);
    // The first glyph in font order that carries the code wins, and the break keeps a code shared
    // by two glyphs from giving two ids. A code with no glyph adds nothing, so the run comes out
    // shorter than the text.
    for (char32_t code : codes)
      for (const ku::Glyph* g : font->glyphs)
        if (std::find(g->unicodes.begin(), g->unicodes.end(), code) != g->unicodes.end()) {
          ids.push_back(GlyphNamesEngine::getGlyphId(g->name));
          break;
        }
    return ids;
  }

  // The feature's lookups of the default language system of 'latn', in
  // the order a shaper applies them.
  std::vector<const ot_layout::Lookup*> lookups(const ot_layout::FeaturesData& table, const char* tag) const {
    std::vector<int> keys;
    // Either spelling of the default tag is accepted. If the language has no such feature, the
    // keys stay empty and so does the returned list, which the test asserts against.
    for (const auto& [languageTag, language] : table.scripts.at("latn").languages)
      if (languageTag == ot::Tag("DFLT") || languageTag == ot::Tag("dflt"))
        if (auto found = language.features.find(tag); found != language.features.end()) keys = found->second.lookups;
    // Lookups apply by their index in the table, not in the order a feature lists them: 7, 3 has
    // to run as 3, 7.
    std::sort(keys.begin(), keys.end());
    std::vector<const ot_layout::Lookup*> out;
    // These point into the caller's table, so they hold only while it stays alive and unchanged.
    for (int key : keys) out.push_back(&table.lookups.lookups.at(key));
    return out;
  }
};

// The exit status is dropped and stderr joins the output, so a failed hb-shape shows up as a text
// mismatch. The arguments sit in single quotes, so none may contain one.
std::string hbShape(const std::string& font, const std::string& feature, const std::string& text, bool positions) {
  // The wanted feature comes after the switched-off defaults because the later setting of a tag
  // wins: "-liga" followed by "liga" leaves it on.
  return sfnt_fixture::run("hb-shape --no-clusters " + std::string(positions ? "" : "--no-positions ") +
                           "--features='" + kDefaultsOff + "," + feature + "' '" + font + "' '" + text + "' 2>&1")
      .second;
}

TEST(GlyphRunShape, SubstitutionAndKerningAgreeWithHarfBuzz) {
  Imported termes(fonts::kTexGyreTermes);
  ASSERT_TRUE(termes.ok);
  ot_layout::LayoutFea* layout = ku::layout(termes.font->features);
  const std::string samples[] = {"Office affluent fjord 1234567890", "Small Caps & Figures 1/2 (x)",
                                 "AVATAR Type WAVE To. Yo, LT Wa P. Fly"};
  for (const char* feature : {"smcp", "onum", "liga", "c2sc"}) {
    for (const std::string& text : samples) {
      SCOPED_TRACE(std::string(feature) + ": " + text);
      std::vector<std::uint32_t> run = termes.run(text);
      const auto lookups = termes.lookups(layout->gsub(), feature);
      // Without lookups the run would pass through unchanged and still match on samples the
      // feature does not touch, such as "onum" on text without digits.
      ASSERT_FALSE(lookups.empty());
      for (const ot_layout::Lookup* lookup : lookups) {
        std::vector<std::uint32_t> out;
        lookup->doSubstitution(run, out, layout->gsub().lookups, 0);
        // Each lookup works on the glyphs the previous one left, and the run may change length on
        // the way.
        run = std::move(out);
      }
      std::string names = "[";
      for (std::size_t i = 0; i < run.size(); ++i) names += (i ? "|" : "") + GlyphNamesEngine::getGlyphName(run[i]);
      EXPECT_EQ(names + "]\n", hbShape(fonts::kTexGyreTermes, feature, text, false));
    }
  }

  for (const std::string& text : samples) {
    SCOPED_TRACE("kern: " + text);
    const std::vector<std::uint32_t> run = termes.run(text);
    // One entry per glyph, at the same index as in the run, handed to each lookup in turn.
    std::vector<ot_layout::GlyphPosition> positions(run.size());
    const auto lookups = termes.lookups(layout->gpos(), "kern");
    ASSERT_FALSE(lookups.empty());
    for (const ot_layout::Lookup* lookup : lookups) lookup->doPositioning(run, positions, layout->gpos().lookups, 0);
    std::string shaped = "[";
    for (std::size_t i = 0; i < run.size(); ++i) {
      const ku::Glyph* glyph = termes.font->findGlyph(GlyphNamesEngine::getGlyphName(run[i]));
      ASSERT_NE(glyph, nullptr);
      const double* v = positions[i].values;
      shaped += (i ? "|" : "") + glyph->name;
      // hb-shape prints an offset only where there is one, and then both coordinates.
      if (v[1] != 0 || v[2] != 0)
        shaped += "@" + std::to_string(std::lround(v[1])) + "," + std::to_string(std::lround(v[2]));
      // The printed advance is the glyph's own plus the adjustment: 722 with -129 gives "+593".
      shaped += "+" + std::to_string(std::lround(glyph->advance.x + v[3]));
    }
    EXPECT_EQ(shaped + "]\n", hbShape(fonts::kTexGyreTermes, "kern", text, true));
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// Sources of other formats made from Debian fonts by the tools that write
// them (ufo-extractor and ufoLib2, FontForge), read by kestrel-dev as the
// application reads them and written as .otf and .ttf: every output equals
// the font the source was made from (roundtrip_check.py: glyphs, code
// points, outlines, kerning under hb-shape, style bits; ots-sanitize passes
// them). Zipped, each face is read again from its record once the unpacked
// files are gone, as the conversion list reads a face its cache let go, and
// writes the same .otf.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "iotest.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::ScratchFolder;
using testsupport::run;

const std::string kHere = std::filesystem::path(__FILE__).parent_path().string();
const std::string kPython = "/usr/bin/python3 ";
const std::string kMake = kPython + kHere + "/make_roundtrip_source.py ";
const std::string kCheck = kPython + kHere + "/roundtrip_check.py ";

struct RoundTrip {
  const char* name;
  const char* kind;  // make_roundtrip_source.py's kind
  std::vector<std::string> fonts;
  const char* unicodes;  // empty: ASCII and Latin-1
  const char* check;     // further arguments of roundtrip_check.py
};

class SourceRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The files of a source (a UFO folder's files one by one) as zip entries
// under "fonts/".
std::vector<std::pair<std::string, std::string>> zipEntries(const std::vector<std::string>& paths,
                                                            const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& path : paths) {
    std::vector<std::string> files;
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    } else {
      files.push_back(path);
    }
    for (const std::string& file : files)
      entries.emplace_back("fonts/" + std::filesystem::relative(file, folder).string(), testsupport::readFile(file));
  }
  return entries;
}

TEST_P(SourceRoundTrip, OutputsEqualTheFontsTheSourceWasMadeFrom) {
  const RoundTrip& c = GetParam();
  for (const std::string& font : c.fonts)
    if (!std::filesystem::exists(font)) KESTREL_MISSING(font);
  for (const char* tool : {"fontforge", "hb-shape", "ots-sanitize"})
    if (run(std::string("command -v ") + tool + " >/dev/null 2>&1").first != 0) KESTREL_MISSING(tool);
  ScratchFolder folder;
  std::string command = kMake + c.kind + " " + folder.path();
  for (const std::string& font : c.fonts) command += " " + font;
  if (*c.unicodes) command += std::string(" --unicodes ") + c.unicodes;
  const auto [made, listing] = run(command + " 2>" + folder / "make.log");
  ASSERT_EQ(made, 0) << listing << testsupport::readFile(folder / "make.log");
  std::vector<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) files.push_back(line);
  ASSERT_FALSE(files.empty());
  // A Mac PostScript family is opened through its suitcase.
  const std::string input = std::string(c.kind) == "lwfn" ? folder / "Font.bin" : files.front();
  const std::string zip = folder / "source.zip";
  ASSERT_TRUE(iotest::writeZip(zip, zipEntries(files, folder.path())));

  const std::string dev = KESTREL_DEV_PATH;
  for (std::size_t face = 0; face < c.fonts.size(); ++face) {
    const std::string extension = std::filesystem::path(c.fonts[face]).extension().string();
    const std::string ref = folder / ("ref" + std::to_string(face) + extension);
    for (const char* ext : {".otf", ".ttf"}) {
      SCOPED_TRACE("face " + std::to_string(face) + ext);
      const std::string out = folder / ("out" + std::to_string(face) + ext);
      const std::string again = folder / ("again" + std::to_string(face) + ext);
      const std::string faceArg = " --face " + std::to_string(face) + " ";
      auto [status, log] = run(dev + " convert" + faceArg + input + " " + out + " 2>&1");
      ASSERT_EQ(status, 0) << log;
      std::tie(status, log) = run("ots-sanitize " + out + " 2>&1");
      EXPECT_EQ(status, 0) << log;
      // An SVG font is also held against its own path data as fontTools
      // reads it.
      const std::string svg = std::string(c.kind) == "svg" ? " --svg " + input : "";
      std::tie(status, log) = run(kCheck + ref + " " + out + " " + c.check + svg + " 2>&1");
      EXPECT_EQ(status, 0) << log;
      // From the zip, read again after the first reading let go: one
      // output shows the face read again is the same.
      if (std::string(ext) != ".otf") continue;
      std::tie(status, log) = run(dev + " convert --read-again" + faceArg + zip + " " + again + " 2>&1");
      ASSERT_EQ(status, 0) << log;
      std::tie(status, log) = run(kCheck + "--same-as " + out + " " + again + " 2>&1");
      EXPECT_EQ(status, 0) << log;
    }
  }
}

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kLato = "/usr/share/fonts/truetype/lato/";
const std::string kUrw = "/usr/share/fonts/opentype/urw-base35/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";
// A UFO keeps every fsSelection bit of its source; the other formats say
// bold and italic (the URW fonts set no "regular" bit).
// ufo-extractor writes no feature file: the UFOs have no ligatures.
const char* kUfoBits = "--no-ligatures --style-bits 0x3e1";
const char* kStyleBits = "--style-bits 0x21";
const char* kAscii = "U+0020-007E";

INSTANTIATE_TEST_SUITE_P(
    DebianFonts, SourceRoundTrip,
    ::testing::Values(
        // Right to left, 130 kerned pairs.
        RoundTrip{"UfoNotoSansHebrew", "ufo", {kNoto + "NotoSansHebrew-Regular.ttf"},
                  "U+0020-007E,U+05B0-05F4,U+FB1D-FB4F", kUfoBits},
        RoundTrip{"UfoNimbusSansItalic", "ufo", {kUrw + "NimbusSans-Italic.otf"}, "", kUfoBits},
        RoundTrip{"UfoLatoBoldItalic", "ufo", {kLato + "Lato-BoldItalic.ttf"}, kAscii, kUfoBits},
        RoundTrip{"UfoDejaVuSerifBold", "ufo", {kDejaVu + "DejaVuSerif-Bold.ttf"}, kAscii, kUfoBits},
        RoundTrip{"UfoC059Roman", "ufo", {kUrw + "C059-Roman.otf"}, "", kUfoBits},
        // Accented letters placed against a one-point contour.
        RoundTrip{"SvgLatoItalic", "svg", {kLato + "Lato-Italic.ttf"}, "", kStyleBits},
        RoundTrip{"SvgDejaVuSerifBold", "svg", {kDejaVu + "DejaVuSerif-Bold.ttf"}, "", kStyleBits},
        RoundTrip{"SvgLiberationSans", "svg", {kLiberation + "LiberationSans-Regular.ttf"}, "", kStyleBits},
        RoundTrip{"DfontLatoBold", "dfont", {kLato + "Lato-Bold.ttf"}, kAscii, kStyleBits},
        RoundTrip{"MacBinaryLiberationSerifItalic", "macbin", {kLiberation + "LiberationSerif-Italic.ttf"}, "",
                  kStyleBits},
        // A suitcase and two outline files; the family has no ligatures.
        RoundTrip{"LwfnNimbusRoman", "lwfn",
                  {kUrw + "NimbusRoman-Regular.otf", kUrw + "NimbusRoman-BoldItalic.otf"}, kAscii,
                  "--no-ligatures --style-bits 0x21"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID

/*
 * Runs io::Parser over real fonts, made-up files and whole folders, and checks the packages it
 * collects. Most tests lay out a scratch folder, hand the parser a path, call parse and then look
 * at packages(), where a font stands next to a style that records its source. A failure shows in
 * one of two ways: parse throws an io::Exception with a code, or it returns false and the reason
 * is in the log, which a LogCapture must be alive to pick up during the call. Packages add up over
 * several parse calls on one parser until clear().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <list>
#include <sstream>

#include "io/ioexception.h"
#include "io/parser.h"
#include "iotest.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;
using iotest::ScratchFolder;

// Gives 0 whenever parse returns, be it true or false, so 0 means "did not throw" and not "was
// read". An exception of another type goes through to the test.
int ioCode(io::Parser& loader) {
  try {
    loader.parse(nullptr);
  } catch (const io::Exception& e) {
    return e.code;
  }
  return 0;
}

TEST(Loader, SfntFontsCarryTheirKindPathAndCompleteNames) {
  // The WOFF file is expected under the kind of the TrueType font inside it, while the EOT file
  // has a kind of its own.
  const struct {
    const char* path;
    std::int32_t kind;
  } cases[] = {{fonts::kDejaVuSans, ku::Font::kSourceTrueType},
               {fonts::kNimbusSans, ku::Font::kSourceOpenTypeCff},
               {fonts::kFontAwesomeWoff, ku::Font::kSourceTrueType},
               {fonts::kGlyphiconsEot, ku::Font::kSourceEot}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    io::Parser loader(c.path);
    ASSERT_TRUE(loader.parse(nullptr));
    ASSERT_EQ(loader.packages().size(), 1u);
    const ku::Package& package = loader.packages()[0];
    EXPECT_EQ(package.font->sourceKind, c.kind);
    EXPECT_EQ(package.style->sourceKind, c.kind);
    EXPECT_EQ(package.style->path, c.path);
    EXPECT_TRUE(package.style->sourceEntries.empty());
    EXPECT_GT(package.font->glyphs.size(), 10u);
    EXPECT_FALSE(package.style->names.fullName.empty());
    EXPECT_FALSE(package.style->names.postScriptName.empty());
  }
}

// A collection of three small real fonts, TrueType and CFF, put together
// by fontTools at `ttc`.
void makeThreeFaceCollection(const std::string& ttc) {
  // The script takes the target as its first argument and the fonts after it, so their order on
  // the command line is the order of the faces. The paths are not quoted and must hold no spaces.
  const std::string command =
      "/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont, TTCollection; c = TTCollection(); "
      "c.fonts = [TTFont(p) for p in sys.argv[2:]]; c.save(sys.argv[1])' " +
      ttc + " " + fonts::kGlyphicons + " " + fonts::kMathJaxMain + " " + fonts::kFontAwesome;
  // A fatal assertion leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Loader, EveryFaceOfACollectionIsReadAndCanBeReadAgain) {
  ScratchFolder folder;
  const std::string ttc = folder / "three.ttc";
  ASSERT_NO_FATAL_FAILURE(makeThreeFaceCollection(ttc));
  io::Parser loader(ttc);
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 3u);
  const std::int32_t kinds[] = {ku::Font::kSourceTrueType, ku::Font::kSourceOpenTypeCff, ku::Font::kSourceTrueType};
  for (int face = 0; face < 3; ++face) {
    SCOPED_TRACE(face);
    const ku::Package& package = loader.packages()[face];
    // The record is made from the style alone. readSource gets nothing else to go by, so equal
    // names and glyph counts show that the record is enough to find the same face again.
    const io::SourceRecord record = io::SourceRecord::of(*package.style);
    EXPECT_EQ(record.kind, kinds[face]);
    EXPECT_EQ(record.path, ttc);
    EXPECT_EQ(record.faceIndex, face);
    // The collection's own header sits at offset 0, so no face can start there.
    EXPECT_GT(record.faceOffset, 0);
    ku::Package again;
    ASSERT_TRUE(io::readSource(record, nullptr, again));
    EXPECT_EQ(again.style->names.fullName, package.style->names.fullName);
    EXPECT_EQ(again.font->glyphs.size(), package.font->glyphs.size());
  }
  EXPECT_NE(loader.packages()[0].style->sfntOffset, loader.packages()[1].style->sfntOffset);
}

TEST(Loader, CollectionHeaderLimits) {
  ScratchFolder folder;
  // 257 faces is more than a collection may declare; 0 faces is an empty
  // collection.
  std::string tooMany = "ttcf" + testsupport::u32({0x00010000, 257});
  // All 257 offsets are written out, so the file is not cut short and the declared count is what
  // is left to refuse.
  for (int i = 0; i < 257; ++i) tooMany += testsupport::u32({0});
  iotest::writeFile(folder / "many.ttc", tooMany);
  iotest::writeFile(folder / "none.ttc", "ttcf" + testsupport::u32({0x00010000, 0}));
  io::Parser many(folder / "many.ttc");
  EXPECT_EQ(ioCode(many), io::Exception::kTooManyFaces);
  io::Parser none(folder / "none.ttc");
  // An empty collection counts as read: parse returns true and adds nothing, where the one above
  // throws.
  EXPECT_TRUE(none.parse(nullptr));
  EXPECT_TRUE(none.packages().empty());
}

TEST(Loader, Type1WithItsMetricsBeside) {
  ScratchFolder folder;
  // The font and its metrics share a folder and the stem "qhvr", and the parser is given the .pfb
  // path alone.
  ASSERT_TRUE(iotest::copyFile(fonts::kTexGyreHerosPfb, folder / "qhvr.pfb"));
  ASSERT_TRUE(iotest::copyFile(fonts::kTexGyreHerosAfm, folder / "qhvr.afm"));
  io::Parser loader(folder / "qhvr.pfb");
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  const ku::Package& package = loader.packages()[0];
  EXPECT_EQ(package.style->sourceKind, ku::Font::kSourceType1);
  EXPECT_EQ(package.style->path, folder / "qhvr.pfb");
  EXPECT_EQ(package.style->names.family, "TeXGyreHeros");
  EXPECT_EQ(package.style->names.style, "Regular");

  // The first KPX line of the metrics file, in font units.
  std::istringstream afm(testsupport::readFile(fonts::kTexGyreHerosAfm));
  std::string line, left, right;
  double value = 0;
  while (std::getline(afm, line))
    if (line.rfind("KPX ", 0) == 0) {
      // Skips the four characters of "KPX ", then reads the two glyph names and the value.
      std::istringstream(line.substr(4)) >> left >> right >> value;
      break;
    }
  // Without a KPX line both names would stay empty and the search below would mean nothing.
  ASSERT_FALSE(left.empty());
  std::list<ku::Pair> pairs;
  ku::getPairs(package.font->features, pairs);
  ASSERT_FALSE(pairs.empty());
  bool found = false;
  for (const ku::Pair& pair : pairs)
    if (pair.left == left && pair.right == right) {
      found = true;
      // AFM values are in thousandths of the em, so they are scaled to the font's units: -40 stays
      // -40 at 1000 units per em and becomes -81.92 at 2048.
      EXPECT_DOUBLE_EQ(pair.value, value * package.style->metrics.unitsPerEm / 1000);
    }
  EXPECT_TRUE(found) << left << " " << right;
}

TEST(Loader, UrwClearTextType1ReadsTheMetricsBesideIt) {
  io::Parser loader(fonts::kNimbusSansT1);
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  const ku::Package& package = loader.packages()[0];
  EXPECT_EQ(package.style->sourceKind, ku::Font::kSourceType1);
  EXPECT_EQ(package.style->names.postScriptName, "NimbusSans-Regular");
  // A Type 1 font program holds no kerning pairs, so any found here must come from the metrics
  // file.
  EXPECT_FALSE(package.font->features.kerning().empty());
  EXPECT_GT(package.font->glyphs.size(), 200u);
}

TEST(Loader, UpperCaseExtensionsAndTheSameFileTwice) {
  ScratchFolder folder;
  ASSERT_TRUE(iotest::copyFile(fonts::kDejaVuSans, folder / "SANS.TTF"));
  ASSERT_TRUE(iotest::copyFile(fonts::kNimbusSansPfb, folder / "Nimbus.PfB"));
  ASSERT_TRUE(iotest::copyFile(fonts::kNimbusSans, folder / "Nimbus.Otf"));
  io::Parser loader;
  // Three files, each named twice. The second round must still return true but add no package, so
  // the count below is 3 and not 6. The two Nimbus files differ only in their extension and both
  // must stay.
  for (const char* name : {"SANS.TTF", "Nimbus.PfB", "Nimbus.Otf", "SANS.TTF", "Nimbus.PfB", "Nimbus.Otf"}) {
    SCOPED_TRACE(name);
    loader.setFileName(folder / name);
    EXPECT_TRUE(loader.parse(nullptr));
  }
  ASSERT_EQ(loader.packages().size(), 3u);
  EXPECT_EQ(loader.packages()[0].style->sourceKind, ku::Font::kSourceTrueType);
  EXPECT_EQ(loader.packages()[1].style->sourceKind, ku::Font::kSourceType1);
  EXPECT_EQ(loader.packages()[2].style->sourceKind, ku::Font::kSourceOpenTypeCff);
  // Reached again through its folder: still one.
  loader.setFileName(folder.path());
  EXPECT_TRUE(loader.parse(nullptr));
  EXPECT_EQ(loader.packages().size(), 3u);
  // A cleared loader reads it anew.
  loader.clear();
  loader.setFileName(folder / "SANS.TTF");
  EXPECT_TRUE(loader.parse(nullptr));
  // This would be 0 if clear() dropped the packages but still remembered which files had been
  // read.
  EXPECT_EQ(loader.packages().size(), 1u);
}

TEST(Loader, FolderWalkSkipsCompanionsHiddenNamesAndMacFolders) {
  ScratchFolder folder;
  ASSERT_TRUE(makeDirectories(folder / "sub/__MACOSX"));
  ASSERT_TRUE(iotest::copyFile(fonts::kDejaVuSans, folder / "a.ttf"));
  ASSERT_TRUE(iotest::copyFile(fonts::kDejaVuSerif, folder / "sub/b.ttf"));
  // A valid font, so that nothing but the folder's name can keep it out of the count.
  ASSERT_TRUE(iotest::copyFile(fonts::kDejaVuSansMono, folder / "sub/__MACOSX/c.ttf"));
  ASSERT_TRUE(iotest::copyFile(fonts::kNimbusSansAfm, folder / "alone.afm"));
  iotest::writeFile(folder / ".DS_Store", "junk");
  iotest::writeFile(folder / "README", "not a font");
  // A link back to the folder itself must not make the walk endless, nor
  // a pipe wait for a writer.
  ASSERT_EQ(symlink(folder.path().c_str(), (folder / "sub/loop").c_str()), 0);
  // The name ends in .ttf, so the extension does not rule the pipe out. Opening it to read would
  // block, as nothing ever writes to it.
  ASSERT_EQ(mkfifo((folder / "pipe.ttf").c_str(), 0600), 0);
  testsupport::LogCapture log;
  // A trailing "/" (or two) names the same folder.
  for (const std::string& path : {folder.path(), folder.path() + "/", folder.path() + "//"}) {
    SCOPED_TRACE(path);
    io::Parser loader(path);
    EXPECT_TRUE(loader.parse(nullptr));
    ASSERT_EQ(loader.packages().size(), 2u);
    // The expected path has a single slash, so the extra ones given at the end must not get into
    // the recorded paths.
    EXPECT_EQ(loader.packages()[0].style->path, folder / "a.ttf");
    EXPECT_EQ(loader.packages()[1].style->path, folder / "sub/b.ttf");
  }
}

TEST(Loader, FaceLimitStopsTheWalkAndTheCollection) {
  // A folder holding a three-face collection and a font after it: asking
  // for the first two faces reads only those.
  ScratchFolder folder;
  ASSERT_NO_FATAL_FAILURE(makeThreeFaceCollection(folder / "a.ttc"));
  ASSERT_TRUE(iotest::copyFile(fonts::kGlyphicons, folder / "b.ttf"));
  testsupport::LogCapture log;
  // Limits 1 and 2 end inside the collection, 4 is exactly what the folder holds (three faces and
  // one font), and 0 means no limit.
  for (std::size_t limit : {1u, 2u, 4u, 0u}) {
    SCOPED_TRACE(limit);
    io::Parser loader(folder.path() + "/");
    loader.setFaceLimit(limit);
    EXPECT_TRUE(loader.parse(nullptr));
    EXPECT_EQ(loader.packages().size(), limit == 0 ? 4u : limit);
    // The last package tells where reading stopped: for limit 2 it is the second face of a.ttc,
    // for 4 and 0 it is b.ttf.
    EXPECT_EQ(loader.packages().back().style->path, folder / (limit == 4 || limit == 0 ? "b.ttf" : "a.ttc"));
  }
}

TEST(Loader, NamesThatAreNotFontsAndPathsThatDoNotExist) {
  ScratchFolder folder;
  ASSERT_TRUE(iotest::copyFile(fonts::kNimbusSansAfm, folder / "Font.afm"));
  iotest::writeFile(folder / ".DS_Store", "x");
  iotest::writeFile(folder / "._Font.ttf", std::string(64, '\0'));
  iotest::writeFile(folder / "plain", "nothing to see");
  // A code other than 0 means that parse must throw it, and the result is then not looked at. A
  // metrics file or .DS_Store is passed over with true, while a file that is no font gives false.
  // Neither adds a package.
  const struct {
    std::string path;
    bool result;
    int code;
  } cases[] = {
      {folder / "Font.afm", true, 0},
      {folder / ".DS_Store", true, 0},
      {folder / "._Font.ttf", false, 0},
      {folder / "plain", false, 0},
      {"", false, io::Exception::kNoFileName},
      {folder / "missing.ttf", false, io::Exception::kUnreadablePath},
  };
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    io::Parser loader(c.path);
    if (c.code) {
      EXPECT_EQ(ioCode(loader), c.code);
      // ioCode has already called parse, and a parse that throws has no result to compare.
      continue;
    }
    EXPECT_EQ(loader.parse(nullptr), c.result);
    EXPECT_TRUE(loader.packages().empty());
  }
}

TEST(Loader, RefusalsSayWhichFileAndWhy) {
  ScratchFolder folder;
  // The folder stays empty, so metainfo.plist is the first thing found missing.
  ASSERT_TRUE(makeDirectories(folder / "Family.UFO"));
  const struct {
    std::string path;
    std::string words;
  } cases[] = {
      {folder / "a.svg", "Error while opening SVG font: no font element: " + folder / "a.svg"},
      {folder / "a.MWF", "Error: " + folder / "a.MWF" + " is no MWF font: no MWF header"},
      {folder / "a.vlm", "Error: " + folder / "a.vlm" + " is no readable Vellum photo-font: line 1: syntax error"},
      {folder / "Family.UFO", "Error while opening UFO: " + folder / "Family.UFO/metainfo.plist is missing"},
      // A damaged AppleDouble file: read as a Mac file, refused with why.
      {folder / "suitcase", folder / "suitcase" + ": its entry list runs past the end of the file; not read"},
      {folder / "Font.woff2",
       "Error: " + folder / "Font.woff2" + " is a WOFF2 font; WOFF2 (Brotli-compressed) fonts are not supported"},
      {folder / "renamed.woff",
       "Error: " + folder / "renamed.woff" + " is a WOFF2 font; WOFF2 (Brotli-compressed) fonts are not supported"},
      {folder / "win.fnt", "Windows bitmap font (.fnt) not supported yet: " + folder / "win.fnt"},
      {folder / "binary.fnt", "binary BMFont descriptor not supported yet: " + folder / "binary.fnt"},
      {folder / "xml.fnt", "XML BMFont descriptor not supported yet: " + folder / "xml.fnt"},
  };
  iotest::writeFile(folder / "Font.woff2", "wOF2" + testsupport::u32({0x00010000, 1000}));
  // The same bytes as in Font.woff2 under another extension: the refusal must follow the content
  // and not the name.
  iotest::writeFile(folder / "renamed.woff", "wOF2" + testsupport::u32({0x00010000, 1000}));
  // This file and the next two share the .fnt extension and must get three different messages, so
  // their first bytes have to tell them apart.
  iotest::writeFile(folder / "win.fnt", testsupport::u16({0x0003}) + testsupport::u32({1000}));
  iotest::writeFile(folder / "binary.fnt", std::string("BMF\x03") + testsupport::u32({1}));
  iotest::writeFile(folder / "xml.fnt", "<?xml version=\"1.0\"?>\n<font/>\n");
  iotest::writeFile(folder / "a.svg", "<svg/>");
  iotest::writeFile(folder / "a.MWF", "x");
  iotest::writeFile(folder / "a.vlm", "x");
  // Just the AppleDouble magic number and version. The file ends after these eight bytes, before
  // any entry list.
  iotest::writeFile(folder / "suitcase", testsupport::u32({0x00051607, 0x00020000}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new capture for each case, so that a line logged for one file cannot satisfy the check for
    // the next.
    testsupport::LogCapture log;
    io::Parser loader(c.path);
    // These refusals must come back as false. An exception would end the test before the log is
    // compared.
    EXPECT_FALSE(loader.parse(nullptr));
    EXPECT_NE(log.text().find(c.words), std::string::npos) << log.text();
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

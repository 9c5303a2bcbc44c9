/*
 * Exercises path handling, folder removal and folder walking on real scratch folders, then
 * io::prepareFont on packages built in memory and on one loaded from a Type 1 font. Each test
 * makes its own folders or packages, so none depends on what another left behind. Where a call
 * reports a problem in words, a LogCapture opened just before it collects the text for an exact
 * comparison.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "io/filesystem.h"
#include "io/preparefont.h"
#include "iotest.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "otcore/tag.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::ScratchFolder;

TEST(FileSystem, AbsolutePaths) {
  // A leading dot already starts the extension, so a dot file is all extension.
  EXPECT_EQ(io::FName("dir/.hidden").extension, ".hidden");
  // The prefix replaces the folder and joins the file name with no slash added, which lets "._"
  // become part of the name.
  EXPECT_EQ(io::FName("/a/Font.otf").withPath("/tmp/x/._"), "/tmp/x/._Font.otf");

  ScratchFolder folder;
  ASSERT_TRUE(makeDirectories(folder / "x/y"));
  std::string working, out;
  ASSERT_TRUE(currentFolder(working));
  // The file itself need not exist, only its folder: neither Font.otf here is ever created, and
  // x/y/.. folds to x. The missing folder below makes the call fail.
  EXPECT_TRUE(absolutePath("Font.otf", out));
  EXPECT_EQ(out, working + "/Font.otf");
  EXPECT_TRUE(absolutePath(folder / "x/y/../Font.otf", out));
  EXPECT_EQ(out, folder / "x/Font.otf");
  EXPECT_FALSE(absolutePath(folder / "missing/Font.otf", out));
  EXPECT_FALSE(isReadableFile(folder.path()));
  EXPECT_FALSE(isReadableFile(folder / "missing"));
}

TEST(FileSystem, RemovingATreeNeverFollowsLinks) {
  ScratchFolder outside, tree;
  ASSERT_TRUE(iotest::writeFile(outside / "keep.txt", "precious"));
  ASSERT_TRUE(makeDirectories(tree / "a/b"));
  ASSERT_TRUE(iotest::writeFile(tree / "a/b/file", "x"));
  // Both kinds of link sit inside the tree, one to a folder and one to a file. Removal has to
  // delete the links themselves and leave their targets alone.
  ASSERT_EQ(symlink(outside.path().c_str(), (tree / "a/link").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep.txt").c_str(), (tree / "a/b/filelink").c_str()), 0);
  EXPECT_TRUE(removeDirectory(tree / "a"));
  EXPECT_TRUE(iotest::listFolder(tree.path()).empty());
  EXPECT_EQ(testsupport::readFile(outside / "keep.txt"), "precious");
  // A link given as the tree itself is not a folder to empty.
  ASSERT_EQ(symlink(outside.path().c_str(), (tree / "top").c_str()), 0);
  EXPECT_FALSE(removeDirectory(tree / "top"));
  EXPECT_EQ(iotest::listFolder(outside.path()), std::vector<std::string>{"keep.txt"});
}

TEST(FileSystem, WalkWithAndWithoutRecursion) {
  ScratchFolder folder;
  ASSERT_TRUE(makeDirectories(folder / "sub/__MACOSX"));
  ASSERT_TRUE(makeDirectories(folder / "__MACOSX"));
  iotest::writeFile(folder / "b", "");
  iotest::writeFile(folder / "sub/a", "");
  struct Seen {
    std::vector<std::string> entries;
    std::vector<std::string> mirrors;
  };
  // The lambda captures nothing and reaches its Seen through the context pointer. A null mirror is
  // noted as "-".
  auto record = [](const std::string& entry, const std::string* mirror, void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->entries.push_back(entry);
    seen->mirrors.push_back(mirror ? *mirror : "-");
    return true;
  };
  Seen flat;
  EXPECT_TRUE(walkFolder(folder.path(), nullptr, false, record, &flat, false));
  // Without recursion the subfolder is still reported, but not its contents; __MACOSX is skipped
  // at both levels.
  EXPECT_EQ(flat.entries, (std::vector<std::string>{folder / "b", folder / "sub"}));
  Seen deep;
  const std::string mirror = "/m";
  EXPECT_TRUE(walkFolder(folder.path(), &mirror, true, record, &deep, false));
  // A folder comes after its contents, so sub/a precedes sub.
  EXPECT_EQ(deep.entries, (std::vector<std::string>{folder / "b", folder / "sub/a", folder / "sub"}));
  // The mirror is the counterpart of the folder holding the entry, not of the entry: sub/a gets
  // /m/sub, while sub itself gets /m.
  EXPECT_EQ(deep.mirrors, (std::vector<std::string>{"/m", "/m/sub", "/m"}));
  testsupport::LogCapture log;
  EXPECT_FALSE(walkFolder(folder / "missing", nullptr, false, record, &flat, false));
  EXPECT_EQ(log.text(), "Error Zip: Cannot open folder\n");
}

ku::Package emptyPackage() {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  // The local references end with this function, so the package has to hold its own on the style
  // and font.
  return ku::Package(style.get(), font.get());
}

TEST(PrepareFont, ZeroEmAndStandardGlyphs) {
  ku::Package zero = emptyPackage();
  zero.style->metrics.unitsPerEm = 0;
  zero.font->sourceKind = ku::Font::kSourceType1;
  {
    testsupport::LogCapture log;
    io::prepareFont(&zero, nullptr);
    EXPECT_EQ(log.text(), "Error: UPM is zero\n");
    EXPECT_TRUE(zero.font->glyphs.empty());
  }
  // A null package leaves nothing to compare; the call only has to return.
  io::prepareFont(nullptr, nullptr);

  // Type 1 sources get the standard first glyphs; TrueType sources keep
  // their glyphs, even two of one name.
  for (std::int32_t kind : {ku::Font::kSourceType1, ku::Font::kSourceTrueType}) {
    SCOPED_TRACE(kind);
    ku::Package package = emptyPackage();
    package.font->sourceKind = kind;
    for (const char* name : {"A", "A"}) {
      auto* glyph = new ku::Glyph;
      glyph->generateId();
      glyph->name = name;
      package.font->glyphs.push_back(glyph);
    }
    package.font->rebuildGlyphMaps();
    io::prepareFont(&package, nullptr);
    if (kind == ku::Font::kSourceType1) {
      // Two standard glyphs join the two named "A", with .notdef in front.
      ASSERT_EQ(package.font->glyphs.size(), 4u);
      EXPECT_EQ(package.font->glyphs.front()->name, ".notdef");
      EXPECT_EQ(package.font->glyphs.back()->name, "A");  // renaming is for editor sources
    } else {
      ASSERT_EQ(package.font->glyphs.size(), 2u);
      EXPECT_EQ(package.font->glyphs.back()->name, "A");
    }
  }
}

TEST(PrepareFont, KerningBecomesAKernFeatureAndBinaryTables) {
  io::Parser loader(testsupport::fonts::kNimbusSansT1);
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  ku::Package package = loader.packages()[0];
  // The source brings kerning but no GPOS table, so the one found afterwards was built by
  // prepareFont.
  ASSERT_FALSE(package.font->features.kerning().empty());
  EXPECT_FALSE(package.font->rawTables.count("GPOS"));
  io::prepareFont(&package, nullptr);
  EXPECT_TRUE(ku::hasFeature(package.font->features, ot::Tag("kern")));
  ASSERT_TRUE(package.font->rawTables.count("GPOS"));
  // A GPOS table opens with its version, major 1 and minor 0, in two bytes each. The explicit
  // length 4 is needed because the literal begins with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(package.font->rawTables["GPOS"].substr(0, 4), std::string("\0\1\0\0", 4));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

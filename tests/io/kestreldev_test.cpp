// kestrel-dev reads its input through the loader: folders and archives, with
// --face picking one of the fonts read.
#include <gtest/gtest.h>

#include <cstdio>

#include "iotest.h"
#include "macfixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;
using iotest::run;
using iotest::ScratchFolder;

// Faces are numbered from 0 in the order of the archive's entries, so face 0 is the TrueType font
// and face 1 the CFF one.
TEST(KestrelDev, ConvertAndDumpReadArchivesFaceByFace) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "two.zip";
  ASSERT_TRUE(iotest::writeZip(zip, {{"a/Glyphicons.ttf", testsupport::readFile(fonts::kGlyphicons)},
                                     {"b/MathJax.otf", testsupport::readFile(fonts::kMathJaxMain)}}));
  // The variable goes in front of the command, so it holds for that one process, and whatever the
  // tool leaves in its temporary folder can be found in a scratch folder that starts empty.
  const std::string dev = std::string("TMPDIR=") + temp.path() + " " + KESTREL_DEV_PATH;

  auto [status, text] = run(dev + " load " + zip + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  // A row starts with the face number and the source kind, tab separated. Its place is the
  // archive's path, a colon and the entry's name.
  EXPECT_NE(text.find("0\t4\t"), std::string::npos) << text;
  EXPECT_NE(text.find(zip + ":a/Glyphicons.ttf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1\t6\t"), std::string::npos) << text;
  EXPECT_NE(text.find(zip + ":b/MathJax.otf\n"), std::string::npos) << text;

  std::tie(status, text) = run(dev + " dump-model " + zip + " --face 1 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("outlines\tkind\tcff\n"), std::string::npos);

  std::tie(status, text) = run(dev + " convert --face 1 " + zip + " " + folder / "out.ttf" + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("ots-sanitize " + folder / "out.ttf" + " 2>&1");
  EXPECT_EQ(status, 0) << text;

  // With two faces the last valid number is 1, so 2 is the first one past the end.
  std::tie(status, text) = run(dev + " dump-model " + zip + " --face 2 2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("has no face 2"), std::string::npos) << text;
  // Checked last, so that it covers all four runs made with this prefix, the refused one included.
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
}

TEST(KestrelDev, MacForkListsResourcesAndFamiliesAndLoadReadsThem) {
  using namespace macfixture;
  ScratchFolder folder;
  FondRecipe recipe;
  // The last number of each triple is the id of a resource in the fork below: 400 is the sfnt, 401
  // the NFNT. The middle one comes back as the third column of the entry lines, where 1 gives the
  // name DejaVu-Bold.
  recipe.fonts = {{0, 0, 400}, {12, 1, 401}};
  const std::string fork = buildFork({{"FOND", 128, "DejaVu", buildFond(recipe)},
                                      {"NFNT", 401, "", std::string(26, '\0')},
                                      {"sfnt", 400, "DejaVu Sans", testsupport::readFile(fonts::kDejaVuSans)}});
  // A fork stored as a file is read whatever its name.
  const std::string path = folder / "DejaVu suitcase";
  ASSERT_TRUE(iotest::writeFile(path, fork));
  // The file name holds a space, so the path is quoted for the shell here and in the runs below.
  auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " mac-fork '" + path + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("container: resource fork file\n"), std::string::npos) << text;
  EXPECT_NE(text.find("resource\tsfnt\t400\tDejaVu Sans\t"), std::string::npos) << text;
  // The NFNT has no name, which leaves an empty column between its id and its length of 26 bytes.
  EXPECT_NE(text.find("resource\tNFNT\t401\t\t26\n"), std::string::npos) << text;
  EXPECT_NE(text.find("entry\tTrueType\t0\t400\tDejaVu\t\n"), std::string::npos) << text;
  EXPECT_NE(text.find("entry\tbitmap\t1\t401\tDejaVu-Bold\t\n"), std::string::npos) << text;

  std::tie(status, text) = run(std::string(KESTREL_DEV_PATH) + " load '" + path + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  // Kind 3, read again from the fork file at the resource's data.
  EXPECT_NE(text.find("0\t3\t"), std::string::npos) << text;
  EXPECT_NE(text.find(path + " @"), std::string::npos) << text;

  std::tie(status, text) = run(std::string(KESTREL_DEV_PATH) + " convert '" + path + "' " + folder / "out.ttf" + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("ots-sanitize " + folder / "out.ttf" + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

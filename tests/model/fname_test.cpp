#include "model/fname.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace { namespace KESTREL_UNITY_ID {

TEST(FName, SplitsFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"/a/b/Font.Bold.otf", "/a/b/", "Font.Bold", ".otf"},
      {".DS_Store", "", "", ".DS_Store"},
      {"/a/b/", "/a/b/", "", ""},
      {"Font", "", "Font", ""},
      {"fonts.d/Font", "fonts.d/", "Font", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    io::FName f(c.path);
    EXPECT_EQ(f.folder, c.folder);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.extension, c.extension);
    EXPECT_EQ(std::string(f), c.path);
  }
  io::FName f("/fonts/Sans.pfb");
  EXPECT_EQ(f.withExt(".afm"), "/fonts/Sans.afm");
  EXPECT_EQ(f.withPath("/tmp/"), "/tmp/Sans.pfb");
  f.assign("Other");
  EXPECT_EQ(f.folder, "");
  EXPECT_EQ(f.extension, "");
}

TEST(FName, DirectoriesAreTestedAndMadeOneLevelAtATime) {
  std::string base = ::testing::TempDir() + "kestrel_fname_XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::string made = base + "/made";
  const std::string file = base + "/file.txt";
  std::ofstream(file) << "x";

  EXPECT_TRUE(isDirectory(base));
  EXPECT_FALSE(isDirectory(""));
  EXPECT_FALSE(isDirectory(file));
  EXPECT_FALSE(isDirectory(made));

  EXPECT_EQ(makeDirectory(made.c_str()), 0);
  EXPECT_TRUE(isDirectory(made));
  EXPECT_EQ(makeDirectory(made.c_str()), -1);  // exists already
  EXPECT_EQ(makeDirectory((base + "/missing/child").c_str()), -1);
  EXPECT_FALSE(isDirectory(base + "/missing"));

  rmdir(made.c_str());
  unlink(file.c_str());
  rmdir(base.c_str());
}

}}  // namespace KESTREL_UNITY_ID

#include "model/uri.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fs = std::filesystem;

TEST(UriString, ParsesAndRebuilds) {
  xml::UriString plain("/Users/a/b.svg");
  EXPECT_TRUE(plain.absolute);
  EXPECT_EQ(plain.segments, (std::vector<std::string>{"Users", "a", "b.svg"}));
  EXPECT_EQ(plain.directory, "Users/a");
  EXPECT_EQ(plain.text(), "/Users/a/b.svg");

  xml::UriString windows("C:\\Fonts\\a.svg");
  EXPECT_TRUE(windows.hasScheme);
  EXPECT_EQ(windows.scheme, "C");
  EXPECT_TRUE(windows.absolute);
  EXPECT_EQ(windows.segments, (std::vector<std::string>{"Fonts", "a.svg"}));
  EXPECT_EQ(windows.text(), "C:/Fonts/a.svg");

  xml::UriString cut("/x/a#b/f.svg");
  EXPECT_TRUE(cut.hasFragment);
  EXPECT_EQ(cut.fragment, "b/f.svg");
  EXPECT_EQ(cut.path, "x/a");

  xml::UriString data("data:image/png;base64,AAAA");
  EXPECT_TRUE(data.opaque);
  EXPECT_EQ(data.opaquePart, "image/png;base64,AAAA");
  EXPECT_EQ(data.text(), "data:image/png;base64,AAAA");

  xml::UriString query("//host/p/q?x=1");
  EXPECT_EQ(query.authority, "host");
  EXPECT_EQ(query.query, "x=1");
  EXPECT_EQ(query.text(), "//host/p/q?x=1");

  // Copies keep the parts but not the parsed text.
  xml::UriString copy(plain);
  EXPECT_TRUE(copy.parsedText.empty());
  EXPECT_EQ(copy.text(), "/Users/a/b.svg");
}

TEST(UriString, Resolves) {
  const struct {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"img/p.png", "/Users/a/img/p.png"},
      {"../p.png", "/Users/p.png"},
      {"./p.png", "/Users/a/p.png"},
      {"/tmp/./p.png", "/tmp/./p.png"},
      {"#frag", "/Users/a/font.svg#frag"},
      {"p%20q.png", "/Users/a/p q.png"},
      {"file:///x/y.png", "file:///x/y.png"},
      {"a/b/..", "/Users/a/a/"},
      {"../../../../x", "/../../x"},
      {"100%zz.png", "/Users/a/100%zz.png"},
  };
  xml::UriBase base;
  ASSERT_TRUE(base.setBasePath("/Users/a/font.svg"));
  EXPECT_EQ(base.getBasePath(), "/Users/a/font.svg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(base.resolve(c.reference), c.resolved);
  }
  xml::UriString file("file:///x/y.png");
  EXPECT_EQ(file.scheme, "file");
  EXPECT_TRUE(file.hasAuthority);
  EXPECT_EQ(file.authority, "");
  EXPECT_EQ(file.segments, (std::vector<std::string>{"x", "y.png"}));
}

class UriFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrel-uri-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/doc/img");
    std::ofstream(root_ + "/doc/img/p.png") << "picture";
    std::ofstream(root_ + "/secret.txt") << "secret";
    fs::create_symlink(root_ + "/secret.txt", root_ + "/doc/link.png");
    fs::create_directory(root_ + "/doc/folder.png");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

// The base is a file path whatever it holds; references that are file
// paths (a UFO's) keep '#', '%', '?' and ':' as characters of their names,
// and still never leave the folder.
TEST_F(UriFiles, FilePathReferencesTakeEveryCharacterAsItStands) {
  const std::string folder = root_ + "/x#1%41:b/Font.ufo";
  fs::create_directories(folder + "/glyphs");
  for (const char* name : {"glyphs/periodcentered#1.glif", "glyphs/per%41cent.glif", "glyphs/q?.glif"})
    std::ofstream(folder + "/" + name) << name;
  xml::UriReader reader;
  reader.setReferences(xml::References::filePaths);
  reader.setBasePath((folder + "/").c_str());
  EXPECT_EQ(reader.getBasePath(), folder + "/");
  for (const char* name : {"glyphs/periodcentered#1.glif", "glyphs/per%41cent.glif", "glyphs/q?.glif"}) {
    SCOPED_TRACE(name);
    std::ifstream in;
    ASSERT_TRUE(reader.open(name, in));
    std::string text;
    in >> text;
    EXPECT_EQ(text, name);
  }
  for (const char* refused : {"../../secret.txt", "glyphs/../../../secret.txt", "/etc/passwd", "a\nb"}) {
    SCOPED_TRACE(refused);
    testsupport::LogCapture log;
    std::ifstream in;
    EXPECT_FALSE(reader.open(refused, in));
  }
}

TEST_F(UriFiles, ReaderOpensOnlyFilesInsideTheDocumentFolder) {
  xml::UriReader reader;
  reader.setBasePath((root_ + "/doc/font.svg").c_str());
  std::ifstream in;
  ASSERT_TRUE(reader.open("img/p.png", in));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "picture");

  const struct {
    std::string reference;
    const char* why;
  } refused[] = {
      {"../secret.txt", "outside the document's folder"},
      {"img/../../secret.txt", "outside the document's folder"},
      {"..%2Fsecret.txt", "outside the document's folder"},
      {root_ + "/secret.txt", "absolute paths"},
      {"file://" + root_ + "/secret.txt", "only relative references"},
      {"..\\secret.txt", "outside the document's folder"},
      {"img/p.png\n", "control characters"},
      {"img%0Ap.png", "control characters"},
      {"link.png", "outside the document's folder"},
      {"folder.png", "not a regular file"},
      {"img/", "names no file"},
  };
  mkfifo((root_ + "/doc/pipe.png").c_str(), 0600);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "readAll" : "open");
    for (const auto& c : refused) {
      SCOPED_TRACE(c.reference);
      testsupport::LogCapture log;
      std::ifstream stream;
      std::string buffer;
      std::size_t size = 0;
      EXPECT_FALSE(whole ? reader.readAll(c.reference.c_str(), buffer, 100, size)
                         : reader.open(c.reference.c_str(), stream));
      EXPECT_NE(log.text().find(c.why), std::string::npos) << log.text();
      EXPECT_EQ(log.text().find('\n'), log.text().size() - 1) << "one line";
    }
  }
  {
    // A pipe is refused at once, not waited on.
    testsupport::LogCapture log;
    std::string buffer;
    std::size_t size = 0;
    EXPECT_FALSE(reader.readAll("pipe.png", buffer, 100, size));
    EXPECT_NE(log.text().find("not a regular file"), std::string::npos) << log.text();
  }
}

TEST_F(UriFiles, ReaderReadsWholeFilesIntoOneBufferUpToACap) {
  xml::UriReader reader;
  reader.setBasePath((root_ + "/doc/font.svg").c_str());
  const std::string big(200000, 'x');
  std::ofstream(root_ + "/doc/img/big.bin") << big;
  std::ofstream(root_ + "/doc/empty.bin").flush();
  std::string buffer;
  std::size_t size = 0;
  // Files in turn, the buffer kept: each is exactly its own bytes.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(reader.readAll("img/big.bin", buffer, 1u << 20, size));
    EXPECT_EQ(std::string(buffer.data(), size), big);
    ASSERT_TRUE(reader.readAll("img/p.png", buffer, 1u << 20, size));
    EXPECT_EQ(std::string(buffer.data(), size), "picture");
    ASSERT_TRUE(reader.readAll("empty.bin", buffer, 1u << 20, size));
    EXPECT_EQ(size, 0u);
  }
  // Beyond the cap the reading stops one byte past it.
  std::string fresh;
  ASSERT_TRUE(reader.readAll("img/big.bin", fresh, 1000, size));
  EXPECT_EQ(size, 1001u);
  EXPECT_LE(fresh.size(), 1001u);
  // Absent files are no refusal: nothing is logged.
  testsupport::LogCapture log;
  EXPECT_FALSE(reader.readAll("img/none.png", buffer, 100, size));
  EXPECT_EQ(log.text(), "");
}

TEST_F(UriFiles, WriterMakesOneFolderLevelInsideTheOutputFolder) {
  xml::UriWriter writer;
  writer.setBasePath((root_ + "/out/f.svg").c_str());
  testsupport::LogCapture log;
  // The output folder itself does not exist: nothing is made.
  EXPECT_FALSE(writer.writeData("pics/p.png", "x", 1));
  EXPECT_FALSE(fs::exists(root_ + "/out"));

  fs::create_directory(root_ + "/out");
  ASSERT_TRUE(writer.writeData("pics/p.png", "png", 3));
  EXPECT_EQ(fs::file_size(root_ + "/out/pics/p.png"), 3u);

  EXPECT_FALSE(writer.writeData("../escaped.png", "x", 1));
  EXPECT_FALSE(writer.writeData("../new/escaped.png", "x", 1));
  EXPECT_FALSE(writer.writeData((root_ + "/abs.png").c_str(), "x", 1));
  EXPECT_FALSE(fs::exists(root_ + "/escaped.png"));
  EXPECT_FALSE(fs::exists(root_ + "/new"));
  EXPECT_FALSE(fs::exists(root_ + "/abs.png"));

  // A link standing where the file would go is not written through.
  fs::create_symlink(root_ + "/secret.txt", root_ + "/out/link.png");
  EXPECT_FALSE(writer.writeData("link.png", "x", 1));
  std::string secret;
  std::ifstream(root_ + "/secret.txt") >> secret;
  EXPECT_EQ(secret, "secret");

  // Nor is a link to a folder outside the output folder.
  fs::create_directory(root_ + "/elsewhere");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/out/away");
  EXPECT_FALSE(writer.writeData("away/p.png", "x", 1));
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere/p.png"));
  EXPECT_NE(log.text().find("it leads outside the document's folder"), std::string::npos) << log.text();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

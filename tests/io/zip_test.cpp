/*
 * Builds archives in scratch folders, runs io::Parser over them and checks which entries become
 * packages, what is logged and that the temporary folder ends up empty. The usual path is
 * writeZip, then setTemporaryFolder, which has to come before parse, then packages().
 * SourceRecord::of turns a loaded style into an archive path plus a chain of entry names, and
 * readSource loads the same face again from that record alone. The later tests feed the same path
 * with names that leave the folder, nested archives, entries that unpack enormously, entries
 * sharing bytes and random damage. Tests that touch the disk make their own folders, so they share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unzip.h>

#include "io/parser.h"
#include "io/zipsource.h"
#include "iotest.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "mutationseed.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;
using iotest::ScratchFolder;

// Uses lstat, so a symbolic link counts as existing even if its target does not. Any lstat failure
// reads as "does not exist".
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(ZipSource, EntryNamesThatStayInsideTheFolder) {
  // Safe names come back normalised: "./dir//a.otf" loses the "./" and the doubled slash, and
  // backslashes become slashes. The trailing slash of "dir/" is kept, which still marks it as a
  // folder. A ".." part is refused even where the result would stay inside, as in "dir\..\a.otf".
  // "c:a.otf" is refused for its drive prefix although no slash follows, and "./" because nothing
  // is left of it.
  const struct {
    const char* name;
    bool safe;
    const char* relative;
  } cases[] = {
      {"a.otf", true, "a.otf"},
      {"dir/a.otf", true, "dir/a.otf"},
      {"./dir//a.otf", true, "dir/a.otf"},
      {"dir\\a.otf", true, "dir/a.otf"},
      {"dir/", true, "dir/"},
      {"../a.otf", false, ""},
      {"dir/../../a.otf", false, ""},
      {"dir\\..\\a.otf", false, ""},
      {"/etc/a.otf", false, ""},
      {"\\a.otf", false, ""},
      {"C:/a.otf", false, ""},
      {"c:a.otf", false, ""},
      {"", false, ""},
      {"./", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string relative;
    EXPECT_EQ(io::safeEntryName(c.name, relative), c.safe);
    // The output string is compared for accepted names only; what it holds after a refusal is not
    // part of the contract tested here.
    if (c.safe) { EXPECT_EQ(relative, c.relative); }
  }
}

TEST(ZipSource, ThreeFontsAreReadAndNothingIsLeftBehind) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "fonts.zip";
  // Six entries, three fonts: a bare folder entry, a text file and a "__MACOSX/._" entry must all
  // be passed over. The last one carries a font extension, so the extension alone cannot decide.
  // "Serif.TTF" checks that an upper-case extension is accepted.
  ASSERT_TRUE(iotest::writeZip(zip, {{"fonts/", ""},
                                     {"fonts/Sans.ttf", testsupport::readFile(fonts::kDejaVuSans)},
                                     {"fonts/sub/Nimbus.otf", testsupport::readFile(fonts::kNimbusSans)},
                                     {"Serif.TTF", testsupport::readFile(fonts::kDejaVuSerif)},
                                     {"readme.txt", "three fonts"},
                                     {"__MACOSX/._Serif.TTF", "fork"}}));
  // The process's working folder and its listing are recorded first, so that a parse which changes
  // folder or drops files there is noticed, not only one that leaves files in the temporary
  // folder.
  std::string workingBefore;
  ASSERT_TRUE(currentFolder(workingBefore));
  const std::vector<std::string> workingList = iotest::listFolder(workingBefore);

  io::Parser loader(zip);
  loader.setTemporaryFolder(temp.path());
  ASSERT_TRUE(loader.parse(nullptr));
  // An ASSERT, since the loop below indexes three packages.
  ASSERT_EQ(loader.packages().size(), 3u);
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  std::string workingAfter;
  ASSERT_TRUE(currentFolder(workingAfter));
  EXPECT_EQ(workingAfter, workingBefore);
  EXPECT_EQ(iotest::listFolder(workingAfter), workingList);

  // Each face keeps the archive and its entry, and can be read again from
  // them after the unpacked files are gone.
  const char* entries[] = {"Serif.TTF", "fonts/Sans.ttf", "fonts/sub/Nimbus.otf"};
  // The expected order is not the order of writing: "Serif.TTF" was added after the two under
  // "fonts/" but comes first. It matches a byte-wise sort, where "S" precedes "f" and
  // "fonts/Sans.ttf" precedes "fonts/sub/Nimbus.otf".
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(entries[i]);
    const ku::Package& package = loader.packages()[i];
    const io::SourceRecord record = io::SourceRecord::of(*package.style);
    // The record must name the archive and not an unpacked file, because the unpacked file no
    // longer exists at this point.
    EXPECT_EQ(record.path, zip);
    EXPECT_EQ(record.entries, std::vector<std::string>{entries[i]});
    EXPECT_EQ(package.font->path, zip);
    ku::Package again;
    ASSERT_TRUE(io::readSource(record, nullptr, again, temp.path()));
    EXPECT_EQ(again.style->names.fullName, package.style->names.fullName);
    // The face read again must yield the same record as the first one, so that it can in turn be
    // reloaded.
    EXPECT_EQ(io::SourceRecord::of(*again.style).entries, record.entries);
    EXPECT_EQ(again.style->path, zip);
  }
  // The base name is taken from the innermost entry, without its folders and extension:
  // "fonts/sub/Nimbus.otf" gives "Nimbus".
  EXPECT_EQ(io::SourceRecord::of(*loader.packages()[2].style).baseName(), "Nimbus");
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());

  // The same archive again adds nothing.
  loader.setFileName(zip);
  // Parsing an archive that is already loaded counts as success, and the packages of the first
  // parse stay in the loader.
  EXPECT_TRUE(loader.parse(nullptr));
  EXPECT_EQ(loader.packages().size(), 3u);
}

// A Type 1 font program has no kerning pairs; they come from the .afm beside it. Comparing the
// pair counts therefore shows whether the metrics file was found both times.
TEST(ZipSource, AType1FaceIsReadAgainWithItsMetrics) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "heros.zip";
  ASSERT_TRUE(iotest::writeZip(zip, {{"t1/qhvr.pfb", testsupport::readFile(fonts::kTexGyreHerosPfb)},
                                     {"t1/qhvr.afm", testsupport::readFile(fonts::kTexGyreHerosAfm)}}));
  io::Parser loader(zip);
  loader.setTemporaryFolder(temp.path());
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  const io::SourceRecord record = io::SourceRecord::of(*loader.packages()[0].style);
  EXPECT_EQ(record.kind, ku::Font::kSourceType1);
  // The record names the .pfb only. Reading it again has to find the .afm in the archive without
  // being told of it.
  EXPECT_EQ(record.entries, std::vector<std::string>{"t1/qhvr.pfb"});
  const std::size_t pairs = loader.packages()[0].font->features.kerning().size();
  // Without this check the comparison below would also hold if the metrics were missed both times,
  // as 0 equals 0.
  EXPECT_GT(pairs, 0u);
  ku::Package again;
  ASSERT_TRUE(io::readSource(record, nullptr, again, temp.path()));
  EXPECT_EQ(again.font->features.kerning().size(), pairs);
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
}

TEST(ZipSource, AZippedUfoFolderIsReadAgain) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "ufo.zip";
  // Wraps key and value pairs in the plist header and the outer dict that the property list files
  // below have in common.
  auto plist = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
  };
  const std::string glyph =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"A\" format=\"2\"><advance width=\"500\"/>"
      "<unicode hex=\"0041\"/><outline><contour><point x=\"0\" y=\"0\" type=\"line\"/><point x=\"100\" y=\"0\" "
      "type=\"line\"/><point x=\"100\" y=\"100\" type=\"line\"/></contour></outline></glyph>\n";
  // A small UFO: format version, family name and units per em, the glyph list and a single glyph.
  // There are no entries for the folders themselves, so the folder has to be recognised from the
  // paths of its files.
  ASSERT_TRUE(iotest::writeZip(
      zip, {{"fonts/Zipped.ufo/metainfo.plist",
             plist("<key>creator</key><string>test</string><key>formatVersion</key><integer>3</integer>")},
            {"fonts/Zipped.ufo/fontinfo.plist",
             plist("<key>familyName</key><string>Zipped</string><key>unitsPerEm</key><integer>1000</integer>")},
            {"fonts/Zipped.ufo/glyphs/contents.plist", plist("<key>A</key><string>A_.glif</string>")},
            {"fonts/Zipped.ufo/glyphs/A_.glif", glyph}}));
  io::Parser loader(zip);
  loader.setTemporaryFolder(temp.path());
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 1u);
  const io::SourceRecord record = io::SourceRecord::of(*loader.packages()[0].style);
  EXPECT_EQ(record.kind, ku::Font::kSourceUfo);
  // For a UFO the entry is the folder, without a trailing slash, and not one of the files in it.
  // Reading again must therefore unpack everything below that name.
  EXPECT_EQ(record.entries, std::vector<std::string>{"fonts/Zipped.ufo"});
  // The unpacked folder is gone: reading again unpacks the UFO's files.
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  testsupport::LogCapture log;
  ku::Package again;
  ASSERT_TRUE(io::readSource(record, nullptr, again, temp.path())) << log.text();
  EXPECT_EQ(again.style->names.family, "Zipped");
  // Stops here if the glyph is missing, as the next line dereferences it. The code point 0x41
  // comes from the hex="0041" in the glyph file.
  ASSERT_NE(again.font->findGlyph("A"), nullptr);
  EXPECT_EQ(again.font->findGlyph("A")->unicodes, std::vector<std::uint32_t>{0x41});
  EXPECT_EQ(again.style->path, zip);
  EXPECT_EQ(again.style->sourceEntries, record.entries);
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
}

// Covers two refusals with one loader and one log: an archive that opens but holds no font, and a
// file that is not an archive.
TEST(ZipSource, AnArchiveWithoutFontsIsRefused) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "text.zip";
  ASSERT_TRUE(iotest::writeZip(zip, {{"a.txt", "hello"}, {"b.md", "# b"}, {"in/c.svg", "<svg/>"}}));
  testsupport::LogCapture log;
  io::Parser loader(zip);
  loader.setTemporaryFolder(temp.path());
  EXPECT_FALSE(loader.parse(nullptr));
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  // Files that are no font are named by archive and entry.
  EXPECT_NE(log.text().find("Error while opening SVG font: no font element: " + zip + ":in/c.svg\n"),
            std::string::npos)
      << log.text();
  // The text starts with the letters "PK" like a real archive but has no zip structure after them,
  // so opening it must fail.
  iotest::writeFile(folder / "broken.zip", "PK not really");
  loader.setFileName(folder / "broken.zip");
  EXPECT_FALSE(loader.parse(nullptr));
  // The "/" of the scratch folder binds tighter than "+", so the path is joined first and then
  // appended to the message.
  EXPECT_NE(log.text().find("Error Zip: cannot open " + folder / "broken.zip"), std::string::npos);
}

TEST(ZipSource, HostileEntriesWriteNothingOutside) {
  // The archive lies two folders deep in the sandbox so that "../" and
  // "../../" names would land inside the sandbox, where the test looks.
  ScratchFolder sandbox;
  ASSERT_TRUE(makeDirectories(sandbox / "a/b/temp"));
  const std::string temp = sandbox / "a/b/temp";
  const std::string absolute = sandbox / "absolute-escape";
  const std::string zip = sandbox / "a/b/hostile.zip";
  const std::string font = testsupport::readFile(fonts::kDejaVuSans);
  // The names cover climbing by one, two and three levels, climbing after a step down, a
  // backslash, an absolute path and a drive letter. Each carries a real font, so an entry wrongly
  // accepted would also show up as an extra package.
  ASSERT_TRUE(iotest::writeZip(zip, {{"../escape1.ttf", font},
                                     {"../../escape2.ttf", font},
                                     {"../../../escape3.ttf", font},
                                     {"x/../../escape4.ttf", font},
                                     {"..\\escape5.ttf", font},
                                     {absolute, font},
                                     {"C:/escape6.ttf", font},
                                     {"good.ttf", font}}));
  testsupport::LogCapture log;
  io::Parser loader(zip);
  loader.setTemporaryFolder(temp);
  EXPECT_TRUE(loader.parse(nullptr));
  // Refused entries do not fail the archive: the parse succeeds with the one good font.
  ASSERT_EQ(loader.packages().size(), 1u);
  EXPECT_EQ(loader.packages()[0].style->sourceEntries, std::vector<std::string>{"good.ttf"});
  EXPECT_FALSE(exists(absolute));
  // Seen from the temporary folder, "../" leads to a/b, "../../" to a and "../../../" to the
  // sandbox itself. Listing all three levels in full catches a stray file under any name, not just
  // the expected ones.
  EXPECT_EQ(iotest::listFolder(sandbox.path()), std::vector<std::string>{"a"});
  EXPECT_EQ(iotest::listFolder(sandbox / "a"), std::vector<std::string>{"b"});
  EXPECT_EQ(iotest::listFolder(sandbox / "a/b"), (std::vector<std::string>{"hostile.zip", "temp"}));
  EXPECT_TRUE(iotest::listFolder(temp).empty());
  EXPECT_NE(log.text().find("Warning: the entry \"../escape1.ttf\" of " + zip + " points outside the archive"),
            std::string::npos)
      << log.text();
}

TEST(ZipSource, NestedArchivesOfOneNameAndEndlessNesting) {
  ScratchFolder folder, temp;
  const std::string font = testsupport::readFile(fonts::kDejaVuSans);
  // An archive holding an archive of its own name beside a font: the inner
  // unpacking must not remove the outer one's files.
  ASSERT_TRUE(iotest::writeZip(folder / "inner.zip", {{"Inner.ttf", font}}));
  // Stores the bytes of inner.zip under the name "same.zip", inside an archive that is itself
  // called same.zip.
  ASSERT_TRUE(iotest::writeZip(folder / "same.zip", {{"same.zip", testsupport::readFile(folder / "inner.zip")},
                                                     {"z/Outer.ttf", testsupport::readFile(fonts::kDejaVuSerif)}}));
  {
    io::Parser loader(folder / "same.zip");
    loader.setTemporaryFolder(temp.path());
    ASSERT_TRUE(loader.parse(nullptr));
    ASSERT_EQ(loader.packages().size(), 2u);
    const io::SourceRecord inner = io::SourceRecord::of(*loader.packages()[0].style);
    EXPECT_EQ(inner.path, folder / "same.zip");
    // The chain runs from the outermost entry to the innermost: first the archive inside the
    // archive, then the font inside that. The display name joins the path and the chain with
    // colons.
    EXPECT_EQ(inner.entries, (std::vector<std::string>{"same.zip", "Inner.ttf"}));
    EXPECT_EQ(inner.displayName(), folder / "same.zip:same.zip:Inner.ttf");
    ku::Package again;
    ASSERT_TRUE(io::readSource(inner, nullptr, again, temp.path()));
    EXPECT_EQ(again.style->names.fullName, loader.packages()[0].style->names.fullName);
    EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  }

  // An archive that holds itself, over and over: reading stops at the
  // nesting limit, reads the fonts above it and cleans up.
  std::string nested = iotest::writeZip(folder / "self.zip", {{"Deep.ttf", font}}) ? "" : "x";
  ASSERT_TRUE(nested.empty());
  // Each round wraps the current file in a new archive of the same name. The bytes are read before
  // writeZip replaces the file. After six rounds the font lies inside seven archives.
  for (int level = 0; level < 6; ++level) {
    const std::string bytes = testsupport::readFile(folder / "self.zip");
    ASSERT_TRUE(iotest::writeZip(folder / "self.zip", {{"self.zip", bytes}}));
  }
  testsupport::LogCapture log;
  io::Parser loader(folder / "self.zip");
  loader.setTemporaryFolder(temp.path());
  // The only font sits at the very bottom, beyond the limit of four, so nothing is loaded and the
  // parse reports failure.
  EXPECT_FALSE(loader.parse(nullptr));
  EXPECT_TRUE(loader.packages().empty());
  EXPECT_NE(log.text().find("lies inside more than 4 archives"), std::string::npos) << log.text();
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
}

}  // namespace

TEST(ZipSource, EntriesThatUnpackFarBeyondTheirSizeAreStopped) {
  // 20 MB of zeros pack into about 20 KB: far past a hundred times its
  // compressed size, so it stops there and nothing of it stays on disk,
  // alone or inside another archive. The font beside it is read.
  ScratchFolder folder, temp, unpacked;
  // 20 shifted left by 20 bits is 20,971,520 bytes, all zero.
  const std::string zeros(20u << 20, '\0');
  const std::string sans = testsupport::readFile(fonts::kDejaVuSans);
  const std::string zip = folder / "bomb.zip", inner = folder / "inner.zip", outer = folder / "outer.zip";
  ASSERT_TRUE(iotest::writeZip(zip, {{"zeros.ttf", zeros}, {"Sans.ttf", sans}}));
  ASSERT_TRUE(iotest::writeZip(inner, {{"zeros.ttf", zeros}}));
  ASSERT_TRUE(iotest::writeZip(outer, {{"inner.zip", testsupport::readFile(inner)}, {"Sans.ttf", sans}}));

  // Calls the extraction directly first, because the budget's list of stopped entries and the
  // unpacked folder can be inspected here; the parser has removed its files by the time it
  // returns.
  io::ZipBudget budget;
  void* archive = unzOpen64(zip.c_str());
  ASSERT_TRUE(archive);
  io::extractZip(archive, unpacked.path(), false, nullptr, nullptr, &budget);
  // The handle from unzOpen64 belongs to the test, so extractZip leaves closing it to the caller.
  unzClose(archive);
  EXPECT_EQ(budget.stopped, std::vector<std::string>{"zeros.ttf"});
  EXPECT_EQ(iotest::listFolder(unpacked.path()), std::vector<std::string>{"Sans.ttf"});

  // In bomb.zip the zeros lie beside the font, in outer.zip one archive deeper. Both must give one
  // package and the same message.
  for (const std::string& path : {zip, outer}) {
    SCOPED_TRACE(path);
    testsupport::LogCapture log;
    io::Parser loader(path);
    loader.setTemporaryFolder(temp.path());
    EXPECT_TRUE(loader.parse(nullptr));
    EXPECT_EQ(loader.packages().size(), 1u);
    // The search text ends just before the archive name, so the same check serves both paths.
    EXPECT_NE(log.text().find("1 entr(ies) of "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("unpack to more bytes than their compressed size allows; not read: \"zeros.ttf\""),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  }
}

// A thousand directory entries (63 KB) that all point at one stored font
// of 8 KB: the first is read, the others share its bytes and are refused in
// one line, as they would be a thousand faces of 200 glyphs (220 MB). The
// window's list and every road stay within the bound.
TEST(ZipSource, EntriesSharingTheirStoredBytesAreReadOnce) {
  ScratchFolder folder, temp;
  const std::string zip = folder / "shared.zip";
  // Goes up from this source file, tests/io/zip_test.cpp, to tests and from there to
  // tools/hostile_shapes.py. This needs __FILE__ to be a path that is valid when the test runs.
  const std::string shapes =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "hostile_shapes.py").string();
  // The single quotes keep paths with spaces whole, and "2>&1" puts the script's errors into the
  // text shown if it fails.
  auto [status, text] = testsupport::run("/usr/bin/python3 '" + shapes + "' zip-overlap '" + zip + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  // Of 1000 entries f0000.ttf is read, which leaves 999. The message names the first ten of these,
  // f0001 to f0010, and counts the other 989.
  const std::string line = "Warning: 999 entr(ies) of " + zip +
                           " share their stored bytes with an entry read before; not read: \"f0001.ttf\", "
                           "\"f0002.ttf\", \"f0003.ttf\", \"f0004.ttf\", \"f0005.ttf\", \"f0006.ttf\", "
                           "\"f0007.ttf\", \"f0008.ttf\", \"f0009.ttf\", \"f0010.ttf\" and 989 more\n";
  {
    testsupport::LogCapture log;
    io::Parser loader(zip);
    loader.setTemporaryFolder(temp.path());
    ASSERT_TRUE(loader.parse(nullptr));
    ASSERT_EQ(loader.packages().size(), 1u);
    const io::SourceRecord record = io::SourceRecord::of(*loader.packages()[0].style);
    EXPECT_EQ(record.entries, std::vector<std::string>{"f0000.ttf"});
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    ku::Package again;
    ASSERT_TRUE(io::readSource(record, nullptr, again, temp.path()));
    EXPECT_EQ(again.font->glyphs.size(), 201u);
    EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  }
  // The callback ignores its first two arguments and looks for the same warning in each log it is
  // handed.
  sfnt_fixture::expectTheListAndEveryRoadWithinTheBound(
      KESTREL_DEV_PATH, zip, [&](const std::string&, const std::string&, const std::string& log) {
        EXPECT_NE(log.find(line), std::string::npos) << log;
      });
}

TEST(ZipSource, MutatedArchivesNeverCrash) {
  // Seeded damage to an archive of a small font: each reading ends with
  // fonts or a refusal, and nothing stays in the temporary folder.
  ScratchFolder folder, temp;
  const std::string zip = folder / "good.zip";
  ASSERT_TRUE(iotest::writeZip(zip, {{"a/Glyphicons.ttf", testsupport::readFile(fonts::kGlyphicons)},
                                     {"readme.txt", std::string(4000, 'x')}}));
  const std::string bytes = testsupport::readFile(zip);
  // The round count from testsupport scales the number of cases, 40 for each round. Case i takes
  // its seed from mutationSeed(i), and the trace prints that seed so that a failure can be tied to
  // its damage.
  for (int i = 0; i < 40 * testsupport::mutationRounds(); ++i) {
    const uint64_t seed = testsupport::mutationSeed(i);
    SCOPED_TRACE(seed);
    const std::string damaged = folder / "damaged.zip";
    // Half the cases damage the central directory at the end.
    ASSERT_TRUE(iotest::writeFile(damaged, testsupport::mutated(bytes, seed, i % 2 ? bytes.size() - 200 : 0, 6)));
    testsupport::LogCapture log;
    io::Parser loader(damaged);
    loader.setTemporaryFolder(temp.path());
    EXPECT_NO_THROW(loader.parse(nullptr));
    // The temporary folder is shared by all cases, so it has to be empty after each one; a
    // leftover would also fail the cases that follow.
    EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
  }
}

}}  // namespace KESTREL_UNITY_ID

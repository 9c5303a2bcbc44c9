// The real program under an X server with a window manager, driven by real
// key presses and clicks (xdotool): a font converts to every profile
// without an error box; a long conversion and a long folder read stop soon
// after a click on the stop button and the window answers afterwards; the
// error box after a failing read closes with Escape, Return and a click on
// OK. The screenshots stay in xvfb-artefacts/ beside the test program.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sanitizers.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

std::string busyCheck(const std::string& args) {
  const std::string command =
      "'" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --wm --screen 1280x800x24 -- /usr/bin/python3 '" +
      std::string(KESTREL_WINDOW_TESTS_DIR) + "/busy_check.py' " + args + " 2>&1";
  return testsupport::run(command).second;
}

std::string artefact(const std::string& name) {
  QDir().mkpath(QStringLiteral("xvfb-artefacts"));
  return QDir(QStringLiteral("xvfb-artefacts")).absoluteFilePath(QString::fromStdString(name)).toStdString();
}

// The value after `key` on the first line that starts with it; empty when
// there is none.
std::string valueOf(const std::string& out, const std::string& key) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return std::string();
}

std::vector<std::string> valuesOf(const std::string& out, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + " ", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

bool requireWindowManager() { return testsupport::run("command -v evilwm >/dev/null 2>&1").first == 0; }

#define KESTREL_REQUIRE_WM()                                \
  do {                                                      \
    KESTREL_REQUIRE_XVFB();                                 \
    if (!requireWindowManager()) KESTREL_MISSING("evilwm"); \
  } while (0)

std::string q(const QString& path) { return "'" + path.toStdString() + "'"; }

// The installed fonts of these patterns, sorted, without those whose one
// face takes seconds to read: large files, the CJK and emoji fonts, and
// Junicode, whose class kerning becomes some million glyph pairs.
QStringList quickInstalledFonts(const QStringList& patterns) {
  QStringList found;
  QDirIterator it(QStringLiteral("/usr/share/fonts"), patterns, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    const QString name = info.fileName();
    if (info.size() <= 1024 * 1024 && !name.contains(QLatin1String("Emoji")) &&
        !name.contains(QLatin1String("CJK")) && !name.startsWith(QLatin1String("Junicode")))
      found.append(info.filePath());
  }
  found.sort();
  return found;
}

// A stop must end the batch long before it would end by itself (minutes);
// this is no speed check, which a loaded machine would make flaky.
constexpr double kStopBoundSeconds = 20.0;

// One click on stop ends a folder read within two seconds, also after
// hundreds of fonts: the face being read ends, the fonts of the files
// before it are targets already, and the fonts the package cache has no
// room for are freed after the window is back. The sanitizers make reading
// many times slower, and the bound with them is the one above, still far
// below a whole read.
constexpr double kFirstClickBoundSeconds = KESTREL_ASAN ? kStopBoundSeconds : 2.0;

// The time from the click on the stop button to the overlay's end, which the
// check script reports; it is recorded with the test's results.
// A time the check script reports under `key`, recorded with the test's
// results as `property`; -1 (and a failure) when it reports none.
double reportedSeconds(const std::string& output, const std::string& key, const char* property) {
  const std::string value = valueOf(output, key);
  EXPECT_FALSE(value.empty() || value == "never") << output;
  if (value.empty() || value == "never") return -1;
  ::testing::Test::RecordProperty(property, value);
  return std::stod(value);
}

void expectStoppedInTime(const std::string& output, double bound = kStopBoundSeconds) {
  const double after = reportedSeconds(output, "stopped after", "stoppedAfterSeconds");
  EXPECT_GE(after, 0);
  EXPECT_LT(after, bound) << output;
}

}  // namespace

// One face by default: each profile's road from the running program is the
// same for every face; KESTREL_LONG_TESTS=1 converts the whole family.
TEST(XvfbBusy, FamilyConvertsToEveryProfileWithoutAnErrorBox) {
  KESTREL_REQUIRE_WM();
  QTemporaryDir work;
  const QString config = work.filePath(QStringLiteral("config"));
  const QString out = work.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  std::vector<std::string> family = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                     "DejaVuSans-BoldOblique.ttf"};
  if (!testsupport::longTests()) family.resize(1);
  std::string fonts;
  for (const std::string& name : family) fonts += " /usr/share/fonts/truetype/dejavu/" + name;
  const std::string out_ = busyCheck("convert '" KESTREL_PATH "' " + q(config) + " " + q(out) + " '" +
                                     artefact("busy-convert.png") + "'" + fonts);
  const std::vector<std::string> profiles = valuesOf(out_, "profile");
  ASSERT_EQ(profiles.size(), 5u) << out_;
  // Files per font: .otf; .ttf; the kit's six; .pfb, .afm, .pfm, .inf; .pfa, .afm.
  const std::size_t n = family.size();
  auto line = [](int profile, std::size_t files) {
    return std::to_string(profile) + " files " + std::to_string(files);
  };
  EXPECT_EQ(profiles, (std::vector<std::string>{line(0, n), line(1, n), line(3, 6 * n), line(5, 4 * n),
                                                line(6, 2 * n)}))
      << out_;
  EXPECT_EQ(valuesOf(out_, "errorbox"), std::vector<std::string>(5, "no")) << out_;
}

TEST(XvfbBusy, StopEndsALongConversionAndTheWindowAnswers) {
  KESTREL_REQUIRE_WM();
  // Three faces of 44 960 glyphs each, in one collection.
  const std::string font = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  KESTREL_REQUIRE_FONT(font);
  QTemporaryDir work;
  const QString config = work.filePath(QStringLiteral("config"));
  const QString out = work.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  // One collection reads in about two seconds under the sanitizers, too
  // close to the overlay's one for a screenshot to be sure to see it: a
  // copy of it (a file of its own, which the window reads again) makes the
  // read long enough. A build without them reads both in under a second,
  // and reads the ten faces of a CJK collection too (a minute more under
  // the sanitizers).
  const QString copy = work.filePath(QStringLiteral("copy.ttc"));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(font), copy));
  std::string fonts = font + " " + q(copy);
  if (!KESTREL_ASAN) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    KESTREL_REQUIRE_FONT(cjk);
    fonts += " " + cjk;
  }
  const std::string output = busyCheck("stop-convert '" KESTREL_PATH "' " + q(config) + " " + q(out) + " '" +
                                       artefact("busy-stop-convert.png") + "' " + fonts);
  EXPECT_EQ(valueOf(output, "overlay while reading"), "yes") << output;
  // Long before the conversion would end (minutes): on an idle machine
  // the overlay goes within two seconds of the click, screenshots included;
  // the bound leaves room for a loaded one.
  expectStoppedInTime(output);
  EXPECT_EQ(valueOf(output, "errorbox"), "no") << output;
  EXPECT_EQ(valueOf(output, "tmp"), "0") << output;
  EXPECT_EQ(valueOf(output, "partial kits"), "0") << output;
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

// The stop is heard between two faces: a single face that takes long to
// read (the colour emoji font's pictures) holds it until it is read, so the
// folder holds links to the others.
TEST(XvfbBusy, StopEndsALongFolderReadAndTheWindowAnswers) {
  KESTREL_REQUIRE_WM();
  const QString noto = QStringLiteral("/usr/share/fonts/truetype/noto");
  KESTREL_REQUIRE_FONT(noto.toStdString());
  QTemporaryDir work;
  const QString folder = work.filePath(QStringLiteral("fonts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  int linked = 0;
  for (const QString& name : QDir(noto).entryList(QDir::Files, QDir::Name))
    if (!name.contains(QLatin1String("Emoji")) && QFile::link(noto + "/" + name, folder + "/" + name)) ++linked;
  ASSERT_GE(linked, 100);
  const QString config = work.filePath(QStringLiteral("config"));
  const std::string output =
      busyCheck("stop-read '" KESTREL_PATH "' " + q(config) + " '" + artefact("busy-stop-read.png") + "' " + q(folder));
  expectStoppedInTime(output);
  EXPECT_EQ(valueOf(output, "errorbox"), "no") << output;
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

// File -> Add Folder..., the folder's path typed in the dialog and Return:
// the dialog's completer list is still open at that moment. One click on
// stop must end the read: a list left open would take that click, and the
// read would run to its end (minutes). The folder holds links to installed
// fonts; by default a short read stopped a second in (a Release build reads
// its 150 fonts in about three), with KESTREL_LONG_TESTS=1 a read of a few
// hundred fonts stopped 40 s in.
TEST(XvfbBusy, FirstClickOnStopEndsAFolderReadFromTheDialog) {
  KESTREL_REQUIRE_WM();
  const bool longRead = testsupport::longTests();
  QTemporaryDir work;
  // The folder to read stands alone in the program's working folder.
  const QString folder = work.filePath(QStringLiteral("start/fonts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // The stop is heard between two faces.
  QStringList found = quickInstalledFonts({"*.ttf", "*.otf", "*.pfb"});
  if (!longRead && found.size() > 150) found = found.mid(0, 150);
  int linked = 0;
  for (const QString& file : std::as_const(found))
    if (QFile::link(file, folder + "/" + QFileInfo(file).fileName())) ++linked;
  if (linked < 100) GTEST_SKIP() << "fewer than 100 installed fonts to read (" << linked << ")";
  // A quick machine reads them all within 40 s: two copies of each (files
  // of their own, read again) keep the read going.
  if (longRead)
    for (const QString& copy : {QStringLiteral("copy1"), QStringLiteral("copy2")}) {
      ASSERT_TRUE(QDir(folder).mkdir(copy));
      for (const QString& file : std::as_const(found))
        QFile::copy(file, folder + "/" + copy + "/" + QFileInfo(file).fileName());
    }
  const QString config = work.filePath(QStringLiteral("config"));
  const std::string output = busyCheck("stop-add-folder '" KESTREL_PATH "' " + q(config) + " '" +
                                       artefact(longRead ? "busy-add-folder-long.png" : "busy-add-folder.png") +
                                       "' " + q(folder) + (longRead ? " 40" : " 1"));
  // The list was open when Return was pressed: the case this test is for.
  EXPECT_EQ(valueOf(output, "completer"), "yes") << output;
  // The read starts once the dialog has gone with its list.
  EXPECT_EQ(valueOf(output, "left open"), "0") << output;
  ASSERT_EQ(valueOf(output, "reading at click"), "yes") << output;
  expectStoppedInTime(output, kFirstClickBoundSeconds);
  EXPECT_EQ(valueOf(output, "errorbox"), "no") << output;
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

// How soon the overlay must come after the folder dialog's Return. A
// Release build shows it within a second; the sanitizers make everything the
// window does before it several times slower, and their bound is looser.
constexpr double kOverlayBoundSeconds = KESTREL_ASAN ? 5.0 : 1.0;

// Convert with a list of a few hundred fonts, most of which the package
// cache has let go: the folder dialog goes and the overlay with its stop
// button comes at once, before any font is read again; each font is read
// again only when its turn to be written comes, and one click on stop ends
// the conversion. The list is made here: copies of the installed Latin
// TrueType fonts, each a file of its own, taken in turn until there are
// 300 (together far more glyphs than the package cache keeps).
TEST(XvfbBusy, ConvertShowsTheOverlayAtOnceAndReadsEachFontInItsTurn) {
  KESTREL_REQUIRE_WM();
  QTemporaryDir work;
  const QString folder = work.filePath(QStringLiteral("fonts"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList found = quickInstalledFonts({"*.ttf"});
  ASSERT_FALSE(found.isEmpty());
  constexpr int kFonts = 300;
  for (int i = 0; i < kFonts; ++i) {
    const QString& file = found[i % found.size()];
    ASSERT_TRUE(QFile::copy(file, folder + "/" + QString::number(i) + "-" + QFileInfo(file).fileName())) << i;
  }
  const QString config = work.filePath(QStringLiteral("config"));
  const std::string output = busyCheck("convert-at-once '" KESTREL_PATH "' " + q(config) + " '" +
                                       artefact("busy-convert-at-once.png") + "' " + q(folder));
  EXPECT_EQ(valueOf(output, "targets"), std::to_string(kFonts)) << output;
  const std::string overlay = valueOf(output, "overlay after");
  ASSERT_FALSE(overlay.empty()) << output;
  ::testing::Test::RecordProperty("overlayAfterSeconds", overlay);
  EXPECT_LT(std::stod(overlay), kOverlayBoundSeconds) << output;
  EXPECT_EQ(valueOf(output, "dialog gone"), "yes") << output;
  expectStoppedInTime(output, kFirstClickBoundSeconds);
  const int written = std::stoi(valueOf(output, "written"));
  const int readAgain = std::stoi(valueOf(output, "read again"));
  // Stopped long before the end; no font was read again before its turn:
  // the turns taken are the fonts written and the one stopped.
  EXPECT_LT(written, kFonts) << output;
  EXPECT_LE(readAgain, written + 1) << output;
  EXPECT_EQ(valueOf(output, "errorbox"), "no") << output;
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

// Select All over the ten faces of a CJK collection, of which the package
// cache keeps two or three: a face is read again at most once (the
// program's own debug lines), off the window's thread, so that a click on
// the menu bar is answered while faces are still being read. The selection
// holds its fonts within the cache's bound: where the faces the cache kept
// fill it, none is read again.
TEST(XvfbBusy, SelectAllReadsEachFaceOnceAndTheWindowAnswers) {
  KESTREL_REQUIRE_WM();
  const std::string font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
  KESTREL_REQUIRE_FONT(font);
  QTemporaryDir work;
  const QString config = work.filePath(QStringLiteral("config"));
  const std::string output =
      busyCheck("select-all '" KESTREL_PATH "' " + q(config) + " '" + artefact("busy-select-all.png") + "' " + font);
  // Answered while the faces are read, within moments on any machine.
  const double menu = reportedSeconds(output, "menu after", "menuAfterSeconds");
  EXPECT_GE(menu, 0);
  EXPECT_LT(menu, kStopBoundSeconds) << output;
  const std::string all = valueOf(output, "reads in all");
  ASSERT_FALSE(all.empty()) << output;
  const int reads = std::stoi(all);
  EXPECT_LE(reads, 10) << output;
  EXPECT_EQ(valueOf(output, "most reads of a face"), reads > 0 ? "1" : "0") << output;
  // The menu opened before the last face was read: the reads held nothing.
  // (Where the cache kept all but one face, the one read is under way when
  // the menu opens, and the menu's time alone says so.)
  if (reads > 1) {
    EXPECT_LT(std::stoi(valueOf(output, "reads at menu")), reads) << output;
  }
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

// A colour font converted to OpenType TT: its own file is written first,
// then its colour companions (tens of megabytes); one click on stop while
// they are written ends the conversion within moments and leaves none of
// the font's files.
TEST(XvfbBusy, StopWhileColourCompanionsAreWrittenLeavesNothing) {
  KESTREL_REQUIRE_WM();
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoColorEmoji);
  QTemporaryDir work;
  const QString config = work.filePath(QStringLiteral("config"));
  const QString out = work.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  const std::string output = busyCheck("stop-companions '" KESTREL_PATH "' " + q(config) + " " + q(out) + " '" +
                                       artefact("busy-stop-companions.png") + "' " +
                                       testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(valueOf(output, "own file written"), "yes") << output;
  expectStoppedInTime(output, kFirstClickBoundSeconds);
  EXPECT_EQ(valueOf(output, "errorbox"), "no") << output;
  EXPECT_EQ(valueOf(output, "left"), "0") << output;
  EXPECT_EQ(valueOf(output, "answers"), "yes") << output;
}

TEST(XvfbBusy, ErrorBoxClosesByKeyAndByClick) {
  KESTREL_REQUIRE_WM();
  QTemporaryDir work;
  // The head of a real font: a file the loader refuses.
  const QString bad = work.filePath(QStringLiteral("Cut.ttf"));
  {
    QFile in(QString::fromUtf8(testsupport::fonts::kDejaVuSans));
    QFile file(bad);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
    file.write(in.read(900));
  }
  for (const char* how : {"escape", "return", "click"}) {
    SCOPED_TRACE(how);
    const QString config = work.filePath(QStringLiteral("config-") + QLatin1String(how));
    const std::string output = busyCheck("dialog '" KESTREL_PATH "' " + q(config) + " '" +
                                         artefact(std::string("busy-dialog-") + how + ".png") + "' " + q(bad) + " " +
                                         how);
    EXPECT_EQ(valueOf(output, "closed"), "yes") << output;
    EXPECT_EQ(valueOf(output, "running"), "yes") << output;
  }
}

}}  // namespace KESTREL_UNITY_ID

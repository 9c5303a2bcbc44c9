// Converting targets from the window: every profile's files, checked by
// ots-sanitize and fontTools; folders, subfolders, base names and clashes;
// refusals, failures, stops and the closing banner.

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/colourkit.h"
#include "app/mainwindow.h"
#include "appmodel/ctargetsource.h"
#include "appwidgets/progresswidget.h"
#include "model/font.h"
#include "opentype/export/exportoptions.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/thead.h"
#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Failures are the error box's "Save Error" and "Error" lines, and a skip
// when it shows one; the writers' notes (code pages derived, tables left
// out) never open it.
bool hasFailure(const QStringList& logs) {
  for (const QString& log : logs)
    for (const QString& line : log.split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String("Save Error")) || line.startsWith(QLatin1String("Error")) ||
          line.startsWith(QLatin1String("Skipped")))
        return true;
  return false;
}

using windowsupport::kFixtures;
const QString kTeams = QStringLiteral("/usr/share/fonts/X11/Type1/teams.pfb");
const QString kCantarellBold = QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf");

std::string q(const QString& path) { return "'" + path.toStdString() + "'"; }

class ConvertTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    windowsupport::freshSettings();
    window = std::make_unique<MainWindow>();
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    QDir(dir.path()).mkpath(QStringLiteral("in"));
    out = dir.filePath(QStringLiteral("out"));
    choose(3, 0);
    window->destinationFolder.setPath(out);
  }
  void TearDown() override {
    window.reset();
    if (!userDirs_.isEmpty()) QFile::remove(userDirs_);
  }

  // Points this run's desktop at a folder of the test's own; the setting is
  // removed with the test.
  QString useOwnDesktop() {
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    EXPECT_TRUE(QDir().mkpath(desktop));
    userDirs_ = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    QFile f(userDirs_);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << userDirs_.toStdString();
    f.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    return desktop;
  }

  QString in(const QString& name) const { return dir.filePath(QStringLiteral("in/") + name); }
  // An output folder holding only a file of the user's with these bytes.
  bool emptyOutputBut(const QString& name, const QByteArray& bytes) {
    QDir(out).removeRecursively();
    QFile user(out + "/" + name);
    return QDir().mkpath(out) && user.open(QIODevice::WriteOnly) && user.write(bytes) == bytes.size();
  }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList written(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  // An ASCII cut of DejaVu Sans, small enough for sanitizer runs.
  QString sans(const QString& name = QStringLiteral("DejaVuSans.ttf"), const char* psName = nullptr) {
    const QString path = in(name);
    const std::string command = kFixtures + "subset " + testsupport::fonts::kDejaVuSans + " " + q(path) +
                                (psName ? std::string(" '") + psName + "'" : std::string());
    EXPECT_EQ(testsupport::run(command).first, 0) << command;
    return path;
  }
  void read(const QStringList& paths) {
    windowsupport::ModalCloser closer;
    window->addSourcePaths(paths);
  }
  void choose(int destination, int organize) {
    window->destinationMode = destination;
    window->organizeMode = organize;
  }
  void profile(int position) { window->profileSelected(window->profileGroup->actions()[position]); }
  // A subset of Noto Color Emoji ("U+1F600,U+2764") read into the window
  // as Emoji.ttf; false when the font is not installed.
  bool readEmoji(const char* unicodes) {
    if (!QFileInfo::exists(QString::fromUtf8(testsupport::fonts::kNotoColorEmoji))) return false;
    const QString source = in(QStringLiteral("Emoji.ttf"));
    EXPECT_EQ(testsupport::run(std::string("/usr/bin/python3 -m fontTools.subset '") +
                               testsupport::fonts::kNotoColorEmoji + "' --unicodes=" + unicodes +
                               " --output-file=" + q(source) + " 2>&1")
                  .first,
              0);
    read({source});
    return true;
  }
  // Converts every target; the texts of the error boxes shown. The notes
  // of the conversion (shown on request only) are kept in `notes`.
  QStringList convert() {
    windowsupport::ModalCloser closer;
    window->on_actionConvert_Fonts_triggered();
    proposedLogPaths = closer.proposedPaths;
    notes = window->batchNotes;
    return closer.logs;
  }
  // The same, chosen from the File menu by clicks.
  QStringList convertFromMenu() {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    windowsupport::ModalCloser closer;
    EXPECT_TRUE(windowsupport::chooseFromMenu(*window, QStringLiteral("File"), window->actionConvert_Fonts));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->batchRunning() && !window->lastWrittenFile.isEmpty(); }, 60000));
    proposedLogPaths = closer.proposedPaths;
    notes = window->batchNotes;
    return closer.logs;
  }
  QString banner() const { return window->labelInfo->text(); }
  CTargetItem* target(int i) const { return window->model.targetList.value(i); }

  QTemporaryDir dir;
  QString out;
  std::unique_ptr<MainWindow> window;
  QString userDirs_;
  QStringList proposedLogPaths;
  QString notes;
};

TEST_F(ConvertTest, EveryProfileWritesFilesOthersRead) {
  ASSERT_TRUE(QFileInfo::exists(kTeams)) << "t1-teams";
  ASSERT_TRUE(QFileInfo::exists(kCantarellBold)) << "fonts-cantarell";
  ASSERT_TRUE(QFile::copy(kTeams, in(QStringLiteral("teams.pfb"))));
  QFile::copy(QStringLiteral("/usr/share/fonts/X11/Type1/teams.afm"), in(QStringLiteral("teams.afm")));
  // A sample of the OpenType font: every profile writes every glyph.
  const QString cantarell = windowsupport::sampleOf(kCantarellBold.toUtf8().constData());
  ASSERT_FALSE(cantarell.isEmpty());
  read({sans(), cantarell, in(QStringLiteral("teams.pfb"))});
  ASSERT_EQ(window->model.size(), 3);
  QStringList names;
  for (CTargetItem* t : window->model.targetList) names.append(t->postScriptName);

  struct Case {
    int profile;
    QStringList extensions;
  };
  const Case cases[] = {
      {1, {".ttf"}},
      {0, {".otf"}},
      {5, {".afm", ".inf", ".pfb", ".pfm"}},
      {6, {".afm", ".pfa"}},
      {3, {".css", ".eot", ".html", ".svg", ".ttf", ".woff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const QString folder = dir.filePath(QStringLiteral("profile%1").arg(c.profile));
    ASSERT_TRUE(QDir().mkpath(folder));
    window->destinationFolder.setPath(folder);
    profile(c.profile);
    const QStringList logs = convert();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    EXPECT_EQ(banner(), "3 fonts converted: ");
    EXPECT_FALSE(window->selectorResults->isHidden());
    EXPECT_EQ(window->selectorResults->text(), "Reveal results");
    EXPECT_EQ(window->resultsFolder, folder);
    EXPECT_EQ(QFileInfo(window->lastWrittenFile).path(), folder);

    QStringList expected;
    for (const QString& name : names)
      for (const QString& ext : c.extensions) expected.append(name + ext);
    expected.sort();
    ASSERT_EQ(written(folder), expected);

    std::string files;
    for (const QString& file : expected) files += " " + q(folder + "/" + file);
    const auto [status, text] = testsupport::run(kFixtures + "check" + files + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    for (const QString& file : expected) {
      SCOPED_TRACE(file.toStdString());
      const std::string path = (folder + "/" + file).toStdString();
      if (file.endsWith(".ttf") || file.endsWith(".otf")) {
        EXPECT_EQ(testsupport::run("ots-sanitize " + q(folder + "/" + file) + " >/dev/null 2>&1").first, 0);
        // The unique identifier ends with the program's tool id.
        EXPECT_NE(text.find(path + " tables="), std::string::npos) << text;
        const std::size_t line = text.find(path + " tables=");
        const std::string rest = text.substr(line, text.find('\n', line) - line);
        EXPECT_NE(rest.find("cmap,"), std::string::npos) << rest;
        EXPECT_TRUE(rest.size() > 14 && rest.compare(rest.size() - 14, 14, "KS4-4.0.1.5099") == 0) << rest;
      } else if (file.endsWith(".pfb") || file.endsWith(".pfa") || file.endsWith(".afm")) {
        const std::string name = QFileInfo(file).completeBaseName().toStdString();
        EXPECT_NE(text.find(path + " FontName=" + name), std::string::npos) << text;
      }
    }
    const std::string ttx = testsupport::run("/usr/bin/python3 -m fontTools.ttx -l " + q(folder + "/" + expected[0]) +
                                             " 2>&1").second;
    if (c.extensions[0] == ".ttf" || c.extensions[0] == ".otf") {
      EXPECT_NE(ttx.find("head"), std::string::npos) << ttx;
    }
  }
}

TEST_F(ConvertTest, ColourFontsGetTheirCompanions) {
  if (!readEmoji("U+1F600,U+2764")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Emoji");
  bool overlay = false;
  QTimer::singleShot(0, window.get(), [&] { overlay = window->progressWidget->isVisible(); });
  const QStringList logs = convert();
  // One font, but with pictures: the overlay is shown.
  EXPECT_TRUE(overlay);
  EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
  EXPECT_EQ(written(out), (QStringList{"Emoji-SVG.ttf", "Emoji-sbix.ttf", "Emoji.ttf"}));
  EXPECT_EQ(window->lastWrittenFile, out + "/Emoji.ttf");
  for (const QString& file : written(out))
    EXPECT_EQ(testsupport::run("ots-sanitize " + q(out + "/" + file) + " >/dev/null 2>&1").first, 0) << file.toStdString();
}

// The Type 1 texts are the same bytes whatever the user's locale (a decimal
// comma must not reach the program or its metrics).
TEST_F(ConvertTest, Type1TextsDoNotFollowTheLocale) {
  ASSERT_TRUE(QFile::copy(kTeams, in(QStringLiteral("teams.pfb"))));
  read({in(QStringLiteral("teams.pfb"))});
  ASSERT_EQ(window->model.size(), 1);
  profile(6);
  QStringList folders;
  for (const char* locale : {"de_DE.UTF-8", "C"}) {
    const QString folder = dir.filePath(QString::fromLatin1(locale));
    ASSERT_TRUE(QDir().mkpath(folder));
    window->destinationFolder.setPath(folder);
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    const std::locale savedCpp;
    if (!std::setlocale(LC_ALL, locale)) KESTREL_MISSING(std::string("the ") + locale + " locale");
    std::locale::global(std::locale(locale));
    convert();
    std::locale::global(savedCpp);
    std::setlocale(LC_ALL, savedC.c_str());
    folders.append(folder);
  }
  const QStringList files = written(folders[0]);
  ASSERT_EQ(files.size(), 2);
  ASSERT_EQ(written(folders[1]), files);
  // The creation date comes from the clock.
  const auto masked = [](std::string text) {
    const std::size_t at = text.find("%%CreationDate:");
    if (at != std::string::npos) text.erase(at, text.find('\r', at) - at);
    return text;
  };
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const std::string a = masked(testsupport::readFile((folders[0] + "/" + file).toStdString()));
    const std::string b = masked(testsupport::readFile((folders[1] + "/" + file).toStdString()));
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
  }
}

TEST_F(ConvertTest, ClashModes) {
  for (const char* name : {"Sans.ttf", "Sans.Bold.otf"}) {
    QFile f(out + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QDir(out).mkdir(QStringLiteral("Folder.ttf"));
  struct Case {
    int mode;
    const char* path;
    bool result;
    const char* becomes;
  };
  const Case cases[] = {
      // Rename: the first free number after the name, before its first point.
      {0, "Sans.ttf", true, "Sans1.ttf"},
      {0, "Sans.Bold.otf", true, "Sans1.Bold.otf"},
      {0, "New.ttf", true, "New.ttf"},
      {2, "Sans.ttf", false, "Sans.ttf"},
      {2, "Other.ttf", true, "Other.ttf"},
      {1, "Sans.ttf", true, "Sans.ttf"},
      // A folder is never replaced.
      {1, "Folder.ttf", true, "Folder1.ttf"},
      // A name this conversion took already is renamed in every mode.
      {1, "Sans.ttf", true, "Sans2.ttf"},
      {2, "New.ttf", true, "New1.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    window->overwriteMode = c.mode;
    window->resetLog();
    QString path = out + "/" + c.path;
    EXPECT_EQ(window->uniqueOutputPath(path), c.result);
    EXPECT_EQ(path, out + "/" + c.becomes);
    // Only a skip is logged.
    EXPECT_EQ(window->log.str().empty(), c.result) << window->log.str();
  }
}

TEST_F(ConvertTest, RenameCountsOnAndNamesWrittenInTheBatchAreTaken) {
  read({sans()});
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Sans");
  convert();
  convert();
  convert();
  EXPECT_EQ(written(out), (QStringList{"Sans.ttf", "Sans1.ttf", "Sans2.ttf"}));

  // Three faces of one collection beside their source, overwriting: each
  // face gets its own file, and a second run replaces the same three.
  const QString three = dir.filePath(QStringLiteral("three"));
  ASSERT_TRUE(QDir().mkpath(three));
  const QString a = sans(QStringLiteral("a.ttf"), "FaceA");
  const QString b = sans(QStringLiteral("b.ttf"), "FaceB");
  const QString c = sans(QStringLiteral("c.ttf"), "FaceC");
  ASSERT_EQ(testsupport::run(kFixtures + "collection " + q(three + "/Three.ttc") + " " + q(a) + " " + q(b) + " " +
                             q(c))
                .first,
            0);
  window = std::make_unique<MainWindow>();
  read({three + "/Three.ttc"});
  ASSERT_EQ(window->model.size(), 3);
  choose(1, 0);
  window->overwriteMode = 1;
  for (int run = 0; run < 2; ++run) {
    const QStringList logs = convert();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    // No results link beside the sources; the colon leads to the notes.
    EXPECT_EQ(banner(), window->batchNotes.isEmpty() ? "3 fonts converted" : "3 fonts converted: ");
    EXPECT_TRUE(window->selectorResults->isHidden());
    EXPECT_EQ(written(three), (QStringList{"Three.ttc", "Three.ttf", "Three1.ttf", "Three2.ttf"}));
  }

  // Skipping an existing file writes nothing and says so: the user's
  // choice, a note, no error box.
  window->overwriteMode = 2;
  const QStringList logs = convert();
  EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
  EXPECT_TRUE(notes.contains("Skipped: " + three + "/Three.ttf exists")) << notes.toStdString();
  EXPECT_EQ(banner(), "None of 3 fonts converted: ");
}

// The kit and the colour companions are named from the output path cut at
// its first point: "Demo.Bold" and "Demo.Regular" both write "Demo.*", and
// a user's "Demo.ttf" is one of those names. Each mode settles the clash on
// the names really written: no target writes over another's files, Skip
// replaces nothing of the user's, and each skip is named in the log.
TEST_F(ConvertTest, FilesNamedFromTheCutPathClashAsWritten) {
  read({sans(QStringLiteral("Bold.ttf")), sans(QStringLiteral("Regular.ttf"))});
  ASSERT_EQ(window->model.size(), 2);
  target(0)->postScriptName = QStringLiteral("Demo.Bold");
  target(1)->postScriptName = QStringLiteral("Demo.Regular");
  profile(3);
  const QStringList kit{".css", ".eot", ".html", ".svg", ".ttf", ".woff"};
  const auto kitOf = [&](const QString& base) {
    QStringList files;
    for (const QString& extension : kit) files.append(base + extension);
    return files;
  };
  const QByteArray mine = "the user's own file";

  struct Case {
    int mode;
    QStringList bases;  // whose kits are written, in target order
    int skips;
    const char* banner;
  };
  const Case cases[] = {
      {2, {}, 2, "None of 2 fonts converted: "},
      {1, {"Demo", "Demo1"}, 0, "2 fonts converted: "},
      {0, {"Demo1", "Demo2"}, 0, "2 fonts converted: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(emptyOutputBut(QStringLiteral("Demo.ttf"), mine));
    window->overwriteMode = c.mode;
    convert();  // a skip is a note, not an error
    EXPECT_EQ(banner(), c.banner);

    QStringList expected;
    for (const QString& base : c.bases) expected += kitOf(base);
    if (!expected.contains("Demo.ttf")) expected.append("Demo.ttf");
    expected.sort();
    EXPECT_EQ(written(out), expected);
    // Each kit is its own target's: its style sheet names that font.
    for (qsizetype i = 0; i < c.bases.size(); ++i) {
      const std::string css = testsupport::readFile((out + "/" + c.bases[i] + ".css").toStdString());
      const std::string id = target(int(i))->postScriptName.toStdString();
      EXPECT_NE(css.find("Webfont: " + id + " "), std::string::npos) << css;
      // One id on both sides: the style sheet's link into the SVG font and
      // the SVG font's own.
      EXPECT_NE(css.find(".svg#" + id + "')"), std::string::npos) << css;
      const std::string svg = testsupport::readFile((out + "/" + c.bases[i] + ".svg").toStdString());
      EXPECT_NE(svg.find("<font id=\"" + id + "\">"), std::string::npos) << svg.substr(0, 400);
    }
    if (!c.bases.contains("Demo")) {
      EXPECT_EQ(contents(out + "/Demo.ttf"), mine);
    }
    EXPECT_EQ(notes.count("Skipped: " + out + "/Demo.ttf exists"), c.skips) << notes.toStdString();
  }
}

TEST_F(ConvertTest, ColourCompanionsClashAsWritten) {
  if (!readEmoji("U+1F600")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(window->model.size(), 1);
  window->model.addCopy(*target(0));
  ASSERT_EQ(window->model.size(), 2);
  target(0)->postScriptName = QStringLiteral("Emoji.A");
  target(1)->postScriptName = QStringLiteral("Emoji.B");
  profile(1);
  const QByteArray mine = "the user's own file";

  struct Case {
    int mode;
    QStringList files;  // every file in the folder afterwards
    int skips;
  };
  const Case cases[] = {
      // The user's companion name blocks both fonts.
      {2, {"Emoji-SVG.ttf"}, 2},
      // The first font replaces it; the second is not let write over the
      // first's companions.
      {1, {"Emoji-SVG.ttf", "Emoji-sbix.ttf", "Emoji.A.ttf", "Emoji1-SVG.ttf", "Emoji1-sbix.ttf", "Emoji1.B.ttf"}, 0},
      {0,
       {"Emoji-SVG.ttf", "Emoji1-SVG.ttf", "Emoji1-sbix.ttf", "Emoji1.A.ttf", "Emoji2-SVG.ttf", "Emoji2-sbix.ttf",
        "Emoji2.B.ttf"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(emptyOutputBut(QStringLiteral("Emoji-SVG.ttf"), mine));
    window->overwriteMode = c.mode;
    convert();
    EXPECT_EQ(written(out), c.files);
    EXPECT_EQ(contents(out + "/Emoji-SVG.ttf") == mine, c.mode != 1);
    EXPECT_EQ(notes.count("Skipped: " + out + "/Emoji-SVG.ttf exists"), c.skips) << notes.toStdString();
  }
}

// A colour companion that cannot be written is an error of its font, which
// then does not count as converted; the other companions are still written.
TEST_F(ConvertTest, AColourCompanionNotWrittenIsAnErrorOfItsFont) {
  if (!readEmoji("U+1F600")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Emoji");
  profile(1);
  // A folder holds the name the SVG companion is written under first.
  ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/Emoji-SVG.ttf.tmp")));
  const QStringList errors = convert();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(target(0)->fullName + QStringLiteral(":\n"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("Not written: ") + out + QStringLiteral("/Emoji-SVG.ttf")))
      << errors[0].toStdString();
  // The font's own file is written, and the banner says so: written, not
  // converted.
  EXPECT_EQ(banner(), QStringLiteral("One font written without all its colour companions: "));
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Emoji.ttf")));
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Emoji-sbix.ttf")));
}

// Disabled until a conversion has written something; the banner's link
// fades with it; the File menu reveals the results of the last conversion for as long as the window lives. Chosen from the menu once
// the banner is gone, the entry opens the results folder (here, with no file
// manager to start, a message names it).
TEST_F(ConvertTest, TheFileMenuRevealsTheLastResults) {
  read({sans()});
  EXPECT_TRUE(window->menuFile->actions().contains(window->actionReveal_Results));
  // Before any conversion there is nothing to reveal.
  window->show();
  ASSERT_TRUE(windowsupport::activate(window.get()));
  window->updateActions();
  EXPECT_FALSE(window->actionReveal_Results->isEnabled());
  EXPECT_FALSE(windowsupport::chooseFromMenu(*window, QStringLiteral("File"), window->actionReveal_Results));
  convert();
  ASSERT_FALSE(written(out).isEmpty());
  window->beginExpirationHide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->bannerAnimation->state() == QAbstractAnimation::Stopped; }, 30000));
  window->updateActions();
  EXPECT_TRUE(window->actionReveal_Results->isEnabled());

  ASSERT_TRUE(windowsupport::activate(window.get()));
  const testsupport::NoBrowser noBrowser;
  windowsupport::MessageAnswer answer;
  ASSERT_TRUE(windowsupport::chooseFromMenu(*window, QStringLiteral("File"), window->actionReveal_Results));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 15000));
  EXPECT_TRUE(answer.said.endsWith(QLatin1Char('\n') + QFileInfo(out).absoluteFilePath())) << answer.said.toStdString();
}

// Stopped while its colour companions are written (its own file is
// written by then), a font leaves none of its files: nothing stays on the
// disk that the banner does not count.
TEST_F(ConvertTest, StopDuringTheColourCompanionsLeavesNoneOfTheFontsFiles) {
  if (!readEmoji("U+1F600,U+2764")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Emoji");
  profile(1);
  window->show();
  bool ownFileAtClick = false;
  // Written beside its name, it waits there for its companions.
  windowsupport::DuringBatch stop([&] { return QFileInfo::exists(out + QStringLiteral("/Emoji.ttf.tmp")); },
                                  [&] {
                                    ownFileAtClick = true;
                                    windowsupport::clickThroughWindow(window->progressWidget->buttonStop);
                                  });
  const QStringList errors = convert();
  ASSERT_TRUE(ownFileAtClick);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(written(out).isEmpty()) << written(out).join(' ').toStdString();
  EXPECT_EQ(banner(), QStringLiteral("Stopped: No font converted: "));
  EXPECT_TRUE(notes.contains(QStringLiteral("Not written: the conversion was stopped"))) << notes.toStdString();
}

// Overwrite mode, stopped while the last companion is written: the user's
// files of the font's names, its own and a companion's, are as they were,
// as the banner says.
TEST_F(ConvertTest, StopDuringTheColourCompanionsLeavesTheUsersFilesAsTheyWere) {
  // Faces enough that the sbix writer reports progress while it works.
  if (!readEmoji("U+1F600-1F64F")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Emoji");
  profile(1);
  window->overwriteMode = 1;
  const QStringList users = {QStringLiteral("Emoji-SVG.ttf"), QStringLiteral("Emoji.ttf")};
  for (const QString& name : users) {
    QFile old(out + QLatin1Char('/') + name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  window->show();
  bool sbixAtClick = false;
  windowsupport::DuringBatch stop(
      [&] { return !QDir(out).entryList({QStringLiteral("Emoji-sbix.ttf*")}, QDir::Files).isEmpty(); },
      [&] {
        sbixAtClick = true;
        windowsupport::clickThroughWindow(window->progressWidget->buttonStop);
      });
  convert();
  ASSERT_TRUE(sbixAtClick);
  EXPECT_EQ(written(out), users);
  for (const QString& name : users) EXPECT_EQ(contents(out + QLatin1Char('/') + name), "old") << name.toStdString();
  EXPECT_EQ(banner(), QStringLiteral("Stopped: No font converted: "));
}

// A colour font of several thousand glyphs: the pictures of its sbix
// companion are drawn one glyph after another, seconds in all, and the
// window hears Stop among them: a click there ends the font before the
// companion's writer begins, and nothing of the font stays.
TEST_F(ConvertTest, StopWhileTheSbixPicturesAreDrawnEndsTheFontThere) {
  const QString source = in(QStringLiteral("Colr.ttf"));
  ASSERT_EQ(testsupport::run(kFixtures + "colr " + testsupport::fonts::kDejaVuSans + " " + q(source)).first, 0);
  read({source});
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Colr");
  profile(1);
  window->show();
  // The SVG and COLR companions are written, under their names or beside
  // them, and nothing is being written: the sbix pictures are being drawn.
  const auto drawing = [&] {
    const QDir folder(out);
    const auto both = [&](const QString& suffix) {
      return folder.exists("Colr-SVG.ttf" + suffix) && folder.exists("Colr-COLR.ttf" + suffix);
    };
    return (both(QString()) || both(QStringLiteral(".tmp"))) && !folder.exists(QStringLiteral("Colr-COLR.ttf.tmp.tmp"));
  };
  // The second time the window answers in that state: the first may be
  // the pause between two companions.
  int answers = 0;
  QStringList atClick;
  windowsupport::DuringBatch stop([&] { return drawing() && ++answers == 2; },
                                  [&] {
                                    atClick = written(out);
                                    windowsupport::clickThroughWindow(window->progressWidget->buttonStop);
                                  });
  const QStringList errors = convert();
  ASSERT_FALSE(atClick.isEmpty());
  EXPECT_TRUE(atClick.filter(QStringLiteral("sbix")).isEmpty()) << atClick.join(' ').toStdString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(written(out).isEmpty()) << written(out).join(' ').toStdString();
  EXPECT_EQ(banner(), QStringLiteral("Stopped: No font converted: "));
}

// The companions' colour tables take a picture per glyph: their writers
// report how far they are and stop when asked to, leaving no companion.
TEST_F(ConvertTest, ColourTablesReportProgressAndStop) {
  if (!readEmoji("U+1F600,U+2764")) KESTREL_MISSING(testsupport::fonts::kNotoColorEmoji);
  std::optional<ku::Package> package = target(0)->package();
  ASSERT_TRUE(package);
  const ku::Options::OpenType options = ot::optionsForProfile(false, package->font->sourceKind, false);
  std::ostringstream log;
  int colourCalls = 0;
  const bool ok = kit::writeColourCompanions(*package, out + QStringLiteral("/Emoji"), options, log,
                                                  [&](int stage, int) {
                                                    if (stage == ot::FontFile::kColourProgressStage) ++colourCalls;
                                                    return colourCalls > 0;
                                                  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(colourCalls, 1);
  EXPECT_TRUE(written(out).isEmpty()) << written(out).join(' ').toStdString();
}

// A font the package cache let go is read again and prepared as it was
// when it was added (standard glyphs, kerning as layout tables): the same
// conversion before and after gives the same font, table for table.
TEST_F(ConvertTest, FontReadAgainAfterEvictionConvertsAlike) {
  ASSERT_TRUE(QFileInfo::exists(kTeams)) << "t1-teams";
  ASSERT_TRUE(QFile::copy(kTeams, in(QStringLiteral("teams.pfb"))));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/X11/Type1/teams.afm"), in(QStringLiteral("teams.afm"))));
  read({in(QStringLiteral("teams.pfb"))});
  ASSERT_EQ(window->model.size(), 1);
  // The same stamp in both files; the real clock again afterwards.
  struct FixedClock {
    std::function<std::time_t()> saved = std::exchange(ot::tHead::clock, [] { return std::time_t(1700000000); });
    ~FixedClock() { ot::tHead::clock = saved; }
  } fixedClock;
  const std::size_t glyphs = target(0)->package()->font->glyphs.size();

  for (int p : {1, 0}) {
    SCOPED_TRACE(p);
    profile(p);
    QStringList folders;
    for (const char* when : {"cached", "read-again"}) {
      const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(when).arg(p));
      ASSERT_TRUE(QDir().mkpath(folder));
      window->destinationFolder.setPath(folder);
      if (folders.size() == 1) {
        QCache<unsigned, ku::Package>& cache = CTargetSource::packageCache();
        cache.setMaxCost(1);
        cache.setMaxCost(CTargetSource::kCacheMaxCost);
        ASSERT_FALSE(cache.contains(target(0)->source.packageId));
        windowsupport::CountingReader counter;
        convert();
        EXPECT_EQ(counter.reads, 1);
        EXPECT_EQ(target(0)->package()->font->glyphs.size(), glyphs);
      } else {
        convert();
      }
      folders.append(folder);
    }
    const QStringList files = written(folders[0]);
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(written(folders[1]), files);
    // Whole fonts as text; a source without a date of its own is dated
    // when it is read, so the creation date (and the checksum over it) is
    // the one field that may differ.
    const auto dump = [&](const QString& folder) {
      const std::string text =
          testsupport::run("/usr/bin/python3 -m fontTools.ttx -q -o - " + q(folder + "/" + files[0]) + " 2>&1").second;
      std::string kept;
      std::size_t from = 0;
      while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        if (line.find("<created value=") == std::string::npos && line.find("<checkSumAdjustment") == std::string::npos)
          kept += line + '\n';
        from = end + 1;
      }
      return kept;
    };
    const std::string cached = dump(folders[0]);
    const std::string again = dump(folders[1]);
    // Kerning from the metrics file became GPOS both times.
    EXPECT_NE(cached.find("<GPOS>"), std::string::npos);
    EXPECT_TRUE(cached == again);
  }
}

// The overlay of a conversion is decided from what the targets know (more
// than one target, a font of over 3 000 glyphs, a colour font): a font the
// package cache let go of is read again only when its turn to be written
// comes, under the overlay.
TEST_F(ConvertTest, FontsLetGoAreReadAgainEachInItsTurnUnderTheOverlay) {
  const QString many = in(QStringLiteral("Many.ttf"));
  ASSERT_EQ(testsupport::run(kFixtures + "glyphs 3001 " + q(many)).first, 0);
  QStringList five;
  for (int i = 1; i <= 5; ++i)
    five.append(sans(QStringLiteral("Sans%1.ttf").arg(i), ("Sans-" + std::to_string(i)).c_str()));
  struct Case {
    const char* name;
    QStringList fonts;
  };
  std::vector<Case> cases = {{"five fonts", five}, {"3001 glyphs", {many}}};
  const QString emoji = in(QStringLiteral("Emoji.ttf"));
  if (QFileInfo::exists(QString::fromUtf8(testsupport::fonts::kNotoColorEmoji))) {
    ASSERT_EQ(testsupport::run(std::string("/usr/bin/python3 -m fontTools.subset '") +
                               testsupport::fonts::kNotoColorEmoji + "' --unicodes=U+1F600 --output-file=" +
                               q(emoji) + " 2>&1")
                  .first,
              0);
    cases.push_back({"colour", {emoji}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    window = std::make_unique<MainWindow>();
    choose(3, 0);
    window->destinationFolder.setPath(out);
    read(c.fonts);
    ASSERT_EQ(window->model.size(), c.fonts.size());
    QCache<unsigned, ku::Package>& cache = CTargetSource::packageCache();
    cache.setMaxCost(1);
    cache.setMaxCost(CTargetSource::kCacheMaxCost);
    // Whether the overlay was up at each read, and which target's turn it was.
    std::vector<std::pair<bool, int>> reads;
    windowsupport::CountingReader counter(
        [&] { reads.emplace_back(window->progressWidget->isVisible(), window->progressCount); });
    const QStringList logs = convert();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(c.fonts.size()));
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_TRUE(reads[i].first) << "read " << i;
      EXPECT_EQ(reads[i].second, static_cast<int>(i) + 1) << "read " << i;
    }
  }
}

TEST_F(ConvertTest, SubfoldersAndCleanNames) {
  read({sans()});
  ASSERT_EQ(window->model.size(), 1);
  CTargetItem* t = target(0);
  // A file holding the subfolder's name, and the first numbered name too.
  for (const char* name : {"Sans", "Sans_01"}) {
    QFile f(out + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  struct Case {
    int organize;
    const char* postScriptName;
    const char* group;
    const char* file;
  };
  const Case cases[] = {
      {2, "Sans-Bold", "G", "Sans_02/Sans-Bold.ttf"},
      {2, "-Bold", "G", "-Bold/-Bold.ttf"},
      {2, "Serif", "G", "Serif/Serif.ttf"},
      {1, "Mono-Oblique", "Mono Group", "Mono Group/Mono-Oblique.ttf"},
      {0, "Plain-Regular", "G", "Plain-Regular.ttf"},
      // Names from inside a font never leave the destination, nor make a
      // hidden file; a name with nothing left is "Untitled".
      {2, "../../pwn", "G", "_.._pwn/_.._pwn.ttf"},
      {1, "x\\y", "..", "Untitled/x_y.ttf"},
      {0, "..", "G", "Untitled.ttf"},
      {0, "tab\there", "G", "tab here.ttf"},
      {2, ".hidden-Bold", "G", "hidden/hidden-Bold.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postScriptName);
    t->postScriptName = QString::fromUtf8(c.postScriptName);
    t->sgn = QString::fromUtf8(c.group);
    choose(3, c.organize);
    const QStringList logs = convert();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(out + "/" + c.file).isFile()) << written(out).join(' ').toStdString();
    EXPECT_EQ(window->lastWrittenFile, out + "/" + c.file);
  }
  EXPECT_EQ(written(dir.path()), (QStringList{"in", "out"}));

  // Cleaning, unit by unit.
  EXPECT_EQ(MainWindow::cleanPathComponent(QStringLiteral("a/b\\c")), "a_b_c");
  EXPECT_EQ(MainWindow::cleanPathComponent(QStringLiteral(".")), "");
  EXPECT_EQ(MainWindow::cleanPathComponent(QString::fromUtf8("nul\0x\x7f", 6)), "nulx");
  EXPECT_EQ(MainWindow::cleanPathComponent(QStringLiteral("...")), "");
  EXPECT_EQ(MainWindow::cleanPathComponent(QString::fromUtf8(".\x7f")), "");
  EXPECT_EQ(MainWindow::cleanPathComponent(QStringLiteral(" ..x.y")), "x.y");
  const QString emoji = QString::fromUtf8("\U0001F600").repeated(60);
  const QString capped = MainWindow::cleanPathComponent(emoji);
  EXPECT_LE(capped.toUtf8().size(), 150);
  EXPECT_EQ(capped, QString::fromUtf8("\U0001F600").repeated(37));
  // A cut never leaves a blank at the end of the name.
  const QString words = QStringLiteral("x").repeated(148) + QStringLiteral("  Bold Italic");
  EXPECT_EQ(MainWindow::cleanPathComponent(words), QStringLiteral("x").repeated(148));
}

// Every name of a file or folder the conversion makes, below `folder`.
QStringList namesBelow(const QString& folder) {
  QStringList names;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names.append(QFileInfo(it.next()).fileName());
  return names;
}

// What a name shows of each character it may hold, written out one by one:
// the control characters (C0, DEL, C1) go, but those that stand for white
// space become a blank; the format characters (bidi marks, embeddings,
// overrides and isolates, the zero-width space, word joiner, soft hyphen,
// byte order mark, tag characters), the line and paragraph separators and
// the default-ignorable code points (Hangul fillers, variation selectors) go
// too.
const struct {
  char32_t character;
  const char* shown;
} kShownCharacters[] = {
    {0x0001, ""},   // C0: start of heading
    {0x001B, ""},   // C0: escape
    {0x001F, ""},   // C0: unit separator
    {0x0009, " "},  // tab
    {0x000A, " "},  // line feed
    {0x000D, " "},  // carriage return
    {0x007F, ""},   // DEL
    {0x0080, ""},   // C1: the first
    {0x0085, " "},  // C1: next line
    {0x009B, ""},   // C1: control sequence introducer
    {0x009F, ""},   // C1: the last
    {0x202A, ""},   // left-to-right embedding
    {0x202E, ""},   // right-to-left override
    {0x2066, ""},   // left-to-right isolate
    {0x2069, ""},   // pop directional isolate
    {0x200E, ""},   // left-to-right mark
    {0x061C, ""},   // Arabic letter mark
    {0x200B, ""},   // zero-width space
    {0xFEFF, ""},   // byte order mark
    {0x2028, ""},   // line separator
    {0x2029, ""},   // paragraph separator
    {0x2060, ""},   // word joiner
    {0x00AD, ""},   // soft hyphen
    {0x3164, ""},   // Hangul filler
    {0xFFA0, ""},   // halfwidth Hangul filler
    {0xFE0F, ""},   // variation selector 16
    {0xE0041, ""},  // tag Latin capital letter A
    {0xE007F, ""},  // cancel tag
};

// No character of the table above that a name never shows.
void expectNothingHidden(const QString& name) {
  for (const auto& c : kShownCharacters)
    if (*c.shown == '\0') {
      EXPECT_FALSE(name.contains(QStringView(QChar::fromUcs4(c.character))))
          << name.toStdString() << " holds U+" << std::hex << unsigned{c.character};
    }
}

// A font whose family names hold nothing printable (the web-font kit of
// Roboto Condensed in fonts-roboto-fontface: family "." and a DEL, its
// PostScript name one DEL) or are empty is listed as "Untitled" (a family
// taken from its PostScript name when it has one), and its files and
// folders are named as its name table is: never a hidden entry, never a
// control character, and the note says what each name became. A family of
// every character of the table above, each between two letters, is listed
// and written as the table says.
TEST_F(ConvertTest, AFontWithoutAPrintableFamilyIsUntitledOnDiskAndInside) {
  struct Case {
    std::string family;
    std::string fullName;
    std::string postScriptName;  // as the fixture takes them, escaped
    std::string listed;          // the family the list shows and the font gets
  };
  std::vector<Case> cases = {
      {".\\x7f", ".\\x7f", "\\x7f", "Untitled"},
      {"", "", "Sans\\x01-Bold", "Sans"},
      {"\\t\\x85", "", "", "Untitled"},
      // Bidi overrides, zero-width space, byte order mark and the line and
      // paragraph separators are no more part of a name than controls are.
      {"\\u202e\\u200b\\ufeff", "", "", "Untitled"},
      {"\\u202eSans\\u2028", "", "Sans-Bold", "Sans"},
      // Word joiner, soft hyphen, Hangul filler and tag characters show as
      // nothing: such a family is no name, not a blank one.
      {"\\u2060\\u00ad\\u3164\\U000e0041\\U000e007f", "\\u2060", "", "Untitled"},
  };
  Case every{"", "", "Every-Bold", ""};
  // Letters alone between them: a backslash would change what the escapes say.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYabcdefghijklmnopqrstuvwxy";
  auto letter = letters.begin();
  for (const auto& c : kShownCharacters) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, "\\U%08x", unsigned{c.character});
    every.family += std::string(1, *letter) + escaped;
    every.listed += std::string(1, *letter++) + c.shown;
  }
  every.family += "Z";
  every.listed += "Z";
  cases.push_back(every);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + std::string(" / ") + c.postScriptName);
    const QString source = in(QStringLiteral("Nameless%1.ttf").arg(++n));
    ASSERT_EQ(testsupport::run(kFixtures + "named " + q(source) + " '" + c.family + "' '" + c.fullName + "' '" +
                               c.postScriptName + "'")
                  .first,
              0);
    window = std::make_unique<MainWindow>();
    window->destinationFolder.setPath(out);
    read({source});
    ASSERT_EQ(window->model.size(), 1);
    const CTargetItem* t = target(0);
    const QString listed = QString::fromStdString(c.listed);
    EXPECT_EQ(t->tfn, listed);
    for (const QString& name : {t->tfn, t->sgn, t->tsn, t->fullName, t->postScriptName}) {
      EXPECT_FALSE(name.isEmpty());
      expectNothingHidden(name);
      EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
    }
    // The note of the reading says what the names became.
    EXPECT_TRUE(window->batchNotes.contains(QStringLiteral("family ")))
        << window->batchNotes.toStdString();
    EXPECT_TRUE(window->batchNotes.contains(QStringLiteral(" written as \"%1\"").arg(listed)))
        << window->batchNotes.toStdString();

    for (int organize : {1, 2}) {
      SCOPED_TRACE(organize);
      QDir(out).removeRecursively();
      QDir().mkpath(out);
      choose(3, organize);
      const QStringList logs = convert();
      EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
      for (const QString& name : namesBelow(out)) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        expectNothingHidden(name);
      }
      // The folder is the family, the file the PostScript name: the same
      // names as the font holds.
      QString folder = organize == 1 ? t->sgn : t->postScriptName;
      if (organize == 2 && folder.indexOf(QLatin1Char('-')) > 0) folder.truncate(folder.indexOf(QLatin1Char('-')));
      const QString file = out + "/" + folder + "/" + t->postScriptName + ".ttf";
      ASSERT_TRUE(QFileInfo(file).isFile()) << namesBelow(out).join(' ').toStdString();
      const auto [status, records] = testsupport::run(kFixtures + "names " + q(file));
      ASSERT_EQ(status, 0) << records;
      EXPECT_EQ(records.find("\\x"), std::string::npos) << records;
      EXPECT_EQ(records.find("\\t"), std::string::npos) << records;
      EXPECT_EQ(records.find("\\u"), std::string::npos) << records;
      EXPECT_NE(records.find("3 1 " + c.listed + "\n"), std::string::npos) << records;
      EXPECT_NE(records.find("3 6 " + t->postScriptName.toStdString() + "\n"), std::string::npos) << records;
      if (organize == 1) {
        EXPECT_NE(records.find("3 1 " + folder.toStdString() + "\n"), std::string::npos) << records;
      }
    }
  }
}

// A font read twice (the same file added again) or two different fonts
// without names are two Regulars of one weight: the font listed first keeps
// its slot, the other goes to a numbered styling group of its own, and
// neither is written as Bold (name ID 2, fsSelection, macStyle) at weight
// 400. Converted from the File menu, as a user does.
TEST_F(ConvertTest, ASecondRegularOfTheSameWeightMakesNoFontBold) {
  const QString nameless1 = in(QStringLiteral("Nameless1.ttf"));
  const QString nameless2 = in(QStringLiteral("Nameless2.ttf"));
  for (const QString& path : {nameless1, nameless2})
    ASSERT_EQ(testsupport::run(kFixtures + "named " + q(path) + " '' '' ''").first, 0);
  const QString copied = sans();
  const struct {
    const char* what;
    QStringList first, second;
  } cases[] = {
      {"the same file added again", {copied}, {copied}},
      {"two nameless fonts", {nameless1}, {nameless2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window = std::make_unique<MainWindow>();
    window->destinationFolder.setPath(out);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    choose(3, 0);
    read(c.first);
    read(c.second);
    ASSERT_EQ(window->model.size(), 2);
    const CTargetItem* listed = target(0)->sgn.endsWith(QLatin1String(" 2")) ? target(1) : target(0);
    const CTargetItem* other = listed == target(0) ? target(1) : target(0);
    EXPECT_EQ(listed->slv, 0);
    EXPECT_EQ(other->slv, 0);
    EXPECT_EQ(other->sgn, listed->sgn + QStringLiteral(" 2"));

    const QStringList logs = convertFromMenu();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    ASSERT_EQ(written(out).size(), 2) << written(out).join(' ').toStdString();
    for (const QString& file : written(out)) {
      SCOPED_TRACE(file.toStdString());
      const auto [status, text] = testsupport::run(
          "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
          "print(f['OS/2'].usWeightClass, f['OS/2'].fsSelection & 0x21, f['head'].macStyle & 1, "
          "f['name'].getDebugName(2))\" " +
          q(out + "/" + file));
      ASSERT_EQ(status, 0) << text;
      EXPECT_EQ(text, "400 0 0 Regular\n");
    }
  }
}

// A PostScript name longer than 63 characters is cut to 63 on every road:
// the sfnt's name ID 6, the Type 1 FontName, the metrics files and the file
// named after it agree, and the note says the name was too long.
TEST_F(ConvertTest, ALongPostScriptNameIsCutAlikeOnEveryRoad) {
  const std::string longName = "Kestrel" + std::string(80, 'X');  // 87 characters
  const std::string cut = longName.substr(0, 63);
  read({sans(QStringLiteral("Long.ttf"), longName.c_str())});
  ASSERT_EQ(window->model.size(), 1);
  const struct {
    int profile;
    QStringList extensions;
  } cases[] = {
      {1, {".ttf"}},
      {5, {".afm", ".inf", ".pfb", ".pfm"}},
      {6, {".afm", ".pfa"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    window->lastWrittenFile.clear();
    profile(c.profile);
    const QStringList logs = convertFromMenu();
    EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
    QStringList expected;
    for (const QString& ext : c.extensions) expected.append(QString::fromStdString(cut) + ext);
    ASSERT_EQ(written(out), expected);
    EXPECT_TRUE(notes.contains(QStringLiteral("PostScript name is too long (87 characters, at most 63)")))
        << notes.toStdString();
    for (const QString& file : expected) {
      SCOPED_TRACE(file.toStdString());
      if (file.endsWith(".ttf")) {
        const std::string records = testsupport::run(kFixtures + "names " + q(out + "/" + file)).second;
        EXPECT_NE(records.find("3 6 " + cut + "\n"), std::string::npos) << records;
      } else if (file.endsWith(".pfb") || file.endsWith(".pfa") || file.endsWith(".afm")) {
        const std::string path = (out + "/" + file).toStdString();
        const std::string text = testsupport::run(kFixtures + "check " + q(out + "/" + file) + " 2>&1").second;
        EXPECT_NE(text.find(path + " FontName=" + cut + " "), std::string::npos) << text;
      }
    }
  }
}

TEST_F(ConvertTest, GlyphCountLimitOfThePostScriptFormats) {
  for (int n : {10000, 10001})
    ASSERT_EQ(testsupport::run(kFixtures + "glyphs " + std::to_string(n) + " " +
                               q(in(QStringLiteral("Many%1.ttf").arg(n))))
                  .first,
              0);
  read({in(QStringLiteral("Many10000.ttf")), in(QStringLiteral("Many10001.ttf"))});
  ASSERT_EQ(window->model.size(), 2);
  // Named by their glyph counts (the list made the two names unique its own way).
  for (CTargetItem* t : window->model.targetList)
    t->postScriptName = QStringLiteral("Many-%1").arg(t->package()->font->glyphs.size());
  for (int p : {1, 0, 5}) {
    SCOPED_TRACE(p);
    profile(p);
    const QStringList logs = convert();
    const QString refusal = QStringLiteral(
        "Save Error: Font Many-10001 has too many glyphs to be saved in specified format. Please use the OpenType "
        "TT (.ttf) profile instead.");
    if (p == 1) {
      EXPECT_FALSE(hasFailure(logs)) << logs.join('\n').toStdString();
      EXPECT_EQ(banner(), "2 fonts converted: ");
      EXPECT_TRUE(QFileInfo::exists(out + "/Many-10001.ttf"));
    } else {
      ASSERT_EQ(logs.size(), 1);
      EXPECT_TRUE(logs[0].contains(refusal)) << logs[0].toStdString();
      EXPECT_EQ(banner(), "1 of 2 fonts converted: ");
      EXPECT_FALSE(QFileInfo::exists(out + "/Many-10001" + (p == 0 ? ".otf" : ".pfb")));
      EXPECT_TRUE(QFileInfo::exists(out + "/Many-10000" + (p == 0 ? ".otf" : ".pfb")));
      // The writing log is proposed in the results folder.
      ASSERT_EQ(proposedLogPaths.size(), 1);
      EXPECT_TRUE(proposedLogPaths[0].startsWith(out + "/Kestrel_Writing_Errors_"));
      EXPECT_TRUE(proposedLogPaths[0].endsWith(".log"));
    }
  }
}

TEST_F(ConvertTest, StopAtTheFirstProgressCallLeavesNothing) {
  read({sans()});
  ASSERT_EQ(window->model.size(), 1);
  for (int p : {1, 0, 5, 6}) {
    SCOPED_TRACE(p);
    profile(p);
    // The overlay is up (as in a batch), and its stop button was pressed.
    window->showProgress(2, true);
    window->stopRequested = true;
    window->resetLog();
    EXPECT_FALSE(window->writeTarget(target(0)));
    window->progressWidget->hide();
    EXPECT_TRUE(written(out).isEmpty()) << written(out).join(' ').toStdString();
  }
}

TEST_F(ConvertTest, NamesTakenByFoldersWriteNothing) {
  read({sans()});
  ASSERT_EQ(window->model.size(), 1);
  target(0)->postScriptName = QStringLiteral("Sans");
  window->model.addCopy(*target(0));
  ASSERT_EQ(window->model.size(), 2);
  QDir folder(out);
  folder.mkdir(QStringLiteral("Sans.ttf"));
  for (int n = 1; n <= 999; ++n) folder.mkdir(QStringLiteral("Sans%1.ttf").arg(n));
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    window->overwriteMode = mode;
    const QStringList logs = convert();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].count("Skipped: no free file name for " + out + "/Sans.ttf"), 2) << logs[0].toStdString();
    EXPECT_EQ(banner(), "None of 2 fonts converted: ");
  }
}

TEST_F(ConvertTest, FontWithoutSourceGoesToTheDesktop) {
  const QString desktop = useOwnDesktop();
  ASSERT_EQ(MainWindow::desktopFolder(), desktop);

  read({sans()});
  ASSERT_EQ(window->model.size(), 1);
  std::optional<ku::Package> package = target(0)->package();
  ASSERT_TRUE(package);
  // As a font an effect made: no file behind it.
  const std::string source = package->font->path;
  package->font->path.clear();
  choose(1, 0);
  const QStringList logs = convert();
  // Written after all: a note, no error box.
  EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
  EXPECT_TRUE(notes.contains("has no source file; it is written to " + desktop)) << notes.toStdString();
  EXPECT_EQ(written(desktop), QStringList{target(0)->postScriptName + ".ttf"});

  choose(2, 0);
  EXPECT_FALSE(hasFailure(convert()));
  EXPECT_EQ(window->resultsFolder, desktop);
  EXPECT_EQ(banner(), "One font converted: ");
  EXPECT_EQ(written(desktop).size(), 2);
  package->font->path = source;
}

TEST_F(ConvertTest, ScreenshotWithShiftControlAlt) {
  const QString desktop = useOwnDesktop();
  read({sans()});
  // The three keys are held while Convert runs: only the list's picture is
  // written.
  const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  QTest::keyPress(window.get(), Qt::Key_Alt, held);
  window->on_actionConvert_Fonts_triggered();
  QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
  EXPECT_TRUE(written(out).isEmpty());
  const QStringList shots = written(desktop);
  ASSERT_EQ(shots.size(), 1);
  EXPECT_TRUE(shots[0].startsWith("Kst ScreenShot ")) << shots[0].toStdString();
  EXPECT_TRUE(shots[0].endsWith(".svg"));
  EXPECT_EQ(testsupport::run("xmllint --noout " + q(desktop + "/" + shots[0])).first, 0);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

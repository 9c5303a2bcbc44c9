// The real program on an X server (Xvfb): the window with two fonts, as a
// screenshot, the first-run note on an empty settings folder, and the update
// check at start-up against a feed on 127.0.0.1.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"
#include "windowsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

std::string check(const std::string& args) {
  const std::string command = "'" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x800x24 -- /usr/bin/python3 '" +
                              std::string(KESTREL_WINDOW_TESTS_DIR) + "/window_check.py' " + args + " 2>&1";
  return testsupport::run(command).second;
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& lead) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(lead, 0) == 0) lines.push_back(line.substr(lead.size()));
  return lines;
}

TEST(Xvfb, WindowShowsTwoFonts) {
  KESTREL_REQUIRE_XVFB();
  QTemporaryDir config;
  ASSERT_TRUE(windowsupport::writeAcceptedNote(config.path()));
  const std::string shot = config.filePath(QStringLiteral("shot.png")).toStdString();
  const std::string out = check("screenshot '" KESTREL_PATH "' '" + config.path().toStdString() + "' '" + shot +
                                "' " + testsupport::fonts::kDejaVuSans +
                                " /usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf");
  EXPECT_EQ(linesStarting(out, "title "), std::vector<std::string>{"Kestrel 4"}) << out;
  // One styling-group box per font, each 194 × 230, on its family panel.
  const std::vector<std::string> boxes = linesStarting(out, "box ");
  ASSERT_EQ(boxes.size(), 2u) << out;
  for (const std::string& box : boxes) {
    std::istringstream in(box);
    int x, y, w, h;
    in >> x >> y >> w >> h;
    EXPECT_EQ(w, 194) << box;
    EXPECT_EQ(h, 230) << box;
  }
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT")) QFile::copy(QString::fromStdString(shot), keep);
}

// The 35 URW Type 1 fonts, named one by one: group boxes in icon view; after
// Ctrl+2, rows in group bands (white for a family's first group, every URW
// family being one group) and no box left. They are read from their PFB
// copies, which have no AFM beside them: the kerning an AFM brings would
// cost more to prepare than the rest of the test and is not what it looks at.
TEST(Xvfb, IconViewThenListViewOfTheUrwFonts) {
  KESTREL_REQUIRE_XVFB();
  QTemporaryDir config;
  ASSERT_TRUE(windowsupport::writeAcceptedNote(config.path()));
  std::string fonts;
  const QStringList names = QDir(QString::fromUtf8(testsupport::fonts::kUrwType1Folder))
                                .entryList({QStringLiteral("*.t1")}, QDir::Files, QDir::Name);
  ASSERT_EQ(names.size(), 35);
  const std::string pfbFolder = std::filesystem::path(testsupport::fonts::kNimbusSansPfb).parent_path().string();
  for (const QString& name : names) {
    const std::string pfb = pfbFolder + "/" + QFileInfo(name).completeBaseName().toStdString() + ".pfb";
    ASSERT_TRUE(std::filesystem::exists(pfb)) << pfb;
    fonts += " '" + pfb + "'";
  }
  const std::string icon = config.filePath(QStringLiteral("icon.png")).toStdString();
  const std::string list = config.filePath(QStringLiteral("list.png")).toStdString();
  const std::string command = "'" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x800x24 -- /usr/bin/python3 '" +
                              std::string(KESTREL_WINDOW_TESTS_DIR) + "/view_check.py' '" KESTREL_PATH "' '" +
                              config.path().toStdString() + "' '" + icon + "' '" + list + "'" + fonts + " 2>&1";
  const std::string out = testsupport::run(command).second;
  EXPECT_EQ(linesStarting(out, "fonts read "), std::vector<std::string>{"35"}) << out;

  // Icon view: boxes of 194 × 230, one column, one above the other.
  const std::vector<std::string> boxes = linesStarting(out, "icon box ");
  ASSERT_GE(boxes.size(), 2u) << out;
  int left = -1, lastTop = -1;
  for (const std::string& box : boxes) {
    std::istringstream in(box);
    int x, y, w, h;
    in >> x >> y >> w >> h;
    EXPECT_EQ(w, 194) << box;
    EXPECT_EQ(h, 230) << box;
    if (left < 0) left = x;
    EXPECT_EQ(x, left) << box;
    if (lastTop >= 0) { EXPECT_GT(y, lastTop + 230) << box; }
    lastTop = y;
  }

  // List view: the boxes are gone; bands of whole 28-pixel rows (the last
  // one may be cut by the view's edge), each a family's only group.
  EXPECT_EQ(linesStarting(out, "list boxes "), std::vector<std::string>{"0"}) << out;
  const std::vector<std::string> bands = linesStarting(out, "list row ");
  ASSERT_GE(bands.size(), 5u) << out;
  int rows = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    std::istringstream in(bands[i]);
    int y, h;
    std::string colour;
    in >> y >> h >> colour;
    EXPECT_EQ(colour, "white") << bands[i];
    if (i + 1 < bands.size()) {
      EXPECT_EQ(h % 28, 0) << bands[i];
      rows += h / 28;
    }
  }
  EXPECT_GE(rows, 12) << out;
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT")) {
    QFile::copy(QString::fromStdString(icon), QString::fromUtf8(keep) + QStringLiteral(".icon.png"));
    QFile::copy(QString::fromStdString(list), QString::fromUtf8(keep) + QStringLiteral(".list.png"));
  }
}

TEST(Xvfb, DecliningTheNoteEndsTheProgram) {
  KESTREL_REQUIRE_XVFB();
  QTemporaryDir config;
  const std::string out = check("note '" KESTREL_PATH "' '" + config.path().toStdString() + "'");
  EXPECT_EQ(linesStarting(out, "window before note "), std::vector<std::string>{"yes"}) << out;
  EXPECT_EQ(linesStarting(out, "exit "), std::vector<std::string>{"0"}) << out;
  // The defaults were written before the note; the update switch never is.
  QSettings settings(config.filePath(QStringLiteral("Marwick/Kestrel4.conf")), QSettings::IniFormat);
  for (const char* key : {"previewTextLong", "previewTextShort", "iconTextIcon", "iconTextList", "defaultProfile",
                          "defaultDestination", "defaultOrganize", "overwriteDestination"})
    EXPECT_TRUE(settings.contains(QLatin1String(key))) << key;
  EXPECT_FALSE(settings.contains(QStringLiteral("checkUpdates")));
  EXPECT_FALSE(settings.contains(QStringLiteral("noteAccepted")));
}

// The silent check after start-up: a newer release in the feed opens the
// update window over the main window; the program's own version opens
// nothing. Each run asks the feed once.
TEST(Xvfb, StartUpShowsANewerVersionOnly) {
  KESTREL_REQUIRE_XVFB();
  for (const char* version : {"4.0.2", "4.0.1"}) {
    SCOPED_TRACE(version);
    const bool newer = std::string(version) != "4.0.1";
    QTemporaryDir config;
    const std::string shot = config.filePath(QStringLiteral("update.png")).toStdString();
    const std::string out =
        check("update '" KESTREL_PATH "' '" + config.path().toStdString() + "' '" + shot + "' " + version);
    EXPECT_EQ(linesStarting(out, "requests "), std::vector<std::string>{"1"}) << out;
    EXPECT_EQ(linesStarting(out, "update window "), std::vector<std::string>{newer ? "yes" : "no"}) << out;
    if (newer) {
      const std::vector<std::string> size = linesStarting(out, "update size ");
      ASSERT_EQ(size.size(), 1u) << out;
      std::istringstream in(size[0]);
      int w = 0, h = 0;
      in >> w >> h;
      EXPECT_GT(w, 300) << out;
      EXPECT_GT(h, 150) << out;
    }
    if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
      QFile::copy(QString::fromStdString(shot), QString::fromUtf8(keep) + QStringLiteral(".update-") +
                                                     QString::fromLatin1(version) + QStringLiteral(".png"));
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

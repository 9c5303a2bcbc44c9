// The real program on an X server (Xvfb): the window with two fonts, as a
// screenshot, and the first-run note on an empty settings folder.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"
#include "windowsupport.h"

namespace {

// Runs window_check.py on a virtual X server of its own (-a picks a free display number) and hands
// back the text of the run. With stderr merged in, a Python traceback lands in that text, which
// the tests print when an expectation fails. `args` goes into the shell command as it stands, so
// callers quote their paths.
std::string check(const std::string& args) {
  const std::string command = "xvfb-run -a -s '-screen 0 1280x800x24' /usr/bin/python3 '" +
                              std::string(KESTREL_WINDOW_TESTS_DIR) + "/window_check.py' " + args + " 2>&1";
  return testsupport::run(command).second;
}

// Gives the rest of each line that begins with `lead`, in output order: "title Kestrel 4" with
// "title " yields "Kestrel 4". rfind from position 0 can match only at the line's start. Comparing
// the result with a one-element list therefore also checks that the line came exactly once.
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
  QDir(config.path()).mkpath(QStringLiteral("Marwick"));
  QFile conf(config.filePath(QStringLiteral("Marwick/Kestrel4.conf")));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("[General]\nnoteAccepted=1\n");
  // Closing flushes the buffered text, so the program started below finds the note accepted.
  conf.close();
  const std::string shot = config.filePath(QStringLiteral("shot.png")).toStdString();
  const std::string out = check("screenshot '" KESTREL_PATH "' '" + config.path().toStdString() + "' '" + shot +
                                "' " + testsupport::fonts::kDejaVuSans +
                                " /usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf");
  EXPECT_EQ(linesStarting(out, "title "), std::vector<std::string>{"Kestrel 4"}) << out;
  // One styling-group box per font, each 194 × 230, on its family panel.
  const std::vector<std::string> boxes = linesStarting(out, "box ");
  // Fatal, because the loop below would pass without checking anything if no box was reported.
  ASSERT_EQ(boxes.size(), 2u) << out;
  for (const std::string& box : boxes) {
    std::istringstream in(box);
    // The position is read only to reach the size: "10 20 194 230" gives w = 194 and h = 230.
    int x, y, w, h;
    in >> x >> y >> w >> h;
    EXPECT_EQ(w, 194) << box;
    EXPECT_EQ(h, 230) << box;
  }
  // Copied before `config` goes out of scope and removes the folder with the shot. QFile::copy
  // does not replace an existing file.
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT")) QFile::copy(QString::fromStdString(shot), keep);
}

TEST(Xvfb, DecliningTheNoteEndsTheProgram) {
  KESTREL_REQUIRE_XVFB();
  // Left empty, unlike in the test above, so that the program meets its first run.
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
  // Declining must not be stored as acceptance.
  EXPECT_FALSE(settings.contains(QStringLiteral("noteAccepted")));
}

}  // namespace

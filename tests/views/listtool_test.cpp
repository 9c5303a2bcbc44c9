// kestrel-gui-dev list over the 35 URW base fonts: the picture is read back
// by colour and size, the SVG checked with xmllint.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr const char* kType1Folder = "/usr/share/fonts/X11/Type1/";
const char* const kUrwFonts[] = {
    "C059-BdIta",           "C059-Bold",           "C059-Italic",
    "C059-Roman",           "D050000L",            "NimbusMonoPS-Bold",
    "NimbusMonoPS-BoldItalic", "NimbusMonoPS-Italic", "NimbusMonoPS-Regular",
    "NimbusRoman-Bold",     "NimbusRoman-BoldItalic", "NimbusRoman-Italic",
    "NimbusRoman-Regular",  "NimbusSans-Bold",     "NimbusSans-BoldItalic",
    "NimbusSans-Italic",    "NimbusSans-Regular",  "NimbusSansNarrow-Bold",
    "NimbusSansNarrow-BoldOblique", "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Regular",
    "P052-Bold",            "P052-BoldItalic",     "P052-Italic",
    "P052-Roman",           "StandardSymbolsPS",   "URWBookman-Demi",
    "URWBookman-DemiItalic", "URWBookman-Light",   "URWBookman-LightItalic",
    "URWGothic-Book",       "URWGothic-BookOblique", "URWGothic-Demi",
    "URWGothic-DemiOblique", "Z003-MediumItalic",
};

const QColor kGroup(100, 100, 100);
const QColor kFamily(60, 60, 60);

struct Listed {
  int code = -1;
  // Family name and its count of styling groups, in view order.
  std::vector<std::pair<QString, int>> families;
};

// One run of the tool over the fonts (they are read once) writing each of
// the (mode, file) outputs; what it printed for each, in their order.
std::vector<Listed> list(const std::vector<std::pair<QString, QString>>& outputs) {
  std::string command = std::string(KESTREL_GUI_DEV_PATH) + " list";
  for (const char* name : kUrwFonts) command += std::string(" ") + kType1Folder + name + ".pfb";
  command += " --width 800 --mode " + outputs[0].first.toStdString() + " -o '" + outputs[0].second.toStdString() + "'";
  for (std::size_t i = 1; i < outputs.size(); ++i)
    command += " --also " + outputs[i].first.toStdString() + " '" + outputs[i].second.toStdString() + "'";
  const auto [code, out] = testsupport::run(command + " 2>/dev/null");
  std::vector<Listed> listed;
  for (const QString& line : QString::fromStdString(out).split('\n')) {
    // Each output's line ("FILE WxH families N targets M") comes before its families.
    for (std::size_t i = 0; i < outputs.size(); ++i)
      if (line.startsWith(outputs[i].second + " ") && listed.size() == i) listed.push_back({code, {}});
    if (!line.startsWith("family ") || listed.empty()) continue;
    const qsizetype at = line.lastIndexOf(" groups ");
    listed.back().families.emplace_back(line.mid(7, at - 7), line.mid(at + 8).toInt());
  }
  listed.resize(outputs.size());
  return listed;
}

// Vertical runs of one colour in a column: (first row, length, colour).
struct ColourRun {
  int top, length;
  QColor colour;
};
std::vector<ColourRun> columnRuns(const QImage& image, int x) {
  std::vector<ColourRun> runs;
  for (int y = 0; y < image.height(); ++y) {
    const QColor c = image.pixelColor(x, y);
    if (!runs.empty() && runs.back().colour == c)
      ++runs.back().length;
    else
      runs.push_back({y, 1, c});
  }
  return runs;
}

// Group boxes: a left edge of group colour against the family background
// for most of a box's height (its rounded corners shorten it). The height
// is read down the gap between the two tile columns, the width along the
// grey row between the name band and the tiles.
std::vector<QRect> findBoxes(const QImage& image) {
  std::vector<QRect> boxes;
  const int w = image.width(), h = image.height();
  for (int x = 1; x + 97 < w; ++x) {
    int run = 0;
    for (int y = 0; y <= h; ++y) {
      if (y < h && image.pixelColor(x, y) == kGroup && image.pixelColor(x - 1, y) == kFamily) {
        ++run;
        continue;
      }
      if (run >= 200) {
        int top = y - run / 2, bottom = top;
        while (top > 0 && image.pixelColor(x + 97, top - 1) != kFamily) --top;
        while (bottom + 1 < h && image.pixelColor(x + 97, bottom + 1) != kFamily) ++bottom;
        int right = x;
        while (right + 1 < w && image.pixelColor(right + 1, top + 26) == kGroup) ++right;
        boxes.push_back(QRect(QPoint(x, top), QPoint(right, bottom)));
      }
      run = 0;
    }
  }
  return boxes;
}

TEST(ListTool, UrwBaseFontsInIconAndListMode) {
  KESTREL_REQUIRE_FONT(std::string(kType1Folder) + "NimbusSans-Regular.pfb");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  const QString iconPng = dir.filePath("icon.png");
  const QString listPng = dir.filePath("list.png");
  const QString svg = dir.filePath("list.svg");
  const std::vector<Listed> outputs = list({{"icon", iconPng}, {"list", listPng}, {"icon", svg}});
  const Listed& icon = outputs[0];
  ASSERT_EQ(icon.code, 0);
  ASSERT_GE(icon.families.size(), 10u);
  int groups = 0;
  for (const auto& f : icon.families) {
    EXPECT_GE(f.second, 1) << f.first.toStdString();
    groups += f.second;
  }
  const QImage image(iconPng);
  ASSERT_EQ(image.width(), 800);
  // One name row per family: grey runs of the row's height at the right
  // edge, where no box reaches.
  int rows = 0;
  for (const ColourRun& r : columnRuns(image, 795))
    if (r.colour == kGroup && r.length >= 29 && r.length <= 32) ++rows;
  EXPECT_EQ(rows, static_cast<int>(icon.families.size()));
  // One box of the group colour, 194 × 230, per styling group.
  const std::vector<QRect> boxes = findBoxes(image);
  EXPECT_EQ(static_cast<int>(boxes.size()), groups);
  for (const QRect& b : boxes) {
    EXPECT_EQ(b.size(), QSize(194, 230)) << b.x() << "," << b.y();
  }

  // List mode: after each name row the rows of its groups alternate white
  // and light blue-grey, starting with white.
  const Listed& rowsListed = outputs[1];
  ASSERT_EQ(rowsListed.code, 0);
  ASSERT_EQ(rowsListed.families.size(), icon.families.size());
  const QImage listImage(listPng);
  ASSERT_FALSE(listImage.isNull());
  std::vector<QColor> sequence;
  for (const ColourRun& r : columnRuns(listImage, 797))
    if (r.length >= 20) sequence.push_back(r.colour);
  size_t at = 0;
  for (const auto& f : rowsListed.families) {
    ASSERT_LT(at, sequence.size());
    EXPECT_EQ(sequence[at++], kGroup) << f.first.toStdString();
    for (int g = 0; g < f.second; ++g) {
      ASSERT_LT(at, sequence.size());
      EXPECT_EQ(sequence[at++], g % 2 ? QColor(240, 243, 245) : QColor(Qt::white)) << f.first.toStdString() << g;
    }
  }
  EXPECT_EQ(at, sequence.size());

  // The SVG is well-formed XML naming every family, without the UI font's
  // private name.
  ASSERT_EQ(outputs[2].code, 0);
  EXPECT_EQ(outputs[2].families, icon.families);
  EXPECT_EQ(testsupport::run("xmllint --noout '" + svg.toStdString() + "' 2>&1").first, 0);
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_FALSE(bytes.contains(".Lucida Grande UI"));
  for (const auto& f : icon.families) EXPECT_TRUE(bytes.contains(f.first.toUtf8())) << f.first.toStdString();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

// The targets' sample pictures: their sizes at two zooms for an OpenType,
// a Type 1 and a bitmap font (through kestrel-gui-dev sample), rendering
// them again after the sample texts change, and paintSample's colour and
// transform.
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "appmodel/uizoom.h"
#include "io/parser.h"
#include "io/preparefont.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Judges by alpha alone, so it only suits pictures with a transparent ground: alpha 129 counts,
// 128 does not, and the colour is ignored. A picture that failed to load has no size and gives 0.
int inkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
  return n;
}

// A bitmap font: one page with a filled square, drawn for A and g.
std::string writeBitmapFont(const QString& folder) {
  QImage page(32, 32, QImage::Format_ARGB32);
  page.fill(Qt::transparent);
  // Fills x 4 to 19 and y 4 to 23, the 16 by 20 rectangle that both char lines of the descriptor
  // name; change the two together.
  for (int y = 4; y < 24; ++y)
    for (int x = 4; x < 20; ++x) page.setPixel(x, y, qRgba(0, 0, 0, 255));
  page.save(folder + "/page.png");
  const std::string descriptor =
      "info face=\"Blocks\" size=32\ncommon lineHeight=32 base=26 scaleW=32 scaleH=32 pages=1\n"
      "page id=0 file=\"page.png\"\nchars count=2\n"
      "char id=65 x=4 y=4 width=16 height=20 xoffset=0 yoffset=6 xadvance=18 page=0 chnl=15\n"
      "char id=103 x=4 y=4 width=16 height=20 xoffset=0 yoffset=6 xadvance=18 page=0 chnl=15\n";
  const std::string path = (folder + "/blocks.txt").toStdString();
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the path is used.
  std::ofstream(path) << descriptor;
  return path;
}

TEST(TargetSample, PicturesOfThreeKindsOfFontAtTwoZooms) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  KESTREL_REQUIRE_FONT("/usr/share/fonts/X11/Type1/teams.pfb");
  QTemporaryDir folder;
  const std::string bitmap = writeBitmapFont(folder.path());
  for (const std::string& font : {std::string(testsupport::fonts::kDejaVuSans),
                                  std::string("/usr/share/fonts/X11/Type1/teams.pfb"), bitmap}) {
    // Both zooms from one run (the font is read once).
    const std::string out = folder.path().toStdString() + "/s";
    // Each font writes to the same s1 and s2 names, so the status check must stop the test before
    // pictures left by the previous font are measured. 2>&1 puts the tool's error text into output
    // for the failure message.
    const auto [status, output] = sfnt_fixture::run(std::string(KESTREL_GUI_DEV_PATH) + " sample '" + font + "' -o '" +
                                                    out + "1.png' --zoom 1 --also 2 '" + out + "2.png' 2>&1");
    ASSERT_EQ(status, 0) << output;
    for (int zoom : {1, 2}) {
      const QImage icon(folder.path() + QString("/s%1-icon.png").arg(zoom));
      const QImage list(folder.path() + QString("/s%1-list.png").arg(zoom));
      EXPECT_EQ(icon.size(), QSize(80 * zoom, 80 * zoom)) << font;
      EXPECT_EQ(list.size(), QSize(120 * zoom, 28 * zoom)) << font;
      // The minimum grows with the area: more than 20 inked pixels at zoom 1, more than 80 at zoom
      // 2.
      EXPECT_GT(inkPixels(icon), 20 * zoom * zoom) << font;
      EXPECT_GT(inkPixels(list), 10 * zoom * zoom) << font;
    }
  }
}

ku::Package readFont(const char* path) {
  io::Parser loader(path);
  io::ImportOptions options;
  loader.parse(&options);
  // Copied out because the loader ends with this function; the same options serve parsing and
  // preparing.
  ku::Package package = loader.packages().at(0);
  io::prepareFont(&package, &options);
  return package;
}

TEST(TargetSample, NewTextsGiveNewPicturesAndPaintSampleTakesColourAndTransform) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  setUiZoom(1);
  const ku::Package font = readFont(testsupport::fonts::kDejaVuSans);
  CModel model;
  model.targetList.append(new CTargetItem(&font, nullptr, "DejaVu Sans", "", "", "", "", "", "", 0));
  model.targetList.append(new CTargetItem(&font, nullptr, "DejaVu Sans", "", "", "", "", "", "Two", 0));
  const QImage before = model.targetList[0]->source.iconImage.toImage();
  EXPECT_EQ(model.targetList[1]->source.iconImage.toImage(), before);  // the same shared text
  QSettings().setValue("iconTextIcon", "W");
  QSettings().setValue("iconTextList", "Wm");
  EXPECT_EQ(CTargetSource::iconText(), "Ag");  // read once, kept until forgotten
  // The settings already hold "W" here, yet iconText() still gave the kept "Ag"; renderImages is
  // what makes the texts be read anew.
  model.renderImages();
  EXPECT_EQ(CTargetSource::iconText(), "W");
  for (CTargetItem* target : model.targetList) {
    EXPECT_NE(target->source.iconImage.toImage(), before);
    EXPECT_EQ(target->source.iconImage.size(), QSize(80, 80));
  }
  QSettings().remove("iconTextIcon");
  QSettings().remove("iconTextList");
  // Removing the keys is not enough: the kept "W" would stay in use for later tests in this
  // process.
  CTargetSource::forgetSampleTexts();

  // paintSample: the colour, and the painter's world transform (scaled 2x
  // the ink is twice as wide).
  auto inkWidth = [&](double scale) {
    QImage image(600, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    CTargetItem::paintSample(model.targetList[0], &painter, "HH", QColor(0, 0, 255), 40);
    painter.end();
    // Starting values beyond the opposite edges let the first inked pixel set both; with no ink
    // the width would be -600 and the blue check fails.
    int left = 600, right = -1, blue = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 600; ++x) {
        const QRgb p = image.pixel(x, y);
        // Pure blue has a grey value of 39 and passes as ink; white and pale edge pixels are left
        // out.
        if (qGray(p) > 200) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        blue += p == qRgb(0, 0, 255);
      }
    EXPECT_GT(blue, 50);
    return right - left + 1;
  };
  const int one = inkWidth(1);
  const int two = inkWidth(2);
  // Smoothed edges can shift the measured width by a pixel or so: a width of 50 may become 98 to
  // 102.
  EXPECT_NEAR(two, 2 * one, 2);
  qDeleteAll(model.targetList);
  model.targetList.clear();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

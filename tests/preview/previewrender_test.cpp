// What the preview draws, from kestrel-gui-dev render: against hb-view's
// rendering of the same text, the metric lines and kerning band of large
// sizes, and under Xvfb a three-font Arabic preview set flush right.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  void add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

int darkness(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
  return 255 - qGray(image.pixel(x, y));
}

// Ink: pixels darker than half grey. The word's box, and a box per run of
// inked columns (the glyphs, where they do not touch).
struct Ink {
  Box word;
  std::vector<Box> glyphs;

  explicit Ink(const QImage& image) {
    std::vector<Box> columns(image.width());
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (darkness(image, x, y) > 127) {
          word.add(x, y);
          columns[x].add(x, y);
        }
    Box run;
    for (int x = 0; x <= image.width(); ++x) {
      const bool inked = x < image.width() && !columns[x].empty();
      if (inked) {
        run.add(x, columns[x].top);
        run.add(x, columns[x].bottom);
      } else if (!run.empty()) {
        glyphs.push_back(run);
        run = Box();
      }
    }
  }
};

std::string quote(const std::string& text) { return "'" + text + "'"; }

// Renders the text with kestrel-gui-dev and hb-view at 48 px and compares
// ink boxes (aligned on the first ink column and the first glyph's bottom,
// which stands on the baseline) and the mean difference over the word.
void compareWithHbView(const char* font, const std::string& text, bool perGlyph) {
  QTemporaryDir folder;
  const std::string ours = folder.path().toStdString() + "/ours.png";
  const std::string theirs = folder.path().toStdString() + "/theirs.png";
  auto [status, output] = sfnt_fixture::run(std::string(KESTREL_GUI_DEV_PATH) + " render " + quote(font) +
                                            " --text " + quote(text) + " --size 48 -o " + quote(ours) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  std::tie(status, output) = sfnt_fixture::run("LANG=C.UTF-8 LC_ALL=C.UTF-8 hb-view --font-size=48 --margin=0 -o " +
                                               quote(theirs) + " " + quote(font) + " " + quote(text) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  const QImage a(QString::fromStdString(ours));
  const QImage b(QString::fromStdString(theirs));
  const Ink inkA(a);
  const Ink inkB(b);
  ASSERT_FALSE(inkA.word.empty());
  ASSERT_FALSE(inkB.word.empty());
  ASSERT_FALSE(inkA.glyphs.empty());
  const int dx = inkB.word.left - inkA.word.left;
  const int dy = inkB.glyphs.front().bottom - inkA.glyphs.front().bottom;
  auto near = [&](const Box& p, const Box& q) {
    return std::abs(p.left + dx - q.left) <= 1 && std::abs(p.right + dx - q.right) <= 1 &&
           std::abs(p.top + dy - q.top) <= 1 && std::abs(p.bottom + dy - q.bottom) <= 1;
  };
  EXPECT_TRUE(near(inkA.word, inkB.word)) << font;
  if (perGlyph) {
    ASSERT_EQ(inkA.glyphs.size(), inkB.glyphs.size());
    for (std::size_t i = 0; i < inkA.glyphs.size(); ++i) EXPECT_TRUE(near(inkA.glyphs[i], inkB.glyphs[i])) << i;
  }
  double sum = 0;
  long n = 0;
  for (int y = inkB.word.top - 2; y <= inkB.word.bottom + 2; ++y)
    for (int x = inkB.word.left - 2; x <= inkB.word.right + 2; ++x, ++n)
      sum += std::abs(darkness(a, x - dx, y - dy) - darkness(b, x, y));
  EXPECT_LT(sum / n / 255.0, 0.03) << font;
}

TEST(PreviewRendering, AgreesWithHbView) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSans);
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSansDevanagari);
  compareWithHbView(testsupport::fonts::kNotoSans, "Hamburgefonstiv", true);
  // The pre-base vowel sign stands left of its consonant, as hb-view has it.
  compareWithHbView(testsupport::fonts::kNotoSansDevanagari, "\u0915\u093f", false);
}

TEST(PreviewRendering, MetricLinesFrom128PixelsAndAKerningBand) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  QTemporaryDir folder;
  auto render = [&](int size) {
    const std::string out = folder.path().toStdString() + "/av" + std::to_string(size) + ".png";
    const auto [status, output] =
        sfnt_fixture::run(std::string(KESTREL_GUI_DEV_PATH) + " render " + quote(testsupport::fonts::kDejaVuSans) +
                          " --text AV --size " + std::to_string(size) + " --width 700 -o " + quote(out) + " 2>&1");
    EXPECT_EQ(status, 0) << output;
    return QImage(QString::fromStdString(out));
  };
  // The baseline runs dotted to the right edge, far from the glyphs: grey
  // pixels there only with metric lines.
  auto greyOnTheRight = [](const QImage& image) {
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() - 100; x < image.width() - 20; ++x) grey += qGray(image.pixel(x, y)) < 250;
    return grey;
  };
  // The band: a bluish tint between A and V.
  auto bluish = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += qBlue(p) > qRed(p) + 3 && qRed(p) > 200;
      }
    return n;
  };
  const QImage small = render(127);
  const QImage metric = render(128);
  const QImage large = render(150);
  EXPECT_EQ(greyOnTheRight(small), 0);
  EXPECT_GT(greyOnTheRight(metric), 10);
  EXPECT_EQ(bluish(small), 0);
  EXPECT_GT(bluish(large), 50);
}

TEST(PreviewRendering, ThreeFontsOfArabicTextFlushRightUnderXvfb) {
  const char* kNotoSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  KESTREL_REQUIRE_FONT(testsupport::fonts::kCantarell);
  KESTREL_REQUIRE_FONT(kNotoSansArabic);
  if (sfnt_fixture::run("command -v xvfb-run import >/dev/null 2>&1").first != 0)
    KESTREL_MISSING("xvfb-run (xvfb) or import (imagemagick)");
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  const std::string shot = dir + "/shot.png";
  // The preview is shown on the virtual screen until the screenshot is taken.
  // libxkbcommon-x11 reads its key map names with strndup past their end,
  // which the strict string check counts as an overflow: not ours, so off
  // for this one program. No session bus: the xcb theme's connection to one
  // is a leak whose suppression costs the sanitizer a read of the debug
  // information.
  const std::string script =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:strict_string_checks=0\" QT_QPA_PLATFORM=xcb " +
      std::string(KESTREL_GUI_DEV_PATH) + " render " +
      quote(testsupport::fonts::kDejaVuSans) + " " + quote(testsupport::fonts::kCantarell) + " " +
      quote(kNotoSansArabic) + " --text '\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645'" +
      " --width 800 --size 40 --ready " + quote(dir + "/ready") + " --show-until " + quote(dir + "/done") + " -o " +
      quote(dir + "/shown.png") + " & " + "for i in $(seq 600); do [ -e " + quote(dir + "/ready") +
      " ] && break; sleep 0.05; done; import -window root " + quote(shot) + "; touch " + quote(dir + "/done") +
      "; wait";
  const std::string scriptPath = dir + "/show.sh";
  std::ofstream(scriptPath) << script << "\n";
  const auto [status, output] = sfnt_fixture::run(
      "LANG=C.UTF-8 LC_ALL=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled: '" KESTREL_FIXTURES_DIR "/../tools/xserver-run' --screen 1280x800x24 -- sh " + quote(scriptPath) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  const QImage screen(QString::fromStdString(shot));
  ASSERT_FALSE(screen.isNull()) << output;
  const QImage preview(QString::fromStdString(dir + "/shown.png"));
  ASSERT_FALSE(preview.isNull());
  // The window stands at the top left; its text lines are bands of rows
  // that differ from its background (glyphs, or boxes where a font lacks
  // the characters).
  const QImage window = screen.copy(0, 0, preview.width(), preview.height());
  const QRgb background = window.pixel(4, 4);
  auto differs = [background](QRgb p) {
    return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
               std::abs(qBlue(p) - qBlue(background)) >
           90;
  };
  std::vector<Box> lines;
  bool inLine = false;
  for (int y = 0; y < window.height(); ++y) {
    Box row;
    for (int x = 0; x < window.width(); ++x)
      if (differs(window.pixel(x, y))) row.add(x, y);
    if (row.empty()) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.emplace_back();
    inLine = true;
    lines.back().add(row.left, y);
    lines.back().add(row.right, y);
  }
  ASSERT_EQ(lines.size(), 3u) << output;
  for (const Box& line : lines) {
    EXPECT_GT(line.right, window.width() * 3 / 4);  // flush right
    EXPECT_LE(std::abs(line.right - lines.front().right), 12);
    EXPECT_GT(line.right - line.left, 40);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

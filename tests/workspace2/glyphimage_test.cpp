// kestrel-gui-dev glyph against FreeType's unhinted rendering of the same
// glyphs: the ink of the cached image lies where FreeType puts it.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "glyphfixtures.h"
#include "oracles.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// The font comes from the system, so both tests look for it before use: one leaves out a single
// case without it, the other passes the path to KESTREL_MISSING.
constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// Ink box relative to the glyph origin, device pixels, y down; inclusive.
struct OriginInk {
  // The defaults put x1 below x0, so a box that no pixel has touched reads as empty.
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// Any FreeType failure, or a name the font lacks, returns the empty default box, so callers must
// check x0 <= x1 before comparing edges.
OriginInk freeTypeInk(const char* font, const char* glyphName, int ppem) {
  OriginInk ink;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library)) return ink;
  // Short-circuiting keeps the size call away from a face that did not open. A width of 0 tells
  // FreeType to use the height for both.
  if (!FT_New_Face(library, font, 0, &face) && !FT_Set_Pixel_Sizes(face, 0, ppem)) {
    const FT_UInt index = FT_Get_Name_Index(face, glyphName);
    // FT_Get_Name_Index answers 0 for an unknown name, and glyph 0 is the font's placeholder,
    // which must not be measured instead.
    if (index && !FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      bool any = false;
      for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
          // Rows are pitch bytes apart, which may exceed the width. Any nonzero coverage counts as
          // ink.
          if (bitmap.buffer[row * bitmap.pitch + col] == 0) continue;
          const int x = slot->bitmap_left + static_cast<int>(col);
          // bitmap_top counts upwards from the baseline, hence the sign: with a top of 35, row 0
          // lies at y -35 and row 35 at y 0.
          const int y = -slot->bitmap_top + static_cast<int>(row);
          // The first inked pixel seeds the box. Starting from the default zeros, a glyph
          // beginning at x 4 would keep x0 at 0.
          if (!any) ink = {x, y, x, y};
          any = true;
          ink.x0 = std::min(ink.x0, x);
          ink.x1 = std::max(ink.x1, x);
          ink.y0 = std::min(ink.y0, y);
          ink.y1 = std::max(ink.y1, y);
        }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ink;
}

}  // namespace

TEST(GlyphImage, BadRequestsNameTheFontAndWriteNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath("out.png");
  const QString missing = dir.filePath("missing.ttf");
  struct Case {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString message;
  };
  // Both usage cases also name the missing font yet expect exit code 2, so bad arguments are
  // reported ahead of an unreadable font.
  std::vector<Case> cases = {
      {"no such font", {"glyph", missing, "A", "--size", "48", "-o", png}, 1, missing},
      {"no size", {"glyph", missing, "A", "-o", png}, 2, "usage"},
      {"size not a number", {"glyph", missing, "A", "--size", "4x", "-o", png}, 2, "usage"},
  };
  if (std::filesystem::exists(kNotoSans))
    cases.push_back({"no such glyph", {"glyph", kNotoSans, "nosuchglyph", "--size", "48", "-o", png}, 1,
                     QString(kNotoSans) + " has no glyph named 'nosuchglyph'"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess tool;
    tool.start(KESTREL_GUI_DEV_PATH, c.arguments);
    ASSERT_TRUE(tool.waitForFinished(25000));
    EXPECT_EQ(tool.exitCode(), c.exitCode);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains(c.message));
    EXPECT_FALSE(QFile::exists(png));
  }
}

TEST(GlyphImage, InkOfNotoSansAt48PixelsMatchesFreeTypeUnhinted) {
  if (!std::filesystem::exists(kNotoSans)) KESTREL_MISSING(std::string(kNotoSans) + " (fonts-noto-core)");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"H", "g", "eacute"}) {
    SCOPED_TRACE(name);
    const QString png = dir.filePath(QString(name) + ".png");
    QProcess tool;
    tool.start(KESTREL_GUI_DEV_PATH, {"glyph", kNotoSans, name, "--size", "48", "-o", png});
    ASSERT_TRUE(tool.waitForFinished(25000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // "NAME<tab>WxH<tab>left L<tab>top T"
    const QRegularExpressionMatch m = QRegularExpression(R"(left (-?\d+)\ttop (-?\d+))").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const int left = m.captured(1).toInt();
    const int top = m.captured(2).toInt();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    const fixtures::InkBox ink = fixtures::inkBox(image);
    ASSERT_FALSE(ink.empty());
    // Moves the image's ink into the same origin-relative frame as freeTypeInk: with left 3, top
    // 34 and ink starting at pixel (0, 0), the box starts at (3, -34).
    const OriginInk ours{left + ink.x0, -top + ink.y0, left + ink.x1, -top + ink.y1};
    const OriginInk reference = freeTypeInk(kNotoSans, name, 48);
    ASSERT_LE(reference.x0, reference.x1) << "FreeType drew nothing";
    // One pixel of slack on each edge, since two rasterizers can disagree about faintly covered
    // border pixels.
    EXPECT_NEAR(ours.x0, reference.x0, 1);
    EXPECT_NEAR(ours.x1, reference.x1, 1);
    EXPECT_NEAR(ours.y0, reference.y0, 1);
    EXPECT_NEAR(ours.y1, reference.y1, 1);
  }
}

}}  // namespace KESTREL_UNITY_ID

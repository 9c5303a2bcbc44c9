/*
 * Exercises the glyph image cache and the list of drawable parts behind it. getImage looks up a
 * record by package, glyph and pixel size, and renders one at the given scale when none is held;
 * getPaths flattens components, layers and shapes into parts with their transforms, brushes, pens
 * and pictures. The cache is static state shared by the whole process, so tests that fill it use a
 * fixture that resets its limit and contents around each one. The last two tests form a pair: one
 * runs the other in a child process with a memory limit.
 */
#include "workspace2/kuserver.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "glyphfixtures.h"
#include "model/bitmap.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kurenderparameters.h"
#include "workspace2/limits.h"

namespace { namespace KESTREL_UNITY_ID {

using fixtures::addGlyph;
using fixtures::addShape;
using fixtures::makePackage;
using fixtures::rectangleShape;

namespace {

// Each test starts from an empty cache of the normal size.
class KuServerTest : public testing::Test {
protected:
  // Resets the limit as well as the contents, because a test may have lowered it and the cache
  // outlives the fixture object.
  void SetUp() override {
    KuServer::setMaxCost(KuServer::kMaxCost);
    KuServer::clear();
  }
  // Leaves the normal limit and an empty cache to tests outside this fixture, which share the same
  // static state.
  void TearDown() override {
    KuServer::setMaxCost(KuServer::kMaxCost);
    KuServer::clear();
  }
};

// Collects the parts of one glyph. With the default identity matrix their transforms stay in glyph
// units.
QList<KuServerPath> partsOf(ku::Package& package, ku::Glyph* glyph, const ku::Matrix& m = ku::Matrix()) {
  QList<KuServerPath> parts;
  KuServer::getPaths(parts, &package, glyph, m);
  return parts;
}

}  // namespace

TEST(KuServerKey, PackageGlyphAndSizeInFixedHexadecimal) {
  struct Case {
    std::uint32_t package;
    std::uint64_t glyph;
    unsigned size;
    const char* key;
  };
  const Case cases[] = {
      {0, 0, 0, "00000000:00000000-0"},
      {0xDEADBEEF, 0x1234, 48, "deadbeef:00001234-48"},
      {1, 0xABCDEF0112345678ull, 300, "00000001:12345678-300"},  // only the glyph id's low 32 bits
      {0xFFFFFFFF, 0xFFFFFFFF, 7, "ffffffff:ffffffff-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Both ids are padded to eight lower-case hexadecimal digits, while the size is plain decimal.
    // Because the upper half of the glyph id is dropped, two ids in one package that differ only
    // there would share a key.
    EXPECT_EQ(KuServer::key(c.package, c.glyph, c.size), QString(c.key));
  }
}

TEST_F(KuServerTest, NullInputsOrAZeroScaleGiveNoRecord) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  addShape(glyph, rectangleShape(0, 0, 500, 700));
  EXPECT_EQ(KuServer::getImage(nullptr, glyph, 20, 0.02), nullptr);
  EXPECT_EQ(KuServer::getImage(&package, nullptr, 20, 0.02), nullptr);
  EXPECT_EQ(KuServer::getImage(&package, glyph, 20, 0.0), nullptr);
  EXPECT_EQ(KuServer::render(&package, glyph, 0.0), nullptr);
  // A refused request must not leave an entry behind, or a later valid call at that size could
  // find it.
  EXPECT_EQ(KuServer::count(), 0);
}

TEST_F(KuServerTest, RecordPlacesTheGlyphBoxAgainstItsOrigin) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "I");
  addShape(glyph, rectangleShape(100, -100, 300, 500));
  // At 0.1 pixel per unit the box is x 10..30, y -50..10 (y down).
  const KuServerRecord* record = KuServer::getImage(&package, glyph, 100, 0.1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->left, 10);
  // The top is measured upwards from the origin, so a box reaching 500 units at 0.1 pixel per unit
  // gives +50, not -50.
  EXPECT_EQ(record->top, 50);
  // The scaled box is 20 by 60 pixels and the image is two larger each way. The ink starts at (0,
  // 0), so the spare pixels lie at the right and bottom.
  EXPECT_EQ(record->image.size(), QSize(22, 62));
  const fixtures::InkBox ink = fixtures::inkBox(record->image);
  EXPECT_EQ(ink.x0, 0);
  EXPECT_EQ(ink.x1, 19);
  EXPECT_EQ(ink.y0, 0);
  EXPECT_EQ(ink.y1, 59);
  EXPECT_EQ(record->image.pixelColor(5, 5), QColor(Qt::black));
}

TEST_F(KuServerTest, AGlyphWithNothingToDrawIsCachedWithANullImage) {
  ku::Package package = makePackage();
  ku::Glyph* space = addGlyph(package, "space");
  const KuServerRecord* record = KuServer::getImage(&package, space, 16, 0.016);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->image.isNull());
  // A null image alone is ambiguous: here there is nothing to draw, whereas an oversized glyph
  // also has a null image but sets this flag.
  EXPECT_FALSE(record->drawAsVectors);
  EXPECT_EQ(record->top, 0);
  EXPECT_EQ(record->left, 0);
  EXPECT_TRUE(KuServer::contains(KuServer::key(package.id, space->uniqueId, 16)));
  // Getting the same pointer back shows that even an empty result is a cache hit and is not worked
  // out again.
  EXPECT_EQ(KuServer::getImage(&package, space, 16, 0.016), record);
}

TEST_F(KuServerTest, TwoScalesAtOnePixelSizeShareOneRecord) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  addShape(glyph, rectangleShape(0, 0, 500, 500));
  const KuServerRecord* first = KuServer::getImage(&package, glyph, 10, 0.02);
  ASSERT_NE(first, nullptr);
  // Copied by value before the second call, since a replaced record would leave the pointer
  // dangling.
  const QSize size = first->image.size();
  // The scale is not part of the key. A fresh rendering at 0.04 would be about 22 pixels wide
  // rather than 12, so callers must always pair a pixel size with the same scale.
  const KuServerRecord* second = KuServer::getImage(&package, glyph, 10, 0.04);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->image.size(), size);  // rendered at the first scale
  EXPECT_EQ(KuServer::count(), 1);
}

TEST_F(KuServerTest, TheLeastRecentlyUsedRecordIsEvictedAtThe5001st) {
  ku::Package package = makePackage();
  ku::Glyph* space = addGlyph(package, "space");
  // The pixel size is part of the key, so one empty glyph fills the cache with 5000 distinct
  // records without rendering any large images.
  for (unsigned size = 1; size <= 5000; ++size) ASSERT_NE(KuServer::getImage(&package, space, size, 1.0), nullptr);
  EXPECT_EQ(KuServer::count(), 5000);
  // Size 1 is used again, so size 2 is now the least recently used.
  KuServer::getImage(&package, space, 1, 1.0);
  ASSERT_NE(KuServer::getImage(&package, space, 5001, 1.0), nullptr);
  // One record went out for the one that came in, so the count stays at the limit.
  EXPECT_EQ(KuServer::count(), 5000);
  EXPECT_TRUE(KuServer::contains(KuServer::key(package.id, space->uniqueId, 1)));
  EXPECT_FALSE(KuServer::contains(KuServer::key(package.id, space->uniqueId, 2)));
  EXPECT_TRUE(KuServer::contains(KuServer::key(package.id, space->uniqueId, 5001)));
}

// The cache deletes a record it cannot take; using it afterwards would
// read freed memory (the sanitizers would stop here).
TEST_F(KuServerTest, ARecordTheCacheCannotTakeIsNotUsed) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  addShape(glyph, rectangleShape(0, 0, 500, 500));
  // With no room at all, every insertion fails. The glyph and scale are valid, so the null result
  // below can only come from the cache's refusal.
  KuServer::setMaxCost(0);
  EXPECT_EQ(KuServer::getImage(&package, glyph, 10, 0.01), nullptr);
  EXPECT_EQ(KuServer::count(), 0);
}

TEST(KuServerPaths, ComponentsFirstUnderTheirMatricesMissingOnesSkipped) {
  ku::Package package = makePackage();
  ku::Glyph* base = addGlyph(package, "base");
  addShape(base, rectangleShape(0, 0, 10, 10, ku::Color(1, 0, 0, 1)));
  ku::Glyph* glyph = addGlyph(package, "composite");
  glyph->components.emplace_back("absent", ku::Matrix());
  glyph->components.emplace_back("base", ku::Matrix::translation(100, 0));
  addShape(glyph, rectangleShape(0, 0, 20, 20));
  const QList<KuServerPath> parts = partsOf(package, glyph, ku::Matrix::scaling(2, 2));
  // Three sources are listed but two parts come back: the absent component is skipped without
  // stopping the walk.
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0].brush.color(), QColor(Qt::red));
  // The component's shift of 100 is applied first and then doubled by the caller's scaling, giving
  // 200. The opposite order would leave it at 100.
  EXPECT_EQ(parts[0].transform, QTransform(2, 0, 0, 2, 200, 0));  // component, then the caller's matrix
  EXPECT_EQ(parts[1].brush.color(), QColor(Qt::black));
  EXPECT_EQ(parts[1].transform, QTransform(2, 0, 0, 2, 0, 0));
}

TEST(KuServerPaths, OnlyLayersMarkedAsTheGlyphsOwnDrawingContribute) {
  struct Case {
    bool first;
    bool third;
    int parts;
  };
  // A layer contributes only with the first flag set and the third clear; the third flag overrules
  // the first.
  const Case cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << " third " << c.third);
    ku::Package package = makePackage();
    ku::Glyph* glyph = addGlyph(package, "A");
    ku::Layer& layer = addShape(glyph, rectangleShape(0, 0, 10, 10), "Colour");
    // Sets both flags explicitly, so the result does not depend on what the fixture gives a new
    // layer.
    layer.firstFlag = c.first;
    layer.thirdFlag = c.third;
    EXPECT_EQ(partsOf(package, glyph).size(), c.parts);
  }
}

TEST(KuServerPaths, MatricesOpacitiesColoursAndPens) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  // Two components lie outside 0..1 on purpose: 1.2 must be held to 255 and -0.1 to 0 when the
  // brush colour is made.
  ku::Shape shape = rectangleShape(0, 0, 10, 10, ku::Color(0.5, 1.2, -0.1, 1));
  shape.matrix = ku::Matrix::translation(5, 0);
  shape.opacity = 0.5;
  shape.pen = ku::Brush(ku::Brush::Solid, ku::Point(3, 4), ku::Color(0, 0, 1, 1));
  ku::Layer& layer = addShape(glyph, shape);
  layer.matrix = ku::Matrix::scaling(2, 2);
  layer.opacity = 0.5;
  ku::Shape unstroked = rectangleShape(0, 0, 10, 10);
  unstroked.pen = ku::Brush(ku::Brush::Solid, ku::Point(0, 0), ku::Color(0, 0, 1, 1));
  addShape(glyph, unstroked);
  addShape(glyph, rectangleShape(0, 0, 10, 10));  // no pen of its own

  const QList<KuServerPath> parts = partsOf(package, glyph, ku::Matrix::translation(0, 100));
  ASSERT_EQ(parts.size(), 3);
  // Shape, then layer, then the caller's matrix.
  EXPECT_EQ(parts[0].transform, QTransform(2, 0, 0, 2, 10, 100));
  // Shape and layer opacity multiply, 0.5 * 0.5. The product is kept beside the brush, whose own
  // alpha stays at 255.
  EXPECT_DOUBLE_EQ(parts[0].opacity, 0.25);
  EXPECT_EQ(parts[0].brush.color(), QColor(128, 255, 0, 255));  // 127.5 rounds away from zero
  EXPECT_EQ(parts[0].brush.style(), Qt::SolidPattern);
  EXPECT_EQ(parts[0].path.fillRule(), Qt::WindingFill);
  EXPECT_EQ(parts[0].pen.color(), QColor(Qt::blue));
  // The stroke width is the length of the pen's size vector: the square root of 3 * 3 + 4 * 4 is
  // 5.
  EXPECT_DOUBLE_EQ(parts[0].pen.widthF(), 5.0);
  EXPECT_EQ(parts[0].pen.joinStyle(), Qt::MiterJoin);
  EXPECT_EQ(parts[0].pen.capStyle(), Qt::FlatCap);
  EXPECT_DOUBLE_EQ(parts[0].pen.miterLimit(), 10.0);
  EXPECT_EQ(parts[1].pen.widthF(), 0.0);  // a pen of size (0, 0) is no stroke
  EXPECT_EQ(parts[2].pen.widthF(), 0.0);
  EXPECT_EQ(parts[2].pen.style(), Qt::NoPen);
}

// Pictures at every depth the model's bitmap holds.
TEST(KuServerPaths, PicturesAtEveryDepth) {
  struct Case {
    const char* name;
    int depth;
    std::vector<std::uint8_t> bytes;  // one row of two pixels
    QColor first;
    QColor second;
  };
  const Case cases[] = {
      {"1 bit, most significant bit first", 1, {0x80}, QColor(0, 0, 0, 255), QColor(0, 0, 0, 0)},
      {"8 bits, black with that alpha", 8, {200, 0}, QColor(0, 0, 0, 200), QColor(0, 0, 0, 0)},
      {"24 bits, opaque", 24, {255, 0, 0, 0, 0, 255}, QColor(255, 0, 0, 255), QColor(0, 0, 255, 255)},
      {"32 bits, not premultiplied", 32, {255, 0, 0, 128, 0, 255, 0, 255}, QColor(255, 0, 0, 128),
       QColor(0, 255, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::Package package = makePackage();
    ku::Glyph* glyph = addGlyph(package, "A");
    ku::Shape shape;
    shape.picture.create(2, 1, c.depth);
    // In the 1-bit case, 0x80 sets only the highest bit, so the first pixel is opaque black and
    // the second is clear. The 8-bit case uses its byte directly as alpha, so 200 stays 200.
    shape.picture.setData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    addShape(glyph, shape);
    const QList<KuServerPath> parts = partsOf(package, glyph);
    ASSERT_EQ(parts.size(), 1);
    ASSERT_EQ(parts[0].image.size(), QSize(2, 1));
    EXPECT_EQ(parts[0].image.pixelColor(0, 0), c.first);
    EXPECT_EQ(parts[0].image.pixelColor(1, 0), c.second);
  }
  // A depth the model does not define gives no image.
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  ku::Shape shape;
  shape.picture.create(2, 1, 16);
  addShape(glyph, shape);
  // The shape still yields a part, only without an image, so an unsupported depth does not shorten
  // the list.
  EXPECT_TRUE(partsOf(package, glyph).front().image.isNull());
}

TEST_F(KuServerTest, A24BitPictureIsDrawnOpaque) {
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "A");
  ku::Shape shape;
  shape.picture.create(4, 4, 24);
  std::vector<std::uint8_t> red(4 * 4 * 3, 0);
  // Pixels are three bytes with red first, so setting every third byte makes the whole picture
  // red.
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  shape.picture.setData(red.data(), static_cast<std::int32_t>(red.size()));
  addShape(glyph, shape);
  // At scale 1.0 a picture unit is one pixel, so (1, 1) is well inside the 4 by 4 picture.
  const KuServerRecord* record = KuServer::getImage(&package, glyph, 1000, 1.0);
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->image.isNull());
  EXPECT_EQ(record->image.pixelColor(1, 1), QColor(255, 0, 0, 255));
}

// A glyph whose components lead back to it draws what the walk reached.
TEST_F(KuServerTest, ComponentCyclesAndFanOutStayBounded) {
  ku::Package package = makePackage();
  ku::Glyph* self = addGlyph(package, "self");
  self->components.emplace_back("self", ku::Matrix::translation(10, 0));
  addShape(self, rectangleShape(0, 0, 100, 100));
  ku::Glyph* a = addGlyph(package, "a");
  ku::Glyph* b = addGlyph(package, "b");
  a->components.emplace_back("b", ku::Matrix());
  b->components.emplace_back("a", ku::Matrix::translation(200, 0));
  addShape(a, rectangleShape(0, 0, 100, 100));
  addShape(b, rectangleShape(0, 0, 50, 50));
  ku::Glyph* fan = addGlyph(package, "fan");
  // Each use of a can bring two parts, its own and b's, so without a limit 500 uses would come to
  // 1000.
  for (int i = 0; i < 500; ++i) fan->components.emplace_back("a", ku::Matrix::translation(i, 0));

  // The component that names its own glyph adds nothing, leaving just the glyph's own rectangle.
  EXPECT_EQ(partsOf(package, self).size(), 1);
  EXPECT_EQ(partsOf(package, a).size(), 2);  // b's shape, then a's own
  EXPECT_LE(partsOf(package, fan).size(), ku::kPathWalk.visits);
  // Goes through the full rendering as well, since a cut-short walk must still give a usable image
  // and not just a bounded list.
  for (ku::Glyph* glyph : {self, a, b, fan}) {
    const KuServerRecord* record = KuServer::getImage(&package, glyph, 50, 0.05);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->image.isNull());
  }
}

// A damaged glyph with a point 12 000 000 units from its origin gets no
// image: run in a child process whose allocations above 100 MB fail under
// AddressSanitizer, so a large image would end it.
TEST(KuServerHugeGlyph, GetsNoImageAndIsDrawnAsVectors) {
  // The parent test sets this variable. In a normal run the test skips itself, because the
  // allocation limit is in force only in the child.
  if (!qEnvironmentVariableIsSet("KESTREL_HUGE_GLYPH_CHILD")) GTEST_SKIP() << "runs in the child of CapStaysWithin100MB";
  ku::Package package = makePackage();
  ku::Glyph* glyph = addGlyph(package, "damaged");
  ku::Shape shape;
  ku::Contour contour;
  // One stray point makes the box 12 000 000 units wide. At size 12 that is already 144 000
  // pixels, and at size 300 it is 3 600 000.
  contour.nodes = {ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 12000000, 0),
                   ku::Node(ku::Node::Line, 500, 700)};
  shape.contours.push_back(contour);
  addShape(glyph, shape);
  for (unsigned size : {12u, 48u, 300u}) {
    SCOPED_TRACE(size);
    // Dividing by 1000.0 keeps the fraction: size 48 gives 0.048, where integer division would
    // give 0.
    const KuServerRecord* record = KuServer::getImage(&package, glyph, size, size / 1000.0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->image.isNull());
    EXPECT_TRUE(record->drawAsVectors);
  }
  ku::Shape picture;
  EXPECT_FALSE(renderGlyphImage(picture, &package, glyph, 300));
  EXPECT_TRUE(picture.picture.isEmpty());
  flattenGlyphToImage(&package, glyph, 300);
  // When no picture can be made, flattening must keep the outline, or the glyph would lose its
  // only drawing.
  EXPECT_EQ(glyph->findKumoData()->findLayer("Body")->shapes.front().contours.size(), 1u);
  // Drawn as vectors into a small image, the visible part of it inks pixels.
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block destroys the painter before the image is examined.
    QPainter painter(&image);
    KuRenderParameters parameters;
    parameters.setText();
    KuDrawer drawer;
    drawer.painter = &painter;
    drawer.parameters = &parameters;
    // Puts the baseline at row 60. The far point lands at x 576 000, well outside the 64-pixel
    // image, so only the left end of the triangle can leave ink.
    drawer.transform = QTransform(0.048, 0, 0, -0.048, 0, 60);
    drawer.setGlyph(&package, glyph);
    drawer.drawGlyph();
  }
  EXPECT_FALSE(fixtures::inkBox(image).empty());
}

TEST(KuServerHugeGlyph, CapStaysWithin100MB) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QString asan = env.value("ASAN_OPTIONS");
  // Appends to any options already set, separated by a colon, so the child keeps the settings of
  // the surrounding run.
  env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "max_allocation_size_mb=100");
  env.insert("KESTREL_HUGE_GLYPH_CHILD", "1");
  child.setProcessEnvironment(env);
  // Merging the channels puts the sanitizer's report, written to standard error, into the same
  // text as the test output that the failure messages print.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Starts this same test binary again, with a filter that selects only the partner test.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=KuServerHugeGlyph.GetsNoImageAndIsDrawnAsVectors"});
  ASSERT_TRUE(child.waitForFinished(25000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also ends with 0.
  // The summary must count one passed test.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}}  // namespace KESTREL_UNITY_ID

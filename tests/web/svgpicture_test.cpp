// SVG picture reader: paint, geometry, references, clips and even-odd
// fills of small documents, the refusals of hostile documents, and the
// layer writer reading back what it wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/shape.h"
#include "model/uri.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"
#include "svg/colour.h"
#include "svg/layerwriter.h"
#include "svg/picture.h"

namespace { namespace KESTREL_UNITY_ID {

using testsupport::LogCapture;

namespace {

// What one parse left behind: its verdict, the shapes it delivered and the log text, so a test can
// check the three against each other, as when a failure must come with no shapes.
struct Picture {
  bool ok = false;
  std::vector<ku::Shape> shapes;
  std::string log;
};

// Runs a fresh parser over the body, so no ids or styles leak between calls. The wrapper declares
// the default namespace but no xlink prefix, and several bodies use xlink:href all the same. Pass
// wrap as false for text that brings its own root element.
Picture draw(const std::string& body, bool wrap = true) {
  Picture p;
  // Must exist before parse runs, or the messages the tests look for would be missed.
  LogCapture log;
  std::istringstream in(wrap ? "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>" : body);
  svg::SvgPictureParser parser;
  parser.setLogName("test.svg");
  p.ok = parser.parse(in, p.shapes);
  p.log = log.text();
  return p;
}

// The signed area of the closed contours in layer units, curves flattened
// finely.
double signedArea(const ku::Shape& s) {
  double sum = 0;
  for (const ku::Contour& c : s.contours) {
    // Open contours enclose nothing here, so a polyline or a line counts as zero area.
    if (c.open || c.nodes.empty()) continue;
    std::vector<ku::Point> pts;
    // Control points wait here until the next on-curve point arrives and tells where the segment
    // ends.
    std::vector<ku::Point> controls;
    auto on = [&](const ku::Point& p) {
      // The first point has no predecessor and stands in for its own start, which keeps pts.back()
      // off an empty vector.
      const ku::Point from = pts.empty() ? p : pts.back();
      // Two waiting controls make a cubic, evaluated at 64 steps. The loop starts at 1 because the
      // point for t = 0 is already in the list. With any other number of controls the segment is
      // taken as a straight line.
      if (controls.size() == 2) {
        for (int i = 1; i <= 64; ++i) {
          const double t = i / 64.0, u = 1 - t;
          pts.emplace_back(u * u * u * from.x + 3 * u * u * t * controls[0].x + 3 * u * t * t * controls[1].x + t * t * t * p.x,
                           u * u * u * from.y + 3 * u * u * t * controls[0].y + 3 * u * t * t * controls[1].y + t * t * t * p.y);
        }
      } else {
        pts.push_back(p);
      }
      controls.clear();
    };
    for (const ku::Node& n : c.nodes) {
      if (n.kind == ku::Node::Cubic)
        controls.push_back(n.point);
      else
        on(n.point);
    }
    // Returning to the first node closes the outline, and uses up controls that trail after the
    // last on-curve node as a closing curve. This counts on the contour beginning with an on-curve
    // node.
    on(c.nodes.front().point);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      // Points are mapped after flattening, so a scale in the shape's matrix counts towards the
      // area.
      const ku::Point a = s.matrix.map(pts[i]), b = s.matrix.map(pts[i + 1]);
      // Shoelace sum: for the unit square (0,0) (1,0) (1,1) (0,1) the four edges give 0, 0.5, 0.5
      // and 0, together 1. Walked the other way round it gives -1, so a hole drawn against its
      // outer contour is subtracted.
      sum += (a.x * b.y - b.x * a.y) / 2;
    }
  }
  return sum;
}

// The sign is dropped after the contours are summed, so holes still cancel while the overall
// direction stops mattering.
double areaOf(const ku::Shape& s) { return std::fabs(signedArea(s)); }

// An absolute tolerance, with the limit itself included; a NaN on either side compares as not
// near.
bool near(double a, double b, double eps = 1e-6) { return std::fabs(a - b) <= eps; }

// Each row gives a text, the kind it must be read as and, for real colours, the channels from 0 to
// 1. An 8-digit hex value carries alpha last: 80 is 128, so 128 / 255.
TEST(SvgPicture, ColourForms) {
  struct Case {
    const char* text;
    svg::ColourKind kind;
    ku::Color colour;
  };
  const Case cases[] = {
      {"#f00", svg::ColourKind::Colour, {1, 0, 0, 1}},
      {"rgb(100%, 0%, 0%)", svg::ColourKind::Colour, {1, 0, 0, 1}},
      {" Red ", svg::ColourKind::Colour, {1, 0, 0, 1}},
      {"#FF000080", svg::ColourKind::Colour, {1, 0, 0, 128 / 255.0}},
      {"rgba(255,0,0,.5)", svg::ColourKind::Colour, {1, 0, 0, 0.5}},
      {"hsl(120, 100%, 50%)", svg::ColourKind::Colour, {0, 1, 0, 1}},
      {"currentColor", svg::ColourKind::Colour, {0, 0, 0, 1}},
      {"lightgoldenrodyellow", svg::ColourKind::Colour, {250 / 255.0, 250 / 255.0, 210 / 255.0, 1}},
      {"transparent", svg::ColourKind::None, {}},
      {"none", svg::ColourKind::None, {}},
      {"inherit", svg::ColourKind::Inherit, {}},
      {"", svg::ColourKind::Invalid, {}},
      {"#12", svg::ColourKind::Invalid, {}},
      {"rgb(1,2)", svg::ColourKind::Invalid, {}},
      {"reddish", svg::ColourKind::Invalid, {}},
  };
  for (const Case& c : cases) {
    ku::Color got;
    EXPECT_EQ(svg::parseColour(c.text, got), c.kind) << c.text;
    // The other kinds leave the table's colour at its default, so there is nothing to compare.
    if (c.kind == svg::ColourKind::Colour) {
      EXPECT_TRUE(near(got.red, c.colour.red) && near(got.green, c.colour.green) && near(got.blue, c.colour.blue) &&
                  near(got.alpha, c.colour.alpha))
          << c.text;
    }
  }
}

TEST(SvgPicture, PaintAndStyles) {
  // Default fill is black; an unknown colour drops only that property; a
  // stray stop is ignored; opacities multiply; "style" wins over the
  // attribute; "transparent" paints nothing.
  const Picture p = draw(
      "<stop offset='0'/>"
      "<rect width='1' height='1'/>"
      "<rect width='1' height='1' fill='reddish' stroke='#00f' stroke-width='2' stroke-opacity='.5'/>"
      "<g opacity='.5' fill='red'><rect width='1' height='1' opacity='.5' style='fill: lime'/></g>"
      "<rect width='1' height='1' fill='transparent'/>"
      "<rect width='1' height='1' fill='currentColor' fill-opacity='50%'/>");
  ASSERT_TRUE(p.ok);
  // Five rectangles lie outside the stop, and the transparent one yields no shape, so the last
  // rectangle is found at index 3. Being an ASSERT, this also stops the test before the indexing
  // below could run past the end.
  ASSERT_EQ(p.shapes.size(), 4u);
  EXPECT_EQ(p.shapes[0].body, ku::Brush(ku::Brush::Solid, ku::Point(1, 1), ku::Color(0, 0, 0, 1)));
  EXPECT_EQ(p.shapes[1].body.color, ku::Color(0, 0, 0, 1));
  // The stroke width arrives as the x of the pen's point, and stroke-opacity as the alpha of its
  // colour.
  EXPECT_EQ(p.shapes[1].pen, ku::Brush(ku::Brush::Solid, ku::Point(2, 1), ku::Color(0, 0, 1, 0.5)));
  EXPECT_EQ(p.shapes[2].body.color, ku::Color(0, 1, 0, 1));
  // Group and element opacity, 0.5 times 0.5, end up in the shape's own opacity and leave the
  // alpha of the fill at 1.
  EXPECT_DOUBLE_EQ(p.shapes[2].opacity, 0.25);
  EXPECT_EQ(p.shapes[3].body.color, ku::Color(0, 0, 0, 0.5));
  EXPECT_NE(p.log.find("1 colour values it does not know"), std::string::npos) << p.log;
}

TEST(SvgPicture, GradientsPaintTheirAverage) {
  const Picture p = draw(
      "<rect width='1' height='1' fill='url(#g)'/>"  // defined later
      "<defs><linearGradient id='g'><stop offset='0' stop-color='black'/>"
      "<stop offset='100%' style='stop-color:#fff'/></linearGradient>"
      "<radialGradient id='h' xlink:href='#g'/></defs>"
      "<rect width='1' height='1' fill='url(#h)'/>"
      "<rect width='1' height='1' fill='url(#missing) red'/>"
      "<rect width='1' height='1' fill='url(#missing)'/>");
  ASSERT_TRUE(p.ok);
  // Four rectangles give three shapes: an unresolved url takes the colour written after it, and
  // without one the rectangle, which has no stroke either, is not drawn.
  ASSERT_EQ(p.shapes.size(), 3u);
  // Black and white stops average to 0.5 in each channel. The second rectangle reaches the same
  // stops through h, which has none of its own and refers to g.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(p.shapes[i].body.color, ku::Color(0.5, 0.5, 0.5, 1)) << i;
  EXPECT_EQ(p.shapes[2].body.color, ku::Color(1, 0, 0, 1));
}

TEST(SvgPicture, BasicShapes) {
  const Picture p = draw(
      "<rect width='0' height='5' fill='red'/>"
      "<rect x='1' y='2' width='10' height='20'/>"
      "<rect width='10' height='20' rx='5'/>"
      "<rect width='40' height='100' rx='50'/>"
      "<circle r='10'/>"
      "<ellipse rx='10' ry='5'/>"
      "<polygon points='0,0 10,0 10 10'/>"
      "<polyline points='0,0 10,0 10 10' fill='none' stroke='black'/>"
      "<line x2='5' y2='5' stroke='black'/>"
      "<circle r='-1'/><rect width='-1' height='3'/>");
  ASSERT_TRUE(p.ok);
  // Eleven elements give eight shapes: the rectangle of zero width and the two elements with
  // negative sizes are dropped. The zero width is not counted in the message checked at the end.
  ASSERT_EQ(p.shapes.size(), 8u);
  EXPECT_EQ(p.shapes[0].body.color, ku::Color(0, 0, 0, 1));  // the red of the empty rect stays there
  EXPECT_DOUBLE_EQ(areaOf(p.shapes[0]), 200);
  // Four corner squares less a full circle: 100 - 78.54 = 21.46, which leaves about 178.54 of the
  // 200.
  const double quarterLoss = 4 * 25 - M_PI * 25;  // corners of radius 5
  EXPECT_NEAR(areaOf(p.shapes[1]), 200 - quarterLoss, 0.1);
  // rx 50 on a 40 x 100 rect: ry takes 50 too, then each is limited to
  // half the side (20 and 50): an ellipse's area.
  EXPECT_NEAR(areaOf(p.shapes[2]), M_PI * 20 * 50, 1);
  EXPECT_NEAR(areaOf(p.shapes[3]), M_PI * 100, 0.1);
  EXPECT_NEAR(areaOf(p.shapes[4]), M_PI * 50, 0.1);
  // Straight edges need no tolerance for curves: the triangle is 10 * 10 / 2. It would measure 0
  // if the polygon came back open.
  EXPECT_DOUBLE_EQ(areaOf(p.shapes[5]), 50);
  EXPECT_FALSE(p.shapes[5].contours[0].open);
  EXPECT_TRUE(p.shapes[6].contours[0].open);
  EXPECT_TRUE(p.shapes[7].contours[0].open);
  EXPECT_NE(p.log.find("2 negative sizes"), std::string::npos) << p.log;
}

TEST(SvgPicture, FilledSubpathsAreClosedStrokedOnesStayOpen) {
  const Picture p = draw("<path d='M0 0 L10 0 L10 10 M20 0 L30 0 L30 10 Z'/>"
                         "<path d='M0 0 L10 0 L10 10' fill='none' stroke='red'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.shapes.size(), 2u);
  ASSERT_EQ(p.shapes[0].contours.size(), 2u);
  // This subpath has no Z; being filled is what closes it. The same outline with a stroke and no
  // fill keeps its gap.
  EXPECT_FALSE(p.shapes[0].contours[0].open);
  EXPECT_FALSE(p.shapes[0].contours[1].open);
  EXPECT_TRUE(p.shapes[1].contours[0].open);
}

TEST(SvgPicture, UseAndIds) {
  // ids name groups too; use applies its x, y and transform, reads plain
  // href and references forward; a use of itself is refused.
  const Picture p = draw(
      "<use href='#g' x='10' transform='scale(2)'/>"
      "<defs><g id='g' fill='red'><rect width='1' height='1'/><rect id='b' x='5' width='1' height='1'/></g>"
      "<rect width='3' height='3'/></defs>"
      "<use xlink:href='#b' y='7'/>"
      "<g id='loop'><use href='#loop'/><rect width='2' height='2'/></g>");
  ASSERT_TRUE(p.ok);
  // Two shapes come from the group, one from b, and two from the loop: its rectangle is drawn once
  // through the use and once directly. The use met again inside itself is the one refused. The 3 x
  // 3 rectangle in defs is not drawn.
  ASSERT_EQ(p.shapes.size(), 5u);
  // The offset of the use applies inside its transform, so x = 10 under scale(2) becomes a shift
  // of 20.
  EXPECT_EQ(p.shapes[0].matrix, ku::Matrix(2, 0, 0, 2, 20, 0));
  EXPECT_EQ(p.shapes[0].body.color, ku::Color(1, 0, 0, 1));
  // A rectangle's own x goes into its nodes, whereas the x and y of a use go into the matrix.
  EXPECT_EQ(p.shapes[1].contours[0].nodes[0].point, ku::Point(5, 0));
  EXPECT_EQ(p.shapes[2].matrix, ku::Matrix(1, 0, 0, 1, 0, 7));
  // Using b on its own does not bring along the red of the group it was defined in.
  EXPECT_EQ(p.shapes[2].body.color, ku::Color(0, 0, 0, 1));
  EXPECT_NE(p.log.find("1 references to themselves"), std::string::npos) << p.log;
}

TEST(SvgPicture, ClipPathsAnywhereClipByTheirUnion) {
  // A clip path inside defs, of two shapes: the 20 x 20 square keeps the
  // union of its left half and its top quarter.
  const Picture p = draw(
      "<defs><clipPath id='c'><rect width='10' height='20'/><rect width='20' height='5'/></clipPath></defs>"
      "<g clip-path='url(#c)'><rect width='20' height='20' transform='translate(0 0)'/></g>"
      "<rect width='20' height='20' clip-path='url(#c)' transform='translate(100 0)'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.shapes.size(), 2u);
  EXPECT_TRUE(p.shapes[0].matrix.isIdentity());
  // The two clip rectangles cover 200 and 100 and share 50, so their union is 250. Simply adding
  // them would give 300.
  EXPECT_NEAR(areaOf(p.shapes[0]), 200 + 50, 1e-3);
  // The clip follows the element's own transform.
  EXPECT_NEAR(areaOf(p.shapes[1]), 250, 1e-3);
  // Had the clip stayed at the origin, spanning x from 0 to 20, it would have missed the shape at
  // 100 to 120 altogether.
  EXPECT_NEAR(p.shapes[1].boundingBox(false).x0, 100, 1e-3);
}

TEST(SvgPicture, EvenOddFillsBecomeNonZeroOutlines) {
  // Both squares drawn the same way round: non-zero would fill the hole.
  const Picture p = draw("<path fill-rule='evenodd' d='M0 0h30v30h-30z M10 10h10v10h-10z'/>"
                         "<g style='fill-rule:evenodd'><path d='M0 0h30v30h-30z M10 10h10v10h-10z'/></g>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.shapes.size(), 2u);
  for (const ku::Shape& s : p.shapes) {
    ASSERT_EQ(s.contours.size(), 2u);
    // 900 less the hole of 100. The sum is signed, so 800 also proves the two contours run in
    // opposite directions; with the same direction it would be 1000.
    EXPECT_NEAR(areaOf(s), 800, 1e-3);
  }
}

TEST(SvgPicture, NestedSvgEndsItsStyle) {
  // The inner svg sets red for its own content, and closing it must restore the default black for
  // the sibling that follows.
  const Picture p = draw("<svg fill='red'><rect width='1' height='1'/></svg><rect width='1' height='1'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.shapes.size(), 2u);
  EXPECT_EQ(p.shapes[0].body.color, ku::Color(1, 0, 0, 1));
  EXPECT_EQ(p.shapes[1].body.color, ku::Color(0, 0, 0, 1));
}

TEST(SvgPicture, OutOfRangeElementsAreDropped) {
  const Picture p = draw(
      "<path d='M0 0 L1e308 0 L1 1z'/><path d='M0 0 L NaN 0 L1 1z'/>"
      "<rect width='1' height='1' transform='scale(1e300)'/><circle r='1e9'/>"
      "<rect width='5' height='5'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.shapes.size(), 1u);
  // Four elements are gone but the message counts three, so one of them is dropped on other
  // grounds.
  EXPECT_NE(p.log.find("3 elements with coordinates out of range"), std::string::npos) << p.log;
}

TEST(SvgPicture, ElementsDrawnById) {
  // Only the element named and what it uses, under what its ancestors set.
  std::istringstream in(
      "<svg xmlns='http://www.w3.org/2000/svg' fill='blue'><defs><rect id='shared' width='2' height='2'/></defs>"
      "<g transform='scale(1,-1)'><g id='glyph1'><use href='#shared'/></g>"
      "<g id='glyph2'><rect width='5' height='5' fill='red'/></g></g></svg>");
  svg::SvgPictureParser parser;
  // Reading is separate from drawing here: the document is read once, and the elements are then
  // drawn from it by id, each into its own list.
  ASSERT_TRUE(parser.read(in));
  std::vector<ku::Shape> one, two, none;
  ASSERT_TRUE(parser.drawElement("glyph1", one));
  ASSERT_TRUE(parser.drawElement("glyph2", two));
  EXPECT_FALSE(parser.drawElement("glyph3", none));
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 1u);
  // The flip comes from the unnamed group around glyph1, and the blue below from the root, though
  // neither element was asked for.
  EXPECT_EQ(one[0].matrix, ku::Matrix(1, 0, 0, -1, 0, 0));
  EXPECT_EQ(one[0].body.color, ku::Color(0, 0, 1, 1));
  EXPECT_EQ(two[0].body.color, ku::Color(1, 0, 0, 1));
}

TEST(SvgPicture, ImagesOnlyThroughTheReader) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("svgpicture_" + std::to_string(::getpid()));
  fs::create_directories(dir / "inner");
  const std::string fifo = (dir / "inner" / "pipe.png").string();
  // Opening a pipe that has no writer blocks, so a reader that simply opened this file would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string doc = "<svg xmlns='http://www.w3.org/2000/svg'>"
                          "<image width='4' height='4' xlink:href='../secret.png'/>"
                          "<image width='4' height='4' xlink:href='/etc/passwd'/>"
                          "<image width='4' height='4' xlink:href='pipe.png'/>"
                          // a 1 x 1 PNG
                          "<image width='20' height='10' xlink:href='data:image/png;base64,"
                          "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='/>"
                          "</svg>";
  xml::UriReader reader;
  // No such document is written to disk. The text comes from the string stream, and the path
  // merely gives the reader a base for relative references.
  const std::string base = (dir / "inner" / "doc.svg").string();
  reader.setBasePath(base.c_str());
  svg::SvgPictureParser parser;
  parser.setExternalReader(&reader);
  std::istringstream in(doc);
  std::vector<ku::Shape> shapes;
  LogCapture log;
  ASSERT_TRUE(parser.parse(in, shapes));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].picture.width(), 1);
  // The element's size lands in the matrix, 20 across and 10 down, while the picture keeps its own
  // width of one pixel.
  EXPECT_EQ(shapes[0].matrix, ku::Matrix(20, 0, 0, 10, 0, 0));
  EXPECT_NE(log.text().find("3 images that cannot be read"), std::string::npos) << log.text();
  fs::remove_all(dir);
}

TEST(SvgPicture, HostileDocumentsFailWithOneLine) {
  std::string deep;
  // The groups are left unclosed, so the text is not well-formed either; expecting the nesting
  // message means the depth has to be noticed first.
  for (int i = 0; i < 1'000'000; ++i) deep += "<g>";
  // The expansion's leaves are empty groups: each still counts as an
  // element to draw, without building a shape a million times before the
  // budget ends it. The rectangle drawn first must not survive the failure.
  std::string doubling = "<defs><g id='u0'/>";
  // Each level uses the one below twice: u3 reaches 8 leaves, and u40 reaches 2 to the power 40,
  // about a million million, from a text of a few kilobytes.
  for (int i = 1; i <= 40; ++i)
    doubling += "<g id='u" + std::to_string(i) + "'><use href='#u" + std::to_string(i - 1) + "'/><use href='#u" +
                std::to_string(i - 1) + "'/></g>";
  doubling += "</defs><rect width='1' height='1'/><use href='#u40'/>";
  std::string numbers = "<path d='M0 0";
  // Each round adds a pair, so the path holds some 4.2 million numbers.
  for (int i = 0; i < 2'100'000; ++i) numbers += " 1 1";
  numbers += "'/>";
  const struct {
    std::string doc;
    bool wrap;
    const char* reason;
  } cases[] = {
      {"<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]><svg>&b;</svg>", false,
       "entity declarations"},
      {"<!DOCTYPE svg SYSTEM '/dev/stdin'><svg><rect width='1' height='1'/></svg>", false, nullptr},
      {deep, true, "nested deeper"},
      {doubling, true, "expands too far"},
      {numbers, true, "path numbers"},
      {"<svg><rect", false, "not well-formed"},
  };
  for (const auto& c : cases) {
    const Picture p = draw(c.doc, c.wrap);
    // A null reason marks the document that must be accepted, so the failure checks are skipped
    // for it.
    if (!c.reason) {
      // An external DTD is never opened: the document reads as it stands.
      EXPECT_TRUE(p.ok);
      continue;
    }
    EXPECT_FALSE(p.ok) << c.reason;
    EXPECT_TRUE(p.shapes.empty()) << c.reason;
    EXPECT_NE(p.log.find(c.reason), std::string::npos) << p.log;
    // One newline means one message: a refusal must not be accompanied by further warnings about
    // elements.
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), '\n'), 1) << p.log;
  }
}

TEST(SvgPicture, LayerWriterOutputReadsBack) {
  const Picture p = draw(
      "<g opacity='.5'><path d='M0 0h30v30h-30z M10 10h10v10h-10z' fill-rule='evenodd' fill='#123456' "
      "stroke='red' stroke-width='3'/></g>"
      "<circle cx='5' cy='5' r='4' fill='none' stroke='lime' transform='rotate(30)'/>");
  ASSERT_TRUE(p.ok);
  std::ostringstream out;
  svg::LayerWriter writer;
  ASSERT_TRUE(writer.writeLayer(1, 0, ku::Matrix(), 1.0, p.shapes, out));
  // The writer's output is parsed as it stands, without the wrapper.
  const Picture back = draw(out.str(), false);
  ASSERT_TRUE(back.ok) << out.str();
  ASSERT_EQ(back.shapes.size(), p.shapes.size());
  for (std::size_t i = 0; i < p.shapes.size(); ++i) {
    EXPECT_EQ(back.shapes[i].body, p.shapes[i].body) << i;
    EXPECT_EQ(back.shapes[i].pen.color, p.shapes[i].pen.color) << i;
    EXPECT_NEAR(back.shapes[i].opacity, p.shapes[i].opacity, 1e-9) << i;
    // Comparing signed areas also catches contours that come back turned round, which an absolute
    // area would hide.
    EXPECT_NEAR(signedArea(back.shapes[i]), signedArea(p.shapes[i]), 1e-3) << i;
  }
}

// Pictures of the kinds icon sets are made of, drawn by rsvg-convert from
// the source and from what svg-picture writes back: the same pixels.
TEST(SvgPicture, RendersLikeTheSource) {
  if (!std::filesystem::exists("/usr/bin/rsvg-convert")) KESTREL_MISSING("rsvg-convert (librsvg2-bin)");
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("svgpicture_render_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* head = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' ";
  const std::pair<const char*, std::string> pictures[] = {
      // Compact numbers, arcs, currentColor, even-odd holes.
      {"icon", std::string(head) + "viewBox='0 0 16 16' fill='currentColor'>"
               "<path d='M8 15A7 7 0 1 1 8 1a7 7 0 0 1 0 14m0 1A8 8 0 1 0 8 0a8 8 0 0 0 0 16'/>"
               "<path fill-rule='evenodd' d='M4.5.5h7v3h-7zm1 1v1h5v-1z'/>"
               "<path d='m10.97 4.97-.02.022-3.473 4.425-2.093-2.094a.75.75 0 0 0-1.06 1.06L6.97 11.03a.75.75 0 0 0 "
               "1.079-.02l3.992-4.99a.75.75 0 0 0-1.071-1.05'/></svg>"},
      // Colours, opacity, groups and uses, a clip path in defs, rounded rects.
      {"emoji", std::string(head) + "viewBox='0 0 36 36'><defs><clipPath id='c'><circle cx='18' cy='18' r='14'/>"
                "</clipPath><path id='eye' d='M10 12c1 0 2 1 2 3s-1 3-2 3-2-1-2-3 1-3 2-3z'/></defs>"
                "<circle fill='#FFCC4D' cx='18' cy='18' r='18'/>"
                "<g clip-path='url(#c)'><rect x='2' y='22' width='32' height='20' rx='4' fill='rgb(102,69,0)'/></g>"
                "<use xlink:href='#eye' fill='#664500'/><use href='#eye' x='16' fill='#664500'/>"
                "<ellipse cx='18' cy='27' rx='5' ry='2' fill='hsl(0,80%,50%)' opacity='.5'/></svg>"},
  };
  std::string args;
  for (const auto& [name, text] : pictures) {
    const fs::path file = dir / (std::string(name) + ".svg");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script reads it.
    std::ofstream(file) << text;
    args += " '" + file.string() + "'";
  }
  // Error output is merged into the captured text, so a failing check shows its reason in the
  // messages below.
  auto [status, text] = sfnt_fixture::run(std::string("/usr/bin/python3 ") + SVGPICTURE_CHECK_PATH + " '" +
                                          KESTREL_DEV_PATH + "'" + args + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  // The number must match the count of pictures above; adding one means changing it here too.
  EXPECT_NE(text.find("passed 2,"), std::string::npos) << text;
  fs::remove_all(dir);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID

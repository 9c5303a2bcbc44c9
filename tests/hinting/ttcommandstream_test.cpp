#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <sstream>

#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/ttinterpreter.h"
#include "model/bytebuffer.h"
#include "model/contour.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "ttfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<char>;

Bytes bytes(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<char>(v));
  return b;
}

std::vector<int> unsignedBytes(const Bytes& b) {
  std::vector<int> v;
  for (char c : b) v.push_back(static_cast<unsigned char>(c));
  return v;
}

// A glyph of `n` on-curve points along x.
void pointsGlyph(ku::ttInterpreter& in, int n) {
  in.font_begin("font", -1);
  in.font_value(0, 1000);
  in.glyph_begin("ttdata", 1);
  for (int i = 0; i < n; ++i) (i == 0 ? in.move(ku::Point(i * 10, 0), false) : in.line(ku::Point(i * 10, 0), false));
  in.glyph_metrics(ku::Point(500, 0));
  in.scalePoints(12);
}

// code and params of each command, one line each.
std::string listing(const ku::ttInterpreter& in) {
  std::ostringstream out;
  for (const auto& c : in.commands) {
    out << ku::commandAbbreviations[c->code];
    for (int p : c->params) out << ' ' << p;
    out << '\n';
  }
  return out.str();
}

// Silences the log and keeps what was written.
class LogCapture {
 public:
  LogCapture() : saved_(programLog) { programLog = &text_; }
  ~LogCapture() { programLog = saved_; }
  std::string str() const { return text_.str(); }

 private:
  std::ostream* saved_;
  std::ostringstream text_;
};

TEST(CommandStream, NumberCoding) {
  struct Case {
    int value;
    std::vector<int> expected;
  } cases[] = {{1131, {250, 255}},          {-1131, {254, 255}}, {1132, {255, 0, 0, 4, 108}}, {-107, {32}},
               {107, {246}},                {108, {247, 0}},     {-108, {251, 0}},
               {INT_MIN, {255, 128, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ku::ByteBuffer buffer(16);
    buffer.putNumber(c.value);
    std::vector<int> got(buffer.data(), buffer.data() + buffer.used());
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CommandStream, WritesTheStoredForm) {
  ku::ttInterpreter in;
  pointsGlyph(in, 6);
  in.commands.push_back(std::make_unique<ku::ttCommandAlignH>(5, 0));
  Bytes out;
  in.writeCommands(out);
  EXPECT_EQ(unsignedBytes(out), (std::vector<int>{140, 7, 144, 139, 139, 139, 139}));
  in.readCommands(out, 0);
  EXPECT_EQ(listing(in), "ah 5 0\n");
  in.clearCommands();
  in.writeCommands(out);
  EXPECT_TRUE(out.empty());
  in.commands.push_back(std::make_unique<ku::ttCommandAlignH>(5, 0));
  in.readCommands(Bytes{}, 0);
  EXPECT_TRUE(in.commands.empty());
}

TEST(CommandStream, RoundTripKeepsSortedCommands) {
  ku::ttInterpreter in;
  pointsGlyph(in, 10);
  in.font_begin("font", -1);
  in.zone(0, 10, false, false, false, "b", {});
  in.zone(700, 10, true, false, false, "t", {});
  in.stem(80, true, false, "h", {});
  in.stem(80, false, false, "v", {});
  in.commands.push_back(std::make_unique<ku::ttCommandInterpolateV>(4, 0, 1, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkV>(0, 1, 0, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandAlignTop>(1, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandAlignBottom>(0, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandDoubleLinkH>(2, 3, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(9, 1131, 9, 9));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkH>(3, 6, -2, 4));
  in.commands.push_back(std::make_unique<ku::ttCommandAlignV>(7, 3));
  in.commands.push_back(std::make_unique<ku::ttCommandAlignH>(11, 1));
  auto final = ku::makeCommand(ku::kCmdFinalDeltaV);
  final->params = {2, -2, 20, 21};
  in.commands.push_back(std::move(final));
  Bytes out;
  in.writeCommands(out);
  const std::string sorted = listing(in);
  EXPECT_EQ(sorted,
            "ah 11 1\n"
            "dh 2 3 0\n"
            "sh 3 6 -2 4\n"
            "mh 9 1131 9 9\n"
            "av 7 3\n"
            "at 1 0\n"
            "ab 0 0\n"
            "sv 0 1 0 0\n"
            "iv 4 0 1 -1\n"
            "fv 2 -2 20 21\n");
  ku::ttInterpreter back;
  pointsGlyph(back, 10);
  back.font_begin("font", -1);
  back.zone(0, 10, false, false, false, "b", {});
  back.zone(700, 10, true, false, false, "t", {});
  back.stem(80, true, false, "h", {});
  back.stem(80, false, false, "v", {});
  // The delta of 1131 eighths is out of range and is dropped on reading.
  LogCapture log;
  back.readCommands(out, 0);
  EXPECT_EQ(back.droppedCommands(), 1);
  back.glyphLabel = "g";
  back.logDroppedCommands();
  EXPECT_EQ(log.str(), "TrueType hint commands of glyph 'g': 1 invalid command(s) dropped\n");
  std::string expected = sorted;
  expected.erase(expected.find("mh"), std::string("mh 9 1131 9 9\n").size());
  EXPECT_EQ(listing(back), expected);
}

TEST(CommandStream, ReadingDamagedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    const char* expected;
    int dropped;
  } cases[] = {
      {"code 9 is skipped", bytes({141, 9, 7, 144, 139}), "ah 5 0\n", 0},
      {"short interpolation", bytes({141, 14, 140, 141, 7, 144, 139}), "ah 5 0\n", 1},
      {"cut end", bytes({140, 7, 144}), "", 1},
      {"cut number", bytes({140, 7, 255, 0, 0}), "", 1},
      {"count beyond the data", bytes({255, 127, 255, 255, 255, 7, 144, 139}), "ah 5 0\n", 0},
      {"negative count", bytes({255, 255, 255, 255, 255, 7, 144, 139}), "", 0},
      {"point 40000", bytes({140, 7, 255, 0, 0, 156, 64, 139}), "", 1},
      {"phantom point", bytes({140, 7, 151, 139, 139, 139, 139}), "ah 12 0\n", 0},
      {"only codes", bytes({144, 1, 2, 3, 4, 5}), "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::ttInterpreter in;
    pointsGlyph(in, 11);
    in.readCommands(c.stream, 0);
    EXPECT_EQ(listing(in), c.expected);
    EXPECT_EQ(in.droppedCommands(), c.dropped);
  }
}

TEST(CommandStream, ReadShiftsPoints) {
  ku::ttInterpreter in;
  pointsGlyph(in, 11);
  in.readCommands(bytes({140, 3, 139, 140, 138, 139, 139, 139, 139}), 3);
  EXPECT_EQ(listing(in), "sh 3 4 -1 0\n");
}

TEST(CommandStream, DeltaExpansionAndMerging) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> deltas;  // code, point, delta, ppm1, ppm2
    const char* expected;
  } cases[] = {
      {"range comes back whole", {{20, 1, 2, 10, 12}}, "mh 1 2 10 12\n"},
      {"stronger positive wins", {{21, 1, 3, 12, 12}, {21, 1, 5, 12, 12}}, "mv 1 5 12 12\n"},
      {"stronger negative wins", {{21, 1, -3, 12, 12}, {21, 1, -5, 12, 12}}, "mv 1 -5 12 12\n"},
      {"mixed: first in sorted order", {{21, 1, 3, 12, 12}, {21, 1, -5, 12, 12}}, "mv 1 -5 12 12\n"},
      {"zero delta disappears", {{20, 1, 0, 12, 12}}, ""},
            // Deltas of one point share a list of the sorter, which files equal
      // keys in front.
      {"different shifts stay apart", {{20, 1, 2, 10, 11}, {20, 1, 3, 12, 12}}, "mh 1 3 12 12\nmh 1 2 10 11\n"},
      {"other points stay apart", {{20, 2, 2, 10, 10}, {20, 1, 2, 10, 10}}, "mh 1 2 10 10\nmh 2 2 10 10\n"},
      {"overlap merges per size", {{22, 1, 1, 10, 14}, {22, 1, 4, 12, 20}}, "fh 1 1 10 11\nfh 1 4 12 20\n"},
      {"range clamped", {{20, 1, 2, 1, INT_MAX}}, "mh 1 2 9 56\n"},
      {"empty range dropped", {{20, 1, 2, 14, 12}}, ""},
      {"range outside the sizes", {{20, 1, 2, 60, 70}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::ttInterpreter in;
    pointsGlyph(in, 4);
    for (const auto& d : c.deltas) {
      auto command = ku::makeCommand(d[0]);
      command->params = {d[1], d[2], d[3], d[4]};
      in.commands.push_back(std::move(command));
    }
    LogCapture log;
    Bytes out;
    in.writeCommands(out);
    EXPECT_EQ(listing(in), c.expected);
  }
}

TEST(CommandStream, SortingByDependencies) {
  ku::ttInterpreter in;
  pointsGlyph(in, 6);
  // The second link moves the first one's base point: it must come first.
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkH>(1, 2, -1, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 1, -1, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandInterpolateV>(3, 4, 5, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkV>(0, 4, -1, -1));
  in.sortCommands();
  EXPECT_EQ(listing(in), "sh 0 1 -1 -1\nsh 1 2 -1 -1\nsv 0 4 -1 -1\niv 3 4 5 -1\n");
  EXPECT_TRUE(in.problems.empty());
}

TEST(CommandStream, DependencyLoopIsAProblem) {
  ku::ttInterpreter in;
  pointsGlyph(in, 4);
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkV>(0, 1, -1, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkV>(1, 0, -1, -1));
  in.sortCommands();
  EXPECT_EQ(in.commands.size(), 2u);
  ASSERT_EQ(in.problems.size(), 1u);
  EXPECT_EQ(in.problems[0].kind, ku::kProblemLoop);
  EXPECT_TRUE(in.problems[0].flag);
  EXPECT_GE(in.problems[0].command, 0);
  EXPECT_LT(in.problems[0].command, 2);
}

TEST(CommandStream, LongChainSortsInBoundedStack) {
  const int n = 20000;
  ku::ttInterpreter in;
  pointsGlyph(in, n + 1);
  for (int i = 0; i < n; ++i) in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkH>(i + 1, i, -1, -1));
  in.sortCommands();
  ASSERT_EQ(static_cast<int>(in.commands.size()), n);
  EXPECT_EQ(in.commands.front()->params[0], n);
  EXPECT_EQ(in.commands.back()->params[0], 1);
}

ku::Layer namedLayer() {
  ku::Layer layer;
  ku::Shape shape;
  ku::Contour contour;
  const char* names[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    ku::Node node(i == 0 ? ku::Node::Move : ku::Node::Line, i * 100, i * 50);
    node.name = names[i];
    contour.nodes.push_back(node);
  }
  shape.contours.push_back(contour);
  layer.shapes.push_back(shape);
  return layer;
}

TEST(CommandStream, XMLCommands) {
  ku::Layer layer = namedLayer();
  struct Case {
    std::vector<const char*> attributes;
    const char* expected;
  } cases[] = {
      {{"code", "singlev", "point1", "a", "point2", "b", "round", "true"}, "sv 0 1 -2 -1\n"},
      {{"code", "singlev", "point1", "a", "point2", "b", "stem", "nope", "align", "left"}, "sv 0 1 -1 1\n"},
      {{"code", "singleh", "point1", "a", "point2", "c", "stem", "v"}, "sh 0 2 0 -1\n"},
      {{"code", "alignv", "point", "zz"}, ""},
      {{"code", "av", "point", "a"}, ""},
      {{"code", "alignb", "point", "d", "zone", "base"}, "ab 3 0\n"},
      {{"code", "interpolatev", "point", "b", "point1", "a", "point2", "d", "align", "double"}, "iv 1 0 3 4\n"},
      {{"code", "mdeltah", "point", "c", "delta", "-3", "ppm1", "9", "ppm2", "12", "extra", "x"}, "mh 2 -3 9 12\n"},
      {{"code", "fdeltav", "point", "c", "delta", "99999999999999", "ppm1", "9", "ppm2", "12"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes[1]);
    ku::ttInterpreter in;
    pointsGlyph(in, 4);
    in.font_begin("font", -1);
    in.zone(0, 10, false, false, false, "base", {});
    in.stem(80, false, false, "v", {});
    std::vector<const char*> attributes = c.attributes;
    attributes.push_back(nullptr);
    in.readXMLCommand(attributes.data(), layer);
    EXPECT_EQ(listing(in), c.expected);
    if (!in.commands.empty()) {
      // The names come back out in the attributes.
      std::ostringstream xml;
      in.commands[0]->render2XML(xml, in);
      EXPECT_NE(xml.str().find(c.attributes[3]), std::string::npos);
    }
  }
}

// Walks TrueType code: every push holds the bytes it announces and pushes
// no word of `limit` or more (nor a negative one); the code ends after a
// whole instruction.
bool wellFormedPushes(const std::vector<std::uint8_t>& code, int limit) {
  std::size_t i = 0;
  while (i < code.size()) {
    const int op = code[i++];
    std::size_t count = 0;
    bool words = false;
    if (op == 0x40 || op == 0x41) {
      if (i >= code.size()) return false;
      count = code[i++];
      words = op == 0x41;
    } else if (op >= 0xB0 && op <= 0xBF) {
      count = (op & 7) + 1;
      words = op >= 0xB8;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (i + (words ? 2 : 1) > code.size()) return false;
      const int value = words ? static_cast<std::int16_t>(code[i] << 8 | code[i + 1]) : code[i];
      i += words ? 2 : 1;
      if (value < 0 || value >= limit) return false;
    }
  }
  return true;
}

TEST(CommandStream, MutatedStreamsStayInBounds) {
  ku::ttInterpreter in;
  pointsGlyph(in, 12);
  in.font_begin("font", -1);
  in.zone(0, 10, false, false, false, "b", {});
  in.zone(700, 10, true, false, false, "t", {});
  in.stem(80, true, false, "h", {});
  in.stem(80, false, false, "v", {});
  in.buildZoneTables(12);
  in.commands.push_back(std::make_unique<ku::ttCommandAlignBottom>(0, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandSingleLinkV>(0, 5, 0, -1));
  in.commands.push_back(std::make_unique<ku::ttCommandInterpolateV>(3, 0, 5, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandDoubleLinkH>(1, 2, 0));
  in.commands.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(7, 2, 9, 14));
  HintCompiler compiler;
  compiler.configure({}, {}, {}, false, 0, 68, 20, 0, 255);
  compiler.setInterpreter(&in);
  compiler.buildCvt();
  const int cvtEntries = static_cast<int>(compiler.cvt.entries().size());
  const int points = static_cast<int>(in.currentPoints.size());
  Bytes seed;
  in.writeCommands(seed);
  std::mt19937 random(47);
  for (int round = 0; round < 10000; ++round) {
    Bytes stream = seed;
    int edits = 1 + random() % 4;
    for (int e = 0; e < edits; ++e) {
      switch (random() % 3) {
        case 0: stream[random() % stream.size()] = static_cast<char>(random()); break;
        case 1: stream.resize(random() % (stream.size() + 1)); break;
        default: stream.insert(stream.begin() + random() % (stream.size() + 1), static_cast<char>(random()));
      }
      if (stream.empty()) break;
    }
    LogCapture log;
    in.readCommands(stream, 0);
    for (const auto& c : in.commands) ASSERT_TRUE(in.commandIsValid(*c));
    in.execute(false, 12);
    // What the surviving commands compile to is well-formed code whose
    // pushed numbers are points, cvt entries, functions or delta arguments
    // in range.
    compiler.compileGlyph();
    std::vector<std::uint8_t> code;
    compiler.program.getInstructions(code);
    ASSERT_TRUE(wellFormedPushes(code, std::max({points, cvtEntries, 256}))) << "round " << round;
    Bytes again;
    in.writeCommands(again);
    in.readCommands(again, 0);
    in.execute(true, 9);
  }
}

}  // namespace

namespace {

Bytes encoded(std::vector<std::unique_ptr<ku::ttCommand>> commands) {
  ku::ttInterpreter in;
  for (auto& c : commands) in.commands.push_back(std::move(c));
  Bytes out;
  in.writeCommands(out);
  return out;
}

}  // namespace

TEST(CommandStream, RenumbersNodesToPoints) {
  // Ten nodes: node 3 became no point and node 9, a closing node repeating
  // the start, became point 0; eight points, then the phantoms 8 and 9.
  const std::vector<std::int32_t> nodePoints = {0, 1, 2, -1, 3, 4, 5, 6, 7, 0};
  std::vector<std::unique_ptr<ku::ttCommand>> stored;
  stored.push_back(std::make_unique<ku::ttCommandAlignH>(9, 0));
  stored.push_back(std::make_unique<ku::ttCommandSingleLinkH>(1, 10, -1, 0));
  stored.push_back(std::make_unique<ku::ttCommandInterpolateV>(2, 4, 11, -1));
  stored.push_back(std::make_unique<ku::ttCommandAlignV>(3, 0));              // no point
  stored.push_back(std::make_unique<ku::ttCommandMiddleDeltaV>(12, 1, 9, 9));  // beyond the phantoms
  Bytes stream = encoded(std::move(stored));
  EXPECT_EQ(ku::renumberCommandPoints(stream, nodePoints, 8), 2);
  std::vector<std::unique_ptr<ku::ttCommand>> expected;
  expected.push_back(std::make_unique<ku::ttCommandAlignH>(0, 0));
  expected.push_back(std::make_unique<ku::ttCommandSingleLinkH>(1, 8, -1, 0));
  expected.push_back(std::make_unique<ku::ttCommandInterpolateV>(2, 3, 9, -1));
  EXPECT_EQ(stream, encoded(std::move(expected)));

  // Nothing left, or nothing to read, leaves an empty stream.
  std::vector<std::unique_ptr<ku::ttCommand>> lost;
  lost.push_back(std::make_unique<ku::ttCommandAlignV>(3, 0));
  stream = encoded(std::move(lost));
  EXPECT_EQ(ku::renumberCommandPoints(stream, nodePoints, 8), 1);
  EXPECT_TRUE(stream.empty());
  stream = bytes({250});
  EXPECT_EQ(ku::renumberCommandPoints(stream, nodePoints, 8), 0);
  EXPECT_TRUE(stream.empty());
}

}}  // namespace KESTREL_UNITY_ID

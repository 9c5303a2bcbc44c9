// Glyph programs compiled from hint commands, and the TrueType autohinter's
// commands for small outlines.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"
#include "hinting/hintfixtures.h"
#include "model/hinting.h"
#include "model/options.h"

namespace { namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

namespace {

using hintfixtures::hex;
using hintfixtures::stem;
using hintfixtures::zone;

using Box = std::pair<std::pair<double, double>, std::pair<double, double>>;

// A font of 1000 units per em with the given stems and zones, and a glyph of
// closed rectangles (four on-curve points each, counter-clockwise from the
// lower left) with stem hints: {position, width, horizontal}.
struct Glyph {
  ku::ttInterpreter interpreter;
  HintCompiler compiler;

  Glyph(std::initializer_list<Box> boxes, std::initializer_list<std::tuple<double, double, bool>> hints = {},
        std::vector<ku::Stem> hStems = {}, std::vector<ku::Stem> vStems = {}, std::vector<ku::Zone> zones = {},
        int zoneThreshold = 0, double advance = 1000) {
    ku::ttInterpreter& in = interpreter;
    in.font_begin("font", -1);
    in.font_value(0, 1000);
    for (const ku::Stem& s : hStems) in.stem(s.width, true, false, s.name, s.ppms);
    for (const ku::Stem& s : vStems) in.stem(s.width, false, false, s.name, s.ppms);
    for (const ku::Zone& z : zones) in.zone(z.position, z.width, z.top, false, false, z.name, z.deltas);
    compiler.configure({}, {}, {}, false, 0, 68, zoneThreshold, 0, 255);
    compiler.setInterpreter(&in);
    compiler.buildCvt();
    in.buildZoneTables(12);
    in.glyph_begin("ttdata", 1);
    in.glyph_metrics(ku::Point(advance, 0));
    for (const Box& b : boxes) {
      const auto [x0, y0] = b.first;
      const auto [x1, y1] = b.second;
      in.contour_begin(false, -1);
      in.move(ku::Point(x0, y0), false);
      in.line(ku::Point(x1, y0), false);
      in.line(ku::Point(x1, y1), false);
      in.line(ku::Point(x0, y1), false);
    }
    for (const auto& [position, width, horizontal] : hints) in.hint(position, width, horizontal);
    in.scalePoints(12);
  }

  void add(std::unique_ptr<ku::ttCommand> c) { interpreter.commands.push_back(std::move(c)); }

  std::string compile() {
    compiler.compileGlyph();
    Bytes b;
    compiler.program.getInstructions(b);
    return hex(b);
  }

  // Commands as "code:params" in list order.
  std::string commands() const {
    std::string s;
    for (const auto& c : interpreter.commands) {
      if (!s.empty()) s += ' ';
      s += std::to_string(c->code);
      for (std::size_t i = 0; i < c->params.size(); ++i) s += (i ? "," : ":") + std::to_string(c->params[i]);
    }
    return s;
  }

  bool hasCode(int code) const {
    for (const auto& c : interpreter.commands)
      if (c->code == code) return true;
    return false;
  }

  bool hasCommand(const std::string& text) const {
    return (" " + commands() + " ").find(" " + text + " ") != std::string::npos;
  }
};

const Box kSquare{{0, 0}, {500, 500}};

}  // namespace

TEST(GlyphProgram, CompiledCommands) {
  struct Case {
    const char* name;
    std::vector<std::unique_ptr<ku::ttCommand>> (*make)();
    const char* bytes;
  };
  using List = std::vector<std::unique_ptr<ku::ttCommand>>;
  const Case cases[] = {
      {"no commands", [] { return List(); }, ""},
      {"one link from rp0",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 3, -1, -1));
         return l;
       },
       "B8 00 03 D0 30 31"},
      {"two links from point 0",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 3, -1, -1));
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 5, -1, -1));
         return l;
       },
       "B8 00 03 D0 B8 00 00 10 B8 00 05 D0 30 31"},
      {"a chain",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 3, -1, -1));
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(3, 5, -2, -1));
         return l;
       },
       "B8 00 03 D0 B8 00 05 DC 30 31"},
      {"a link after a double link sets rp0",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandDoubleLinkV>(0, 2, -1));
         l.push_back(std::make_unique<ku::ttCommandSingleLinkV>(0, 3, -1, -1));
         return l;
       },
       "00 BA 00 02 00 00 00 03 2B B8 00 00 10 B8 00 03 D0 30 31"},
      {"a stem link through its cvt entry",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandSingleLinkH>(1, 2, 0, -1));
         return l;
       },
       "B8 00 01 10 B9 00 02 00 01 F4 30 31"},
      {"centred grid align",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandAlignH>(2, 3));
         return l;
       },
       "19 B8 00 02 2F 18 30 31"},
      {"interpolation then its rounding",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandInterpolateV>(1, 0, 2, 1));
         l.push_back(std::make_unique<ku::ttCommandSingleLinkV>(1, 3, -1, -1));
         return l;
       },
       "00 BA 00 01 00 00 00 02 11 12 39 7D B8 00 01 2F 18 B8 00 03 D0 30 31"},
      {"middle delta over two groups",
       [] {
         List l;
         l.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(5, 1, 20, 26));
         return l;
       },
       "41 0B 00 B8 00 05 00 C8 00 05 00 D8 00 05 00 E8 00 05 00 F8 00 05 00 05 5D "
       "41 05 00 08 00 05 00 18 00 05 00 02 71 30 31"},
      {"final delta outside the sizes a delta reaches",
       [] {
         List l;
         auto d = ku::makeCommand(ku::kCmdFinalDeltaV);
         d->params = {2, -3, 5, 8};
         l.push_back(std::move(d));
         return l;
       },
       "30 31"},
      {"final delta after IUP",
       [] {
         List l;
         auto d = ku::makeCommand(ku::kCmdFinalDeltaV);
         d->params = {2, -8, 41, 41};
         l.push_back(std::move(d));
         return l;
       },
       "30 31 00 41 03 00 00 00 02 00 01 72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyph g({kSquare, {{600, 0}, {700, 100}}}, {}, {stem(50)}, {stem(80), stem(90)});
    for (auto& command : c.make()) g.add(std::move(command));
    EXPECT_EQ(g.compile(), c.bytes);
    EXPECT_EQ(g.compiler.skippedCommands(), 0);
  }
}

TEST(GlyphProgram, ZoneAlignments) {
  // Threshold entry 0, four stems at 1-4, the top zone's position at 5.
  Glyph g({kSquare, {{0, 600}, {10, 700}}}, {}, {stem(50), stem(60), stem(70), stem(80)}, {},
          {zone(500, 10, true)}, 20);
  g.add(std::make_unique<ku::ttCommandAlignTop>(7, 0));
  g.add(std::make_unique<ku::ttCommandSingleLinkV>(7, 6, -1, -1));
  EXPECT_EQ(g.compile(), "00 B8 00 00 45 58 B8 00 07 2F 1B B9 00 07 00 05 3E 59 B8 00 06 D0 30 31");

  // Without a threshold entry the point goes straight to the zone.
  Glyph plain({kSquare}, {}, {}, {}, {zone(0, 15, false)});
  plain.add(std::make_unique<ku::ttCommandAlignBottom>(1, 0));
  EXPECT_EQ(plain.compile(), "00 B9 00 01 00 00 3F 30 31");
}

TEST(GlyphProgram, BadCommandsAreLeftOut) {
  Glyph g({kSquare}, {}, {}, {}, {zone(0, 15, false)});
  // A zone the cvt was built without.
  g.interpreter.bottomZones.push_back(zone(-200, 10, false));
  g.add(std::make_unique<ku::ttCommandAlignBottom>(1, 1));
  g.add(std::make_unique<ku::ttCommandAlignH>(70, 0));     // no such point
  g.add(std::make_unique<ku::ttCommandAlignTop>(1, 3));    // no such zone
  g.add(std::make_unique<ku::ttCommandSingleLinkH>(0, 1, 9, -1));  // no such stem
  g.add(std::make_unique<ku::ttCommandAlignH>(5, 0));      // the advance phantom
  EXPECT_EQ(g.compile(), "B8 00 05 2F 30 31");
  EXPECT_EQ(g.compiler.skippedCommands(), 4);
  EXPECT_FALSE(g.compiler.programTooLarge());
  EXPECT_EQ(g.compiler.maxSizeOfInstructions, 6);
}

TEST(GlyphProgram, PointsBeyondWhatAPushHolds) {
  Glyph g({});
  for (int i = 0; i < 40000; ++i) {
    if (i % 4 == 0) g.interpreter.contour_begin(false, -1);
    g.interpreter.line(ku::Point(i % 100, i / 100), false);
  }
  g.add(std::make_unique<ku::ttCommandAlignH>(39999, 0));
  EXPECT_EQ(g.compile(), "");
  EXPECT_TRUE(g.compiler.programTooLarge());
  EXPECT_EQ(g.compiler.maxSizeOfInstructions, 0);
}

TEST(GlyphProgram, KeptProgramsCallTheSetUpFirst) {
  Glyph g({kSquare});
  g.compiler.configure({}, {0x2C}, {}, true, 4, 68, 0, 0, 255);
  g.compiler.buildCvt();
  EXPECT_EQ(g.compile(), "");
  g.add(std::make_unique<ku::ttCommandAlignH>(1, 0));
  EXPECT_EQ(g.compile(), "B8 00 04 2B B8 00 01 2F 30 31");
}

TEST(TrueTypeAutohinter, TopGhostEdgeAlignsToTheZone) {
  // A flat top at 500 (x height) with a ghost hint, in a top zone.
  Glyph g({{{0, 0}, {400, 500}}, {{500, 0}, {600, 500}}}, {{500, -20, true}}, {}, {}, {zone(500, 12, true)});
  g.interpreter.autohint(ku::Options::TTAutohint());
  // Points 2 and 3 are the first box's top, 6 and 7 the second's; the
  // neighbour of the hinted point is left to the outline.
  EXPECT_TRUE(g.hasCommand("1:2,0") || g.hasCommand("1:3,0")) << g.commands();
  EXPECT_TRUE(g.hasCommand("1:6,0") || g.hasCommand("1:7,0")) << g.commands();
}

TEST(TrueTypeAutohinter, BaselineToXHeightIsABottomCase) {
  Glyph g({{{0, 0}, {400, 500}}}, {{0, 500, true}}, {stem(80)}, {},
          {zone(0, 15, false), zone(500, 12, true)});
  g.interpreter.autohint(ku::Options::TTAutohint());
  EXPECT_TRUE(g.hasCommand("2:0,0")) << g.commands();
  EXPECT_FALSE(g.hasCode(ku::kCmdAlignTop)) << g.commands();
  // The top edge is linked from the aligned point, rounded without a stem.
  EXPECT_TRUE(g.hasCommand("4:0,2,-2,-1")) << g.commands();
}

// Zones whose far edge lies past 32 bits (a Type 1 font's BlueValues of
// [-15 0 3000000000 470]): the edge is held at the end of the range and the
// margin the autohinter adds to it stays a number.
TEST(TrueTypeAutohinter, ZonesReachingTheEndsOf32Bits) {
  struct Case {
    const char* name;
    std::vector<ku::Zone> zones;
    const char* command;
  };
  const Case cases[] = {
      // The top edge aligns to the top zone, the baseline is linked from it.
      {"top zone up to 3e9", {zone(-15, 15, false), zone(470, 3e9, true)}, "1:2,0"},
      // The baseline aligns to the bottom zone, the top is linked from it.
      {"bottom zone down to -3e9", {zone(0, 3e9, false), zone(500, 12, true)}, "2:0,0"},
      {"both", {zone(0, 3e9, false), zone(470, 3e9, true)}, "2:0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyph g({{{0, 0}, {400, 500}}}, {{0, 500, true}}, {stem(80)}, {}, c.zones);
    g.interpreter.autohint(ku::Options::TTAutohint());
    EXPECT_TRUE(g.hasCommand(c.command)) << g.commands();
    g.compile();
    EXPECT_EQ(g.compiler.skippedCommands(), 0);
  }
}

TEST(TrueTypeAutohinter, StemPatterns) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    bool pattern;
  };
  const Case cases[] = {
      {"three equal stems equally spaced", {{{100, 0}, {180, 700}}, {{400, 0}, {480, 700}}, {{700, 0}, {780, 700}}},
       true},
      {"middle stem off centre", {{{100, 0}, {180, 700}}, {{401, 0}, {481, 700}}, {{700, 0}, {780, 700}}}, false},
      {"two stems, widths 80 and 120", {{{100, 0}, {180, 700}}, {{400, 0}, {520, 700}}}, true},
      {"two stems, widths 80 and 121", {{{100, 0}, {180, 700}}, {{400, 0}, {521, 700}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyph g({}, {}, {}, {stem(80)});
    ku::ttInterpreter& in = g.interpreter;
    in.glyph_begin("ttdata", 1);
    in.glyph_metrics(ku::Point(900, 0));
    for (const Box& b : c.boxes) {
      in.contour_begin(false, -1);
      in.move(ku::Point(b.first.first, b.first.second), false);
      in.line(ku::Point(b.second.first, b.first.second), false);
      in.line(ku::Point(b.second.first, b.second.second), false);
      in.line(ku::Point(b.first.first, b.second.second), false);
    }
    for (const Box& b : c.boxes) in.hint(b.first.first, b.second.first - b.first.first, false);
    in.scalePoints(12);
    const double ppm = in.ppm;
    in.autohint(ku::Options::TTAutohint());
    const int n = static_cast<int>(in.fontPoints.size());
    // Both patterns start by rounding the origin phantom.
    EXPECT_EQ(g.hasCommand("7:" + std::to_string(n) + ",0"), c.pattern) << g.commands();
    EXPECT_EQ(in.ppm, ppm);
    // The compiled program passes the check of every command.
    g.compile();
    EXPECT_EQ(g.compiler.skippedCommands(), 0);
  }
}

}}  // namespace KESTREL_UNITY_ID

/*
 * Checks AutohintGlyphAdobe in two ways: with a scripted kit that replays a fixed walk whatever
 * outline it is sent, and with the engine the hinter uses when no kit is passed. A hinter gets the
 * font's values, zones and stems first, then hinting_end, and after that a target, an outline and
 * a run call for each glyph. HintListing turns the result into text: lines such as "h 0 50" give
 * direction, position and width. Commands follow when there are several sets: 1 and 2 name a
 * horizontal or vertical hint by its index in the whole list, and 3 opens a new set at a point
 * number.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "hinting/autohintglyphadobe.h"
#include "hintingfixtures.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// An engine that records what the adapter sends and answers with a fixed
// walk.
class ScriptedKit : public ac::Kit {
public:
  // The hinter owns the kit through a unique_ptr, so the script and the recordings live in this
  // separate block, which the test holds too. A test can then change the script between glyphs and
  // read what arrived without reaching into the hinter.
  struct Shared {
    std::vector<ac::Element> walk;
    // Returned by hintPath; the failure test sets it to 1 and expects the glyph to come out with
    // no hints, although the walk still offers a stem.
    int status = 0;
    // Makes hintPath call the fatal exit before it returns, which lets a test fail a glyph while
    // status stays 0.
    bool callFatal = false;
    std::vector<std::string> reports;  // sent to the report callback on hintPath
    std::vector<int> kinds;            // elements of the path being built
    std::vector<int> hinted;           // elements of the last path hinted
    std::map<std::string, std::string> keys;
  };
  explicit ScriptedKit(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
  // A copy points at the same Shared block, so a cloned hinter replays the same script and writes
  // to the same recordings as its source.
  std::unique_ptr<ac::Kit> copy() const override { return std::make_unique<ScriptedKit>(shared); }
  void resetHooks() override {}
  void initialise() override {}
  void setReport(Report r) override { report = std::move(r); }
  void setKey(const std::string& name, const std::string& text) override { shared->keys[name] = text; }
  void beginPath() override { shared->kinds.clear(); }
  // Keeps the kind and drops the points, since the tests compare the order of elements: 0 is a
  // move, 1 a line, 2 a curve and 3 a close.
  void addElement(int kind, const ac::IntPoint*) override { shared->kinds.push_back(kind); }
  void setFatalExit(FatalExit exit) override { fatal = std::move(exit); }
  int hintPath(int, int, int) override {
    // Taken before any report or fatal exit, so the path is on record even for a glyph that fails.
    // kinds is cleared by the next beginPath, while hinted lasts until the next hintPath.
    shared->hinted = shared->kinds;
    for (const std::string& text : shared->reports)
      report(text);
    if (shared->callFatal)
      fatal(1);
    return shared->status;
  }
  // Replays the scripted elements without looking at the path that was built, so a script has to
  // be written to fit the points of the layer it is used with.
  void walk(const std::function<void(const ac::Element&)>& visit) const override {
    for (const ac::Element& e : shared->walk)
      visit(e);
  }
  void release() override {}
  std::vector<std::pair<std::string, std::string>> keys() const override { return {}; }

  std::shared_ptr<Shared> shared;
  Report report;
  FatalExit fatal;
};

// An element with no entries is one at which the hints do not change; kind -1 is the lead element
// that stands before the first move.
ac::Element element(int kind, std::vector<ac::HintEntry> entries = {}) {
  ac::Element e;
  e.kind = kind;
  e.entries = std::move(entries);
  return e;
}

// A set's entries: {vertical, position, width}, the first carrying the count
// and the changed mark.
std::vector<ac::HintEntry> set(std::initializer_list<std::array<int, 3>> stems, bool changed) {
  std::vector<ac::HintEntry> out;
  for (const auto& s : stems)
    out.push_back(ac::HintEntry{0, 0, static_cast<std::uint8_t>(s[0]), s[1], s[2]});
  // An empty list has no first entry to mark. For two stems with changed true the first entry gets
  // count 2 and changed 1, and the second keeps 0 in both.
  if (!out.empty()) {
    out.front().count = static_cast<std::int16_t>(out.size());
    out.front().changed = changed ? 1 : 0;
  }
  return out;
}

// Members are constructed in the order they are declared, and the hinter's initialiser uses both
// shared and options, so it has to stay last.
struct Scripted {
  std::shared_ptr<ScriptedKit::Shared> shared = std::make_shared<ScriptedKit::Shared>();
  ku::Options::T1Autohint options;
  AutohintGlyphAdobe hinter{options, nullptr, std::make_unique<ScriptedKit>(shared)};

  // Hints one glyph with the scripted kit. The listing is new on each call, so the text returned
  // belongs to this glyph alone and tests can call it repeatedly on one hinter.
  std::string run(const ku::Layer& layer, bool horizontal = true, bool vertical = true) {
    HintListing listing;
    hinter.setTransfer(&listing);
    layer.transfer(&hinter);
    hinter.run(horizontal, vertical);
    return listing.text;
  }
};

// Turns the hinter's list of pairs into a map for lookup by name; if a name came twice, its last
// text would be kept.
std::map<std::string, std::string> fontinfoOf(const AutohintGlyphAdobe& hinter) {
  std::map<std::string, std::string> out;
  for (const auto& [key, text] : hinter.fontinfo())
    out[key] = text;
  return out;
}

// Hints one layer with a hinter made for it alone, passing no kit so that the engine itself does
// the work. The font is 1000 units, which puts the default cap height at 700 and the baseline at
// 0; the expected ghosts further down depend on that.
std::string hintWithEngine(const ku::Layer& layer, bool horizontal = true, bool vertical = true, int blueFuzz = 1) {
  ku::Options::T1Autohint options;
  AutohintGlyphAdobe hinter(options, nullptr);
  hinter.blueFuzz = blueFuzz;
  hinter.font_value(0, 1000);
  hinter.hinting_end();
  HintListing listing;
  hinter.setTransfer(&listing);
  layer.transfer(&hinter);
  hinter.run(horizontal, vertical);
  return listing.text;
}

}  // namespace

// Without zones the heights follow from the units per em and are cut to whole numbers: 2048 units
// give 0.7 * 2048 = 1433.6, so 1433, and an overshoot of 40.96, so 40.
TEST(AutohintGlyphAdobe, FontinfoFromFontValuesZonesAndStems) {
  struct Case {
    const char* what;
    std::function<void(AutohintGlyphAdobe&)> send;
    std::map<std::string, std::string> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> many(5000);
  for (std::size_t k = 0; k < many.size(); ++k)
    many[k] = 10 + static_cast<double>(k);
  const Case cases[] = {
      {"defaults",
       [](AutohintGlyphAdobe&) {},
       {{"FontName", "Anonymous"}, {"FlexOK", "false"}, {"CapHeight", "700"}, {"CapOvershoot", "20"},
        {"BaselineYCoord", "0"}, {"BaselineOvershoot", "-20"}, {"DominantH", "[]"}, {"StemSnapH", "[]"},
        {"DominantV", "[]"}, {"StemSnapV", "[]"}}},
      {"2048 units without zones",
       [](AutohintGlyphAdobe& h) { h.font_value(0, 2048); },
       {{"OrigEmSqUnits", "2048"}, {"CapHeight", "1433"}, {"CapOvershoot", "40"}, {"BaselineYCoord", "0"},
        {"BaselineOvershoot", "-40"}}},
      {"top zones by the default heights",
       [](AutohintGlyphAdobe& h) {
         h.font_value(0, 1000);
         // The position becomes the height and the zone's width the overshoot: 705 replaces the
         // default cap height of 700, 760 becomes the ascender, and 400, sent last, leaves
         // LcHeight at 500.
         for (double p : {500.0, 705.0, 760.0, 400.0})
           h.zone(p, 12, true, true, false, "", {});
         // For a bottom zone the width turns negative in the overshoot: -10 with width 15 gives
         // BaselineYCoord -10 and BaselineOvershoot -15.
         h.zone(-10, 15, false, true, false, "", {});
         h.zone(-200, 11, false, true, false, "", {});
       },
       {{"LcHeight", "500"}, {"LcOvershoot", "12"}, {"CapHeight", "705"}, {"CapOvershoot", "12"},
        {"AscenderHeight", "760"}, {"AscenderOvershoot", "12"}, {"BaselineYCoord", "-10"},
        {"BaselineOvershoot", "-15"}, {"DescenderHeight", "-200"}, {"DescenderOvershoot", "-11"}}},
      {"zones without the second flag and unusable values are skipped",
       [nan](AutohintGlyphAdobe& h) {
         // Neither value may replace the 1000 units, and none of the three zones below may be
         // used: the first lacks the flag, the second has no usable position and the third no
         // usable width. The cap height therefore stays at its default of 700.
         h.font_value(0, nan);
         h.font_value(0, 1e9);
         h.zone(500, 12, true, false, false, "", {});
         h.zone(nan, 12, true, true, false, "", {});
         h.zone(705, 1e12, true, true, false, "", {});
       },
       {{"OrigEmSqUnits", "1000"}, {"LcHeight", ""}, {"CapHeight", "700"}, {"CapOvershoot", "20"}}},
      {"PostScript stems first, each once, at most 12",
       [&many](AutohintGlyphAdobe& h) {
         // This 70 comes first but lacks the PostScript flag, so it does not lead the list. The
         // flagged 80.9, cut to 80, and the flagged 70 after it give "[80 70 ]", with 70 listed
         // once.
         h.stem(70, true, false, "", {});
         h.stem(80.9, true, true, "", {});
         h.stem(70, true, true, "", {});
         h.stem(90, false, false, "", {});
         // 5000 flagged widths from 10 upwards: the list stops after twelve, at 21, and the
         // unflagged 90 sent before them gets no place.
         for (double w : many)
           h.stem(w, false, true, "", {});
       },
       {{"DominantH", "[80 70 ]"}, {"StemSnapH", "[80 70 ]"},
        {"DominantV", "[10 11 12 13 14 15 16 17 18 19 20 21 ]"},
        {"StemSnapV", "[10 11 12 13 14 15 16 17 18 19 20 21 ]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Options::T1Autohint options;
    AutohintGlyphAdobe hinter(options, nullptr);
    c.send(hinter);
    hinter.hinting_end();
    const auto keys = fontinfoOf(hinter);
    for (const auto& [key, text] : c.expected) {
      // A height that was never set must still be listed, with empty text, as LcHeight is in the
      // fourth case. The check also stops the test before at() could throw on a name that is
      // absent.
      ASSERT_TRUE(keys.count(key)) << key;
      EXPECT_EQ(keys.at(key), text) << key;
    }
  }
  // A name the table does not know is not added.
  ac::Engine engine;
  engine.initialise();
  engine.setKey("NoSuchKey", "1");
  EXPECT_EQ(engine.key("NoSuchKey"), "");
}

TEST(AutohintGlyphAdobe, WalkBecomesHintsAndCommands) {
  // Outline: move (point 0), line (1), curve (2-4), curve (5-7), close.
  ku::Contour c;
  // A curve is written as two Cubic nodes for its controls and a Line node for its end point.
  // These eight nodes are therefore points 0 to 7 but only four drawing elements: a move, a line
  // and two curves.
  c.nodes.emplace_back(ku::Node::Move, 0, 0);
  c.nodes.emplace_back(ku::Node::Line, 100, 0);
  c.nodes.emplace_back(ku::Node::Cubic, 150, 50);
  c.nodes.emplace_back(ku::Node::Cubic, 150, 50);
  c.nodes.emplace_back(ku::Node::Line, 100, 100);
  c.nodes.emplace_back(ku::Node::Cubic, 50, 200);
  c.nodes.emplace_back(ku::Node::Cubic, 20, 200);
  c.nodes.emplace_back(ku::Node::Line, 0, 150);
  const ku::Layer layer = layerOf({c});

  struct Case {
    const char* what;
    std::vector<ac::Element> walk;
    bool horizontal, vertical;
    std::string expected;
  };
  // In the second case the new set sits on the second curve, whose controls are points 5 and 6 and
  // whose end is 7, hence "3:7". The vertical stem is in both sets but listed once, so both name
  // it as "2:1". Where sets become equal after a direction is dropped, they join; if one set is
  // left, no commands are sent.
  const Case cases[] = {
      {"one set: hints, no commands",
       {element(-1, set({{0, 0, 50}, {1, 10, 80}}, false)), element(0), element(1), element(2), element(2),
        element(3)},
       true, true, "h 0 50\nv 10 80\n"},
      {"a set at a curve is numbered by its end point",
       {element(-1, set({{0, 0, 50}, {1, 10, 80}}, false)), element(0), element(1), element(2),
        element(2, set({{0, 30, 50}, {1, 10, 80}}, true)), element(3)},
       true, true, "h 0 50\nv 10 80\nh 30 50\n1:0\n2:1\n3:7\n1:2\n2:1\n"},
      {"a set at a line and the first set not at the lead element",
       {element(-1), element(0, set({{0, 0, 50}}, false)), element(1, set({{0, 30, 50}}, true)), element(2),
        element(2), element(3)},
       true, true, "h 0 50\nh 30 50\n1:0\n3:1\n1:1\n"},
      {"a change mark without a count starts nothing",
       {element(-1, set({{0, 0, 50}}, false)), element(1, {ac::HintEntry{0, 1, 0, 30, 50}}), element(3)},
       true, true, "h 0 50\nh 30 50\n"},
      {"horizontal only: vertical stems go, equal sets join",
       {element(-1, set({{0, 0, 50}, {1, 10, 80}}, false)), element(0), element(1),
        element(2, set({{0, 0, 50}, {1, 20, 80}}, true)), element(2, set({{0, 30, 50}}, true)), element(3)},
       true, false, "h 0 50\nh 30 50\n1:0\n3:7\n1:1\n"},
      {"vertical only, one set left",
       {element(-1, set({{0, 0, 50}, {1, 10, 80}}, false)), element(0), element(1),
        element(2, set({{0, 30, 50}, {1, 10, 80}}, true)), element(3)},
       false, true, "v 10 80\n"},
      {"neither direction",
       {element(-1, set({{0, 0, 50}}, false)), element(3)}, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new hinter and script for each case, so nothing carries over from the case before.
    Scripted s;
    s.shared->walk = c.walk;
    s.hinter.hinting_end();
    EXPECT_EQ(s.run(layer, c.horizontal, c.vertical), c.expected);
  }
}

TEST(AutohintGlyphAdobe, GhostsBesideAnotherEdgeOfTheirSetJoinIt) {
  // A bottom ghost (width -21) stands for the edge at its position - 21, a
  // top ghost (width -20) for the edge at its position. A ghost goes where
  // an edge of a stem of its set, or of a ghost before it, lies within
  // BlueFuzz + 1 units, or where its band as written overlaps a stem.
  ku::Contour c;
  c.nodes.emplace_back(ku::Node::Move, 0, 0);
  c.nodes.emplace_back(ku::Node::Line, 100, 0);
  c.nodes.emplace_back(ku::Node::Line, 100, 100);
  const ku::Layer layer = layerOf({c});
  struct Case {
    const char* what;
    int blueFuzz;
    std::vector<ac::Element> walk;
    std::string expected;
  };
  // In the first case the ghost's edge is 19 - 21 = -2, two units from the stem's bottom at 0 and
  // within BlueFuzz + 1 = 2. In the second the edge is at -3, too far, but the band from -3 to 18
  // overlaps the stem from 0 to 56. At 700 and 703 the edges are 3 apart, so they join with
  // BlueFuzz 2 and not with 1.
  const Case cases[] = {
      {"a bottom ghost 2 units below a stem joins it", 1,
       {element(-1, set({{0, 19, -21}, {0, 0, 56}}, false)), element(0), element(1), element(1), element(3)},
       "h 0 56\n"},
      {"a bottom ghost 3 units below a stem, its band reaching into it, joins it", 1,
       {element(-1, set({{0, 18, -21}, {0, 0, 56}}, false)), element(0), element(1), element(1), element(3)},
       "h 0 56\n"},
      {"a top ghost 3 units above a stem's top joins it", 1,
       {element(-1, set({{0, 652, 37}, {0, 692, -20}}, false)), element(0), element(1), element(1), element(3)},
       "h 652 37\n"},
      {"a ghost clear of the stem stays", 1,
       {element(-1, set({{0, -9, -21}, {0, 0, 56}, {0, 80, -20}}, false)), element(0), element(1), element(1),
        element(3)},
       "h -9 -21\nh 0 56\nh 80 -20\n"},
      {"of two ghosts side by side the first stays", 0,
       {element(-1, set({{0, 700, -20}, {0, 701, -20}, {0, 21, -21}}, false)), element(0), element(1),
        element(1), element(3)},
       "h 700 -20\nh 21 -21\n"},
      {"ghosts 3 units apart stay with BlueFuzz 1", 1,
       {element(-1, set({{0, 700, -20}, {0, 703, -20}}, false)), element(0), element(1), element(1), element(3)},
       "h 700 -20\nh 703 -20\n"},
      {"and join with BlueFuzz 2", 2,
       {element(-1, set({{0, 700, -20}, {0, 703, -20}}, false)), element(0), element(1), element(1), element(3)},
       "h 700 -20\n"},
      {"a vertical stem is no neighbour of a ghost", 1,
       {element(-1, set({{0, 21, -21}, {1, 0, 50}}, false)), element(0), element(1), element(1), element(3)},
       "h 21 -21\nv 0 50\n"},
      {"a ghost in another set stays; sets that become equal join", 1,
       {element(-1, set({{0, 0, 56}}, false)), element(0), element(1, set({{0, 20, -21}, {0, 0, 56}}, true)),
        element(1, set({{0, 30, 40}, {0, 20, -21}}, true)), element(3)},
       "h 0 56\nh 30 40\nh 20 -21\n1:0\n3:2\n1:1\n1:2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted s;
    s.shared->walk = c.walk;
    // Set before hinting_end, as in hintWithEngine, so the reach is in place before the first
    // glyph.
    s.hinter.blueFuzz = c.blueFuzz;
    s.hinter.hinting_end();
    EXPECT_EQ(s.run(layer), c.expected);
    // Copies for other threads take the same reach.
    std::unique_ptr<AutohintGlyph> copy = s.hinter.clone();
    EXPECT_EQ(copy->blueFuzz, c.blueFuzz);
  }
}

TEST(AutohintGlyphAdobe, ClosingCurveHasNoEndPointOfItsOwn) {
  // A contour whose last curve ends on its start point: the next contour's
  // points follow the closing curve's two controls.
  ku::Contour closed;
  // The contour has four points, 0 to 3, because its closing curve ends on the start point and
  // adds none. The box that follows starts at point 4, hence "3:4"; counting an end point for the
  // closing curve would give 5.
  closed.nodes.emplace_back(ku::Node::Move, 0, 0);
  closed.nodes.emplace_back(ku::Node::Line, 100, 0);
  closed.nodes.emplace_back(ku::Node::Cubic, 100, 100);
  closed.nodes.emplace_back(ku::Node::Cubic, 0, 100);
  Scripted s;
  s.shared->walk = {element(-1, set({{0, 0, 50}}, false)), element(0), element(1), element(2), element(3),
                    element(0, set({{0, 30, 50}}, true)), element(1), element(1), element(1), element(3)};
  s.hinter.hinting_end();
  EXPECT_EQ(s.run(layerOf({closed, box(200, 30, 300, 80)})), "h 0 50\nh 30 50\n1:0\n3:4\n1:1\n");
}

// Each box is a move, three lines and a close, and both shapes of the layer have to reach the kit
// as one path, so ten elements are recorded.
TEST(AutohintGlyphAdobe, EveryShapeOfOneWalkAndANewPathAfterRun) {
  Scripted s;
  s.hinter.hinting_end();
  ku::Layer layer("Body");
  for (int k = 0; k < 2; ++k) {
    ku::Shape shape;
    shape.contours.push_back(box(k * 200, 0, k * 200 + 100, 100));
    layer.shapes.push_back(shape);
  }
  s.run(layer);
  EXPECT_EQ(s.shared->hinted, (std::vector<int>{0, 1, 1, 1, 3, 0, 1, 1, 1, 3}));
  // A walk without layer_begin (as the native encoder sends) starts anew too.
  s.hinter.contour_begin(false, -1);
  s.hinter.move(ku::Point(0, 0), false);
  s.hinter.line(ku::Point(5, 0), false);
  s.hinter.contour_end();
  s.hinter.run(true, true);
  EXPECT_EQ(s.shared->hinted, (std::vector<int>{0, 1, 3}));
}

// Reports are counted by text over the hinter's life. The log is still empty inside the inner
// scope and holds the counted lines after it, so the hinter has to be destroyed before the log
// capture is put back.
TEST(AutohintGlyphAdobe, FailuresLeaveTheGlyphUnhintedAndReportOncePerText) {
  std::string log;
  std::string* before = captureLogLines(&log);
  {
    Scripted s;
    s.shared->walk = {element(-1, set({{0, 0, 50}}, false)), element(3)};
    s.hinter.hinting_end();
    const ku::Layer layer = layerOf({box(0, 0, 100, 50)});
    s.shared->status = 1;
    s.shared->reports = {"cannot hint", "odd path"};
    EXPECT_EQ(s.run(layer), "");
    // With the status back at 0 it is the fatal exit alone that has to stop the hints. The
    // repeated "cannot hint" brings that text to 2 glyphs, while "odd path" stays at 1.
    s.shared->status = 0;
    s.shared->callFatal = true;
    s.shared->reports = {"cannot hint"};
    EXPECT_EQ(s.run(layer), "");
    // The next glyph starts clean.
    s.shared->callFatal = false;
    s.shared->reports.clear();
    EXPECT_EQ(s.run(layer), "h 0 50\n");
    // Unusable coordinates: no hints, refused.
    ku::Layer bad = layerOf({box(0, 0, 100, std::numeric_limits<double>::infinity())});
    EXPECT_EQ(s.run(bad), "");
    EXPECT_TRUE(s.hinter.refused());
    // 40000 is finite but beyond 32767, so it is refused with the same text as the infinity above,
    // and the two count as 2 glyphs.
    ku::Layer far = layerOf({box(0, 0, 100, 40000)});
    EXPECT_EQ(s.run(far), "");
    EXPECT_TRUE(s.hinter.refused());
    EXPECT_EQ(s.run(layer), "h 0 50\n");
    // refused() speaks of the latest glyph, so a good one clears it.
    EXPECT_FALSE(s.hinter.refused());
    EXPECT_EQ(log, "");
  }
  captureLogLines(before);
  EXPECT_EQ(log,
            "AC Report: cannot hint (2 glyphs)\n"
            "AC Report: glyph has coordinates that are not finite or beyond 32767 units (2 glyphs)\n"
            "AC Report: odd path (1 glyph)\n");
}

TEST(AutohintGlyphAdobe, EngineHintsStemsGhostsAndReplacement) {
  struct Case {
    const char* what;
    ku::Layer layer;
    std::string expected;
  };
  // The tall bar's ghosts stand for its edges: 21 - 21 = 0 at the baseline and 700 at the default
  // cap height. In the overlapping bars the first box has points 0 to 3, so the second set starts
  // at point 4. Stems two units apart, 300 + 100 = 400 against 402, are split in the same way.
  const Case cases[] = {
      // 700 units tall: no horizontal stem; the top and bottom lie in the
      // default cap-height and baseline zones.
      {"tall bar", layerOf({box(0, 0, 80, 700)}), "h 21 -21\nh 700 -20\nv 0 80\n"},
      // A direction without any hint is held by the outline's extent.
      {"wide bar, both orders of turning", layerOf({box(0, 0, 500, 90)}), "h 0 90\nv 0 500\n"},
      {"clockwise", layerOf({polygon({{0, 0}, {0, 90}, {500, 90}, {500, 0}})}), "h 0 90\nv 0 500\n"},
      {"too wide for a stem", layerOf({box(300, 300, 600, 600)}), "h 300 300\nv 300 300\n"},
      // Two bars whose horizontal stems overlap: a set for each contour,
      // the vertical extent in both.
      {"overlapping stems", layerOf({box(0, 300, 300, 400), box(400, 350, 700, 450)}),
       "h 300 100\nv 0 700\nh 350 100\n1:0\n2:1\n3:4\n1:2\n2:1\n"},
      // Stems whose facing edges lie within BlueFuzz + 1 (2) units: a
      // renderer would pull both edges to one, so they take turns as
      // overlapping ones do. Three units apart they share one set.
      {"stems two units apart", layerOf({box(0, 300, 300, 400), box(400, 402, 700, 502)}),
       "h 300 100\nv 0 700\nh 402 100\n1:0\n2:1\n3:4\n1:2\n2:1\n"},
      {"stems three units apart", layerOf({box(0, 300, 300, 400), box(400, 403, 700, 503)}),
       "h 300 100\nh 403 100\nv 0 700\n"},
      {"stems side by side, two units apart",
       layerOf({box(0, 0, 80, 500), box(82, 600, 162, 1100)}),
       "h 21 -21\nv 0 80\nv 82 80\n1:0\n2:1\n3:4\n1:0\n2:2\n"},
      {"open contour", [] {
         ku::Contour c = box(0, 0, 80, 700);
         // An open contour gets no hints, although the same box closed gives the three of the
         // first case.
         c.open = true;
         return layerOf({c});
       }(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hintWithEngine(c.layer), c.expected);
  }
  // The font's BlueFuzz sets the distance: with 2, three units apart too.
  EXPECT_EQ(hintWithEngine(layerOf({box(0, 300, 300, 400), box(400, 403, 700, 503)}), true, true, 2),
            "h 300 100\nv 0 700\nh 403 100\n1:0\n2:1\n3:4\n1:2\n2:1\n");
  // A ring: vertical stems at the extremes of its curves.
  ku::Contour outer, inner;
  // Adds a circle around (500, 300) as four cubics; 0.5523 times the radius is the usual control
  // distance for a quarter circle. Clockwise negates the y offsets, so the inner ring runs against
  // the outer one and the shape is a band: radii 300 and 220 leave stems 80 wide, at y 0 and 520
  // and at x 200 and 720.
  auto ring = [](ku::Contour& contour, double r, bool clockwise) {
    const double k = 0.5523 * r;
    const double s = clockwise ? -1 : 1;
    contour.nodes.emplace_back(ku::Node::Move, 500 + r, 300);
    const double pts[4][6] = {{r, s * k, k, s * r, 0, s * r},
                              {-k, s * r, -r, s * k, -r, 0},
                              {-r, -s * k, -k, -s * r, 0, -s * r},
                              {k, -s * r, r, -s * k, r, 0}};
    for (const auto& p : pts)
      for (int q = 0; q < 3; ++q)
        contour.nodes.emplace_back(q < 2 ? ku::Node::Cubic : ku::Node::Line, 500 + p[2 * q], 300 + p[2 * q + 1]);
    contour.nodes.pop_back();  // the last curve ends on the start point
  };
  ring(outer, 300, false);
  ring(inner, 220, true);
  EXPECT_EQ(hintWithEngine(layerOf({outer, inner})), "h 0 80\nh 520 80\nv 200 80\nv 720 80\n");
  EXPECT_EQ(hintWithEngine(layerOf({outer, inner}), true, false), "h 0 80\nh 520 80\n");
}

TEST(AutohintGlyphAdobe, AHinterKeepsNothingFromTheGlyphBefore) {
  // Seeded glyphs of bars whose stems overlap or not, many sets and one in
  // turn, both directions or one: one hinter hinting them all gives what a
  // fresh hinter gives each (the hinter and its engine keep their working
  // lists from glyph to glyph).
  std::mt19937 random(5);
  ku::Options::T1Autohint options;
  AutohintGlyphAdobe reused(options, nullptr);
  // The same BlueFuzz and units per em that hintWithEngine uses by default, so a difference in the
  // listings can come only from what the reused hinter kept.
  reused.blueFuzz = 1;
  reused.font_value(0, 1000);
  reused.hinting_end();
  HintListing listing;
  reused.setTransfer(&listing);
  for (int glyph = 0; glyph < 60; ++glyph) {
    SCOPED_TRACE(glyph);
    // Every third glyph has a single bar and the others two to seven, so long lists of sets are
    // followed by short ones, where leftovers would show.
    const int bars = glyph % 3 == 2 ? 1 : 2 + static_cast<int>(random() % 6);
    ku::Layer layer;
    for (int b = 0; b < bars; ++b) {
      // The bars are 70 wide and 110 apart, so they never touch sideways. Their bottoms lie
      // between 0 and 360 and their heights between 60 and 120, so horizontal stems overlap in
      // some glyphs and not in others.
      const int x = 110 * b, y = 40 * static_cast<int>(random() % 10), h = 60 + 20 * static_cast<int>(random() % 4);
      layer.addContour(box(x, y, x + 70, y + h));
    }
    // Remainder 1 asks for vertical hints alone, 2 for horizontal alone, and 0 and 3 for both.
    const bool horizontal = glyph % 4 != 1, vertical = glyph % 4 != 2;
    // One listing serves all the glyphs here, so its text has to be emptied before each of them.
    listing.text.clear();
    layer.transfer(&reused);
    reused.run(horizontal, vertical);
    EXPECT_EQ(listing.text, hintWithEngine(layer, horizontal, vertical));
  }
}

TEST(AutohintGlyphAdobe, HostilePathsStayBounded) {
  // A comb of 60 000 points: refused before it is hinted, one report.
  std::string log;
  std::string* before = captureLogLines(&log);
  {
    ku::Options::T1Autohint options;
    AutohintGlyphAdobe hinter(options, nullptr);
    hinter.hinting_end();
    ku::Contour comb;
    // Points alternate between x 100 and 180 while y climbs one unit every two points, to 29999.
    // That stays below 32767, so the number of points is what gets the path refused, not its
    // coordinates.
    for (int k = 0; k < 60000; ++k)
      comb.nodes.emplace_back(k ? ku::Node::Line : ku::Node::Move, k % 2 * 80 + 100, k / 2);
    HintListing listing;
    hinter.setTransfer(&listing);
    layerOf({comb}).transfer(&hinter);
    hinter.run(true, true);
    EXPECT_EQ(listing.text, "");
    EXPECT_TRUE(hinter.refused());
  }
  captureLogLines(before);
  EXPECT_EQ(log, "AC Report: glyph path has too many points to hint (1 glyph)\n");

  // Seeded random paths with coincident points, zero-length curves and
  // self-intersections: every set the engine gives holds no overlapping
  // stems, and copies give the same results. 2 000 paths by default;
  // KESTREL_ROBUSTNESS_ROUNDS=N draws N times as many (the first ones the
  // same).
  ku::Options::T1Autohint options;
  AutohintGlyphAdobe hinter(options, nullptr);
  hinter.font_value(0, 1000);
  hinter.hinting_end();
  // Cloned once, after the font's values and hinting_end. The copy then hints each glyph beside
  // the original, so both have the same history when they are compared.
  std::unique_ptr<AutohintGlyph> copy = hinter.clone();
  std::mt19937 random(46);
  std::uniform_int_distribution<int> coordinate(-50, 1050), kind(0, 9), count(1, 40);
  for (int glyph = 0; glyph < 2000 * testsupport::mutationRounds(); ++glyph) {
    ku::Layer layer("Body");
    const int contours = 1 + glyph % 3;
    for (int c = 0; c < contours; ++c) {
      ku::Contour contour;
      ku::Point last(coordinate(random), coordinate(random));
      contour.nodes.emplace_back(ku::Node::Move, last.x, last.y);
      const int nodes = count(random);
      for (int k = 0; k < nodes; ++k) {
        // 0 to 2 give a line, with 0 ending where it began; 3 gives a curve with all its points on
        // the last one; 4 to 9 give a curve with random controls.
        const int which = kind(random);
        ku::Point p(coordinate(random), coordinate(random));
        if (which == 0)
          p = last;  // coincident
        if (which <= 2) {
          contour.nodes.emplace_back(ku::Node::Line, p.x, p.y);
        } else {
          const bool degenerate = which == 3;
          contour.nodes.emplace_back(ku::Node::Cubic, degenerate ? last.x : coordinate(random),
                                     degenerate ? last.y : coordinate(random));
          contour.nodes.emplace_back(ku::Node::Cubic, degenerate ? last.x : coordinate(random),
                                     degenerate ? last.y : coordinate(random));
          if (degenerate)
            p = last;
          contour.nodes.emplace_back(ku::Node::Line, p.x, p.y);
        }
        // The next segment starts here, which is what lets the coincident and zero-length cases
        // fall exactly on the current point.
        last = p;
      }
      layer.addContour(contour);
    }
    ku::Layer hinted("Body"), copied("Body");
    MakeHints sink(&hinted), copySink(&copied);
    hinter.setTransfer(&sink);
    layer.transfer(&hinter);
    hinter.run(true, true);
    copy->setTransfer(&copySink);
    layer.transfer(copy.get());
    copy->run(true, true);
    ASSERT_EQ(hinted.hints.size(), copied.hints.size()) << glyph;
    ASSERT_EQ(hinted.hintCommands.size(), copied.hintCommands.size()) << glyph;
    // Within a set no two stems of one direction overlap.
    std::vector<int> members;
    // Compares each pair in the collected set and then empties it for the next one. Stems of
    // different directions may cross, and ghosts stand for a single edge, so such pairs are passed
    // over.
    auto check = [&]() {
      for (std::size_t a = 0; a < members.size(); ++a)
        for (std::size_t b = a + 1; b < members.size(); ++b) {
          const ku::Hint& x = hinted.hints[static_cast<std::size_t>(members[a])];
          const ku::Hint& y = hinted.hints[static_cast<std::size_t>(members[b])];
          if (x.horizontal != y.horizontal || x.isGhost() || y.isGhost())
            continue;
          EXPECT_FALSE(x.overlaps(y)) << glyph;
        }
      members.clear();
    };
    // No commands means that all the hints form one set, so they are gathered here and checked by
    // the last call below.
    if (hinted.hintCommands.empty()) {
      for (std::size_t k = 0; k < hinted.hints.size(); ++k)
        members.push_back(static_cast<int>(k));
    }
    for (const ku::HintCommand& command : hinted.hintCommands) {
      // Code 3 closes the set collected so far; any other command adds the hint whose index is its
      // argument.
      if (command.code == 3)
        check();
      else
        members.push_back(command.argument);
    }
    // No code 3 follows the last set, so without this call it would go unchecked, as would a glyph
    // without commands.
    check();
  }
}

}}  // namespace KESTREL_UNITY_ID

#include "effectcore/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "../testsupport.h"
#include "effectfixtures.h"
#include "model/workers.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace effectfixtures;

namespace {

struct Pair {
  ku::Package a;
  ku::Package b;
};

// A: squares in a 1000-unit em; B: wider squares in a 2048-unit em.
Pair squares() {
  Pair p{makeFont(1000, "Sans Pro"), makeFont(2048, "Pro Serif", "Bold", 700)};
  p.b.style->flags.bold = true;
  addGlyph(p.a, ".notdef", 0, 500);
  addGlyph(p.a, "A", 'A', 600, {square(0, 0, 400, 700)});
  addGlyph(p.b, "A", 'A', 2048, {square(0, 0, 2048, 2048)});
  addGlyph(p.a, "onlyA", 'x', 300, {square(0, 0, 100, 100)});
  // Two contours against one: the outlines cannot be matched.
  addGlyph(p.a, "B", 'B', 500, {square(0, 0, 100, 100), square(200, 0, 300, 100)});
  addGlyph(p.b, "B", 'B', 1024, {square(0, 0, 1024, 1024)});
  return p;
}

ku::Rect box(const ku::Glyph* g) {
  const ku::Shape* s = bodyShape(g);
  ku::Rect r;
  if (!s) return r;
  for (const ku::Contour& c : s->contours) r.unite(c.transformed(s->matrix).boundingBox(false));
  return r;
}

}  // namespace

TEST(Blend, PositionsInterpolateAdvanceAndOutline) {
  struct Case {
    int position;
    double advance;  // of "A"
    double right;    // right edge of its square
  } cases[] = {{0, 600, 400}, {1000, 1000, 1000}, {500, (600 + 2048 * 1000.0 / 2048) / 2, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Pair p = squares();
    testsupport::LogCapture log;
    const effects::Result result = effects::blendFonts(effects::Source(p.a), effects::Source(p.b), c.position);
    ASSERT_TRUE(result) << result.refusal;
    const ku::Package& out = *result.package;
    const ku::Glyph* a = out.font->findGlyph("A");
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->advance.x, c.advance, 1e-9);
    EXPECT_NEAR(box(a).x1, c.right, 1e-6);
    EXPECT_EQ(out.font->findGlyph("onlyA"), nullptr);
    EXPECT_EQ(out.font->findGlyph(".notdef"), nullptr);
    // The unmatched pair stays as a blank glyph, named in the log.
    const ku::Glyph* b = out.font->findGlyph("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->advance.x, 500);  // 1024 of 2048 units is 500 of 1000
    ASSERT_TRUE(bodyShape(b));
    EXPECT_TRUE(bodyShape(b)->contours.empty());
    EXPECT_EQ(result.made, 2u);
    EXPECT_EQ(result.unmatched, 1u);
    EXPECT_NE(log.text().find(": B"), std::string::npos);
  }
}

TEST(Blend, Refusals) {
  struct Case {
    const char* what;
    int position;
    double unitsPerEmA;
    double unitsPerEmB;
    bool common;
  } cases[] = {
      {"position above 1000", 1001, 1000, 1000, true},
      {"negative position", -1, 1000, 1000, true},
      {"units per em 0", 500, 0, 1000, true},
      {"units per em NaN", 500, 1000, std::numeric_limits<double>::quiet_NaN(), true},
      {"units per em infinite", 500, std::numeric_limits<double>::infinity(), 1000, true},
      {"no common glyph name", 500, 1000, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Package a = makeFont(1000), b = makeFont(1000);
    a.style->metrics.unitsPerEm = c.unitsPerEmA;
    b.style->metrics.unitsPerEm = c.unitsPerEmB;
    addGlyph(a, "a", 'a', 500, {square(0, 0, 100, 100)});
    addGlyph(b, c.common ? "a" : "b", 'a', 500, {square(0, 0, 100, 100)});
    const effects::Result result = effects::blendFonts(effects::Source(a), effects::Source(b), c.position);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.refusal.empty());
  }
}

TEST(Blend, ComponentsBlendOnlyWhereBothHaveTheBase) {
  ku::Package a = makeFont(1000), b = makeFont(2000);
  for (const char* name : {"A", "acute", "grave"}) {
    addGlyph(a, name, 0, 500);
    addGlyph(b, name, 0, 1000);
  }
  addGlyph(a, "ring", 0, 500);  // B has none
  ku::Glyph* ga = addGlyph(a, "Aacute", 0xC1, 600);
  ga->components = {{"A", ku::Matrix(1, 0, 0, 1, 0, 0)},
                    {"acute", ku::Matrix(1, 0, 0, 1, 100, 700)},
                    {"ring", ku::Matrix()}};
  ku::Glyph* gb = addGlyph(b, "Aacute", 0xC1, 1200);
  gb->components = {{"A", ku::Matrix(2, 0, 0, 3, 400, 200)}, {"grave", ku::Matrix(1, 0, 0, 1, 0, 0)}};
  testsupport::LogCapture log;
  const effects::Result result = effects::blendFonts(effects::Source(a), effects::Source(b), 500);
  ASSERT_TRUE(result) << result.refusal;
  const ku::Glyph* g = result.package->font->findGlyph("Aacute");
  ASSERT_TRUE(g);
  // "ring" has no blend to point to: that component goes, named in the log.
  ASSERT_EQ(g->components.size(), 2u);
  EXPECT_NE(log.text().find("Aacute"), std::string::npos) << log.text();
  // Scales from A's to B's; offsets to B's in A's units.
  EXPECT_EQ(g->components.front().matrix, ku::Matrix(1.5, 0, 0, 2, 100, 50));
  // "acute" occurs only in A: A's matrix stays.
  EXPECT_EQ(g->components.back().matrix, ku::Matrix(1, 0, 0, 1, 100, 700));
  EXPECT_EQ(g->advance.x, 600);
  // A base used twice (the commas of a quote) pairs by its turn.
  ku::Glyph* qa = addGlyph(a, "quotedbl", '"', 600);
  qa->components = {{"acute", ku::Matrix(1, 0, 0, 1, 0, 0)}, {"acute", ku::Matrix(1, 0, 0, 1, 300, 0)}};
  ku::Glyph* qb = addGlyph(b, "quotedbl", '"', 1200);
  qb->components = {{"acute", ku::Matrix(1, 0, 0, 1, 0, 0)}, {"acute", ku::Matrix(1, 0, 0, 1, 1000, 0)}};
  const effects::Result quotes = effects::blendFonts(effects::Source(a), effects::Source(b), 500);
  ASSERT_TRUE(quotes) << quotes.refusal;
  const ku::Glyph* q = quotes.package->font->findGlyph("quotedbl");
  ASSERT_TRUE(q);
  ASSERT_EQ(q->components.size(), 2u);
  EXPECT_EQ(q->components.front().matrix.e, 0);
  EXPECT_EQ(q->components.back().matrix.e, 400);
}

TEST(Blend, NamesWeightsAndLinks) {
  struct Case {
    const char* familyA;
    const char* familyB;
    double weightA, weightB, widthA, widthB;
    int linkA, linkB;
    const char* family;
    double weight, width;
    bool bold, italic;
  } cases[] = {
      {"Sans", "Sans", 400, 700, 5, 6, 0, 2, "Sans", 550, 6, false, false},
      {"Sans Pro", "Pro Serif", 700, 700, 5, 5, 2, 2, "Sans Pro Serif", 700, 5, true, false},
      {"Sans", "Sans", 400, 400, 3, 4, 3, 1, "Sans", 400, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    ku::Package a = makeFont(1000, c.familyA), b = makeFont(1000, c.familyB);
    ku::Style style = *a.style;
    Target ta(*a.style), tb(*b.style);
    ta.weight = c.weightA;
    tb.weight = c.weightB;
    ta.width = c.widthA;
    tb.width = c.widthB;
    ta.link = c.linkA;
    tb.link = c.linkB;
    style.flags.bold = c.linkA & 2;
    style.flags.italic = c.linkA & 1;
    effects::nameBlend(style, ta, tb);
    EXPECT_EQ(style.names.family, c.family);
    EXPECT_EQ(style.names.other, "Blended");
    EXPECT_EQ(style.metrics.weightClass, c.weight);
    EXPECT_EQ(style.metrics.widthClass, c.width);
    EXPECT_EQ(style.flags.bold, c.bold);
    EXPECT_EQ(style.flags.italic, c.italic);
    EXPECT_NE(style.names.fullName.find("Blended"), std::string::npos);
    EXPECT_NE(style.names.postScriptName.find("Blended"), std::string::npos);
  }
}

TEST(Blend, SamplerMatchesOnceAndInterpolates) {
  Pair p = squares();
  const effects::BlendPairs pairs = effects::samplePairs(p.a, p.b, U"AABx");
  ASSERT_EQ(pairs.size(), 2u);  // "x" has no partner, "A" counts once
  effects::BlendSampler sampler;
  std::string why;
  ASSERT_TRUE(sampler.prepare(p.a, p.b, pairs, {}, why)) << why;
  EXPECT_FALSE(sampler.failed(0));
  EXPECT_TRUE(sampler.failed(1));
  for (int position : {0, 250, 1000}) {
    SCOPED_TRACE(position);
    const ku::Package preview = sampler.preview(p.a, position);
    ASSERT_EQ(preview.font->glyphs.size(), 3u);
    EXPECT_EQ(preview.font->glyphs.front()->name, ".notdef");
    EXPECT_EQ(preview.style.get(), p.a.style.get());
    const ku::Glyph* a = preview.font->findGlyph("A");
    EXPECT_NEAR(a->advance.x, 600 + 400 * position / 1000.0, 1e-9);
    EXPECT_NEAR(box(a).x1, 400 + 600 * position / 1000.0, 1e-6);
    // The failed pair shows both outlines, stroked blue and green.
    const ku::Layer* body = preview.font->findGlyph("B")->findKumoData()->findLayer("Body");
    ASSERT_EQ(body->shapes.size(), 2u);
    EXPECT_EQ(body->shapes[0].pen.color, ku::Color(0, 0, 1, 1));
    EXPECT_EQ(body->shapes[1].pen.color, ku::Color(0, 1, 0, 1));
    EXPECT_EQ(body->shapes[0].body.kind, ku::Brush::None);
  }
}

TEST(Blend, SameResultOnOneOrManyThreads) {
  setenv("KESTREL_WORK_PER_THREAD", "1", 1);
  std::string dumps[2];
  for (int run = 0; run < 2; ++run) {
    ku::setWorkerCount(run == 0 ? 1 : 8);
    ku::Package a = makeFont(1000), b = makeFont(1000);
    for (int i = 0; i < 600; ++i) {
      const std::string name = "g" + std::to_string(i);
      addGlyph(a, name, 0, 500 + i, {square(0, 0, 100 + i, 200)});
      addGlyph(b, name, 0, 700, {i % 7 ? square(10, 0, 300, 400 + i) : square(0, 0, 1, 1)});
    }
    const effects::Result result = effects::blendFonts(effects::Source(a), effects::Source(b), 300);
    ASSERT_TRUE(result);
    dumps[run] = dump(*result.package->font);
  }
  ku::setWorkerCount(0);
  EXPECT_EQ(dumps[0], dumps[1]);
}

}}  // namespace KESTREL_UNITY_ID

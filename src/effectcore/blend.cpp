/*
 * Makes a font between two fonts by pairing glyphs by name and interpolating their advances,
 * components and first body outline. blendFonts does this for whole fonts: metrics and components
 * in A's order on the calling thread, outlines on the worker pool, then pruning and naming.
 * BlendSampler serves previews: prepare matches each pair once and keeps two glyphs per pair, and
 * preview mixes those at the position asked for, so prepare has to run first. Both paths bring B
 * into A's units with the factor from scales and call registerBlendShapes before matching.
 */
#include "effectcore/blend.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "effectcore/naming.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/style.h"
#include "outline/blendshapes.h"

namespace effects {

namespace {

// The first shape of the glyph's "Body" layer when that layer holds nodes.
const ku::Shape* firstBodyShape(const ku::Glyph& glyph) {
  // The pointer refers into the glyph's own layer, so it holds only while that layer's shapes are
  // left alone. Null stands alike for no body, no layer and an empty layer.
  const ku::KumoData* data = glyph.findKumoData();
  if (!data || !data->hasBody(true)) return nullptr;
  const ku::Layer* body = data->findLayer("Body");
  return body && !body->shapes.empty() ? &body->shapes.front() : nullptr;
}

// B's first shape brought into A's units, turned to run as A's does.
ku::Shape scaledPartner(const ku::Shape& a, const ku::Shape& b, double s) {
  // A positive factor keeps the sign of the area, so the direction can be compared after scaling.
  // Opposite signs mean the contours run opposite ways, and their nodes would be paired against
  // each other.
  ku::Shape partner = b.transformed(ku::Matrix::scaling(s, s));
  if ((partner.area() < 0) != (a.area() < 0)) partner.reverse();
  return partner;
}

// t is not clamped; 0 gives from and 1 gives to. Between 500 and 600, a t of 0.25 gives 525.
ku::Point interpolate(const ku::Point& from, const ku::Point& to, double t) {
  return ku::Point(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
}

// The caller owns the result and sets advance, components and outline itself, since none of them
// is copied.
ku::Glyph* newGlyphLike(const ku::Glyph& source) {
  auto* g = new ku::Glyph;
  g->name = source.name;
  g->unicodes = source.unicodes;
  return g;
}

// An outline drawn only as a stroke, for a pair that could not be matched.
ku::Shape strokeOnly(const ku::Shape& shape, const ku::Color& colour) {
  ku::Shape copy = shape;
  copy.body = ku::Brush(ku::Brush::None, ku::Point(1, 1), ku::Color(0, 0, 0, 0));
  copy.pen = ku::Brush(ku::Brush::Solid, ku::Point(1, 1), colour);
  return copy;
}

// Gives the factor that turns B's lengths into A's units. With 2000 units per em in A and 1000 in
// B it is 2, so an advance of 500 in B counts as 1000. On failure s keeps its old value and why
// holds the reason.
bool scales(const ku::Package& a, const ku::Package& b, double& s, std::string& why) {
  why = unusableFont(a);
  if (why.empty()) why = unusableFont(b);
  if (!why.empty()) return false;
  s = a.style->metrics.unitsPerEm / b.style->metrics.unitsPerEm;
  return true;
}

}  // namespace

BlendPairs samplePairs(const ku::Package& a, const ku::Package& b, const std::u32string& text) {
  BlendPairs pairs;
  if (!a.font || !b.font) return pairs;
  std::set<const ku::Glyph*> seen;
  for (char32_t code : text) {
    const ku::Glyph* p = a.font->findGlyphByUnicode(code);
    // A glyph is marked as seen before B is asked, so two code points mapped to one glyph give one
    // pair, and a glyph B lacks is looked up there once.
    if (!p || !seen.insert(p).second) continue;
    if (const ku::Glyph* q = b.font->findGlyph(p->name)) pairs.emplace_back(p, q);
  }
  return pairs;
}

bool BlendSampler::prepare(const ku::Package& a, const ku::Package& b, const BlendPairs& pairs,
                           const ot::ProgressCallback& progress, std::string& why) {
  // Earlier results go before the fonts are checked, so a refused call leaves the sampler empty
  // rather than holding pairs of other fonts.
  start_.clear();
  end_.clear();
  double s = 1;
  if (!scales(a, b, s, why)) return false;
  outline::registerBlendShapes();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (progress && progress(0, static_cast<int>(i * 100 / pairs.size()))) break;
    const ku::Glyph& p = *pairs[i].first;
    const ku::Glyph& q = *pairs[i].second;
    auto start = ku::Ref<ku::Glyph>::adopt(newGlyphLike(p));
    auto end = ku::Ref<ku::Glyph>::adopt(newGlyphLike(p));
    start->advance = p.advance;
    end->advance = q.advance.scaled(s, s);
    const ku::Shape* sa = firstBodyShape(p);
    const ku::Shape* sb = firstBodyShape(q);
    if (sa && sb) {
      // With weights 1 the result is B's outline in the common node
      // structure, and the partner becomes A's in the same structure.
      ku::Shape partner = scaledPartner(*sa, *sb, s);
      // blendShapes rewrites partner into the common node structure, so the fallback below needs
      // this copy of B's outline as it was.
      const ku::Shape unmatched = partner;
      ku::Shape matched;
      outline::blendShapes(matched, *sa, partner, 1.0, 1.0);
      if (matched.nodesCount() > 0) {
        start->kumoData()->addShape(partner);
        end->kumoData()->addShape(matched);
      } else {
        // Both glyphs get both outlines. The resulting count of two shapes is the mark that
        // failed() looks for, as a matched pair holds one.
        for (ku::Glyph* g : {start.get(), end.get()}) {
          g->kumoData()->addShape(strokeOnly(*sa, ku::Color(0, 0, 1, 1)));
          g->kumoData()->addShape(strokeOnly(unmatched, ku::Color(0, 1, 0, 1)));
        }
      }
    }
    // Pairs without outlines are stored too, which keeps index i the same in pairs, start_ and
    // end_.
    start_.push_back(start);
    end_.push_back(end);
  }
  return true;
}

// An index past the end counts as not failed, and so does a pair without any outline.
bool BlendSampler::failed(std::size_t i) const {
  const ku::KumoData* data = i < start_.size() ? start_[i]->findKumoData() : nullptr;
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  return body && body->shapes.size() >= 2;
}

ku::Package BlendSampler::preview(const ku::Package& a, int position) const {
  const double t = position / 1000.0;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto* notdef = new ku::Glyph;
  notdef->name = ".notdef";
  font->glyphs.push_back(notdef);
  for (std::size_t i = 0; i < start_.size(); ++i) {
    const ku::Glyph& from = *start_[i];
    const ku::Glyph& to = *end_[i];
    ku::Glyph* g = newGlyphLike(from);
    g->advance = interpolate(from.advance, to.advance, t);
    const ku::KumoData* fromData = from.findKumoData();
    const ku::KumoData* toData = to.findKumoData();
    if (fromData && toData && fromData->hasBody(true) && toData->hasBody(true)) {
      const ku::Layer* fromBody = fromData->findLayer("Body");
      ku::KumoData* data = g->kumoData();
      if (failed(i)) {
        // An unmatched pair shows the same two outlines at every position; only its advance moves.
        for (const ku::Shape& shape : fromBody->shapes) data->addShape(shape);
      } else {
        data->addShape(ku::Shape(fromBody->shapes.front(), toData->findLayer("Body")->shapes.front(), 0, t, t));
      }
    }
    font->glyphs.push_back(g);
  }
  font->rebuildGlyphMaps();
  ku::Package result(a.style.get(), font.get());
  return result;
}

// Expects style to start as A's. What both targets share is left as it stands, and what differs
// falls back to a neutral value. Weights of 400 and 700 give class 550.
void nameBlend(ku::Style& style, const Target& targetA, const Target& targetB) {
  ku::Style::Names& names = style.names;
  names.other = "Blended";
  if (targetA.family != targetB.family) {
    names.family = familyWordUnion({targetA.family, targetB.family});
    // Name ID 16 is the typographic family, whose localized entries would still carry A's family
    // beside the new one.
    names.localized.erase(ku::nameIdKeyword(16));
  }
  if (targetA.weightName != targetB.weightName) names.weight = "Regular";
  if (targetA.widthName != targetB.widthName) names.width = "Normal";
  if (targetA.slopeName != targetB.slopeName) names.slope = "Plain";
  style.metrics.weightClass = (targetA.weight + targetB.weight) / 2;
  style.metrics.widthClass = std::round((targetA.width + targetB.width) / 2);
  const bool boldA = (targetA.link & 2) != 0, boldB = (targetB.link & 2) != 0;
  const bool italicA = (targetA.link & 1) != 0, italicB = (targetB.link & 1) != 0;
  if (boldA != boldB) style.flags.bold = false;
  if (italicA != italicB) style.flags.italic = false;
  // Derived after the flags above are settled: when just one font is bold and neither is italic,
  // the result is "Regular".
  names.legacyStyle = style.flags.bold ? (style.flags.italic ? "Bold Italic" : "Bold")
                                       : (style.flags.italic ? "Italic" : "Regular");
  nameTransformedFont(style, "Blended");
}

Result blendFonts(const Source& sourceA, const Source& sourceB, int position, const ProgressCallback& progress) {
  if (position < 0 || position > kBlendPositionMax)
    return Result::refuse("the blend position " + std::to_string(position) + " is outside 0..1000");
  const ku::Package& a = sourceA.package;
  const ku::Package& b = sourceB.package;
  double s = 1;
  std::string why;
  if (!scales(a, b, s, why)) return Result::refuse(why);
  outline::registerBlendShapes();
  const double t = position / 1000.0;
  ku::Font& fontA = *a.font;
  ku::Font& fontB = *b.font;
  // Outlines and name maps of both sources are prepared before pairing, because the lookups below
  // go by glyph name.
  makeSourceOutlines(a);
  makeSourceOutlines(b);
  fontA.rebuildGlyphMaps();
  fontB.rebuildGlyphMaps();
  ku::Package result = makeResultPackage(a, sourceA.target);
  ku::Font* font = result.font.get();

  // The glyphs and their metrics first, in A's order (new glyphs draw
  // identifiers in sequence); the outlines on the worker pool.
  struct Job {
    // p and q are borrowed from the sources and only read by the workers; g belongs to the result
    // font and is written by its own job alone.
    const ku::Glyph* p;
    const ku::Glyph* q;
    ku::Glyph* g;
  };
  std::vector<Job> jobs;
  for (const ku::Glyph* p : fontA.glyphs) {
    if (!p) continue;
    const ku::Glyph* q = fontB.findGlyph(p->name);
    if (!q) continue;
    ku::Glyph* g = newGlyphLike(*p);
    g->advance = interpolate(p->advance, q->advance.scaled(s, s), t);
    g->components = p->components;
    // A base used several times (the two commas of a quote) pairs by its
    // turn: the n-th use in A with the n-th in B.
    std::vector<char> taken(q->components.size(), 0);
    // A component that finds no free partner of the same base in B keeps A's matrix.
    for (ku::Component& c : g->components) {
      std::size_t k = 0;
      for (auto it = q->components.begin(); it != q->components.end(); ++it, ++k) {
        const ku::Component& other = *it;
        if (taken[k] || other.baseName != c.baseName) continue;
        taken[k] = 1;
        // Scales have no unit and blend directly, while offsets are lengths and need s. With s 2
        // and t 0.5, an offset of 400 in A and 300 in B becomes 400 + (600 - 400) × 0.5 = 500. The
        // b and c entries stay A's.
        c.matrix.a += (other.matrix.a - c.matrix.a) * t;
        c.matrix.d += (other.matrix.d - c.matrix.d) * t;
        c.matrix.e += (other.matrix.e * s - c.matrix.e) * t;
        c.matrix.f += (other.matrix.f * s - c.matrix.f) * t;
        break;
      }
    }
    // Called for its effect: the outline data is set up here, in glyph order, so the workers find
    // it in place.
    g->kumoData();
    appendGlyph(*font, g);
    jobs.push_back({p, q, g});
  }
  // One char per job, not vector<bool>, whose packed bits would make neighbouring jobs write to
  // the same memory.
  std::vector<char> unmatched(jobs.size(), 0);
  const std::size_t done = forEachGlyphJob(
      jobs.size(),
      [&](std::size_t i) {
        const Job& job = jobs[i];
        const ku::Shape* sa = firstBodyShape(*job.p);
        const ku::Shape* sb = firstBodyShape(*job.q);
        // With no outline on either side, as for a space or a pure composite, nothing is missing
        // and the glyph is not reported.
        if (!sa && !sb) return;
        ku::Layer& body = job.g->kumoData()->bodyLayer();
        if (!sa || !sb) {
          unmatched[i] = 1;
          body.shapes.emplace_back();
          return;
        }
        body.shapes.emplace_back(*sa, scaledPartner(*sa, *sb, s), t, t);
        // A result without contours means the matching failed; the glyph stays in the font, blank,
        // and its name is logged.
        if (body.shapes.back().contours.empty()) unmatched[i] = 1;
        job.g->dataUpdated(ku::kKumoGlyphData);
      },
      progress, 200);
  // Glyphs whose job did not run would be blank without notice, so they go. This comes before the
  // component pruning, which then also removes references to them.
  dropGlyphsFrom(*font, done);
  Result out;
  std::vector<std::string> blank;
  for (std::size_t i = 0; i < done; ++i)
    if (unmatched[i]) blank.push_back(jobs[i].p->name);
  logGlyphNames("blend: outlines not matched, left blank in", fontLabel(a), blank);
  if (font->glyphs.empty())
    return Result::refuse(fontLabel(a) + " and " + fontLabel(b) + " have no glyph name in common");
  // The pruning below asks findGlyph, so the maps must already reflect the final glyph list.
  font->rebuildGlyphMaps();
  // A component whose glyph B lacks has no blend to point to: it goes, and
  // the composites that lose one are named.
  std::vector<std::string> cut;
  for (ku::Glyph* g : font->glyphs) {
    // Comparing sizes names a composite once, however many components it loses.
    const std::size_t before = g->components.size();
    g->components.remove_if([&](const ku::Component& c) { return !font->findGlyph(c.baseName); });
    if (g->components.size() != before) cut.push_back(g->name);
  }
  logGlyphNames("blend: components whose glyph only one font has were left out of", fontLabel(a), cut);
  nameBlend(*result.style, sourceA.target, sourceB.target);
  out.package = result;
  out.made = font->glyphs.size();
  out.unmatched = blank.size();
  out.stopped = done < jobs.size();
  return out;
}

}  // namespace effects

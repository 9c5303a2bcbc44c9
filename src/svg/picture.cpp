/*
 * Reads an SVG document into a flat table of elements and turns that table into a list of shapes.
 * The XML callbacks fill the table first; drawing then walks it recursively, each element working
 * on its own copy of the parent's style, so nothing has to be undone between siblings. A painted
 * outline passes a range check, the node limit, even-odd resolution and clipping before it joins
 * the output. Small defects are counted in a report and cost one element or value, while a spent
 * limit sets a failure that ends all drawing. Reading has to be finished before drawing starts.
 */
#include "svg/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "model/contourflags.h"
#include "model/png.h"
#include "model/programlog.h"
#include "outline/overlaps.h"
#include "outline/pathengine.h"
#include "svg/colour.h"
#include "svg/pathdata.h"
#include "svg/svglimits.h"

namespace svg {

namespace {

// Stands for no element: the parent of a root, and the answer of byId for an unknown id.
constexpr std::uint32_t kNoElement = 0xFFFFFFFF;
// Bezier control distance of a quarter circle of radius 1.
constexpr double kKappa = 0.5522847498;
// Nesting of drawing through "use", on top of the element nesting.
constexpr int kMaxDrawDepth = 4 * kMaxElementDepth;

}  // namespace

// The document class is declared in the header, so the types of its members
// need a name outside this file's anonymous namespace.
namespace picture_detail {

// Elements name their parent and children by index into PictureDocument::elements and not by
// pointer, because that vector moves its contents as it grows during reading.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::uint32_t> children;
  std::uint32_t parent = kNoElement;

  // The pointer leads into this element's own attribute list and holds as long as the element
  // table does not grow. Null means the attribute is missing, which differs from an empty value.
  const std::string* find(std::string_view n) const {
    for (const auto& [key, value] : attributes)
      if (key == n) return &value;
    return nullptr;
  }
};

// What a document leaves out, for one log line.
struct Report {
  int colours = 0;      // unknown colour values
  int values = 0;       // negative sizes, malformed transforms and numbers
  int outOfRange = 0;   // NaN or huge coordinates
  int skipped = 0;      // masks, text, style sheets
  int cycles = 0;       // "use" of itself
  int references = 0;   // "use" or clip of an unknown id
  int clipFailures = 0; // clips or even-odd fills the outline engine refused
  int images = 0;       // images that could not be read

  // Joins the counts above zero into one line: two unknown colours and one cycle give "2 colour
  // values it does not know, 1 references to themselves". With all counts at zero nothing is
  // logged.
  void log(const std::string& name) const {
    std::string items;
    auto add = [&](int n, const char* what) {
      if (n <= 0) return;
      if (!items.empty()) items += ", ";
      items += std::to_string(n) + " " + what;
    };
    add(colours, "colour values it does not know");
    add(values, "negative sizes or malformed values");
    add(outOfRange, "elements with coordinates out of range or unusable transforms");
    add(skipped, "masks, text elements or style sheets");
    add(cycles, "references to themselves");
    add(references, "references to unknown ids");
    add(clipFailures, "clips or even-odd fills left unresolved");
    add(images, "images that cannot be read");
    if (!items.empty()) logLine("SVG picture " + name + ": left out " + items);
  }
};

}  // namespace picture_detail

using picture_detail::Element;
using picture_detail::Report;

namespace {


bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the caller's text and copies nothing, so it must not outlive that
// text.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The id an "url(#id)" reference names, empty for other text; `rest` gets
// what follows the closing parenthesis.
std::string urlReference(std::string_view value, std::string_view* rest = nullptr) {
  // For "url('#a') red" the result is "a" and `rest` becomes " red". `rest` stays untouched when
  // the text is no url() at all, but it is set when the reference inside has no "#", although the
  // result is then empty.
  value = trimmed(value);
  if (value.size() < 4 || value.substr(0, 4) != "url(") return {};
  const std::size_t close = value.find(')');
  if (close == std::string_view::npos) return {};
  std::string_view inside = trimmed(value.substr(4, close - 4));
  if (!inside.empty() && (inside.front() == '"' || inside.front() == '\'')) {
    inside.remove_prefix(1);
    if (!inside.empty() && (inside.back() == '"' || inside.back() == '\'')) inside.remove_suffix(1);
  }
  if (rest) *rest = value.substr(close + 1);
  if (inside.empty() || inside.front() != '#') return {};
  return std::string(inside.substr(1));
}

// A "#id" reference of "href" or "xlink:href", empty for other text.
std::string hrefId(const Element& e) {
  // "xlink:href" wins when both are present. If it is there but is no "#id", "href" is not tried.
  const std::string* v = e.find("xlink:href");
  if (!v) v = e.find("href");
  if (!v) return {};
  const std::string_view t = trimmed(*v);
  if (t.size() < 2 || t.front() != '#') return {};
  return std::string(t.substr(1));
}

// `on` tells painting from not painting; a colour with alpha 0 is still a paint that is on.
struct Paint {
  bool on = false;
  ku::Color colour;
};

// The matrix is stored with the clip because clipping happens later, when a shape below is
// emitted, and by then further transforms may have been added to the style.
struct Clip {
  std::uint32_t element;
  ku::Matrix matrix;  // the user space of the element that named it
};

// The painting state an element passes to its children.
struct DrawStyle {
  Paint fill{true, ku::Color(0, 0, 0, 1)};  // SVG fills black unless told
  Paint stroke;
  double fillOpacity = 1;
  double strokeOpacity = 1;
  double strokeWidth = 1;
  bool evenOdd = false;
  bool clipEvenOdd = false;
  bool visible = true;
  // Not inherited but accumulated down the tree.
  ku::Matrix matrix;
  // Multiplied on the way down and not replaced: a shape with opacity 0.5 in a group with opacity
  // 0.5 is drawn with 0.25.
  double opacity = 1;
  // Clips add up as well. A shape is cut by each clip of its ancestors and by its own, in that
  // order.
  std::vector<Clip> clips;
};


}  // namespace

class PictureDocument {
public:
  std::vector<Element> elements;
  std::unordered_map<std::string, std::uint32_t> ids;
  // Indices of the elements whose end tag has not come yet, outermost first; the last one is the
  // parent of the next element.
  std::vector<std::uint32_t> open;
  NumberBudget budget;
  SvgPictureParser* parser = nullptr;
  xml::UriReader* reader = nullptr;

  // Drawing.
  Report report;
  std::string failure;
  bool failureLogged = false;
  // Counted over all draw calls since the document was started, not per call, so drawing many
  // elements one by one spends the same allowance.
  std::size_t visits = 0;
  std::size_t visitLimit = kMaxDrawnElements;
  // Nodes of the shapes drawn, against the limit the document's owner
  // sets (tied to the size of the font or table it came in).
  std::uint64_t nodes = 0;
  std::uint64_t nodeLimit = UINT64_MAX;
  // Work (outline::Engine::steps) of the even-odd fills and clips, against
  // the limit the owner sets (tied to the size of the document, or of the
  // table or font all its documents came in).
  std::uint64_t fillWork = 0;
  std::uint64_t fillWorkLimit = UINT64_MAX;
  std::vector<std::uint32_t> active;  // elements being drawn, for cycles
  ku::PngReader png;

  std::uint32_t byId(const std::string& id) const {
    const auto it = ids.find(id);
    return it == ids.end() ? kNoElement : it->second;
  }

  // Runs for each start tag and appends the element to the table. Both limits are tested before
  // anything is stored, so a refused element leaves no trace in the table, the ids or the stack;
  // the parser's fail then stops the reading.
  void add(const char* name, const char** attributes, std::vector<std::uint32_t>& roots) {
    if (open.size() >= static_cast<std::size_t>(kMaxElementDepth)) {
      parser->fail("elements nested deeper than " + std::to_string(kMaxElementDepth));
      return;
    }
    if (elements.size() >= kMaxPictureElements) {
      parser->fail("more than " + std::to_string(kMaxPictureElements) + " elements");
      return;
    }
    const auto index = static_cast<std::uint32_t>(elements.size());
    Element& e = elements.emplace_back();
    e.name = name;
    // expat hands over names and values alternately, ended by a null name, hence the step of two.
    for (const char** a = attributes; a && a[0]; a += 2) {
      e.attributes.emplace_back(a[0], a[1]);
      // The first element of an id keeps it.
      if (std::strcmp(a[0], "id") == 0) ids.emplace(a[1], index);
    }
    if (open.empty()) {
      roots.push_back(index);
    } else {
      e.parent = open.back();
      elements[open.back()].children.push_back(index);
    }
    // Pushed last, so that open.back() above still meant the parent. endElement takes it off
    // again.
    open.push_back(index);
  }

  // --- styles ---------------------------------------------------------------

  bool averagedGradient(std::uint32_t index, ku::Color& colour) {
    // Stops come from the first gradient of the "href" chain that has any.
    std::uint32_t at = index;
    // The hop count also ends a chain that links back to itself, such as two gradients naming each
    // other; that case falls through to the transparent colour below.
    for (int hop = 0; hop <= kMaxGradientLinks && at != kNoElement; ++hop) {
      const Element& g = elements[at];
      // False tells paint() that the reference is no gradient, so that it turns to the fallback. A
      // gradient without stops is still a gradient and returns true.
      if (g.name != "linearGradient" && g.name != "radialGradient") return false;
      std::vector<double> offsets;
      std::vector<ku::Color> colours;
      for (std::uint32_t c : g.children) {
        const Element& stop = elements[c];
        if (stop.name != "stop") continue;
        std::vector<std::pair<std::string, std::string>> props;
        gatherProperties(stop, props);
        ku::Color sc(0, 0, 0, 1);
        double stopOpacity = 1, offset = 0;
        for (const auto& [n, v] : props) {
          if (n == "stop-color") {
            ku::Color parsed;
            const ColourKind kind = parseColour(v, parsed);
            if (kind == ColourKind::Colour)
              sc = parsed;
            else if (kind == ColourKind::None)
              sc = ku::Color(0, 0, 0, 0);
            else if (kind == ColourKind::Invalid)
              ++report.colours;
          } else if (n == "stop-opacity") {
            stopOpacity = fraction(v);
          } else if (n == "offset") {
            offset = fraction(v);
          }
        }
        // The alpha written in the colour and "stop-opacity" both count: alpha 0.5 with
        // "stop-opacity" 0.5 gives 0.25.
        sc.alpha *= stopOpacity;
        // Offsets never go back.
        if (!offsets.empty() && offset < offsets.back()) offset = offsets.back();
        // Offsets and colours grow together, one entry per stop, and average() relies on equal
        // lengths. As offsets never fall, the widths it computes are never negative: offsets 0.5
        // and 0.2 are stored as 0.5 and 0.5.
        offsets.push_back(offset);
        colours.push_back(sc);
      }
      if (!offsets.empty()) {
        colour = average(offsets, colours);
        return true;
      }
      const std::string next = hrefId(g);
      at = next.empty() ? kNoElement : byId(next);
    }
    colour = ku::Color(0, 0, 0, 0);
    return true;
  }

  // Reduces the gradient to one flat colour. Each interval between two stops adds the mean of its
  // end colours, weighted by its width, and the sum is divided by the total width. Black at 0,
  // white at 0.25 and white at 1 give 0.25 * 0.5 + 0.75 * 1 = 0.875 per colour channel. At least
  // one stop is required.
  static ku::Color average(const std::vector<double>& offsets, const std::vector<ku::Color>& colours) {
    if (colours.size() == 1) return colours[0];
    double weights = 0;
    ku::Color sum;
    for (std::size_t i = 0; i + 1 < colours.size(); ++i) {
      const double w = offsets[i + 1] - offsets[i];
      weights += w;
      sum.red += w * (colours[i].red + colours[i + 1].red) / 2;
      sum.green += w * (colours[i].green + colours[i + 1].green) / 2;
      sum.blue += w * (colours[i].blue + colours[i + 1].blue) / 2;
      sum.alpha += w * (colours[i].alpha + colours[i + 1].alpha) / 2;
    }
    if (weights > 0) return ku::Color(sum.red / weights, sum.green / weights, sum.blue / weights, sum.alpha / weights);
    // Every stop at one offset: their plain mean.
    ku::Color mean;
    for (const ku::Color& c : colours) {
      mean.red += c.red / colours.size();
      mean.green += c.green / colours.size();
      mean.blue += c.blue / colours.size();
      mean.alpha += c.alpha / colours.size();
    }
    return mean;
  }

  // A number or a percentage, as a fraction clamped to 0..1.
  double fraction(std::string_view text) {
    text = trimmed(text);
    double v = 0;
    const std::size_t used = readNumber(text, v);
    // Unreadable text is counted and gives 1, which leaves an opacity as it was. Otherwise "50%"
    // gives 0.5, "1.5" gives 1 and "-3" gives 0.
    if (used == 0 || !std::isfinite(v)) {
      ++report.values;
      return 1;
    }
    if (used < text.size() && text[used] == '%') v /= 100;
    return v < 0 ? 0 : v > 1 ? 1 : v;
  }

  // Changes `p` in place, so whoever calls it passes the inherited paint: "inherit" and unknown
  // colours return with that paint still in force.
  void paint(std::string_view value, Paint& p) {
    const std::string id = urlReference(value);
    if (!id.empty()) {
      std::string_view fallback;
      urlReference(value, &fallback);
      const std::uint32_t g = byId(id);
      ku::Color c;
      // The reference can fail in two ways, by an unknown id or by an element that is no gradient,
      // and both go on to the fallback.
      if (g != kNoElement && averagedGradient(g, c)) {
        p = Paint{true, c};
        return;
      }
      if (!trimmed(fallback).empty()) {
        // The fallback may itself be a url() with a fallback. The recursion ends because the text
        // left is shorter each time.
        paint(fallback, p);
        return;
      }
      // A paint server that is not there paints nothing.
      ++report.references;
      p = Paint{};
      return;
    }
    ku::Color c;
    switch (parseColour(value, c)) {
      case ColourKind::Colour:
        p = Paint{true, c};
        break;
      case ColourKind::None:
        p = Paint{};
        break;
      case ColourKind::Inherit:
        break;
      case ColourKind::Invalid:
        ++report.colours;
        break;
    }
  }

  // The element's presentation attributes and "style" declarations, the
  // declarations winning.
  static void gatherProperties(const Element& e, std::vector<std::pair<std::string, std::string>>& props) {
    // Replaces the value of a name already present, else appends it. Each name therefore occurs
    // once and keeps the place of its first appearance, and the last value set wins.
    auto set = [&](std::string name, std::string value) {
      for (auto& [n, v] : props)
        if (n == name) {
          v = std::move(value);
          return;
        }
      props.emplace_back(std::move(name), std::move(value));
    };
    // Attributes go in before the declarations; the order is what lets "style" override them. All
    // attributes are taken, also those that style nothing, and the callers pick the names they
    // know.
    for (const auto& [n, v] : e.attributes)
      if (n != "style") set(n, v);
    if (const std::string* style = e.find("style")) {
      std::string_view rest(*style);
      while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        // With no semicolon left, substr takes the whole remainder and the next line empties
        // `rest`, which ends the loop. "fill:red; stroke : blue" yields fill=red and stroke=blue.
        const std::string_view piece = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(piece.substr(0, colon));
        std::string_view value = trimmed(piece.substr(colon + 1));
        // The mark is 10 characters long and is just cut off; it gives the declaration no extra
        // weight over later ones.
        if (value.size() > 10 && value.substr(value.size() - 10) == "!important") value = trimmed(value.substr(0, value.size() - 10));
        if (!name.empty()) set(std::string(name), std::string(value));
      }
    }
  }

  // Applies what the element sets to `s`; false when the element is not
  // displayed at all.
  bool applyElement(const Element& e, DrawStyle& s) {
    // The transform comes before the other properties because "clip-path" below stores s.matrix,
    // which must already include the element's own transform.
    if (const std::string* t = e.find("transform")) {
      ku::Matrix m = s.matrix;
      // A spent budget ends the whole document, while a bad transform drops one element. Asking
      // before the list is read keeps the two apart.
      if (budget.left == 0) {
        fail("more than " + std::to_string(kMaxPathNumbers) + " path numbers");
        return false;
      }
      // A transform that cannot be used (malformed, or out of range once
      // combined) would misplace everything below it: the element goes.
      if (!applyTransformList(*t, budget, m)) {
        ++report.outOfRange;
        return false;
      }
      s.matrix = m;
    }
    std::vector<std::pair<std::string, std::string>> props;
    gatherProperties(e, props);
    bool displayed = true;
    for (const auto& [n, v] : props) {
      if (n == "fill") {
        paint(v, s.fill);
      } else if (n == "stroke") {
        paint(v, s.stroke);
      } else if (n == "fill-opacity") {
        s.fillOpacity = fraction(v);
      } else if (n == "stroke-opacity") {
        s.strokeOpacity = fraction(v);
      } else if (n == "opacity") {
        // The other opacities replace the inherited value, this one multiplies it, since group
        // opacity accumulates down the tree.
        s.opacity *= fraction(v);
      } else if (n == "stroke-width") {
        double w = 0;
        const std::string_view t = trimmed(v);
        // readNumber runs first and fills `w` for the tests after it. Zero is accepted and later
        // means no stroke; a negative, huge or unreadable width is counted and the inherited one
        // stays.
        if (readNumber(t, w) > 0 && std::isfinite(w) && w >= 0 && w <= kMaxCoordinate)
          s.strokeWidth = w;
        else
          ++report.values;
      } else if (n == "fill-rule") {
        if (trimmed(v) != "inherit") s.evenOdd = trimmed(v) == "evenodd";
      } else if (n == "clip-rule") {
        if (trimmed(v) != "inherit") s.clipEvenOdd = trimmed(v) == "evenodd";
      } else if (n == "display") {
        // The loop goes on after this, but nothing sets the flag back. Unlike "visibility", which
        // a child can switch on again, "display" takes the whole subtree away.
        if (trimmed(v) == "none") displayed = false;
      } else if (n == "visibility") {
        const std::string_view t = trimmed(v);
        if (t == "hidden" || t == "collapse")
          s.visible = false;
        else if (t == "visible")
          s.visible = true;
      } else if (n == "clip-path") {
        const std::string id = urlReference(v);
        if (id.empty()) continue;
        const std::uint32_t c = byId(id);
        if (c == kNoElement || elements[c].name != "clipPath")
          ++report.references;
        else
          s.clips.push_back(Clip{c, s.matrix});
      } else if (n == "mask") {
        if (!urlReference(v).empty()) ++report.skipped;
      }
    }
    return displayed;
  }

  // --- drawing --------------------------------------------------------------

  void fail(const std::string& reason) {
    // The first reason is kept, as later ones would be consequences of it. A set failure makes
    // draw() return at once, so the recursion unwinds without further work.
    if (failure.empty()) failure = reason;
  }

  // A length attribute; `fallback` when missing, NaN (and counted) when
  // it is no number.
  double length(const Element& e, const char* name, double fallback) {
    const std::string* v = e.find(name);
    if (!v) return fallback;
    const std::string_view t = trimmed(*v);
    if (t.empty() || t == "auto") return fallback;
    double value = 0;
    if (readNumber(t, value) == 0) return fallback;
    return value;
  }

  // Chooses between two modes. With `evenOdd` null, shapes are painted and clipped; with a vector,
  // bare outlines are collected for a clip path, and the vector grows in step with `shapes`.
  struct Output {
    std::vector<ku::Shape>& shapes;
    std::vector<char>* evenOdd;  // clip mode: each shape's clip rule
  };

  void draw(std::uint32_t index, const DrawStyle& parent, Output& out, int depth) {
    if (!failure.empty()) return;
    // Counted before the element is looked at, so elements that draw nothing use up the allowance
    // too. This bounds chains of "use" in which each level doubles the one below: 20 such levels
    // would ask for over a million visits.
    if (++visits > visitLimit) {
      fail("more than " + std::to_string(visitLimit) + " elements to draw (\"use\" expands too far)");
      return;
    }
    if (depth > kMaxDrawDepth) {
      fail("references nested deeper than " + std::to_string(kMaxDrawDepth));
      return;
    }
    // Holding this reference through the recursion is sound because drawing never adds to the
    // element table.
    const Element& e = elements[index];
    const std::string& name = e.name;
    // These are drawn through a reference or not at all. A "symbol" gets its children drawn by
    // drawUse, a "clipPath" by clipRegion, and gradients are read by averagedGradient.
    if (name == "defs" || name == "clipPath" || name == "linearGradient" || name == "radialGradient" ||
        name == "symbol" || name == "title" || name == "desc" || name == "metadata" || name == "pattern" ||
        name == "marker" || name == "filter" || name == "stop")
      return;
    if (name == "mask" || name == "text" || name == "style" || name == "foreignObject") {
      ++report.skipped;
      return;
    }
    // A copy, so that what this element sets reaches its children and not its siblings.
    DrawStyle s = parent;
    if (out.evenOdd) s.clips.clear();
    // Handled before applyElement, because drawUse applies the element's style itself. Applying it
    // here as well would use the transform and the opacity twice.
    if (name == "use") {
      drawUse(index, s, out, depth);
      return;
    }
    if (!applyElement(e, s)) return;
    if (!failure.empty()) return;
    if (name == "svg" || name == "g" || name == "a" || name == "switch") {
      for (std::uint32_t c : e.children) {
        draw(c, s, out, depth + 1);
        // A switch draws its first child only.
        if (name == "switch") break;
      }
      return;
    }
    if (name == "image") {
      if (!out.evenOdd) drawImage(e, s, out);
      return;
    }
    drawShape(e, s, out);
  }

  void drawUse(std::uint32_t index, DrawStyle& s, Output& out, int depth) {
    const Element& e = elements[index];
    const std::string id = hrefId(e);
    const std::uint32_t target = id.empty() ? kNoElement : byId(id);
    if (target == kNoElement) {
      ++report.references;
      return;
    }
    // `active` holds both the uses and their targets on the current path. Take a group "a" that
    // contains a use of "#a": the use enters itself and "a", draws "a", meets itself again there
    // and stops with one cycle counted. Using one target twice side by side is no cycle, since the
    // entries are gone by then.
    for (std::uint32_t a : active)
      if (a == target || a == index) {
        ++report.cycles;
        return;
      }
    if (!applyElement(e, s) || !failure.empty()) return;
    // x and y move the referenced content inside the use's own transform.
    const double x = length(e, "x", 0), y = length(e, "y", 0);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate) {
      ++report.outOfRange;
      return;
    }
    // The left matrix acts first, so points are shifted and then go through the transform of the
    // use. With a scale of 2 and x=10, the content moves by 20 in the outer space.
    if (x != 0 || y != 0) s.matrix = ku::Matrix::translation(x, y).multiplied(s.matrix);
    active.push_back(index);
    active.push_back(target);
    const Element& t = elements[target];
    // A symbol is skipped by draw(), so its children are drawn from here, with the symbol's own
    // style applied over that of the use.
    if (t.name == "symbol") {
      DrawStyle inner = s;
      if (applyElement(t, inner))
        for (std::uint32_t c : t.children) draw(c, inner, out, depth + 1);
    } else {
      draw(target, s, out, depth + 1);
    }
    // Removes exactly the two entries pushed above; nested calls have restored the list by now.
    // Returning between the push and this line would make later uses look like cycles.
    active.resize(active.size() - 2);
  }

  void drawShape(const Element& e, const DrawStyle& s, Output& out) {
    const std::string& name = e.name;
    // In clip mode a shape counts as filled whatever its paint, because its outline is what cuts.
    const bool filled = out.evenOdd || s.fill.on;
    ku::Shape shape;
    shape.contours.clear();
    bool bad = false;  // a negative size
    bool outOfRange = false;
    // Builds a closed contour. Two Cubic nodes at its end are the controls of a curve that closes
    // to the Move node, so the start point is not repeated.
    auto closedContour = [&](std::initializer_list<ku::Node> nodes) {
      ku::Contour c;
      c.nodes.assign(nodes);
      c.open = false;
      shape.contours.push_back(std::move(c));
    };
    using N = ku::Node;
    if (name == "rect") {
      const double x = length(e, "x", 0), y = length(e, "y", 0);
      const double w = length(e, "width", 0), h = length(e, "height", 0);
      // -1 marks a missing radius, so that it can be told from a radius of 0, which asks for
      // square corners.
      double rx = length(e, "rx", -1), ry = length(e, "ry", -1);
      if (w < 0 || h < 0) {
        bad = true;
      } else if (w > 0 && h > 0) {
        // A missing (or negative) radius takes the other's value.
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
        if (rx < 0) rx = ry = 0;
        // A radius takes at most half of its side, or the corners would overlap. In a 10 by 4
        // rectangle with rx=3 alone, ry becomes 3 as well; rx stays at 3 and ry is cut to 2.
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        if (rx > 0 && ry > 0) {
          // Controls lie this far from the end points of the quarter arcs: for a radius of 10 it
          // is about 5.52.
          const double kx = kKappa * rx, ky = kKappa * ry;
          closedContour({N(N::Move, x + rx, y), N(N::Line, x + w - rx, y), N(N::Cubic, x + w - rx + kx, y),
                         N(N::Cubic, x + w, y + ry - ky), N(N::Line, x + w, y + ry), N(N::Line, x + w, y + h - ry),
                         N(N::Cubic, x + w, y + h - ry + ky), N(N::Cubic, x + w - rx + kx, y + h),
                         N(N::Line, x + w - rx, y + h), N(N::Line, x + rx, y + h), N(N::Cubic, x + rx - kx, y + h),
                         N(N::Cubic, x, y + h - ry + ky), N(N::Line, x, y + h - ry), N(N::Line, x, y + ry),
                         N(N::Cubic, x, y + ry - ky), N(N::Cubic, x + rx - kx, y)});
        } else {
          closedContour({N(N::Move, x, y), N(N::Line, x + w, y), N(N::Line, x + w, y + h), N(N::Line, x, y + h)});
        }
      }
    } else if (name == "circle" || name == "ellipse") {
      const double cx = length(e, "cx", 0), cy = length(e, "cy", 0);
      double rx, ry;
      if (name == "circle") {
        rx = ry = length(e, "r", 0);
      } else {
        rx = length(e, "rx", -1);
        ry = length(e, "ry", -1);
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
        if (rx < 0) rx = ry = 0;
      }
      // The attributes are read again because the radii no longer tell a negative value from a
      // missing one: -1 stood for "missing" and may have been replaced. A negative radius is an
      // error here, whereas a rectangle treats it as missing.
      const std::string* r1 = e.find(name == "circle" ? "r" : "rx");
      const std::string* r2 = e.find(name == "circle" ? "r" : "ry");
      double v = 0;
      if ((r1 && readNumber(trimmed(*r1), v) && v < 0) || (r2 && readNumber(trimmed(*r2), v) && v < 0)) {
        bad = true;
      } else if (rx > 0 && ry > 0) {
        const double kx = kKappa * rx, ky = kKappa * ry;
        // Four curves starting at the top. The Line nodes only mark where each quarter ends, as
        // the two Cubic nodes before them turn the segment into a curve.
        closedContour({N(N::Move, cx, cy - ry), N(N::Cubic, cx + kx, cy - ry), N(N::Cubic, cx + rx, cy - ky),
                       N(N::Line, cx + rx, cy), N(N::Cubic, cx + rx, cy + ky), N(N::Cubic, cx + kx, cy + ry),
                       N(N::Line, cx, cy + ry), N(N::Cubic, cx - kx, cy + ry), N(N::Cubic, cx - rx, cy + ky),
                       N(N::Line, cx - rx, cy), N(N::Cubic, cx - rx, cy - ky), N(N::Cubic, cx - kx, cy - ry)});
      }
    } else if (name == "line") {
      ku::Contour c;
      c.nodes = {N(N::Move, length(e, "x1", 0), length(e, "y1", 0)), N(N::Line, length(e, "x2", 0), length(e, "y2", 0))};
      // An open contour has no inside to fill, so a line shows through its stroke alone.
      c.open = true;
      shape.contours.push_back(std::move(c));
    } else if (name == "polyline" || name == "polygon" || name == "path") {
      const std::string* data = e.find(name == "path" ? "d" : "points");
      if (!data) return;
      PathStatus status;
      if (name == "path") {
        status = parsePathData(*data, filled, budget, shape.contours);
      } else {
        ku::Contour c;
        status = parsePoints(*data, name == "polygon" || filled, budget, c);
        // Fewer than two points draw nothing and leave the contour list empty, which ends in the
        // quiet return below.
        if (status == PathStatus::Ok && c.nodes.size() >= 2) shape.contours.push_back(std::move(c));
      }
      if (status == PathStatus::TooManyNumbers) {
        // The number budget belongs to the document, so running out of it ends all drawing, while
        // coordinates out of range cost this one element.
        fail("more than " + std::to_string(kMaxPathNumbers) + " path numbers");
        return;
      }
      outOfRange = status == PathStatus::OutOfRange;
    } else {
      // Elements this reader does not draw (text content, animation, ...).
      return;
    }
    if (bad) {
      ++report.values;
      return;
    }
    if (outOfRange || !contoursInRange(shape.contours)) {
      ++report.outOfRange;
      return;
    }
    // Visibility is tested this late because a hidden group may hold a visible child: the flag has
    // to travel down to the shapes.
    if (shape.contours.empty() || !s.visible) return;
    emit(std::move(shape), s, out);
  }

  void drawImage(const Element& e, const DrawStyle& s, Output& out) {
    const std::string* ref = e.find("xlink:href");
    if (!ref) ref = e.find("href");
    if (!ref || !s.visible) return;
    const std::string_view text = trimmed(*ref);
    ku::Shape shape;
    shape.contours.clear();
    bool decoded = false;
    // Data URIs carry the picture themselves. Any other reference needs a reader to open it;
    // without one the image is passed over and not counted.
    if (text.substr(0, 5) == "data:") {
      std::istringstream in{std::string(text)};
      decoded = png.decodeImageDataUri(ku::PngReader::kDataUri, &in, &shape.picture);
    } else if (reader) {
      std::ifstream file;
      const std::string reference(text);
      if (reader->open(reference.c_str(), file)) decoded = png.decodeImageDataUri(ku::PngReader::kRawPng, &file, &shape.picture);
    } else {
      return;
    }
    if (!decoded || shape.picture.isEmpty()) {
      ++report.images;
      return;
    }
    const double pw = shape.picture.width(), ph = shape.picture.height();
    double w = length(e, "width", 0), h = length(e, "height", 0);
    const double x = length(e, "x", 0), y = length(e, "y", 0);
    // A missing size, or one of 0, takes the picture's own pixel count.
    if (w == 0) w = pw;
    if (h == 0) h = ph;
    // The tests are phrased to be true for good values, so that a NaN, which fails each
    // comparison, ends up among the refused.
    if (!(w > 0 && h > 0 && std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate && w <= kMaxCoordinate &&
          h <= kMaxCoordinate)) {
      ++report.values;
      return;
    }
    // Maps pixels to the requested box, then moves the box, then applies the user space;
    // multiply() appends a step. A picture of 100 by 50 pixels with width 200 and height 100 is
    // scaled by 2 both ways.
    ku::Matrix m = ku::Matrix::scaling(w / pw, h / ph);
    m.multiply(ku::Matrix::translation(x, y));
    m.multiply(s.matrix);
    shape.matrix = m;
    shape.opacity = s.opacity;
    shape.body = ku::Brush();
    shape.pen = ku::Brush();
    out.shapes.push_back(std::move(shape));
  }

  static bool mappedInRange(const ku::Shape& shape) {
    for (const ku::Contour& c : shape.contours)
      for (const ku::Node& n : c.nodes) {
        // Tests the points after the transform, as coordinates that were in range can be scaled
        // out of it. The negated comparison also catches NaN.
        const ku::Point p = shape.matrix.map(n.point);
        if (!(std::fabs(p.x) <= kMaxCoordinate) || !(std::fabs(p.y) <= kMaxCoordinate)) return false;
      }
    return true;
  }

  void emit(ku::Shape&& shape, const DrawStyle& s, Output& out) {
    shape.matrix = s.matrix;
    shape.opacity = s.opacity;
    if (!mappedInRange(shape)) {
      ++report.outOfRange;
      return;
    }
    // Charged before the paint is looked at, so clip geometry and shapes without paint count as
    // well. The count is over all draws of the document.
    nodes += shape.nodesCount();
    if (nodes > nodeLimit) {
      fail("more than " + std::to_string(nodeLimit) + " nodes to draw, far more than its source holds");
      return;
    }
    if (out.evenOdd) {
      // Clip geometry: only the outline counts.
      out.shapes.push_back(std::move(shape));
      // Keeps the rules in step with the shapes. Images stay out of clip mode, otherwise
      // clipRegion would pair a shape with the wrong rule.
      out.evenOdd->push_back(s.clipEvenOdd);
      return;
    }
    if (s.fill.on) {
      ku::Color c = s.fill.colour;
      // The colour's alpha and the fill opacity are combined here, while the element's opacity
      // stays apart in shape.opacity: alpha 0.8 with "fill-opacity" 0.5 gives a brush alpha of
      // 0.4.
      c.alpha *= s.fillOpacity;
      shape.body = ku::Brush(ku::Brush::Solid, ku::Point(1, 1), c);
    } else {
      shape.body = ku::Brush();
    }
    if (s.stroke.on && s.strokeWidth > 0) {
      ku::Color c = s.stroke.colour;
      c.alpha *= s.strokeOpacity;
      shape.pen = ku::Brush(ku::Brush::Solid, ku::Point(s.strokeWidth, 1), c);
    } else {
      shape.pen = ku::Brush();
    }
    // Leaves before the engine is started, so an outline that nobody would see costs no fill work.
    if (shape.body.kind == ku::Brush::None && shape.pen.kind == ku::Brush::None) return;
    // The even-odd rule must be resolved before clipping, because applyClips sets no fill rule on
    // the path it builds.
    if (s.evenOdd && s.fill.on && shape.closedContoursCount() > 0) resolveEvenOdd(shape);
    if (!s.clips.empty() && !applyClips(shape, s)) return;
    if (shape.contours.empty()) return;
    // Comes last because both steps above may replace the contours, and flags set earlier would be
    // lost with them.
    for (ku::Contour& c : shape.contours) ku::detectSmoothAndExtremes(c);
    out.shapes.push_back(std::move(shape));
  }

  // An engine's share of the fill work, charged when the engine is done.
  class FillWork {
  public:
    // Gives the engine what is left of the limit. The inner minimum keeps the subtraction from
    // wrapping when the work has passed the limit: with a limit of 1000, work of 700 leaves 300,
    // and work of 1200 leaves 0, which is raised to 1.
    FillWork(PictureDocument& d, outline::Engine& e) : d_(d), e_(e) {
      if (d.fillWorkLimit != UINT64_MAX)
        outline::WorkBudget::limit(e, std::max<std::uint64_t>(1, d.fillWorkLimit - std::min(d.fillWorkLimit, d.fillWork)));
    }
    // The guard has to be declared after its engine: it is then destroyed first and can still read
    // the steps. All return paths are charged this way, also failed ones.
    ~FillWork() { d_.fillWork += e_.steps; }
    FillWork(const FillWork&) = delete;
    FillWork& operator=(const FillWork&) = delete;

  private:
    PictureDocument& d_;
    outline::Engine& e_;
  };

  // Rewrites the filled outline so that it looks the same without the even-odd rule. The contours
  // are replaced after the engine has succeeded, so a failure leaves the shape as it came.
  void resolveEvenOdd(ku::Shape& shape) {
    outline::Engine engine(outline::Engine::arenaLimitFor(shape.nodesCount()));
    const FillWork work(*this, engine);
    outline::ApuPath* path = outline::buildPathFromShape(engine, shape, false, false);
    // 2 selects even-odd and 1 the other rule, as in clipRegion.
    if (path) path->fillRule = 2;
    outline::ApuPath* result = path ? outline::simplifyPath(engine, path, 1) : nullptr;
    if (!result || engine.failed()) {
      ++report.clipFailures;
      return;
    }
    // Open contours (stroked only) stay beside the resolved fill.
    std::vector<ku::Contour> open;
    for (ku::Contour& c : shape.contours)
      if (c.open) open.push_back(std::move(c));
    shape.contours = std::move(open);
    outline::writePathToShape(engine, shape, result);
  }

  // The union of a clip path's shapes in the engine, in layer coordinates;
  // an empty path when it has none; null when the engine failed.
  outline::ApuPath* clipRegion(outline::Engine& engine, const Clip& clip, int depth) {
    const Element& cp = elements[clip.element];
    // Starts from a fresh style, so the clip's content takes nothing from the shape being clipped;
    // it shares just the user space of the element that named the clip.
    DrawStyle base;
    base.matrix = clip.matrix;
    if (const std::string* units = cp.find("clipPathUnits"); units && trimmed(*units) == "objectBoundingBox") {
      ++report.values;
      return nullptr;
    }
    if (const std::string* t = cp.find("transform")) {
      ku::Matrix m = base.matrix;
      // A transform that cannot be used is ignored here and the clip keeps the matrix it had,
      // unlike on a drawn element, which would be dropped.
      if (applyTransformList(*t, budget, m)) base.matrix = m;
    }
    std::vector<ku::Shape> shapes;
    std::vector<char> rules;
    Output out{shapes, &rules};
    // Entered while the content is drawn, so that a reference back to this clip path is seen as a
    // cycle.
    active.push_back(clip.element);
    for (std::uint32_t c : cp.children) draw(c, base, out, depth + 1);
    active.pop_back();
    outline::ApuPath* region = nullptr;
    for (std::size_t i = 0; i < shapes.size() && !engine.failed(); ++i) {
      outline::ApuPath* p = outline::buildPathFromShape(engine, shapes[i], false, true);
      if (!p) break;
      p->fillRule = rules[i] ? 2 : 1;
      region = region ? outline::combinePaths(engine, region, p, 3, 1) : outline::simplifyPath(engine, p, 1);
    }
    if (engine.failed()) return nullptr;
    // An empty region and a null one have opposite effects. Intersecting with the empty path
    // removes the shape, whereas null makes applyClips leave it unclipped.
    return region ? region : outline::newPath(engine);
  }

  // Clips the shape by each clip in force; false when nothing of it is
  // left. A clip the engine cannot resolve leaves the shape unclipped.
  bool applyClips(ku::Shape& shape, const DrawStyle& s) {
    if (active.size() > static_cast<std::size_t>(kMaxDrawDepth)) return true;
    std::size_t segments = shape.nodesCount();
    // One engine serves the shape and all its clips. The allowance is taken from the shape's size,
    // since the clips are not drawn yet: 100 nodes ask for 100 * 4 + 1024 = 1424. The constant
    // leaves small shapes room for larger clips.
    outline::Engine engine(outline::Engine::arenaLimitFor(segments * 4 + 1024));
    const FillWork work(*this, engine);
    outline::ApuPath* path = outline::buildPathFromShape(engine, shape, false, true);
    if (!path) {
      ++report.clipFailures;
      return true;
    }
    for (const Clip& clip : s.clips) {
      bool cycle = false;
      for (std::uint32_t a : active) cycle = cycle || a == clip.element;
      if (cycle) {
        ++report.cycles;
        // Just this clip is skipped; the others still cut the shape.
        continue;
      }
      outline::ApuPath* region = clipRegion(engine, clip, static_cast<int>(active.size()));
      // Drawing the clip's content can spend a document limit. The shape is then given up, as the
      // whole drawing is.
      if (!failure.empty()) return false;
      if (!region) {
        ++report.clipFailures;
        return true;
      }
      // Each pass narrows the result of the one before, so the shape ends up inside all regions.
      // Its contours are not touched until the loop is done; a failure on the second clip
      // therefore also gives up the first.
      path = outline::intersectPaths(engine, region, path, 1);
      if (!path || engine.failed()) {
        ++report.clipFailures;
        return true;
      }
    }
    // Open contours (strokes) are not clipped by the engine: they stay.
    std::vector<ku::Contour> open;
    for (ku::Contour& c : shape.contours)
      if (c.open) open.push_back(c.transformed(shape.matrix));
    shape.contours = std::move(open);
    // The clipped path is in layer coordinates, so the matrix becomes the identity and would
    // otherwise be applied twice. That is why the open contours were transformed above.
    shape.matrix = ku::Matrix();
    outline::writePathToShape(engine, shape, path);
    return !shape.contours.empty();
  }
};

// Entity declarations are refused: pictures need none, and expanding them
// is how small files ask for huge memory.
static void XMLCALL onEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
  // The cast goes through xml::XmlParser first: a void pointer has to be turned back into the type
  // it was made from before it is cast to the derived class.
  static_cast<SvgPictureParser*>(static_cast<xml::XmlParser*>(user))->fail("entity declarations are not read");
}

// The document keeps a plain pointer to its parser so that add() can report a limit; the parser
// owns the document and outlives it.
SvgPictureParser::SvgPictureParser() : doc_(std::make_unique<PictureDocument>()) { doc_->parser = this; }

// Defined here, where PictureDocument is complete, because the unique_ptr needs its destructor.
SvgPictureParser::~SvgPictureParser() = default;

void SvgPictureParser::fail(const std::string& reason) {
  // The first reason stays. Callbacks that still arrive after the stop find error_ set and add
  // nothing.
  if (error_.empty()) error_ = reason;
  stopParser();
}

void SvgPictureParser::startElement(const char* name, const char** attributes) {
  if (!error_.empty()) return;
  doc_->add(name, attributes, roots_);
}

void SvgPictureParser::endElement(const char*) {
  if (!doc_->open.empty()) doc_->open.pop_back();
}

bool SvgPictureParser::readStream(std::istream& in) {
  // Clears errors and counters first, so a parser can read again after a failure.
  startDocument();
  if (!in.good()) {
    error_ = "the document cannot be read";
  } else {
    createParser();
    if (!handle()) {
      error_ = "no XML reader";
    } else {
      // The handlers belong to the expat parser just created and must be in place before the first
      // byte is parsed.
      XML_SetEntityDeclHandler(handle(), onEntityDecl);
      XML_SetParamEntityParsing(handle(), XML_PARAM_ENTITY_PARSING_NEVER);
      const bool wellFormed = parseExisting(in);
      // Until the owner shares a budget among many documents, the fill
      // work of this one is tied to its own size.
      doc_->fillWorkLimit = outline::WorkBudget::forSegments(bytesRead()).left();
      if (!wellFormed && error_.empty())
        error_ = std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(handle())) + ", line " +
                 std::to_string(XML_GetCurrentLineNumber(handle())) + ")";
    }
  }
  return endRead();
}

// Closes both a whole document and a fragment. The stack is emptied because a stopped parser
// leaves elements open. On an error the roots go, so nothing half read is drawn by drawDocument.
// On success the visit limit follows the table: 100,000 elements allow at least 800,000 visits.
bool SvgPictureParser::endRead() {
  doc_->open.clear();
  if (!error_.empty()) {
    logLine("Error while reading SVG picture " + logName_ + ": " + error_);
    roots_.clear();
    return false;
  }
  // "use" may multiply what a document draws, but never far beyond its size.
  doc_->visitLimit = std::max(kMaxDrawnElements, 8 * doc_->elements.size());
  return true;
}

bool SvgPictureParser::read(std::istream& in) { return readStream(in); }

bool SvgPictureParser::read(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  return readStream(in);
}

// Hands over the shapes of one draw call, all or none: after a failure `shapes` is left as it was.
// The failure stays in the document, so later calls fail too, but it is logged once.
bool SvgPictureParser::finishDraw(bool ok, std::vector<ku::Shape>& drawn, std::vector<ku::Shape>& shapes) {
  PictureDocument& d = *doc_;
  d.active.clear();
  if (!d.failure.empty()) {
    // Drawing stops for the whole document: its budget is spent.
    error_ = d.failure;
    if (!d.failureLogged) logLine("Error while reading SVG picture " + logName_ + ": " + error_);
    d.failureLogged = true;
    return false;
  }
  // An owner that defers the report collects the counts of many draws and logs them with one call
  // of logReport.
  if (!deferred_) logReport();
  if (!ok) return false;
  for (ku::Shape& s : drawn) shapes.push_back(std::move(s));
  return true;
}

void SvgPictureParser::logReport() {
  doc_->report.log(logName_);
  // Reset after logging, so that the next draw does not report the same defects again.
  doc_->report = Report();
}

bool SvgPictureParser::hasElement(const std::string& id) const { return doc_->byId(id) != kNoElement; }

// Resets the counters and the failure but keeps the limits, and it does not touch the element
// table or the ids.
void SvgPictureParser::startDocument() {
  PictureDocument& d = *doc_;
  error_.clear();
  roots_.clear();
  d.open.clear();
  d.failure.clear();
  d.failureLogged = false;
  d.visits = 0;
  d.nodes = 0;
  d.fillWork = 0;
  d.report = Report();
}

void SvgPictureParser::setNodeLimit(std::uint64_t limit) { doc_->nodeLimit = limit; }

std::uint64_t SvgPictureParser::drawnNodes() const { return doc_->nodes; }

// readStream sets this limit itself from the bytes read, so an owner's value has to be set after
// reading, not before.
void SvgPictureParser::setFillWorkLimit(std::uint64_t limit) { doc_->fillWorkLimit = limit; }

std::uint64_t SvgPictureParser::fillWork() const { return doc_->fillWork; }

bool SvgPictureParser::drawDocument(std::vector<ku::Shape>& shapes) {
  PictureDocument& d = *doc_;
  d.reader = reader_;
  std::vector<ku::Shape> drawn;
  // The null pointer selects painting; clip mode is used inside clipRegion alone.
  PictureDocument::Output out{drawn, nullptr};
  for (std::uint32_t r : roots_) d.draw(r, DrawStyle(), out, 0);
  return finishDraw(true, drawn, shapes);
}

// Returns false for an unknown id or a failed drawing. An element that exists but is hidden by
// "display" on an ancestor gives true and adds no shapes.
bool SvgPictureParser::drawElement(const std::string& id, std::vector<ku::Shape>& shapes) {
  PictureDocument& d = *doc_;
  d.reader = reader_;
  const std::uint32_t index = d.byId(id);
  if (index == kNoElement) return false;
  // What the ancestors set reaches the element.
  std::vector<std::uint32_t> chain;
  for (std::uint32_t p = d.elements[index].parent; p != kNoElement; p = d.elements[p].parent) chain.push_back(p);
  DrawStyle s;
  bool displayed = true;
  // The chain was collected from the inside out, so it is walked backwards: the outermost
  // transform and style come first and inner ones override them. The element itself is not in the
  // chain, because draw() applies its own attributes.
  for (auto it = chain.rbegin(); it != chain.rend() && displayed; ++it) {
    const Element& a = d.elements[*it];
    if (a.name == "svg" || a.name == "g" || a.name == "a") displayed = d.applyElement(a, s);
  }
  std::vector<ku::Shape> drawn;
  PictureDocument::Output out{drawn, nullptr};
  if (displayed) d.draw(index, s, out, 0);
  return finishDraw(true, drawn, shapes);
}

bool SvgPictureParser::parse(std::istream& in, std::vector<ku::Shape>& shapes) {
  if (!readStream(in)) return false;
  return drawDocument(shapes);
}

// Prepares for elements fed from an outer document. startDocument would reset what the fragments
// share, so those values are saved around the call. The element table is kept as well, so a later
// fragment can refer to an id of an earlier one.
void SvgPictureParser::beginFragment() {
  const std::string failure = doc_->failure;
  const bool logged = doc_->failureLogged;
  const std::size_t visits = doc_->visits;
  const std::uint64_t nodes = doc_->nodes;
  const std::uint64_t fillWork = doc_->fillWork;
  const Report report = doc_->report;
  startDocument();
  // Fragments of one outer document share its budget and its report.
  doc_->failure = failure;
  doc_->failureLogged = logged;
  doc_->visits = visits;
  doc_->nodes = nodes;
  doc_->fillWork = fillWork;
  doc_->report = report;
}

// Drawing is skipped when the fragment could not be read.
bool SvgPictureParser::endFragment(std::vector<ku::Shape>& shapes) { return endRead() && drawDocument(shapes); }

}  // namespace svg

#include "io/ufo/glifparser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <sstream>

#include "io/ufo/ufolimits.h"
#include "io/ufo/ufonumbers.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/numbers.h"
#include "model/programlog.h"

namespace ufo {

namespace {

constexpr const char* kPostScriptHintsKey = "com.adobe.type.autohint";
constexpr const char* kTrueTypeProgramKey = "com.marwick.ttprogram";

const char* attribute(const char** attributes, const char* name) {
  for (const char** a = attributes; a && a[0]; a += 2)
    if (std::strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}

// The node kind of a GLIF point type; points without a known type are
// off-curve points. A constant table: reads share nothing.
ku::Node::Kind pointKind(const char* type) {
  if (!type) return ku::Node::Off;
  if (std::strcmp(type, "move") == 0) return ku::Node::Move;
  if (std::strcmp(type, "line") == 0 || std::strcmp(type, "qcurve") == 0) return ku::Node::Line;
  if (std::strcmp(type, "curve") == 0) return ku::Node::Cubic;  // on the curve; settled by buildContourNodes
  return ku::Node::Off;
}

// A run of off-curve points p[0..n-1] ending at the on-curve point p[n],
// as cubic segments (control, control, end): the split fontTools uses for
// such "super Bézier" runs.
std::vector<ku::Point> splitSuperBezier(const std::vector<ku::Point>& p) {
  const std::size_t n = p.size() - 1;
  std::vector<ku::Point> out;
  ku::Point pt1 = p[0], pt2;
  bool havePt2 = false;
  for (std::size_t i = 2; i <= n; ++i) {
    const std::size_t divisions = std::min<std::size_t>({i, 3, n - i + 2});
    for (std::size_t j = 1; j < divisions; ++j) {
      const double factor = double(j) / double(divisions);
      const ku::Point a = p[i - 2], b = p[i - 1];
      const ku::Point temp(a.x + factor * (b.x - a.x), a.y + factor * (b.y - a.y));
      if (!havePt2) {
        pt2 = temp;
        havePt2 = true;
      } else {
        out.push_back(pt1);
        out.push_back(pt2);
        out.emplace_back(0.5 * (pt2.x + temp.x), 0.5 * (pt2.y + temp.y));
        pt1 = temp;
        havePt2 = false;
      }
    }
  }
  out.push_back(pt1);
  out.push_back(p[n - 1]);
  out.push_back(p[n]);
  return out;
}

}  // namespace

void buildContourNodes(std::vector<ku::Node>& nodes) {
  if (nodes.empty()) return;
  using K = ku::Node;
  // A closed contour may start anywhere: start it on the curve.
  if (nodes.front().kind == K::Off) {
    if (nodes.back().kind == K::Off) {
      // All quadratic controls meet at implied points: start at the one
      // between the last and the first.
      K start(K::Move, (nodes.front().point + nodes.back().point) * 0.5);
      start.smooth = true;
      nodes.insert(nodes.begin(), start);
      start.kind = K::Line;
      nodes.push_back(start);
    } else {
      K start = nodes.back();
      start.kind = K::Move;
      nodes.insert(nodes.begin(), start);
    }
  }
  if (nodes.back().kind == K::Off) {
    K end = nodes.front();
    nodes.push_back(end);
  }
  nodes.front().kind = K::Move;
  // "curve" points end the cubic segment of the controls before them.
  for (std::size_t i = nodes.size() - 1; i >= 1;) {
    if (nodes[i].kind != K::Cubic) {
      --i;
      continue;
    }
    nodes[i].kind = K::Line;
    std::size_t run = 0;
    while (run < i - 1 && nodes[i - 1 - run].kind == K::Off) ++run;
    if (run == 2) {
      nodes[i - 1].kind = nodes[i - 2].kind = K::Cubic;
    } else if (run > 2) {
      std::vector<ku::Point> points;
      for (std::size_t k = i - run; k <= i; ++k) points.push_back(nodes[k].point);
      const std::vector<ku::Point> split = splitSuperBezier(points);
      std::vector<K> replacement;
      for (std::size_t k = 0; k + 1 < split.size(); ++k) {
        // Every third point is an on-curve point between two segments.
        K node((k % 3 == 2) ? K::Line : K::Cubic, split[k]);
        node.smooth = k % 3 == 2;
        replacement.push_back(node);
      }
      nodes.erase(nodes.begin() + std::ptrdiff_t(i - run), nodes.begin() + std::ptrdiff_t(i));
      nodes.insert(nodes.begin() + std::ptrdiff_t(i - run), replacement.begin(), replacement.end());
    }
    if (i < run + 1) break;
    i -= run + 1;
    if (i == 0) break;
  }
}

bool UfoGlyphParser::parse(std::string_view text, ku::Glyph* glyph, const std::string& source) {
  if (!glyph) return false;
  glyph_ = glyph;
  source_ = source;
  inGlyph_ = inLib_ = inOutline_ = inContour_ = structureFault_ = false;
  hasImage_ = closedOpen_ = false;
  points_ = 0;
  contour_ = ku::Contour();
  resetLib();
  libRoot_ = std::make_unique<PListValue>(PListValue::kDict, std::string(), std::string());
  std::string error;
  const bool ok = parseGuarded(text, error);
  bool kept = true;
  if (!ok && !structureFault_) {
    logLine("Error: " + source + ": " + error + "; glyph \"" + glyph->name + "\" left out");
    kept = false;
  } else if (structureFault_) {
    logLine("Warning: " + source + ": " + refusal_ + "; glyph \"" + glyph->name + "\" read up to there");
  } else if (const PListValue* lib = libRoot_->find(PListValue::kDict, glyph->name)) {
    applyLib(*lib);
  }
  if (kept) leftOut_.images += hasImage_;
  if (kept && closedOpen_) leftOut_.openContours.push_back(glyph->name);
  libRoot_.reset();
  contour_ = ku::Contour();
  glyph_ = nullptr;
  return kept;
}

void UfoGlyphParser::structureFault(const std::string& what) {
  structureFault_ = true;
  refuse(what);
}

void UfoGlyphParser::startElement(const char* name, const char** attributes) {
  if (refused()) return;
  if (inContour_ && !inLib_ && std::strcmp(name, "point") == 0) {
    readPoint(attributes);
    return;
  }
  if (std::strcmp(name, "glyph") == 0 && !inLib_) {
    inGlyph_ = true;
    return;
  }
  if (!inGlyph_) {
    structureFault(std::string("element \"") + name + "\" outside the glyph element");
    return;
  }
  if (inLib_) {
    libElementStart(name, attributes);
    return;
  }
  if (std::strcmp(name, "advance") == 0) {
    glyph_->advance.x = realOr(attribute(attributes, "width"), glyph_->advance.x);
    glyph_->advance.y = realOr(attribute(attributes, "height"), glyph_->advance.y);
  } else if (std::strcmp(name, "unicode") == 0) {
    if (!attributes || !attributes[0] || std::strcmp(attributes[0], "hex") != 0) {
      structureFault("\"unicode\" without \"hex\"");
      return;
    }
    std::string_view hex(attributes[1]);
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t' || hex.front() == '\n')) hex.remove_prefix(1);
    std::uint64_t code = 0;
    const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
    if (result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && code > 0x10FFFF))
      logLine("Warning: " + source_ + ": code point " + std::string(hex) + " is beyond U+10FFFF; left out");
    else if (result.ec == std::errc() && result.ptr != hex.data())
      glyph_->addUnicode(static_cast<std::uint32_t>(code));
  } else if (std::strcmp(name, "outline") == 0) {
    inOutline_ = true;
  } else if (std::strcmp(name, "lib") == 0) {
    inLib_ = true;
    resetLib();
  } else if (std::strcmp(name, "anchor") == 0) {
    addAnchor(realOr(attribute(attributes, "x"), 0), realOr(attribute(attributes, "y"), 0),
              attribute(attributes, "name"));
  } else if (std::strcmp(name, "guideline") == 0) {
    addGuide(attributes);
  } else if (std::strcmp(name, "image") == 0) {
    hasImage_ = true;
  } else if (inOutline_ && std::strcmp(name, "component") == 0) {
    const char* base = attribute(attributes, "base");
    if (!base || !*base) return;
    ku::Matrix m;
    m.a = realOr(attribute(attributes, "xScale"), 1);
    m.b = realOr(attribute(attributes, "xyScale"), 0);
    m.c = realOr(attribute(attributes, "yxScale"), 0);
    m.d = realOr(attribute(attributes, "yScale"), 1);
    m.e = realOr(attribute(attributes, "xOffset"), 0);
    m.f = realOr(attribute(attributes, "yOffset"), 0);
    glyph_->components.emplace_back(base, m);
  } else if (inOutline_ && std::strcmp(name, "contour") == 0) {
    inContour_ = true;
  }
}

void UfoGlyphParser::readPoint(const char** attributes) {
  if (++points_ > kMaxPointsPerGlyph) {
    refuse("more than " + std::to_string(kMaxPointsPerGlyph) + " points");
    return;
  }
  // One pass over the attributes: points are most of a glyph file.
  ku::Node node(ku::Node::Off, 0, 0);
  for (const char** a = attributes; a && a[0]; a += 2) {
    const char* key = a[0];
    if (key[0] == 'x' && key[1] == 0)
      node.point.x = realOr(a[1], 0);
    else if (key[0] == 'y' && key[1] == 0)
      node.point.y = realOr(a[1], 0);
    else if (std::strcmp(key, "type") == 0)
      node.kind = pointKind(a[1]);
    else if (std::strcmp(key, "smooth") == 0)
      node.smooth = std::strcmp(a[1], "yes") == 0;
    else if (std::strcmp(key, "name") == 0)
      node.name = ku::NameHandle(a[1]);
  }
  if (node.kind == ku::Node::Move) contour_.open = true;
  contour_.nodes.push_back(node);
}

void UfoGlyphParser::endElement(const char* name) {
  if (refused()) return;
  if (std::strcmp(name, "lib") == 0 && inLib_) {
    inLib_ = false;
    finishLib();
  } else if (inLib_) {
    libElementEnd(name);
  } else if (std::strcmp(name, "glyph") == 0) {
    inGlyph_ = false;
  } else if (std::strcmp(name, "contour") == 0 && inContour_) {
    inContour_ = false;
    finishContour();
  } else if (std::strcmp(name, "outline") == 0 && inOutline_) {
    inOutline_ = false;
  }
}

void UfoGlyphParser::contentData(const char* data, int length) {
  // Expat hands the text unescaped: it goes back into the lib's XML
  // escaped again, so that "&" or "<" in a lib string keeps the lib whole.
  if (!inGlyph_ || !inLib_ || refused()) return;
  if (inLibKey_) libKey_.append(data, std::size_t(length));
  if (capturing_) libBuffer_ << xml::escapeXmlText(std::string(data, std::size_t(length)));
}

void UfoGlyphParser::finishContour() {
  // A lone "move" point is an anchor of the older format, not outline: it
  // would widen the glyph's box and side bearing.
  if (contour_.nodes.size() == 1 && contour_.nodes.front().kind == ku::Node::Move) {
    const ku::Node& point = contour_.nodes.front();
    addAnchor(point.point.x, point.point.y, point.name.empty() ? nullptr : point.name.str().c_str());
  } else {
    // Every output holds the contour closed (a straight line back to its
    // start), as the font's own renderers fill it.
    if (contour_.open && contour_.nodes.size() >= 2) {
      contour_.open = false;
      closedOpen_ = true;
    }
    buildContourNodes(contour_.nodes);
    if (contour_.nodes.size() >= 2) contour_.detectExtremes();
    glyph_->kumoData()->addContour(contour_);
  }
  contour_ = ku::Contour();
}

bool UfoGlyphParser::countMark() {
  // Anchors and guidelines count against the glyph's point budget, so a
  // file of millions of them is refused as one of millions of points is.
  if (++points_ <= kMaxPointsPerGlyph) return true;
  refuse("more than " + std::to_string(kMaxPointsPerGlyph) + " points");
  return false;
}

void UfoGlyphParser::addAnchor(double x, double y, const char* name) {
  if (!countMark()) return;
  ku::Anchor anchor(ku::OtValue(ku::clampTo<std::int16_t>(ku::roundToInt32(x))),
                    ku::OtValue(ku::clampTo<std::int16_t>(ku::roundToInt32(y))), name ? name : "");
  glyph_->kumoData()->bodyLayer().anchors.push_back(std::move(anchor));
}

void UfoGlyphParser::addGuide(const char** attributes) {
  if (!countMark()) return;
  const char* x = attribute(attributes, "x");
  const char* y = attribute(attributes, "y");
  ku::Guide guide;
  // The model holds a guide as two points on its line.
  if (!x) {
    const double at = realOr(y, 0);
    guide.p1 = ku::Point(0, at);
    guide.p2 = ku::Point(1000, at);
  } else if (!y) {
    const double at = realOr(x, 0);
    guide.p1 = ku::Point(at, 0);
    guide.p2 = ku::Point(at, 1000);
  } else {
    const double radians = realOr(attribute(attributes, "angle"), 0) * M_PI / 180;
    guide.p1 = ku::Point(realOr(x, 0), realOr(y, 0));
    guide.p2 = ku::Point(guide.p1.x + 1000 * std::cos(radians), guide.p1.y + 1000 * std::sin(radians));
  }
  if (const char* name = attribute(attributes, "name")) guide.name = name;
  glyph_->kumoData()->bodyLayer().guides.push_back(std::move(guide));
}

void UfoGlyphParser::resetLib() {
  libBuffer_.str(std::string());
  libBuffer_.clear();
  libDepth_ = 0;
  libIsDict_ = inLibKey_ = wantedKey_ = capturing_ = false;
  libKey_.clear();
}

// Only the hint entries of a lib are read, so only they are kept: each
// wanted key with its value element (tags through xml::writeStartTag, text
// escaped again, as expat hands it over unescaped). A lib of TrueType
// assembly or editor data costs no copy and no parse.
void UfoGlyphParser::libElementStart(const char* name, const char** attributes) {
  ++libDepth_;
  if (libDepth_ == 1) libIsDict_ = std::strcmp(name, "dict") == 0;
  if (libDepth_ == 2 && libIsDict_) {
    if (std::strcmp(name, "key") == 0) {
      inLibKey_ = true;
      libKey_.clear();
      return;
    }
    if (wantedKey_) {
      capturing_ = true;
      libBuffer_ << "<key>" << xml::escapeXmlText(libKey_) << "</key>";
    }
    wantedKey_ = false;
  }
  if (capturing_) xml::writeStartTag(name, attributes, libBuffer_);
}

void UfoGlyphParser::libElementEnd(const char* name) {
  if (capturing_) {
    xml::writeEndTag(name, libBuffer_);
    if (libDepth_ == 2) capturing_ = false;
  }
  if (libDepth_ == 2 && inLibKey_) {
    inLibKey_ = false;
    wantedKey_ = libKey_ == kPostScriptHintsKey || libKey_ == kTrueTypeProgramKey;
  }
  --libDepth_;
}

void UfoGlyphParser::finishLib() {
  std::string text = libBuffer_.str();
  libBuffer_.str(std::string());
  if (text.empty()) return;
  text = "<dict>" + text + "</dict>";
  PListDocument document;
  if (!plist_.parseText(std::move(text), document, source_ + " (glyph lib)")) return;
  const XmlNode* dict = document.first();
  if (!dict || elementName(dict) != "dict") return;
  libRoot_->addChild(std::make_unique<PListValue>(PListValue::kDict, dict->first_node()), glyph_->name);
}

void UfoGlyphParser::applyLib(const PListValue& lib) {
  ku::Layer* body = glyph_->bodyLayer();
  if (const PListValue* hints = lib.find(PListValue::kData, kPostScriptHintsKey); hints && body) {
    GlyphHintsXMLParser reader(*body, source_);
    parseHintXml(reader, hints->value, source_, "hint data");
  }
  if (const PListValue* program = lib.find(PListValue::kData, kTrueTypeProgramKey); program && body) {
    programs_.clearGlyph(*body);
    GlyphHintsInstrXMLParser reader(programs_, *glyph_, *body, source_);
    parseHintXml(reader, program->value, source_, "TrueType program");
  }
}

}  // namespace ufo

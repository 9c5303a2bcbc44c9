#include "web/svgwriter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "layout/fontfeatures.h"
#include "layout/kerningmap.h"
#include "model/componentbudget.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/numbers.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/style.h"
#include "model/xmlparser.h"
#include "opentype/export/writer.h"
#include "postscript/picturetrace.h"
#include "svg/layerwriter.h"
#include "web/weblimits.h"

namespace svg {

namespace {

constexpr const char* kNotdef = ".notdef";

std::string number(double v) { return ku::numberText(v); }

// Whether XML 1.0 can carry the code point at all, even as a character
// reference: not U+0000, no control character other than tab, line feed
// and carriage return, no surrogate, not U+FFFE or U+FFFF, nothing above
// U+10FFFF. A reference to any other makes the document ill-formed.
bool isXmlCharacter(std::uint32_t code) {
  if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  if (code == 0xFFFE || code == 0xFFFF) return false;
  return code <= 0x10FFFF;
}

// The glyph's code points a document can hold, in order.
std::vector<std::uint32_t> writableCodes(const ku::Glyph& glyph) {
  std::vector<std::uint32_t> codes;
  codes.reserve(glyph.unicodes.size());
  for (std::uint32_t code : glyph.unicodes)
    if (isXmlCharacter(code)) codes.push_back(code);
  return codes;
}

// Collects what a document leaves out, for one log line.
class LeftOut {
public:
  explicit LeftOut(std::string what) : what_(std::move(what)) {}
  void add(const std::string& item) {
    if (count_++ < kMaxNamed) named_ += (named_.empty() ? "" : ", ") + item;
  }
  void log() const {
    if (count_ == 0) return;
    std::string line = "SVG font: " + std::to_string(count_) + " " + what_ + " left out: " + named_;
    if (count_ > kMaxNamed) line += " and " + std::to_string(count_ - kMaxNamed) + " more";
    logLine(line);
  }

private:
  static constexpr std::size_t kMaxNamed = 20;
  std::string what_;
  std::string named_;
  std::size_t count_ = 0;
};

std::string codeText(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04" PRIX32, code);
  return text;
}

// A member of a "u1" or "u2" list. A comma or a blank would split the list
// (a comma alone reads as an empty list to a reader that follows the
// syntax): such a member is written as a range of one, "U+2C".
std::string listMember(std::uint32_t code) {
  const bool splits = code == ',' || code == ' ' || code == '\t' || code == '\n' || code == '\r';
  if (!splits) return xml::escapeCodePoint(code);
  char text[16];
  std::snprintf(text, sizeof text, "U+%" PRIX32, code);
  return text;
}


// The "font-style" text, empty when there is none.
std::string fontStyleText(const ku::Style& style) {
  const std::string& name = style.names.style;
  if (name == "all" || name == "normal" || name == "italic" || name == "oblique") return name;
  const std::string& link = style.names.legacyStyle;
  if (link == "Regular" || link == "Bold") return "normal";
  if (link == "Italic" || link == "Bold Italic") return "italic";
  return xml::escapeXmlText(link);
}

std::string fontStretchText(const ku::Style& style) {
  static const char* const kStretch[] = {"ultra-condensed", "extra-condensed", "condensed",
                                         "semi-condensed",  "normal",          "semi-expanded",
                                         "expanded",        "extra-expanded",  "ultra-expanded"};
  int length = 0;
  int widthClass = 0;
  if (ku::findWidthWord(style.names.width, length, widthClass) < 0)
    widthClass = ku::roundToInt32(style.metrics.widthClass);
  if (widthClass < 1 || widthClass > 9) return {};
  return kStretch[widthClass - 1];
}

// The "font-face" names the SVG font reader keeps from a style's names.
constexpr const char* kFaceKeywords[] = {
    "font-variant",     "font-size",        "unicode-range", "panose-1",      "stemv",
    "stemh",            "accent-height",    "widths",        "bbox",          "ideographic",
    "alphabetic",       "mathematical",     "hanging",       "v-ideographic", "v-alphabetic",
    "v-mathematical",   "v-hanging",        "strikethrough-position",         "strikethrough-thickness",
    "overline-position", "overline-thickness"};

bool isFaceKeyword(const std::string& key) {
  for (const char* k : kFaceKeywords)
    if (key == k) return true;
  return false;
}

// Glyph tag values that SVG glyph elements carry as attributes.
constexpr const char* kGlyphTags[] = {"orientation", "arabic-form", "lang", "vert-origin-x", "vert-origin-y"};

// Per glyph, the outlines traced from the pictures of its outline layer.
using TracedPictures = std::unordered_map<const ku::Glyph*, const std::vector<ps::TracedShape>*>;

// Gathers a glyph's outline, its components' first, under `m`; a picture
// the other outline roads trace is drawn by its traced outline. Component
// trees are walked within kSvgComponentWalk; a cycle or a tree deeper than
// its bounds sets `cut`, a tree past its visits leaves the walk spent.
void gatherContours(const ku::Glyph& glyph, const ku::GlyphSet& set, const TracedPictures& traced, const ku::Matrix& m,
                    ku::ComponentWalk& walk, std::vector<ku::Contour>& out, bool& cut) {
  if (walk.onPath(&glyph)) {
    cut = true;
    return;
  }
  if (!walk.visit()) return;
  const ku::ComponentWalk::Step step(walk, &glyph);
  if (!step) {
    cut = true;
    return;
  }
  for (const ku::Component& c : glyph.components)
    if (const ku::Glyph* base = set.find(c.baseName))
      gatherContours(*base, set, traced, c.matrix.multiplied(m), walk, out, cut);
  const ku::KumoData* data = glyph.findKumoData();
  if (!data) return;
  // A colour glyph's plain outline, kept as "Black", is what a glyph
  // without colour draws.
  const ku::Layer* layer = data->findLayer("Black");
  if (!layer) layer = data->findLayer("Body");
  if (!layer) {
    for (const ku::Layer& l : data->layers())
      if (l.nodesCount() != 0) {
        layer = &l;
        break;
      }
  }
  const auto found = traced.find(&glyph);
  const std::vector<ps::TracedShape>* pictures = found == traced.end() ? nullptr : found->second;
  if (pictures && !layer) layer = ps::outlineLayer(*data);
  if (!layer) return;
  if (pictures && layer != ps::outlineLayer(*data)) pictures = nullptr;
  auto add = [&](const ku::Shape& shape) {
    const ku::Matrix toGlyph = shape.matrix.multiplied(m);
    for (const ku::Contour& contour : shape.contours)
      if (!contour.nodes.empty()) out.push_back(contour.transformed(toGlyph));
  };
  for (std::size_t k = 0; k < layer->shapes.size(); ++k) {
    add(layer->shapes[k]);
    if (pictures)
      for (const ps::TracedShape& t : *pictures)
        if (t.index == k) add(t.outline);
  }
}

}  // namespace

// --- writer ------------------------------------------------------------------

// The bytes one road of the document may spend repeating what the font
// states once (ku::Font::repeatAllowance); what does not fit is counted.
class Writer::Allowance {
public:
  explicit Allowance(std::uint64_t bytes) : bytes_(bytes) {}
  bool take(std::size_t bytes) {
    if (spent_ + bytes > bytes_) {
      ++cut_;
      return false;
    }
    spent_ += bytes;
    return true;
  }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t cut() const { return cut_; }

private:
  std::uint64_t bytes_;
  std::uint64_t spent_ = 0;
  std::uint64_t cut_ = 0;
};

Writer::Writer() : layers_(this) {}
Writer::~Writer() = default;

bool Writer::write(const ku::Package& package, const char* basePath, const WriterOptions& options,
                   std::ostream* out) {
  setBasePath(basePath ? basePath : "");
  if (!package.style || !package.font || !out || !out->good()) return false;
  const ku::Style& style = *package.style;
  ku::Font& font = *package.font;
  baseName_ = style.fullName();
  package_ = &package;
  options_ = &options;

  LayerWriter::writeSvgHeader(*out);
  std::string line = "<font";
  // The PostScript name: a web kit's style sheet points at the font by it,
  // and unlike the full name it holds no space.
  std::string id = style.names.postScriptName;
  if (id.empty()) id = font.name.empty() ? style.name : font.name;
  if (id.empty()) id = style.names.fullName;
  leadingAttribute(line, "id", xml::escapeXmlText(id));
  line += '>';
  writeLine(line, *out);

  writeFontFace(line);
  writeLine(line, *out);

  const ku::GlyphSet set(&font.glyphs);
  writeKerning(set, *out);
  stopped_ = false;
  writeGlyphs(set, *out);
  if (stopped_) {
    package_ = nullptr;
    options_ = nullptr;
    return false;
  }

  *out << "</font>\n";
  LayerWriter::writeSvgFooter(*out);
  out->flush();
  package_ = nullptr;
  options_ = nullptr;
  return out->good();
}

void Writer::writeFontFace(std::string& line) const {
  const ku::Style& style = *package_->style;
  const ku::Style::Metrics& metrics = style.metrics;
  line += "<font-face ";
  leadingAttribute(line, "font-family", xml::escapeXmlText(style.names.family));
  leadingAttribute(line, "units-per-em", number(metrics.unitsPerEm));
  leadingAttribute(line, "ascent", number(metrics.ascender));
  leadingAttribute(line, "descent", number(metrics.descender));
  if (const std::string fontStyle = fontStyleText(style); !fontStyle.empty()) leadingAttribute(line, "font-style", fontStyle);
  leadingAttribute(line, "font-weight", number(metrics.weightClass));
  leadingAttribute(line, "font-stretch", fontStretchText(style));
  if (metrics.italicAngle != 0) leadingAttribute(line, "slope", number(metrics.italicAngle));
  leadingAttribute(line, "cap-height", number(metrics.capHeight));
  leadingAttribute(line, "x-height", number(metrics.xHeight));
  leadingAttribute(line, "underline-position", number(metrics.underlinePosition));
  leadingAttribute(line, "underline-thickness", number(metrics.underlineThickness));
  for (const auto& [key, value] : style.names.byKeyword)
    if (!value.empty() && isFaceKeyword(key)) leadingAttribute(line, key.c_str(), xml::escapeXmlText(value));
  line += " />";
}

void Writer::writeKerning(const ku::GlyphSet& set, std::ostream& out) const {
  // A pair naming a glyph the font does not have is left out on its own;
  // the pairs after it are still good.
  LeftOut missing("kerning pairs naming glyphs the font does not have");
  // A side without a code point is named by its glyph name, which only a
  // glyph written under it answers: not the missing glyph (it has no
  // name), nor a glyph the document skips for having no code point.
  LeftOut unwritten("kerning pairs of glyphs without a code point");
  auto named = [&](const ku::Glyph& glyph) { return glyph.name != kNotdef && !options_->skipUnencodedGlyphs; };
  std::string line;
  // The kerning shapers apply: a 'kern' table's pairs give way to the
  // GPOS's where its kern feature reaches their text.
  const std::optional<ku::KerningMap> applied = ku::appliedKerning(package_->font->features);
  const ku::KerningMap& kerning = applied ? *applied : package_->font->features.kerning();
  // A pair's glyphs may have many code points each, and a class pair many
  // members: the elements count against the font's allowance.
  Allowance allowance(package_->font->repeatAllowance());
  // Walked by name, not listed first; the glyph pairs come first, as they
  // count before the classes, and the first element to match a pair counts.
  ot::forEachNamedPair(kerning.glyphPairs(), [&](const std::string& leftName,
                                                 const std::string& rightName, double value) {
    const ku::Glyph* left = set.find(leftName);
    const ku::Glyph* right = set.find(rightName);
    if (!left || !right) {
      missing.add(leftName + " " + rightName);
      return;
    }
    const std::string k = number(-value);
    const std::vector<std::uint32_t> l = writableCodes(*left);
    const std::vector<std::uint32_t> r = writableCodes(*right);
    if ((l.empty() && !named(*left)) || (r.empty() && !named(*right))) {
      unwritten.add(leftName + " " + rightName);
      return;
    }
    auto hkern = [&](const char* n1, const std::string& v1, const char* n2, const std::string& v2) {
      line += "<hkern";
      leadingAttribute(line, n1, v1);
      leadingAttribute(line, n2, v2);
      leadingAttribute(line, "k", k);
      line += " />";
      if (allowance.take(line.size()))
        writeLine(line, out);
      else
        line.clear();
    };
    if (!l.empty() && !r.empty()) {
      for (std::uint32_t lc : l)
        for (std::uint32_t rc : r) hkern("u1", listMember(lc), "u2", listMember(rc));
    } else if (l.empty() && !r.empty()) {
      for (std::uint32_t rc : r) hkern("g1", xml::escapeXmlText(left->name), "u2", listMember(rc));
    } else if (!l.empty()) {
      for (std::uint32_t lc : l) hkern("u1", listMember(lc), "g2", xml::escapeXmlText(right->name));
    } else {
      hkern("g1", xml::escapeXmlText(left->name), "g2", xml::escapeXmlText(right->name));
    }
  });
  writeClassKerning(set, kerning, allowance, out);
  missing.log();
  unwritten.log();
  if (allowance.cut())
    logLine("SVG font: " + std::to_string(allowance.cut()) + " kerning elements beyond the " +
            std::to_string(allowance.bytes()) + " bytes the font's size allows are left out");
}

// One element per class pair: each side lists its glyphs' code points and
// the names of those written under their name, so a class kerning of a
// hundred million glyph pairs takes a few lines. The lists repeat a class
// for each of its pairs: the elements count against `allowance`.
void Writer::writeClassKerning(const ku::GlyphSet& set, const ku::KerningMap& kerning, Allowance& allowance,
                               std::ostream& out) const {
  if (kerning.classTables().empty()) return;
  auto named = [&](const ku::Glyph& glyph) { return glyph.name != kNotdef && !options_->skipUnencodedGlyphs; };
  // Glyphs a class names that the document cannot name.
  std::set<std::uint32_t> skipped;
  // A side's two lists, made once per class.
  struct Side {
    std::string codes, names;
    std::uint64_t items = 0;
  };
  auto side = [&](const std::vector<std::uint32_t>& ids) {
    Side result;
    for (std::uint32_t id : ids) {
      const ku::Glyph* glyph = set.find(ot_layout::glyphNameById(id));
      if (!glyph) {
        skipped.insert(id);
        continue;
      }
      const std::vector<std::uint32_t> codes = writableCodes(*glyph);
      for (std::uint32_t code : codes) {
        if (!result.codes.empty()) result.codes += ',';
        result.codes += listMember(code);
        ++result.items;
      }
      if (codes.empty() && named(*glyph) && glyph->name.find(',') == std::string::npos) {
        if (!result.names.empty()) result.names += ',';
        result.names += xml::escapeXmlText(glyph->name);
        ++result.items;
      } else if (codes.empty()) {
        skipped.insert(id);
      }
    }
    return result;
  };
  std::string line;
  auto hkern = [&](const Side& left, const Side& right, double value) {
    if (left.items == 0 || right.items == 0) return;
    line += "<hkern";
    if (!left.codes.empty()) leadingAttribute(line, "u1", left.codes);
    if (!left.names.empty()) leadingAttribute(line, "g1", left.names);
    if (!right.codes.empty()) leadingAttribute(line, "u2", right.codes);
    if (!right.names.empty()) leadingAttribute(line, "g2", right.names);
    leadingAttribute(line, "k", number(-value));
    line += " />";
    if (allowance.take(line.size()))
      writeLine(line, out);
    else
      line.clear();
  };
  const std::vector<ku::KerningMap::Pair>& glyphPairs = kerning.glyphPairs();
  for (const auto& table : kerning.classTables()) {
    // The glyph pairs a cell holds too, by cell and left glyph: they are
    // written on their own before, with their own value, and a reader
    // takes the first element to match a pair, so the cell leaves them out.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::map<std::uint32_t, std::vector<std::uint32_t>>> apart;
    for (const auto& [glyph, cls] : table->leftMembers()) {
      auto row = std::lower_bound(glyphPairs.begin(), glyphPairs.end(), glyph,
                                  [](const ku::KerningMap::Pair& pair, std::uint32_t left) { return pair.left < left; });
      for (; row != glyphPairs.end() && row->left == glyph; ++row)
        if (table->find(glyph, row->right)) apart[{cls, *table->rightClassOf(row->right)}][glyph].push_back(row->right);
    }
    std::map<std::uint16_t, Side> lefts, rights;
    for (const ku::KerningClasses::Cell& cell : table->cells()) {
      auto right = rights.find(cell.right);
      if (right == rights.end()) right = rights.emplace(cell.right, side(table->rightGlyphs(cell.right))).first;
      const auto held = apart.find({cell.left, cell.right});
      if (held == apart.end()) {
        auto left = lefts.find(cell.left);
        if (left == lefts.end()) left = lefts.emplace(cell.left, side(table->leftGlyphs(cell.left))).first;
        hkern(left->second, right->second, cell.value);
        continue;
      }
      // The rows holding such pairs are written apart, those leaving out
      // the same right glyphs in one element.
      std::vector<std::uint32_t> whole;
      std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> rowsLeaving;
      for (std::uint32_t glyph : table->leftGlyphs(cell.left)) {
        const auto leaves = held->second.find(glyph);
        if (leaves == held->second.end())
          whole.push_back(glyph);
        else
          rowsLeaving[leaves->second].push_back(glyph);
      }
      hkern(side(whole), right->second, cell.value);
      const std::vector<std::uint32_t> columns = table->rightGlyphs(cell.right);
      for (const auto& [leftOut, rows] : rowsLeaving) {
        std::vector<std::uint32_t> rest;
        std::set_difference(columns.begin(), columns.end(), leftOut.begin(), leftOut.end(), std::back_inserter(rest));
        hkern(side(rows), side(rest), cell.value);
      }
    }
  }
  if (!skipped.empty())
    logLine("SVG font: " + std::to_string(skipped.size()) +
            " glyphs without a code point or not in the font are left out of class kerning");
}

void Writer::writeGlyphs(const ku::GlyphSet& set, std::ostream& out) {
  const WriterOptions& options = *options_;
  LeftOut unwritable("code points XML cannot hold");
  LeftOut cutComponents("glyphs whose components nest too deep or refer to themselves, with those components");
  LeftOut manyComponents("glyphs whose component trees pass " + std::to_string(kSvgComponentWalk.visits) +
                         " glyph visits, with the components past them");
  // An SVG font reaches its glyphs by code point only; those it skips for
  // having none are named, as any glyph an output lacks.
  LeftOut unencoded("glyphs without a code point");
  Allowance repeats(package_->font->repeatAllowance());
  LeftOut repeated("further code points of glyphs, beyond the " + std::to_string(repeats.bytes()) +
                   " bytes the font's size allows for repeated outlines,");
  std::string line;
  std::vector<ku::Contour> contours;
  // Pictures are traced as for the other outline roads, and the glyphs
  // whose pictures give no outline are named in the same line.
  std::vector<std::vector<ps::TracedShape>> tracedShapes;
  TracedPictures traced;
  if (!options.writePictures) {
    const std::vector<const ku::Glyph*> glyphs(package_->font->glyphs.begin(), package_->font->glyphs.end());
    tracedShapes = ps::traceGlyphPictures(glyphs, "SVG font");
    for (std::size_t i = 0; i < glyphs.size(); ++i)
      if (!tracedShapes[i].empty()) traced.emplace(glyphs[i], &tracedShapes[i]);
  }
  // The points drawn from components count against one budget for the
  // font, in glyph order; a glyph past it keeps only its own outline.
  ku::ComponentBudget budget(set, package_->font->inputBudget());
  const ku::GlyphSet none;
  std::size_t done = 0;
  for (const ku::Glyph* glyph : package_->font->glyphs) {
    if (options.stopAsked && ++done % kGlyphsBetweenStopChecks == 0 && options.stopAsked()) {
      stopped_ = true;
      return;
    }
    if (!glyph) continue;
    const std::vector<std::uint32_t> codes = writableCodes(*glyph);
    if (codes.size() != glyph->unicodes.size())
      for (std::uint32_t code : glyph->unicodes)
        if (!isXmlCharacter(code)) unwritable.add(codeText(code) + " (" + glyph->name + ")");
    const bool notdef = glyph->name == kNotdef;

    // One element per code point: (glyph name, code point or 0).
    std::vector<std::pair<std::string, std::uint32_t>> elements;
    if (codes.size() == 1) {
      elements.emplace_back(glyph->name, codes[0]);
    } else if (notdef) {
      elements.emplace_back(glyph->name, 0);
    } else if (codes.size() > 1) {
      for (std::uint32_t code : codes) elements.emplace_back(xml::escapeCodePoint(code), code);
    } else if (!options.skipUnencodedGlyphs) {
      elements.emplace_back(glyph->name, 0);
    } else if (glyph->unicodes.empty()) {
      unencoded.add(glyph->name);
    }
    if (elements.empty()) continue;

    std::string path;
    if (!options.writePictures) {
      contours.clear();
      bool cut = false;
      ku::ComponentWalk walk(kSvgComponentWalk);
      gatherContours(*glyph, budget.take(*glyph) ? set : none, traced, ku::Matrix(), walk, contours, cut);
      if (cut) cutComponents.add(glyph->name);
      if (walk.spent()) manyComponents.add(glyph->name);
      appendPathData(contours, path);
    }

    // The pictures are written once and their text repeated.
    std::string pictures;
    if (options.writePictures) {
      std::ostringstream content;
      // Like the stream, a picture that could not be written does not
      // fail the document; the element stays well-formed.
      (void)writeGlyphLayers(*glyph, set, content);
      pictures = std::move(content).str();
    }
    bool first = true;
    for (const auto& [name, code] : elements) {
      line += notdef ? "<missing-glyph " : "<glyph";
      if (!notdef) {
        if (!name.empty()) leadingAttribute(line, "glyph-name", xml::escapeXmlText(name));
        if (code != 0) leadingAttribute(line, "unicode", xml::escapeCodePoint(code));
      }
      if (glyph->advance.x != 0) leadingAttribute(line, "horiz-adv-x", number(glyph->advance.x));
      if (glyph->advance.y != 0) leadingAttribute(line, "vert-adv-y", number(glyph->advance.y));
      for (const char* tag : kGlyphTags)
        if (auto it = glyph->values.find(tag); it != glyph->values.end())
          leadingAttribute(line, tag, xml::escapeXmlText(it->second));
      if (!options.writePictures) {
        leadingAttribute(line, "d", path);
        line += " />";
      } else {
        line += " >";
      }
      // A glyph's drawing is written whole for each of its code points: a
      // font that maps thousands of code points to one glyph states it once.
      if (!std::exchange(first, false) && !repeats.take(line.size() + pictures.size())) {
        line.clear();
        repeated.add(codeText(code) + " (" + glyph->name + ")");
        continue;
      }
      writeLine(line, out);
      if (options.writePictures) out << pictures << (notdef ? "</missing-glyph>\n" : "</glyph>\n");
    }
  }
  unwritable.log();
  unencoded.log();
  repeated.log();
  cutComponents.log();
  manyComponents.log();
  budget.log("SVG font", "are written without their components");
}

bool Writer::writeGlyphLayers(const ku::Glyph& glyph, const ku::GlyphSet& set, std::ostream& out) {
  // The components' pictures first, each under its placement, with the
  // same bounds as outlines. A picture's layers are written under the
  // component's matrix only.
  struct Item {
    const ku::Glyph* glyph;
    ku::Matrix matrix;
  };
  std::vector<Item> items;
  ku::ComponentWalk walk(kSvgComponentWalk);
  auto collect = [&](auto&& self, const ku::Glyph& g, const ku::Matrix& m) -> void {
    if (walk.onPath(&g) || !walk.visit()) return;
    const ku::ComponentWalk::Step step(walk, &g);
    if (!step) return;
    for (const ku::Component& c : g.components)
      if (const ku::Glyph* base = set.find(c.baseName)) self(self, *base, c.matrix.multiplied(m));
    items.push_back({&g, m});
  };
  collect(collect, glyph, ku::Matrix());

  bool ok = true;
  for (const Item& item : items) {
    const ku::KumoData* data = item.glyph->findKumoData();
    const bool own = item.glyph == &glyph;
    if (!data) {
      if (own) ok = false;
      continue;
    }
    layers_.setImageNames(baseName_, item.glyph->name);
    for (const ku::Layer& layer : data->layers()) {
      const bool hidden = layer.opacity == 0 || !layer.firstFlag;
      if (hidden && options_->skipHiddenLayers) continue;
      // Not the glyph's drawing: a mask, or the plain outline a colour
      // glyph keeps for renderers without colour.
      if (layer.thirdFlag) continue;
      const bool written = writeLayer(0, options_->externalImages, layer.matrix.multiplied(item.matrix),
                                      layer.firstFlag ? layer.opacity : 0, layer.shapes, out);
      if (own && !written) ok = false;
    }
  }
  return ok;
}

bool Writer::writeLayer(int mode, int externalImages, const ku::Matrix& matrix, double opacity,
                        const std::vector<ku::Shape>& shapes, std::ostream& out) {
  return layers_.writeLayer(mode, externalImages, matrix, opacity, shapes, out);
}

bool writeSvgFile(const ku::Package& package, const std::string& path, bool pictures,
                  std::function<bool()> stopAsked) {
  // Pictures written as pictures draw whatever they hold.
  if (!pictures && package.font && ps::picturesDrawNothing({package.font->glyphs.begin(), package.font->glyphs.end()})) {
    ps::logNothingDrawn();
    return false;
  }
  WriterOptions options;
  options.stopAsked = std::move(stopAsked);
  options.skipUnencodedGlyphs = true;
  options.writePictures = pictures ? 1 : 0;
  options.skipHiddenLayers = pictures;
  const bool ok = ot::writeThroughTemporary(path, [&](std::iostream& out) {
    Writer writer;
    return writer.write(package, "", options, &out);
  });
  if (!ok && !(options.stopAsked && options.stopAsked()))
    logLine("Error: the SVG font " + path + " could not be written");
  return ok;
}

}  // namespace svg

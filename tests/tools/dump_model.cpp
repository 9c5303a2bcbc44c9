// kestrel-dev dump-model: what the OpenType import builds from a font, as
// tab-separated lines, for comparison with other tools.
#include "dump_model.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
#include <list>
#include <tuple>

#include "model/designspace.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "layout/kerningmap.h"
#include "model/matrix.h"
#include "model/nametable.h"
#include "model/options.h"
#include "model/package.h"
#include "model/style.h"
#include "importsource.h"
#include "startup.h"

namespace {

// Numbers as the shortest text that reads back the same.
std::string number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

// Tabs and line breaks inside names would break the line format.
std::string clean(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// Appends one item to a separated list. Built in place rather than as
// (sep + item): GCC 12 misreads that temporary's copy as one of 2^63 bytes.
void joinTo(std::string& list, char separator, const std::string& item) {
  if (!list.empty()) list += separator;
  list += item;
}

std::string boxText(const ku::Rect& box) {
  if (!box.isValid()) return "-";
  return number(box.x0) + " " + number(box.y0) + " " + number(box.x1) + " " + number(box.y1);
}

void line(const std::string& a, const std::string& b, const std::string& c) {
  std::cout << a << '\t' << b << '\t' << c << '\n';
}

void dumpGlyphs(ku::Font& font) {
  ku::GlyphSet set(&font.glyphsByName);
  line("glyphs", "count", std::to_string(font.glyphs.size()));
  for (ku::Glyph* glyph : font.glyphs) {
    std::string codes;
    for (uint32_t code : glyph->unicodes) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%s%04" PRIX32, codes.empty() ? "" : ",", code);
      codes += buffer;
    }
    // The box as the glyph's data stores it (TrueType: the glyph record's
    // box), and the box of the native outline's points.
    ku::Rect box;
    if (const ku::TrueTypeData* data = glyph->findTrueTypeData()) {
      if (!data->points.empty() || !glyph->components.empty())
        box = ku::Rect(data->xMin, data->yMin, data->xMax, data->yMax);
    } else {
      box = glyph->boundingBox(set, ku::Matrix(), false);
    }
    ku::Rect outline;
    if (ku::KumoData* native = glyph->findKumoData(); native && native->hasBody(false))
      outline = native->boundingBox(ku::Matrix(), false);
    std::string components;
    for (const ku::Component& component : glyph->components)
      joinTo(components, ',', clean(component.baseName));
    std::cout << "glyph\t" << glyph->index << '\t' << clean(glyph->name) << '\t' << (codes.empty() ? "-" : codes)
              << '\t' << number(glyph->advance.x) << '\t' << boxText(box) << '\t' << boxText(outline) << '\t'
              << (components.empty() ? "-" : components) << '\n';
  }
}

// Axes (name, tag, design range), corner masters and named instances of a
// variable source.
void dumpDesignSpace(const ku::DesignSpace& space, const std::vector<ku::Instance>& instances) {
  if (space.axes.empty()) return;
  for (const ku::Axis& axis : space.axes) {
    std::string range;
    for (const ku::Point& p : axis.mapping) joinTo(range, ' ', number(p.x));
    std::cout << "axis\t" << clean(axis.name) << '\t' << clean(axis.tag) << '\t' << range << '\n';
  }
  for (const ku::Master& master : space.masters) {
    std::string position;
    for (double v : master.position) joinTo(position, ' ', number(v));
    std::cout << "master\t" << clean(master.name) << '\t' << position << '\n';
  }
  for (const ku::Instance& instance : instances) {
    std::string position;
    for (double v : instance.coordinates) joinTo(position, ' ', number(v));
    std::cout << "instance\t" << clean(instance.name) << '\t' << position << '\n';
  }
}

// Layers beside the glyph's own drawing (variation outlines): glyph index,
// layer name, node count and box.
void dumpLayers(const ku::Font& font) {
  for (const ku::Glyph* glyph : font.glyphs) {
    const ku::KumoData* data = glyph->findKumoData();
    if (!data) continue;
    for (const ku::Layer& layer : data->layers()) {
      if (!layer.thirdFlag || layer.name == "Mask") continue;
      std::cout << "layer\t" << glyph->index << '\t' << clean(layer.name) << '\t' << layer.nodesCount() << '\t'
                << boxText(layer.boundingBox(false)) << '\n';
    }
  }
}

// Picture and colour shapes of the "Body" layer: glyph index, pictures
// (count and the first one's size), shapes painted in a colour other than
// plain black.
void dumpColour(const ku::Font& font) {
  for (const ku::Glyph* glyph : font.glyphs) {
    const ku::KumoData* data = glyph->findKumoData();
    const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
    if (!body) continue;
    unsigned pictures = 0, coloured = 0;
    const ku::Bitmap* first = nullptr;
    for (const ku::Shape& shape : body->shapes) {
      if (!shape.picture.isEmpty()) {
        if (!first) first = &shape.picture;
        ++pictures;
      }
      if (shape.body.color != ku::Shape().body.color) ++coloured;
    }
    if (pictures)
      std::cout << "picture\t" << glyph->index << '\t' << pictures << '\t' << first->width() << 'x' << first->height()
                << '\n';
    if (coloured) std::cout << "colour\t" << glyph->index << '\t' << coloured << '\n';
  }
}

void dumpStyle(const ku::Style& style) {
  const ku::Style::Names& n = style.names;
  for (const auto& [key, text] :
       std::vector<std::pair<const char*, const std::string*>>{{"family", &n.family},
                                                               {"style", &n.style},
                                                               {"legacyFamily", &n.legacyFamily},
                                                               {"legacyStyle", &n.legacyStyle},
                                                               {"fullName", &n.fullName},
                                                               {"postScriptName", &n.postScriptName},
                                                               {"macFamily", &n.macFamily},
                                                               {"macFullName", &n.macFullName},
                                                               {"slope", &n.slope},
                                                               {"weight", &n.weight},
                                                               {"width", &n.width},
                                                               {"other", &n.other},
                                                               {"version", &n.version}})
    line("name", key, clean(*text));
  for (const auto& [keyword, text] : n.byKeyword) line("name", "keyword:" + keyword, clean(text));
  for (const auto& [keyword, record] : n.localized)
    line("name", "localized:" + keyword + ":" + std::to_string(record.languageId) +
                     (record.languageTag.empty() ? "" : ":" + record.languageTag),
         clean(record.text.get()));

  const ku::Style::Metrics& m = style.metrics;
  for (const auto& [key, value] : std::vector<std::pair<const char*, double>>{
           {"unitsPerEm", m.unitsPerEm},
           {"ascender", m.ascender},
           {"descender", m.descender},
           {"lineGap", m.lineGap},
           {"safeTop", m.safeTop},
           {"safeBottom", m.safeBottom},
           {"capHeight", m.capHeight},
           {"xHeight", m.xHeight},
           {"widthClass", m.widthClass},
           {"weightClass", m.weightClass},
           {"italicAngle", m.italicAngle},
           {"underlinePosition", m.underlinePosition},
           {"underlineThickness", m.underlineThickness}})
    line("metric", key, number(value));
  for (const auto& [key, value] : m.values) line("metric", key, number(value));
  for (const auto& [key, value] : style.values) line("value", key, std::to_string(value));

  const ku::Style::Flags& f = style.flags;
  line("flag", "bold", f.bold ? "1" : "0");
  line("flag", "italic", f.italic ? "1" : "0");
  line("flag", "monospaced", f.monospaced ? "1" : "0");
  line("flag", "embedding", std::to_string(f.embedding));
}

void dumpFont(const ku::Font& font) {
  const ku::Font::Hinting& h = font.hinting;
  line("hinting", "cvt", std::to_string(h.cvt.size()));
  line("hinting", "fpgm", std::to_string(h.fpgm.size()));
  line("hinting", "prep", std::to_string(h.prep.size()));
  line("hinting", "maxp",
       std::to_string(h.maxp.maxZones) + " " + std::to_string(h.maxp.maxTwilightPoints) + " " +
           std::to_string(h.maxp.maxStorage) + " " + std::to_string(h.maxp.maxFunctionDefs) + " " +
           std::to_string(h.maxp.maxInstructionDefs) + " " + std::to_string(h.maxp.maxStackElements));
  std::string gasp;
  for (const ku::GaspRecord& record : h.gasp)
    joinTo(gasp, ' ', std::to_string(record.maxPpem) + ":" + std::to_string(record.behavior()));
  line("hinting", "gasp", gasp.empty() ? "-" : gasp);
  line("hinting", "vdmx", std::to_string(h.vdmx.size()));
  line("hinting", "psStems", std::to_string(h.psHorizontalStems.size()) + " " +
                                 std::to_string(h.psVerticalStems.size()));
  line("hinting", "blueZones", std::to_string(h.blueZones.size()));

  line("kerning", "pairs", std::to_string(font.features.kerning().size()));
  for (const auto& [tag, bytes] : font.rawTables) line("raw", tag, std::to_string(bytes.size()));
}

// Outlines and hints of every glyph's "Body" layer: one "contour" line per
// contour (M move, L on-curve, C cubic control, Q quadratic off-curve
// point, each with x and y), the hints and hint commands, and the anchors.
void dumpOutlines(const ku::Font& font) {
  for (const ku::Glyph* glyph : font.glyphs) {
    const ku::KumoData* data = glyph->findKumoData();
    const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
    for (const ku::Component& component : glyph->components)
      std::cout << "component\t" << glyph->index << '\t' << clean(glyph->name) << '\t' << clean(component.baseName)
                << ' ' << number(component.matrix.e) << ' ' << number(component.matrix.f) << '\n';
    if (!body) continue;
    for (const ku::Shape& shape : body->shapes)
      for (const ku::Contour& contour : shape.contours) {
        std::cout << "contour\t" << glyph->index << '\t' << clean(glyph->name) << '\t';
        bool first = true;
        for (const ku::Node& node : contour.nodes) {
          const char kind = node.kind == ku::Node::Move ? 'M' : node.kind == ku::Node::Line ? 'L'
                            : node.kind == ku::Node::Cubic ? 'C' : 'Q';
          std::cout << (first ? "" : " ") << kind << ' ' << number(node.point.x) << ' ' << number(node.point.y);
          first = false;
        }
        std::cout << '\n';
      }
    for (const ku::Hint& hint : body->hints)
      std::cout << "hint\t" << glyph->index << '\t' << clean(glyph->name) << '\t' << (hint.horizontal ? "h " : "v ")
                << number(hint.position) << ' ' << number(hint.width) << '\n';
    if (!body->hintCommands.empty()) {
      std::cout << "hintcommands\t" << glyph->index << '\t' << clean(glyph->name) << '\t';
      bool first = true;
      for (const ku::HintCommand& command : body->hintCommands) {
        std::cout << (first ? "" : " ") << command.code << ':' << command.argument;
        first = false;
      }
      std::cout << '\n';
    }
    for (const ku::Anchor& anchor : body->anchors)
      std::cout << "anchor\t" << glyph->index << '\t' << clean(glyph->name) << '\t' << clean(anchor.name) << ' '
                << anchor.x.value << ' ' << anchor.y.value << '\n';
  }
}

// The PostScript hinting values: zones and standard stems.
void dumpPostScriptHinting(const ku::Font& font) {
  const ku::Font::Hinting& h = font.hinting;
  for (const auto& [list, zones] : {std::pair<const char*, const std::vector<ku::Zone>*>{"blueZone", &h.blueZones},
                                    {"familyZone", &h.familyZones}})
    for (const ku::Zone& zone : *zones)
      line("hinting", list, std::string(zone.top ? "top " : "bottom ") + number(zone.position) + " " + number(zone.width));
  for (const auto& [list, stems] : {std::pair<const char*, const std::vector<ku::Stem>*>{"psStemH", &h.psHorizontalStems},
                                    {"psStemV", &h.psVerticalStems}})
    for (const ku::Stem& stem : *stems) line("hinting", list, number(stem.width));
  line("hinting", "blueScale", number(h.blueScale));
  line("hinting", "blueShift", std::to_string(h.blueShift));
  line("hinting", "blueFuzz", std::to_string(h.blueFuzz));
  line("hinting", "forceBold", h.forceBold ? "1" : "0");
}

// Kerning pairs by glyph names, in name order.
void dumpKerning(const ku::Font& font) {
  std::list<ku::Pair> pairs;
  ot::kerningToPairs(font.features.kerning(), pairs);
  pairs.sort([](const ku::Pair& a, const ku::Pair& b) { return std::tie(a.left, a.right) < std::tie(b.left, b.right); });
  for (const ku::Pair& pair : pairs) line("kern", clean(pair.left) + " " + clean(pair.right), number(pair.value));
}

// Everything after the source lines.
void dumpModelOf(const ku::Package& package, bool detail) {
  ku::makeNativeOutlines(package.font->glyphs);  // every outline's box is printed
  dumpGlyphs(*package.font);
  dumpLayers(*package.font);
  dumpColour(*package.font);
  dumpStyle(*package.style);
  dumpFont(*package.font);
  if (!detail) return;
  dumpPostScriptHinting(*package.font);
  dumpKerning(*package.font);
  dumpOutlines(*package.font);
}

}  // namespace

int dumpModel(int argc, char** argv) {
  std::string path;
  long face = 0;
  bool detail = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--detail") {
      detail = true;
    } else if (arg == "--face" && i + 1 < argc) {
      char* end = nullptr;
      face = std::strtol(argv[++i], &end, 10);
      if (!end || *end) {
        std::cerr << "kestrel-dev dump-model: bad face number '" << argv[i] << "'\n";
        return 2;
      }
    } else if (path.empty()) {
      path = arg;
    } else {
      std::cerr << "kestrel-dev dump-model: unexpected argument '" << arg << "'\n";
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: kestrel-dev dump-model PATH [--face N] [--detail]\n";
    return 2;
  }

  startUp();
  LoadedFace loaded;
  if (int status = loadFace(path, face, "kestrel-dev dump-model", loaded); status != 0) return status;
  const ku::Package& package = loaded.package;
  line("source", path, std::to_string(face));
  line("outlines", "kind", outlineKind(package));
  if (loaded.variations) dumpDesignSpace(loaded.variations->space, loaded.variations->instances);
  dumpModelOf(package, detail);
  return 0;
}

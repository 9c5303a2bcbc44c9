// Glyph records: the glyph body (2001) with its outline, hint, guide,
// component and kerning items, the layer records after it, and the older
// glyph form (1236 … 1231).
#include <cmath>
#include <cstring>
#include <string>

#include "io/mwf/importmwf.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/style.h"

namespace mwf {

namespace {

// Decodes the bodies of glyph records into the font model. readGlyph walks one body by its
// one-byte item codes and passes the same Body to the outline, hint, guide and TrueType readers,
// which go on from where the buffer stands. Values stored per master are read for all of them and
// just those of `master` are kept, so that the buffer ends up behind the item. The layer readers
// refine what earlier records left: hint links need the outline's nodes, anchor colours and
// positions need the anchors. Glyph references stay numeric here and become names in postProcess.
constexpr int kMaxMasters = 16;
// Hint and guide lists longer than this end the list with success.
constexpr std::int32_t kMaxMarks = 5000;
// The limit itself is still accepted, so a scale of 1024 or -1024 is kept.
constexpr double kMaxComponentScale = 1024;

// A negative number gives an empty name, 12 gives "12". readHintLinks relies on this for a
// horizontal link whose second end is no node.
ku::NameHandle decimalName(std::int32_t n) { return ku::NameHandle(n < 0 ? std::string() : std::to_string(n)); }

// The on-curve nodes of a layer in order, mapped into layer coordinates.
std::vector<ku::Point> onCurvePoints(const ku::Layer& layer) {
  // The place in this list is the node number that hint links use. Control points are left out, so
  // a contour of Move, Cubic, Cubic, Line adds two points, numbers n and n + 1, and numbering runs
  // on across contours and shapes.
  std::vector<ku::Point> points;
  for (const ku::Shape& shape : layer.shapes) {
    // Shapes have matrices of their own, so points of two shapes can be compared only after both
    // matrices are applied.
    const ku::Matrix m = layer.matrix.multiplied(shape.matrix);
    for (const ku::Contour& contour : shape.contours)
      for (const ku::Node& node : contour.nodes)
        if (node.kind == ku::Node::Move || node.kind == ku::Node::Line) points.push_back(node.point.transformed(m));
  }
  return points;
}

}  // namespace

// The layout is the master count, one unused number, the node count, then the nodes. `m` is handed
// back to the caller: readGlyph uses it for the items after the outline, and readFont compares it
// with the font's count.
bool ImportMwf::readOutline(Body& body, ku::Shape& shape, int& m, int master) {
  const std::int32_t masters = body.number();
  if (masters > kMaxMasters || masters < 1) return fail("an outline of " + std::to_string(masters) + " masters");
  // Set only after the range check, so a refused count does not reach the caller.
  m = masters;
  // Read only to step over it; without this the node count would be taken from the wrong place.
  body.number();
  // With two masters a node takes at least 1 + 2 * 2 = 5 bytes, so a count of 10 is refused when
  // fewer than 50 bytes are left.
  std::int32_t n = 0;
  // Every node is a node byte and at least one coordinate pair per master.
  if (!body.count(n, 1 + 2 * std::uint32_t(m))) return fail("its node count exceeds the record");
  // The pen position runs through the whole outline and is not reset at a new contour: a move is
  // relative to the last point read as well.
  double x = 0, y = 0;
  // Null until the first move; afterwards it points to the contour that receives the nodes.
  ku::Contour* contour = nullptr;
  // Reads one coordinate step for all masters and moves the pen by that of `master`. With two
  // masters, master 1 and the pairs (10, 0) and (12, 0), x grows by 12.
  auto point = [&]() {
    for (int i = 0; i < m; ++i) {
      // Separate declarators are evaluated from left to right, which fixes x before y. Two reads
      // as arguments of one call would have no fixed order.
      const std::int32_t dx = body.number(), dy = body.number();
      if (i == master) x += dx, y += dy;
    }
    return ku::Point(x, y);
  };
  for (std::int32_t i = 0; i < n; ++i) {
    // The low four bits are the node kind, 0x10 is the smooth flag and 0x80 matters for moves
    // only. 0x13, for example, is a smooth node of kind 3.
    const std::uint32_t nodeByte = body.byte();
    const std::uint32_t kind = nodeByte & 0x0F;
    const bool smooth = (nodeByte & 0x10) != 0;
    // The nodes below are added through `contour`, so it must not be null for any kind but a move.
    if (kind != 0 && !contour) return fail("an outline that does not start with a move");
    // The smooth flag of the node byte goes to each node made from it, so a curve's two control
    // points carry it like its end point.
    auto add = [&](ku::Node::Kind k, const ku::Point& p) {
      ku::Node node(k, p);
      node.smooth = smooth;
      contour->nodes.push_back(node);
    };
    switch (kind) {
      case 0:
        shape.contours.emplace_back((nodeByte & 0x80) != 0);
        // Taken again after each append, because the append may move the contours and the new one
        // is to receive the nodes.
        contour = &shape.contours.back();
        add(ku::Node::Move, point());
        break;
      case 1:
        add(ku::Node::Line, point());
        break;
      // The file stores the end point first and then the controls, each relative to the point read
      // before it. From (0, 0), the steps (100, 0), (-70, 20), (40, 0) give end (100, 0), c1 (30,
      // 20) and c2 (70, 20). The next node is relative to c2, not to the end. The model wants both
      // controls before the end, and the end is a Line node, so it counts as on-curve.
      case 3: {
        const ku::Point end = point();
        const ku::Point c1 = point();
        const ku::Point c2 = point();
        add(ku::Node::Cubic, c1);
        add(ku::Node::Cubic, c2);
        add(ku::Node::Line, end);
        break;
      }
      case 4:
        add(ku::Node::Off, point());
        break;
      default:
        return fail("an outline node of kind " + std::to_string(kind));
    }
  }
  return true;
}

// Reads the horizontal hints, the vertical hints and then the hint commands. Hints are stored per
// master, commands once for all masters. The horizontal hints thus come first in the layer.
bool ImportMwf::readHints(Body& body, ku::Layer& layer, int m, int master) {
  for (bool horizontal : {true, false}) {
    std::int32_t n = body.number();
    // This leaves the method, so the lists after an overlong one are not read either.
    if (n > kMaxMarks) return true;
    if (n < 0) n = 0;
    // A hint is a position and a width per master, each at least one byte: 100 hints of two
    // masters need 400 bytes.
    if (std::uint64_t(n) * 2 * std::uint32_t(m) > body.left()) return fail("its hint count exceeds the record");
    for (std::int32_t i = 0; i < n; ++i) {
      ku::Hint hint(ku::NameHandle(), ku::NameHandle(), horizontal);
      for (int k = 0; k < m; ++k) {
        const std::int32_t position = body.number(), width = body.number();
        if (k == master) hint.position = position, hint.width = width;
      }
      layer.hints.push_back(hint);
    }
  }
  std::int32_t n = body.number();
  if (n > kMaxMarks) return true;
  if (n < 0) n = 0;
  // A command is one byte and a number of at least one byte.
  if (std::uint64_t(n) * 2 > body.left()) return fail("its hint command count exceeds the record");
  for (std::int32_t i = 0; i < n; ++i) {
    const auto kind = std::int32_t(body.byte());
    const std::int32_t v = body.number();
    // A negative number stands for its complement: -1 becomes 0 and -5 becomes 4. The argument
    // still counts within its own kind of hint or node; renumberHintCommands turns it into a place
    // in the layer.
    layer.hintCommands.emplace_back(kind, v >= 0 ? v : -v - 1, -1);
  }
  return true;
}

// Has the framing of the hint lists, without commands. It fills a glyph's layer and also the
// font's own layer, from record 1294.
bool ImportMwf::readGuides(Body& body, ku::Layer& layer, int m, int master) {
  for (bool horizontal : {true, false}) {
    std::int32_t n = body.number();
    if (n > kMaxMarks) return true;
    if (n < 0) n = 0;
    if (std::uint64_t(n) * 2 * std::uint32_t(m) > body.left()) return fail("its guide count exceeds the record");
    for (std::int32_t i = 0; i < n; ++i) {
      double p = 0, d = 0;
      for (int k = 0; k < m; ++k) {
        const std::int32_t a = body.number(), b = body.number();
        if (k == master) p = a, d = b;
      }
      ku::Guide guide;
      guide.p1 = horizontal ? ku::Point(0, p) : ku::Point(p, 0);
      // A horizontal guide is given by its height at x = 0 and its rise over 1000 units: p = 500
      // and d = 20 make the line from (0, 500) to (1000, 520).
      guide.p2 = horizontal ? ku::Point(1000, p + d) : ku::Point(d, 1000);
      layer.guides.push_back(guide);
    }
  }
  return true;
}

// Reads items by code until the body ends or a code other than 41 to 44 turns up. That code is
// consumed, and readGlyph goes on with the byte behind it.
bool ImportMwf::readTrueTypeData(Body& body, ku::TrueTypeData& data) {
  while (!body.atEnd()) {
    const std::uint32_t code = body.byte();
    switch (code) {
      case 41: {
        // All nine numbers are read before any is judged, so a refused kind does not shift the
        // items that follow.
        std::int32_t v[9];
        for (std::int32_t& value : v) value = body.number();
        data.advanceWidth = std::uint16_t(v[0]);
        data.leftSideBearing = std::int16_t(v[1]);
        data.advanceHeight = std::int16_t(v[2]);
        data.topSideBearing = std::int16_t(v[3]);
        // A kind outside the known range leaves the value that was there before.
        if (v[4] >= ku::TrueTypeData::kNoOutline && v[4] <= ku::TrueTypeData::kDecomposed) data.kind = v[4];
        data.xMin = std::int16_t(v[5]);
        data.yMin = std::int16_t(v[6]);
        data.xMax = std::int16_t(v[7]);
        data.yMax = std::int16_t(v[8]);
        break;
      }
      case 42: {
        std::int32_t n = body.number();
        if (n > 0) {
          if (std::uint32_t(n) > body.left()) return fail("its contour count exceeds the record");
          data.endPtsOfContours.resize(std::size_t(n));
          for (std::uint16_t& end : data.endPtsOfContours) end = std::uint16_t(body.number());
        }
        n = body.number();
        if (n > 0) {
          // A point is two numbers and a flag byte, at least three bytes together. The check
          // stands before the resize so that the count cannot ask for more memory than the record
          // justifies.
          if (std::uint64_t(n) * 3 > body.left()) return fail("its point count exceeds the record");
          data.points.resize(std::size_t(n));
          // Points are stored as steps from the one before: x steps of 10 and -3 give 10 and 7.
          // The sums are cut to 16 bits at each step.
          std::int16_t x = 0, y = 0;
          for (ku::TrueTypePoint& p : data.points) {
            x = std::int16_t(x + body.number());
            y = std::int16_t(y + body.number());
            p.x = x;
            p.y = y;
            p.flags = std::uint8_t(body.byte());
          }
        }
        break;
      }
      case 43: {
        const std::int32_t n = body.number();
        if (n > 0) {
          if (std::uint32_t(n) > body.left()) return fail("its instruction count exceeds the record");
          data.instructions.resize(std::size_t(n));
          for (std::uint8_t& b : data.instructions) b = std::uint8_t(body.byte());
        }
        break;
      }
      case 44: {
        // Only the low byte of the count is used, so k stays below 255 and fits its key; a count
        // of 256 reads as none.
        const std::uint32_t c = std::uint32_t(body.number()) & 0xFF;
        for (std::uint32_t k = 0; k < c; ++k) data.deviceWidths[std::uint8_t(k)] = std::uint8_t(body.byte());
        break;
      }
      default:
        return true;
    }
  }
  return true;
}

// Expects the four signature bytes and then coded items up to an ending code or the body's end.
// `m` comes in as the count the caller expects and is replaced by an outline, so items before the
// outline are read with the caller's count and items after it with the outline's.
bool ImportMwf::readGlyph(Body& body, ku::Glyph& glyph, int& m, int master) {
  static const std::uint8_t kSignature[4] = {1, 9, 7, 1};
  for (std::uint8_t expected : kSignature)
    if (body.byte() != expected) return fail("a glyph without its signature bytes 1 9 7 1");
  // readFont hands this same layer to the layer records that follow the glyph.
  ku::Layer* layer = &glyph.kumoData()->bodyLayer();
  while (!body.atEnd()) {
    const std::uint32_t code = body.byte();
    switch (code) {
      case 1: {
        std::int32_t n = body.number();
        if (n < 0) n = 0;
        std::string name;
        for (std::int32_t i = 0; i < n && !body.atEnd(); ++i) {
          const char c = char(body.byte());
          // Bytes past 255 are still read, just not kept, so that the next item code is found
          // behind the whole name.
          if (name.size() < 255) name += c;
        }
        // The name ends at its first zero byte; without one, find gives npos and substr keeps it
        // whole.
        glyph.name = name.substr(0, name.find('\0'));
        break;
      }
      case 2:
        for (int i = 0; i < m; ++i) {
          const std::int32_t x = body.number(), y = body.number();
          if (i == master) glyph.advance = ku::Point(x, y);
        }
        break;
      case 3:
        if (!readHints(body, *layer, m, master)) return false;
        break;
      case 4:
        if (!readGuides(body, *layer, m, master)) return false;
        break;
      case 5: {
        std::int32_t n = 0;
        // One base number, and per master two numbers of at least one byte and two doubles of 8
        // bytes: 1 + 18 * 2 = 37 bytes with two masters.
        if (!body.count(n, 1 + 18 * std::uint32_t(m))) return fail("its component count exceeds the record");
        for (std::int32_t i = 0; i < n; ++i) {
          const std::int32_t base = body.number();
          ku::Matrix matrix;
          for (int k = 0; k < m; ++k) {
            const std::int32_t dx = body.number(), dy = body.number();
            const double sx = body.getDouble(), sy = body.getDouble();
            if (k == master) matrix = ku::Matrix(sx, 0, 0, sy, dx, dy);
          }
          // A scale that is no number, or one that draws the glyph past
          // any em, gives nothing any format can carry.
          if (!(std::fabs(matrix.a) <= kMaxComponentScale) || !(std::fabs(matrix.d) <= kMaxComponentScale)) {
            // The tests are negated because a comparison with NaN is false, which brings NaN here
            // too. The component's bytes are already consumed, so the loop can go on with the next
            // one.
            noteLeftOut("components scaled by no finite number or by more than 1024");
            continue;
          }
          // The base is a position in the glyph list and may lie after this glyph, so it is kept
          // as decimal text until postProcess knows all names. A base of -1 becomes "4294967295",
          // whose ten digits postProcess does not take as a position.
          glyph.components.emplace_back(std::to_string(std::uint32_t(base)), matrix);
        }
        break;
      }
      case 6: {
        std::int32_t n = 0;
        if (!body.count(n, 1 + std::uint32_t(m))) return fail("its kerning count exceeds the record");
        for (std::int32_t i = 0; i < n; ++i) {
          const std::int32_t right = body.number();
          double value = 0;
          for (int k = 0; k < m; ++k) {
            const std::int32_t v = body.number();
            if (k == master) value = v;
          }
          // The left side is this glyph's position, which readFont sets before it calls here. A
          // pair whose value is 0 in this master is not stored.
          if (value != 0) kerningPairs.push_back(MwfKerningPair{glyph.index, right, value});
        }
        break;
      }
      case 8: {
        layer->shapes.emplace_back();
        if (!readOutline(body, layer->shapes.back(), m, master)) return false;
        break;
      }
      case 9:
        if (!readTrueTypeData(body, *glyph.trueTypeData())) return false;
        break;
      case 10: {
        const std::int32_t n = body.number();
        // A negative count ends the glyph with success; a count of 0 goes on and empties the
        // instructions.
        if (n < 0) return true;
        if (std::uint32_t(n) > body.left()) return fail("its instruction count exceeds the record");
        // This is the list that code 43 fills as well, so whichever comes later in the glyph
        // stands.
        auto& instructions = glyph.trueTypeData()->instructions;
        instructions.resize(std::size_t(n));
        for (std::uint8_t& b : instructions) b = std::uint8_t(body.byte());
        break;
      }
      default:
        // 7 ends the glyph; so do 0 and codes above 10.
        return true;
    }
  }
  return true;
}

// Makes hints from pairs of on-curve node numbers, horizontal links first. The outline must have
// been read before, since positions and widths come from its points; a layer without nodes ignores
// the record.
bool ImportMwf::readHintLinks(Body& body, ku::Layer& layer) {
  if (layer.nodesCount() == 0) return true;
  const std::vector<ku::Point> points = onCurvePoints(layer);
  const auto n = std::int32_t(points.size());
  for (bool horizontal : {true, false}) {
    std::int32_t links = 0;
    if (!body.count(links, 2)) return fail("its link count exceeds the record");
    for (std::int32_t j = 0; j < links; ++j) {
      const std::int32_t i = body.number(), k = body.number();
      // A link to a node that does not exist is passed over and the record goes on; both its
      // numbers are already read.
      if (i < 0 || i >= n) continue;
      if (horizontal) {
        if (k >= n) continue;
        ku::Hint hint(decimalName(i), decimalName(k), true);
        hint.position = points[std::size_t(i)].y;
        // k may be negative here, so the second point is looked up only for a hint that is no
        // ghost. Nodes at y = 0 and y = 700 give position 0 and width 700, and the reverse link
        // gives 700 and -700.
        hint.width = hint.isGhost() ? ku::Hint::kGhostBottom : points[std::size_t(k)].y - points[std::size_t(i)].y;
        layer.hints.push_back(hint);
      } else {
        // Vertical links need two real nodes, unlike the horizontal ones above.
        if (k < 0 || k >= n) continue;
        ku::Hint hint(decimalName(i), decimalName(k), false);
        hint.position = points[std::size_t(i)].x;
        hint.width = points[std::size_t(k)].x - points[std::size_t(i)].x;
        layer.hints.push_back(hint);
      }
    }
  }
  return true;
}

bool ImportMwf::readAnchors(Body& body, ku::Glyph& glyph, ku::Layer& layer) {
  glyph.otClass = body.number();
  std::int32_t n = 0;
  // A name of at least one byte and four numbers make 5 bytes an anchor.
  if (!body.count(n, 5)) return fail("its anchor count exceeds the record");
  for (std::int32_t i = 0; i < n; ++i) {
    ku::Anchor anchor;
    anchor.name = body.string();
    anchor.x.value = std::int16_t(body.number());
    anchor.x.point = std::uint16_t(body.number());
    // Reads past the end give 0, so without this check a truncated anchor would pass for one at y
    // = 0.
    if (body.atEnd()) return fail("an anchor cut short");
    anchor.y.value = std::int16_t(body.number());
    anchor.y.point = std::uint16_t(body.number());
    // The caret and class counts always follow a whole anchor list.
    if (body.atEnd()) return fail("an anchor cut short");
    layer.anchors.push_back(anchor);
  }
  if (!body.count(n, 2)) return fail("its caret count exceeds the record");
  for (std::int32_t i = 0; i < n; ++i) {
    ku::Caret caret;
    caret.position.value = std::int16_t(body.number());
    caret.position.point = std::uint16_t(body.number());
    glyph.carets.push_back(caret);
  }
  if (!body.count(n)) return fail("its class count exceeds the record");
  for (std::int32_t i = 0; i < n; ++i) glyph.extraValues.push_back(std::uint16_t(body.number()));
  return true;
}

// Entry j belongs to anchor j, so the anchors must have been read first. Entries beyond the last
// anchor are read and dropped.
bool ImportMwf::readAnchorColours(Body& body, ku::Layer& layer) {
  std::int32_t n = 0;
  if (!body.count(n, 2)) return fail("its entry count exceeds the record");
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t p = body.number(), q = body.number();
    if (std::size_t(j) < layer.anchors.size()) {
      layer.anchors[std::size_t(j)].color = std::uint32_t(p);
      layer.anchors[std::size_t(j)].flags = std::uint32_t(q);
    }
  }
  return true;
}

// Replaces the anchor coordinates with those of one master, from a table ordered by anchor and
// then by master. The master count is the record's own.
bool ImportMwf::readAnchorPositions(Body& body, ku::Layer& layer, int master) {
  std::int32_t anchors = body.number(), masters = body.number();
  if (anchors < 0) anchors = 0;
  if (masters < 0) masters = 0;
  // The product is formed in 64 bits: two counts below 2^31, doubled, stay below 2^63 and cannot
  // wrap.
  if (std::uint64_t(anchors) * std::uint64_t(masters) * 2 > body.left())
    return fail("its anchor position count exceeds the record");
  for (std::int32_t a = 0; a < anchors; ++a)
    for (std::int32_t k = 0; k < masters; ++k) {
      const std::int32_t x = body.number(), y = body.number();
      if (k == master && std::size_t(a) < layer.anchors.size()) {
        ku::Anchor& anchor = layer.anchors[std::size_t(a)];
        anchor.x.value = std::int16_t(x);
        anchor.y.value = std::int16_t(y);
        // The anchor record may have tied the anchor to an outline point; that tie is cut because
        // the position is now a plain coordinate.
        anchor.x.point = anchor.y.point = ku::OtValue::kNoPoint;
      }
    }
  return true;
}

// Names and colours the guides already in the layer. There are two lists, each closed by a number
// of 0 or less, and their guide numbers start at 1.
bool ImportMwf::readGuideProperties(Body& body, ku::Layer& layer) {
  if (layer.guides.empty()) return true;
  std::size_t firstList = 0;
  for (int list = 0; list < 2; ++list) {
    std::size_t entries = 0;
    while (!body.atEnd()) {
      const std::int32_t g = body.number();
      if (g <= 0) break;
      const std::uint32_t c = std::uint32_t(body.number());
      const std::string name = body.string();
      ++entries;
      // Numbers in the second list start again at 1 and are shifted by the entries of the first:
      // after three entries there, number 1 means index 3.
      const std::size_t index = (list ? firstList : 0) + std::size_t(g) - 1;
      if (index < layer.guides.size()) {
        ku::Guide& guide = layer.guides[index];
        guide.name = name;
        // The lowest byte is the first colour component: 0xFF8000 gives 0, 128/255 and 1, with
        // full opacity.
        guide.color = ku::Color((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, 1.0);
      }
    }
    if (list == 0) firstList = entries;
  }
  return true;
}

// Moves the buffer past the weights, whose values are not used, to the mask outline that
// readGlyphRecord reads from the same body.
bool ImportMwf::readMaskWeights(Body& body) {
  std::int32_t n = 0;
  if (!body.count(n)) return false;
  for (std::int32_t i = 0; i < n; ++i) body.number();
  return true;
}

// Reads a glyph that is spread over several records, taking them from the stream until record
// 1231. The first must be the outline, which brings its own master count, or record 1235 with the
// count.
bool ImportMwf::readOldGlyph(ku::Glyph& glyph, int master) {
  int m = 1;
  std::uint32_t key = 0, length = 0;
  if (!readRecordHead(key, length)) return false;
  ku::Layer* layer = &glyph.kumoData()->bodyLayer();
  Body body;
  if (key == 2002) {
    if (!readBody(length, body)) return false;
    layer->shapes.emplace_back();
    if (!readOutline(body, layer->shapes.back(), m, master)) return false;
  } else if (key == 1235) {
    bool ok = false;
    const auto count = readUnsigned16(length, ok);
    if (!ok) return false;
    if (int(count) != masterCount) return fail("an old glyph of another master count");
    m = int(count);
  } else {
    return fail("an old glyph without its outline or master count");
  }
  for (;;) {
    if (!readRecordHead(key, length)) return false;
    // Once the stream has failed, readRecordHead reports success with key 2; without this check
    // the default branch would repeat for ever.
    if (!*in) return fail("the file ends inside a glyph");
    switch (key) {
      case 1231:
        skipBody(length);
        return true;
      case 1232: {
        if (length > 40) return fail("an old glyph name longer than 40 bytes");
        std::string name;
        if (!readText(length, name)) return false;
        glyph.name = name.substr(0, name.find('\0'));
        break;
      }
      case 1237:
      case 1248: {
        std::string text;
        if (!readText(length, text)) return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::uint32_t size = key == 1237 ? 2 : 4;
        // The entry of master 3 in record 1248 starts at byte 12. A record too short for it leaves
        // the advance as it was.
        const std::uint32_t at = std::uint32_t(master) * size;
        if (at + size <= length) {
          // Low byte first, then cut to a signed 16-bit value, so the bytes FF FF give -1.
          glyph.advance.x = std::int16_t(p[at] | p[at + 1] << 8);
          if (key == 1248) glyph.advance.y = std::int16_t(p[at + 2] | p[at + 3] << 8);
        }
        break;
      }
      case 2002:
      case 2003:
      case 2004:
      case 2005: {
        if (!readBody(length, body)) return false;
        if (key == 2002) {
          layer->shapes.emplace_back();
          if (!readOutline(body, layer->shapes.back(), m, master)) return false;
        } else if (key == 2003) {
          if (!readHints(body, *layer, m, master)) return false;
        } else if (key == 2004) {
          if (!readGuides(body, *layer, m, master)) return false;
        } else {
          for (int i = 0; i < m; ++i) {
            const std::int32_t x = body.number(), y = body.number();
            if (i == master) glyph.advance = ku::Point(x, y);
          }
        }
        break;
      }
      default:
        // The result can be ignored, since the stream check at the top of the loop catches a
        // failed skip.
        skipBody(length);
        break;
    }
  }
}

}  // namespace mwf

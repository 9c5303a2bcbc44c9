#include "svg/layerwriter.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "model/drawnnodes.h"
#include "model/gccwarnings.h"
#include "model/numbers.h"
#include "model/xmlparser.h"

namespace svg {

// " name="value"": the leading form. `value` is written as it stands.
void leadingAttribute(std::string& line, const char* name, const std::string& value) {
  line += ' ';
  line += name;
  line += "=\"";
  line += value;
  line += '"';
}

// "name="value" ": the trailing form.
void trailingAttribute(std::string& line, const char* name, const std::string& value) {
  line += name;
  line += "=\"";
  line += value;
  line += "\" ";
}


void writeLine(std::string& line, std::ostream& out) {
  line += '\n';
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  line.clear();
}


namespace {

std::string number(double v) { return ku::numberText(v); }

// "#RRGGBB" of a colour whose channels run from 0 to 1.
std::string colourText(const ku::Color& c) {
  auto channel = [](double v) -> unsigned {
    if (v > 1) return 255;
    const double scaled = ku::roundHalfAway(v * 255);
    return scaled < 0 ? 0 : static_cast<unsigned>(scaled);
  };
  const unsigned rgb = (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
  char text[16];
  std::snprintf(text, sizeof text, "#%.6X", rgb);
  return text;
}

std::string opacityAttribute(double opacity) {
  std::string text;
  if (opacity < 1) trailingAttribute(text, "opacity", number(opacity));
  return text;
}

std::string groupAttributes(const ku::Matrix& m, double opacity) {
  return transformAttribute(m) + opacityAttribute(opacity);
}

std::string fillAttributes(const ku::Brush& body) {
  std::string text;
  if (body.kind == ku::Brush::None) {
    trailingAttribute(text, "fill", "none");
  } else if (body.kind == ku::Brush::Solid) {
    trailingAttribute(text, "fill", colourText(body.color));
    if (body.color.alpha < 1) trailingAttribute(text, "fill-opacity", number(body.color.alpha));
  }
  return text;
}

std::string strokeAttributes(const ku::Brush& pen) {
  std::string text;
  if (pen.kind != ku::Brush::Solid || !(pen.size.x > 0)) return text;
  trailingAttribute(text, "stroke", colourText(pen.color));
  trailingAttribute(text, "stroke-width", number(pen.size.x));
  if (pen.color.alpha < 1) trailingAttribute(text, "stroke-opacity", number(pen.color.alpha));
  return text;
}

// Bytes a file name keeps as they are in a reference; every other byte is
// percent-encoded, so that the reference is a valid URI and resolves back
// to exactly this name (a "/" in a font's name makes no folder).
std::string referenceSegment(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

}  // namespace

// --- path data and attribute texts -------------------------------------------

namespace {

void appendPoint(std::string& out, const ku::Point& p) {
  ku::appendNumberText(out, p.x);
  out += ' ';
  ku::appendNumberText(out, p.y);
}

// One command: its letter, then the points separated by blanks, then a
// trailing blank.
void command(std::string& out, char letter, std::initializer_list<ku::Point> points) {
  out += letter;
  bool first = true;
  for (const ku::Point& p : points) {
    if (!first) out += ' ';
    first = false;
    appendPoint(out, p);
  }
  out += ' ';
}

}  // namespace

void appendPathData(const std::vector<ku::Contour>& contours, std::string& out) {
  // The commands of the nodes that draw something: a segment that goes
  // nowhere, or a subpath of one point, would only lengthen the data.
  struct Commands {
    explicit Commands(std::string& text) : out(text) {}
    std::string& out;
    int pending = 0;  // controls waiting for their segment's end
    ku::Point controls[2];
    ku::Point start, current;
    bool drawn = false;  // a node of the contour has been written
    void endSegment(const ku::Point& p) {
      if (pending == 0)
        command(out, 'L', {p});
      else if (pending == 1)
        command(out, 'Q', {controls[0], p});
      else
        command(out, 'C', {controls[0], controls[1], p});
      pending = 0;
      current = p;
    }
    void kept(const ku::Point& p, ku::Node::Kind kind, bool first) {
      drawn = true;
      if (first || kind == ku::Node::Move) {
        // Controls still pending before a new subpath have no end point:
        // they are dropped, as at the end of an open contour.
        command(out, 'M', {p});
        start = current = p;
        pending = 0;
        return;
      }
      switch (kind) {
        case ku::Node::Line:
          endSegment(p);
          break;
        case ku::Node::Off:
          if (pending > 0) {
            const ku::Point& control = controls[pending - 1];
            const ku::Point implied((control.x + p.x) / 2, (control.y + p.y) / 2);
            command(out, 'Q', {control, implied});
            current = implied;
          }
          controls[0] = p;
          pending = 1;
          break;
        case ku::Node::Cubic:
          if (pending == 0) {
            controls[0] = p;
            pending = 1;
          } else {
            controls[1] = p;
            pending = 2;
          }
          break;
        default:
          break;
      }
    }
    void dropped() {}
  };
  for (const ku::Contour& contour : contours) {
    Commands commands(out);
    const std::vector<ku::Node>& nodes = contour.nodes;
    ku::PlainNodes check;
    for (std::size_t i = 0; i < nodes.size(); ++i) check.node(nodes[i].point, nodes[i].kind, i == 0);
    if (check.end()) {
      // The walk would pass on every node as it came.
      for (std::size_t i = 0; i < nodes.size(); ++i) commands.kept(nodes[i].point, nodes[i].kind, i == 0);
    } else {
      ku::DrawnNodes drawn;
      for (std::size_t i = 0; i < nodes.size(); ++i) drawn.node(nodes[i].point, nodes[i].kind, i == 0, commands);
      drawn.end(commands);
    }
    if (!commands.drawn || contour.open) continue;
    // "Z" alone draws the closing line when the pen is at the start.
    if (commands.pending > 0 || commands.current != commands.start) commands.endSegment(commands.start);
    out += "Z ";
  }
}

std::string transformAttribute(const ku::Matrix& m) {
  if (m.isIdentity()) return {};
  std::string value;
  auto list = [&](const char* name, std::initializer_list<double> values) {
    value += name;
    value += '(';
    bool first = true;
    for (double v : values) {
      if (!first) value += ',';
      first = false;
      ku::appendNumberText(value, v);
    }
    value += ')';
  };
  if (m.b != 0 || m.c != 0) {
    list("matrix", {m.a, m.b, m.c, m.d, m.e, m.f});
  } else if (m.a != 1 || m.d != 1) {
    if (m.a == m.d)
      list("scale", {m.a});
    else
      list("scale", {m.a, m.d});
    if (m.e != 0 || m.f != 0) {
      value += ' ';
      list("translate", {m.e / m.a, m.f / m.d});
    }
  } else {
    list("translate", {m.e, m.f});
  }
  std::string text;
  trailingAttribute(text, "transform", value);
  return text;
}

void LayerWriter::writeSvgHeader(std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" >\n";
}

void LayerWriter::writeSvgFooter(std::ostream& out) { out << "</svg>\n"; }

bool LayerWriter::writeImage(const ku::Shape& shape, int externalImages, std::ostream& out) {
  std::string line = "<image";
  leadingAttribute(line, "width", number(shape.picture.width()));
  leadingAttribute(line, "height", number(shape.picture.height()));
  line += " xlink:href=\"";
  if (externalImages && files_) {
    ++imageCounter_;
    std::string reference = referenceSegment(baseName_) + "-Imgs/" + std::to_string(imageCounter_);
    KESTREL_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")  // see model/gccwarnings.h
    if (!glyphName_.empty()) reference += "-" + referenceSegment(glyphName_);
    KESTREL_GCC_FALSE_POSITIVE_END
    reference += ".png";
    std::ostringstream bytes;
    if (!png_.encodeImageDataUri(0, &shape.picture, &bytes)) return false;
    const std::string data = bytes.str();
    if (!files_ || !files_->writeData(reference.c_str(), data.data(), data.size())) return false;
    line += xml::escapeXmlText(reference);
    line += "\" />";
    writeLine(line, out);
    return true;
  }
  // The data URI goes straight into the stream; its "\r\n" end is not part
  // of the attribute.
  std::ostringstream uri;
  if (!png_.encodeImageDataUri(2, &shape.picture, &uri)) return false;
  std::string text = uri.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  line += text;
  line += "\" />";
  writeLine(line, out);
  return true;
}

bool LayerWriter::writeLayer(int mode, int externalImages, const ku::Matrix& matrix, double opacity,
                        const std::vector<ku::Shape>& shapes, std::ostream& out) {
  if (mode == 1) writeSvgHeader(out);
  bool ok = true;
  std::string line;
  const std::string layerGroup = groupAttributes(matrix, opacity);
  if (!layerGroup.empty()) {
    line = "<g " + layerGroup + ">";
    writeLine(line, out);
  }
  for (const ku::Shape& shape : shapes) {
    const std::string shapeGroup = groupAttributes(shape.matrix, shape.opacity);
    if (!shapeGroup.empty()) {
      line = "<g " + shapeGroup + ">";
      writeLine(line, out);
    }
    if (!shape.picture.isEmpty() && !writeImage(shape, externalImages, out)) ok = false;
    std::string path;
    appendPathData(shape.contours, path);
    // Contours that draw nothing make no path.
    if (!path.empty()) {
      line = "<path ";
      line += fillAttributes(shape.body);
      line += strokeAttributes(shape.pen);
      leadingAttribute(line, "d", path);
      line += " />";
      writeLine(line, out);
    }
    if (!shapeGroup.empty()) out << "</g>\n";
  }
  if (!layerGroup.empty()) out << "</g>\n";
  if (mode == 1) writeSvgFooter(out);
  out.flush();
  return ok;
}

}  // namespace svg

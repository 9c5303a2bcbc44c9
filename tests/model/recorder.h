#pragma once

// A Transfer that writes every event it receives as one line of text, so a
// replay can be compared with the expected sequence as a whole.

#include "model/bitmap.h"
#include "model/transfer.h"

#include <sstream>
#include <string>

class Recorder : public ku::Transfer {
public:
  bool acceptContours = true;
  bool acceptShapes = true;
  bool acceptLayers = true;
  bool acceptGlyphs = true;
  std::string text;

  static std::string pt(const ku::Point& p) {
    std::ostringstream s;
    s << "(" << p.x << "," << p.y << ")";
    return s.str();
  }
  void put(const std::string& line) { text += line + "\n"; }

  void matrix(const ku::Matrix& m) override {
    std::ostringstream s;
    s << "matrix " << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f;
    put(s.str());
  }
  void picture(const ku::Bitmap& b) override {
    put("picture " + std::to_string(b.width()) + "x" + std::to_string(b.height()));
  }
  void opacity(double v) override {
    std::ostringstream s;
    s << "opacity " << v;
    put(s.str());
  }
  bool contour_begin(bool open, int count) override {
    put(std::string("contour_begin ") + (open ? "open " : "closed ") + std::to_string(count));
    return acceptContours;
  }
  void move(const ku::Point& p, bool) override { put("move " + pt(p)); }
  void line(const ku::Point& p, bool) override { put("line " + pt(p)); }
  void off(const ku::Point& p, bool) override { put("off " + pt(p)); }
  void curve(const ku::Point& a, const ku::Point& b, const ku::Point& p, bool) override {
    put("curve " + pt(a) + " " + pt(b) + " " + pt(p));
  }
  void node_name(const std::string& n) override { put("node_name " + n); }
  void closepath() override { put("closepath"); }
  void contour_end() override { put("contour_end"); }
  bool shape_begin(const std::string& name, int count, bool pic) override {
    put("shape_begin '" + name + "' " + std::to_string(count) + (pic ? " picture" : ""));
    return acceptShapes;
  }
  void shape_pen(const ku::Brush& b) override { put("shape_pen " + std::to_string(b.kind)); }
  void shape_body(const ku::Brush& b) override { put("shape_body " + std::to_string(b.kind)); }
  void shape_end() override { put("shape_end"); }
  bool layer_begin(const std::string& name, bool f1, bool f2, int count) override {
    put("layer_begin '" + name + "' " + (f1 ? "1" : "0") + (f2 ? "1" : "0") + " " + std::to_string(count));
    return acceptLayers;
  }
  void layer_end() override { put("layer_end"); }
  bool glyph_begin(const std::string& name, int index) override {
    put("glyph_begin " + name + " " + std::to_string(index));
    return acceptGlyphs;
  }
  void glyph_end() override { put("glyph_end"); }
  void guide(const ku::Point& a, const ku::Point& b, const std::string& name, const ku::Color&) override {
    put("guide " + pt(a) + " " + pt(b) + " " + name);
  }
  void hint(double pos, double width, bool horizontal) override {
    std::ostringstream s;
    s << "hint " << pos << " " << width << (horizontal ? " h" : " v");
    put(s.str());
  }
  void hintCommand(int code, int arg) override { put("hintCommand " + std::to_string(code) + " " + std::to_string(arg)); }
  void anchor(const ku::OtValue& x, const ku::OtValue& y, const std::string& name, const ku::Color& c) override {
    std::ostringstream s;
    s << "anchor " << x.value << " " << y.value << " " << name << " " << c.red;
    put(s.str());
  }
  bool style_begin(const std::string& name) override {
    put("style_begin " + name);
    return true;
  }
  void style_end() override { put("style_end"); }
  void font_value(int code, double v) override {
    std::ostringstream s;
    s << "font_value " << code << " " << v;
    put(s.str());
  }
  void stem(double width, bool h, bool ps, const std::string& name, const ku::DeltaMap& d) override {
    std::ostringstream s;
    s << "stem " << width << " " << h << ps << " " << name << " " << d.size();
    put(s.str());
  }
};

// Shorthand for building node lists in tests.
#include "model/contour.h"

inline ku::Contour makeContour(std::initializer_list<ku::Node> nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes.assign(nodes.begin(), nodes.end());
  return c;
}
inline ku::Node mv(double x, double y) { return ku::Node(ku::Node::Move, x, y); }
inline ku::Node ln(double x, double y) { return ku::Node(ku::Node::Line, x, y); }
inline ku::Node of(double x, double y) { return ku::Node(ku::Node::Off, x, y); }
inline ku::Node cu(double x, double y) { return ku::Node(ku::Node::Cubic, x, y); }

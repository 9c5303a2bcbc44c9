#pragma once

#include "model/brush.h"
#include "model/color.h"
#include "model/matrix.h"
#include "model/otvalue.h"
#include "model/point.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ku {

class Bitmap;
class Font;
class Glyph;
class Style;

// Per-size corrections of a stem or zone: ppem -> delta.
using DeltaMap = std::map<std::uint16_t, std::int16_t>;

// The event interface of the font model. Model objects replay themselves as
// calls on a Transfer; consumers override the events they need.
//
// Nesting: an element is opened by its begin event. When the begin event
// returns false the producer sends nothing more for that element, not even
// its end event. Every begin event returns false here, so a consumer only
// receives what it asks for by overriding the begin event.
//
// The order of the operations is part of the interface: subclasses append
// their own operations after the last one. The trailing bool of move, line,
// off and curve is a point flag that producers pass as false and filters pass
// on unchanged. Object arguments are valid only during the call.
class Transfer {
public:
  virtual ~Transfer() = default;

  virtual void matrix(const Matrix& /*m*/) {}
  virtual void picture(const Bitmap& /*bitmap*/) {}
  virtual void color(const Color& /*c*/) {}
  virtual void opacity(double /*value*/) {}
  virtual void location(int /*count*/, const Point* /*points*/) {}
  virtual bool brush_begin(Brush::BrushType /*type*/) { return false; }
  virtual void brush_size(const Point& /*size*/) {}
  virtual void brush_end() {}
  // count is the contour's node count, or -1 when not given.
  virtual bool contour_begin(bool /*open*/, int /*count*/) { return false; }
  virtual void move(const Point& /*p*/, bool /*flag*/) {}
  virtual void line(const Point& /*p*/, bool /*flag*/) {}
  virtual void off(const Point& /*p*/, bool /*flag*/) {}
  virtual void curve(const Point& /*c1*/, const Point& /*c2*/, const Point& /*p*/, bool /*flag*/) {}
  virtual void node_name(const std::string& /*name*/) {}
  // Precedes the closing cubic of a sub-path that ends on two cubic controls.
  virtual void closepath() {}
  virtual void contour_end() {}
  virtual bool shape_begin(const std::string& /*name*/, int /*contourCount*/, bool /*hasPicture*/) { return false; }
  virtual void shape_pen(const Brush& /*pen*/) {}
  virtual void shape_body(const Brush& /*body*/) {}
  virtual void shape_end() {}
  virtual bool layer_begin(const std::string& /*name*/, bool /*firstFlag*/, bool /*secondFlag*/, int /*shapeCount*/) {
    return false;
  }
  virtual void layer_end() {}
  virtual bool glyph_begin(const std::string& /*name*/, int /*index*/) { return false; }
  virtual bool glyph_object(const Glyph& /*glyph*/) { return false; }
  virtual void glyph_index(int /*index*/) {}
  virtual void glyph_metrics(const Point& /*advance*/) {}
  virtual void glyph_tag(const std::string& /*key*/, const std::string& /*value*/) {}
  virtual void unicode(unsigned /*code*/) {}
  virtual void guide(const Point& /*p1*/, const Point& /*p2*/, const std::string& /*name*/, const Color& /*c*/) {}
  virtual void hguide(double /*position*/, const std::string& /*name*/, const Color& /*c*/) {}
  virtual void vguide(double /*position*/, const std::string& /*name*/, const Color& /*c*/) {}
  // Horizontal hints measure y.
  virtual void hint(double /*position*/, double /*width*/, bool /*horizontal*/) {}
  virtual void hintCommand(int /*code*/, int /*argument*/) {}
  virtual void component(const std::string& /*baseGlyph*/, const Matrix& /*m*/) {}
  virtual void bitmap(const Bitmap& /*bitmap*/, int /*size*/, const Point& /*p1*/, const Point& /*p2*/) {}
  virtual void glyph_end() {}
  virtual bool font_begin(const std::string& /*name*/, int /*index*/) { return false; }
  virtual bool font_object(const Font& /*font*/) { return false; }
  virtual bool style_begin(const std::string& /*name*/) { return false; }
  virtual bool style_object(const Style& /*style*/) { return false; }
  virtual void font_name(int /*id*/, const std::string& /*value*/) {}
  virtual void font_name(const std::string& /*keyword*/, const std::string& /*value*/) {}
  virtual void font_name(const std::string& /*keyword*/, const std::string& /*value*/, int /*extra*/) {}
  // Codes: 0 units per em, 1 ascender, 2 descender, 3 line gap, 4 safe zone
  // top, 5 safe zone bottom, 6 x height, 7 cap height, 8 italic angle,
  // 9 weight class, 10 width class, 11 underline position, 12 thickness.
  virtual void font_value(int /*code*/, double /*value*/) {}
  virtual void font_value(const std::string& /*keyword*/, double /*value*/) {}
  virtual void font_flag(int /*code*/, bool /*value*/) {}
  virtual void font_flag(const std::string& /*keyword*/, bool /*value*/) {}
  virtual void feature(const std::string& /*tag*/, const std::string& /*code*/) {}
  virtual void encoding_type(int /*type*/) {}
  virtual void encoding_entry(int /*code*/, const std::string& /*glyphName*/) {}
  virtual void font_end() {}
  virtual void style_end() {}
  virtual void pair(const std::string& /*left*/, const std::string& /*right*/, double /*value*/) {}
  virtual void stem(double /*width*/, bool /*horizontal*/, bool /*postscript*/, const std::string& /*name*/,
                    const DeltaMap& /*deltas*/) {}
  virtual void zone(double /*position*/, double /*width*/, bool /*top*/, bool /*postscript*/, bool /*family*/,
                    const std::string& /*name*/, const DeltaMap& /*deltas*/) {}
  virtual void reference_point(const Point& /*p*/) {}
  virtual void glyph_data(const std::vector<char>& /*bytes*/) {}
  virtual void glyph_mark(unsigned /*mark*/) {}
  virtual void binary_table(const std::string& /*tag*/, const std::string& /*data*/) {}
  virtual void font_data(const std::vector<char>& /*bytes*/) {}
  virtual void font_class(const std::string& /*name*/, const std::string& /*members*/) {}
  virtual void font_embedding(int /*value*/, bool /*flag1*/, bool /*flag2*/) {}
  virtual void head_flags(int /*bit*/, bool /*value*/) {}
  virtual void unicode_range(int /*bit*/, bool /*value*/) {}
  virtual void codepage_range(int /*bit*/, bool /*value*/) {}
  virtual void caret(const OtValue& /*value*/, const std::string& /*name*/) {}
  virtual void anchor(const OtValue& /*x*/, const OtValue& /*y*/, const std::string& /*name*/, const Color& /*c*/) {}
  virtual void glyph_ot_type(int /*type*/) {}
  virtual void glyph_tth(const std::vector<char>& /*bytes*/) {}
};

}  // namespace ku

/*
 * Relays font-building events down a chain of receivers by plain nested calls, so an event has
 * been handled by the rest of the chain when the call returns. The begin and object calls hand
 * back the next receiver's answer, which lets a refusal far down the chain reach the original
 * sender. Nothing is stored, counted or reordered here: the link to the next receiver is the only
 * state, and events leave in the order they came. Without a next receiver, the calls that return a
 * value answer false and the others do nothing.
 */
#pragma once

#include "model/transfer.h"

namespace ku {

// A Transfer that passes events on to the next Transfer, so that a subclass
// changes only some of them. The next Transfer is not owned.
//
// closepath, hintCommand and the style events are swallowed (style_begin and
// style_object refuse). The contour events are forwarded here too; filters
// that rework outlines override them.
class Filter : public Transfer {
public:
  // A filter may be built before its receiver is known and linked later through the public
  // pointer.
  explicit Filter(Transfer* nextTransfer = nullptr) : next(nextTransfer) {}

  // Read again at every event, so changing it between a begin and its end sends the two to
  // different receivers. The receiver must stay alive as long as events arrive, and a chain that
  // leads back to this filter would recurse without end.
  Transfer* next;

  // A subclass that changes a value can override such a method and call the version here with the
  // new value, which keeps the null test in one place.
  void matrix(const Matrix& m) override {
    if (next) next->matrix(m);
  }
  void picture(const Bitmap& bitmap) override {
    if (next) next->picture(bitmap);
  }
  void color(const Color& c) override {
    if (next) next->color(c);
  }
  void opacity(double value) override {
    if (next) next->opacity(value);
  }
  // The array is handed on by pointer with its count and is not copied here, so it must stay valid
  // until the call returns.
  void location(int count, const Point* points) override {
    if (next) next->location(count, points);
  }
  // With no receiver the answer is false, which the sender cannot tell from a refusal by a real
  // one.
  bool brush_begin(Brush::BrushType type) override { return next ? next->brush_begin(type) : false; }
  void brush_size(const Point& size) override {
    if (next) next->brush_size(size);
  }
  void brush_end() override {
    if (next) next->brush_end();
  }
  // The announced count goes on as given. A subclass that adds or drops points has to correct it
  // here, before the points themselves arrive.
  bool contour_begin(bool open, int count) override { return next ? next->contour_begin(open, count) : false; }
  void move(const Point& p, bool flag) override {
    if (next) next->move(p, flag);
  }
  void line(const Point& p, bool flag) override {
    if (next) next->line(p, flag);
  }
  void off(const Point& p, bool flag) override {
    if (next) next->off(p, flag);
  }
  // Three points travel in one call, so a subclass that moves points must treat the two control
  // points as well as the end point, besides those of move, line and off.
  void curve(const Point& c1, const Point& c2, const Point& p, bool flag) override {
    if (next) next->curve(c1, c2, p, flag);
  }
  void node_name(const std::string& name) override {
    if (next) next->node_name(name);
  }
  void contour_end() override {
    if (next) next->contour_end();
  }
  // The contour count and the picture flag are the sender's statements and are not checked against
  // the contours that follow; a subclass that removes contours must adjust the count itself.
  bool shape_begin(const std::string& name, int contourCount, bool hasPicture) override { return next ? next->shape_begin(name, contourCount, hasPicture) : false; }
  void shape_pen(const Brush& pen) override {
    if (next) next->shape_pen(pen);
  }
  void shape_body(const Brush& body) override {
    if (next) next->shape_body(body);
  }
  void shape_end() override {
    if (next) next->shape_end();
  }
  bool layer_begin(const std::string& name, bool firstFlag, bool secondFlag, int shapeCount) override { return next ? next->layer_begin(name, firstFlag, secondFlag, shapeCount) : false; }
  void layer_end() override {
    if (next) next->layer_end();
  }
  bool glyph_begin(const std::string& name, int index) override { return next ? next->glyph_begin(name, index) : false; }
  // The whole glyph goes straight to the next receiver without being split into this object's
  // events. A subclass that alters outlines or metrics must override this too, or glyphs handed
  // over as objects get past it unaltered.
  bool glyph_object(const Glyph& glyph) override { return next ? next->glyph_object(glyph) : false; }
  void glyph_index(int index) override {
    if (next) next->glyph_index(index);
  }
  void glyph_metrics(const Point& advance) override {
    if (next) next->glyph_metrics(advance);
  }
  void glyph_tag(const std::string& key, const std::string& value) override {
    if (next) next->glyph_tag(key, value);
  }
  void unicode(unsigned code) override {
    if (next) next->unicode(code);
  }
  void guide(const Point& p1, const Point& p2, const std::string& name, const Color& c) override {
    if (next) next->guide(p1, p2, name, c);
  }
  void hguide(double position, const std::string& name, const Color& c) override {
    if (next) next->hguide(position, name, c);
  }
  void vguide(double position, const std::string& name, const Color& c) override {
    if (next) next->vguide(position, name, c);
  }
  void hint(double position, double width, bool horizontal) override {
    if (next) next->hint(position, width, horizontal);
  }
  void component(const std::string& baseGlyph, const Matrix& m) override {
    if (next) next->component(baseGlyph, m);
  }
  void bitmap(const Bitmap& bitmap, int size, const Point& p1, const Point& p2) override {
    if (next) next->bitmap(bitmap, size, p1, p2);
  }
  void glyph_end() override {
    if (next) next->glyph_end();
  }
  bool font_begin(const std::string& name, int index) override { return next ? next->font_begin(name, index) : false; }
  // As with whole glyphs, the font bypasses the event methods here, so a subclass that filters
  // glyph or font events has to deal with this call as well.
  bool font_object(const Font& font) override { return next ? next->font_object(font) : false; }
  // The three overloads are forwarded separately. A subclass that overrides one of them hides the
  // other two from calls made through the subclass's own type, unless it adds a using declaration;
  // calls through the base class still reach all three.
  void font_name(int id, const std::string& value) override {
    if (next) next->font_name(id, value);
  }
  void font_name(const std::string& keyword, const std::string& value) override {
    if (next) next->font_name(keyword, value);
  }
  void font_name(const std::string& keyword, const std::string& value, int extra) override {
    if (next) next->font_name(keyword, value, extra);
  }
  // The numeric code and the keyword form stay distinct: neither is translated into the other, so
  // a subclass that wants to catch a value must watch both overloads.
  void font_value(int code, double value) override {
    if (next) next->font_value(code, value);
  }
  void font_value(const std::string& keyword, double value) override {
    if (next) next->font_value(keyword, value);
  }
  void font_flag(int code, bool value) override {
    if (next) next->font_flag(code, value);
  }
  void font_flag(const std::string& keyword, bool value) override {
    if (next) next->font_flag(keyword, value);
  }
  void feature(const std::string& tag, const std::string& code) override {
    if (next) next->feature(tag, code);
  }
  void encoding_type(int type) override {
    if (next) next->encoding_type(type);
  }
  void encoding_entry(int code, const std::string& glyphName) override {
    if (next) next->encoding_entry(code, glyphName);
  }
  void font_end() override {
    if (next) next->font_end();
  }
  void pair(const std::string& left, const std::string& right, double value) override {
    if (next) next->pair(left, right, value);
  }
  // The deltas go on by reference and are not copied here.
  void stem(double width, bool horizontal, bool postscript, const std::string& name, const DeltaMap& deltas) override {
    if (next) next->stem(width, horizontal, postscript, name, deltas);
  }
  void zone(double position, double width, bool top, bool postscript, bool family, const std::string& name, const DeltaMap& deltas) override {
    if (next) next->zone(position, width, top, postscript, family, name, deltas);
  }
  void reference_point(const Point& p) override {
    if (next) next->reference_point(p);
  }
  void glyph_data(const std::vector<char>& bytes) override {
    if (next) next->glyph_data(bytes);
  }
  void glyph_mark(unsigned mark) override {
    if (next) next->glyph_mark(mark);
  }
  // The table's bytes travel in a string that carries its own length, so zero bytes inside them do
  // not cut them short.
  void binary_table(const std::string& tag, const std::string& data) override {
    if (next) next->binary_table(tag, data);
  }
  void font_data(const std::vector<char>& bytes) override {
    if (next) next->font_data(bytes);
  }
  void font_class(const std::string& name, const std::string& members) override {
    if (next) next->font_class(name, members);
  }
  void font_embedding(int value, bool flag1, bool flag2) override {
    if (next) next->font_embedding(value, flag1, flag2);
  }
  // Flags arrive one bit at a time and the bit number is not range-checked here.
  void head_flags(int bit, bool value) override {
    if (next) next->head_flags(bit, value);
  }
  void unicode_range(int bit, bool value) override {
    if (next) next->unicode_range(bit, value);
  }
  void codepage_range(int bit, bool value) override {
    if (next) next->codepage_range(bit, value);
  }
  void caret(const OtValue& value, const std::string& name) override {
    if (next) next->caret(value, name);
  }
  void anchor(const OtValue& x, const OtValue& y, const std::string& name, const Color& c) override {
    if (next) next->anchor(x, y, name, c);
  }
  void glyph_ot_type(int type) override {
    if (next) next->glyph_ot_type(type);
  }
  void glyph_tth(const std::vector<char>& bytes) override {
    if (next) next->glyph_tth(bytes);
  }
};

}  // namespace ku

#include "shaping/kufontinstance.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/style.h"

namespace {

std::uint32_t tagOf(const char* text) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

// Line and paragraph separators and the bidi controls never draw: they
// shape to a deleted glyph with no advance. (HarfBuzz removes 200E, 200F,
// 202A-202E and 206A-206F as default ignorables anyway; the others would
// otherwise show the font's glyph.) A tab is not among them: inside a run
// it is shaped as any character the font may lack, so it keeps a cluster
// and an advance of its own.
bool isControlCharacter(std::uint32_t ch) {
  return ch == 0x000A || ch == 0x000D || ch == 0x200E || ch == 0x200F || (ch >= 0x2028 && ch <= 0x202E) ||
         (ch >= 0x206A && ch <= 0x206F);
}

hb_bool_t nominalGlyph(hb_font_t*, void* fontData, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
  const auto* font = static_cast<const KuFontInstance*>(fontData);
  if (isControlCharacter(unicode)) {
    *glyph = kDeletedGlyph;
    return true;
  }
  *glyph = font->mapCharToGlyph(unicode);
  // A character the font lacks is "not found", as a cmap answers: HarfBuzz
  // then decomposes it into characters the font has, leaves a letter and
  // its mark apart when their composition is missing, and keeps base
  // letters where a presentation form is missing, as hb-shape does. What
  // still comes out as glyph 0 is drawn from substitute pieces. A code
  // point that names a glyph directly always exists.
  return unicode >= kDirectGlyphBase || *glyph != 0;
}

hb_position_t glyphAdvance(hb_font_t* hbFont, void* fontData, hb_codepoint_t glyph, void*) {
  const auto* font = static_cast<const KuFontInstance*>(fontData);
  const ku::Glyph* g = glyph < kDeletedGlyph ? font->getGlyph(glyph) : nullptr;
  if (!g || font->getUnitsPerEM() <= 0) return 0;
  int xScale = 0;
  int yScale = 0;
  hb_font_get_scale(hbFont, &xScale, &yScale);
  return static_cast<hb_position_t>(std::lround(g->advance.x * xScale / font->getUnitsPerEM()));
}

hb_bool_t glyphContourPoint(hb_font_t* hbFont, void* fontData, hb_codepoint_t glyph, unsigned pointIndex,
                            hb_position_t* x, hb_position_t* y, void*) {
  const auto* font = static_cast<const KuFontInstance*>(fontData);
  const ku::Glyph* g = glyph < kDeletedGlyph ? font->getGlyph(glyph) : nullptr;
  if (!g || font->getUnitsPerEM() <= 0) return false;
  const ku::TrueTypeData* data = g->findTrueTypeData();
  if (!data || data->kind == ku::TrueTypeData::kNoOutline || data->endPtsOfContours.empty() ||
      pointIndex >= data->points.size())
    return false;
  int xScale = 0;
  int yScale = 0;
  hb_font_get_scale(hbFont, &xScale, &yScale);
  const ku::TrueTypePoint& p = data->points[pointIndex];
  *x = static_cast<hb_position_t>(std::lround(double(p.x) * xScale / font->getUnitsPerEM()));
  *y = static_cast<hb_position_t>(std::lround(double(p.y) * yScale / font->getUnitsPerEM()));
  return true;
}

}  // namespace

KuFontInstance::KuFontInstance(int xResolution, int yResolution, const ku::Package& package, LEErrorCode& status,
                               double fontSize) {
  if (LE_FAILURE(status)) return;
  if (!package.font || !package.style) {
    status = LE_FONT_FILE_NOT_FOUND_ERROR;
    return;
  }
  const ku::Style::Metrics& metrics = package.style->metrics;
  const double units = metrics.unitsPerEm;
  // A zero or absurd em cannot scale anything; the font is as unusable as
  // a missing one.
  if (!std::isfinite(units) || units < 1 || units > 65535 || !(fontSize >= 0 && fontSize <= 100000)) {
    status = LE_ILLEGAL_ARGUMENT_ERROR;
    return;
  }
  package_ = package;
  xScale_ = static_cast<float>(xResolution / 72.0);
  yScale_ = static_cast<float>(yResolution / 72.0);
  unitsPerEm_ = static_cast<int>(std::lround(units));
  pixelsPerEm_ = yScale_ * fontSize;
  ascent_ = static_cast<int>(std::lround(pixelsPerEm_ * metrics.ascender / units));
  descent_ = -static_cast<int>(std::lround(pixelsPerEm_ * metrics.descender / units));
  leading_ = static_cast<int>(std::lround(pixelsPerEm_ * metrics.lineGap / units));
  // Glyph ids are list positions: the index fields say so from now on.
  glyphs_.reserve(package.font->glyphs.size());
  int i = 0;
  for (ku::Glyph* glyph : package.font->glyphs) {
    if (glyph) glyph->index = i;
    glyphs_.push_back(ku::Ref<ku::Glyph>::share(glyph));
    ++i;
  }
}

KuFontInstance::~KuFontInstance() {
  releaseHb(withTables_);
  releaseHb(withoutTables_);
  if (funcs_) hb_font_funcs_destroy(funcs_);
}

const std::string* KuFontInstance::getFontTable(std::uint32_t tag) const {
  if (noTables || !package_.font) return nullptr;
  // Only the OpenType layout reaches the shaper: never 'kern', morx, kerx,
  // trak or the variation tables, which the preview does not apply.
  const char* name = nullptr;
  if (tag == tagOf("GSUB"))
    name = "GSUB";
  else if (tag == tagOf("GPOS"))
    name = "GPOS";
  else if (tag == tagOf("GDEF"))
    name = "GDEF";
  else
    return nullptr;
  auto found = package_.font->rawTables.find(name);
  return found == package_.font->rawTables.end() ? nullptr : &found->second;
}

LEGlyphID KuFontInstance::mapCharToGlyph(std::uint32_t ch) const {
  if (ch >= kDirectGlyphBase) return ch - kDirectGlyphBase;
  if (!package_.font) return 0;
  const ku::Glyph* glyph = package_.font->findGlyphByUnicode(ch);
  // Ids from 0xFFFF on cannot be told from a deleted glyph: shown as 0.
  return glyph && glyph->index >= 0 && glyph->index < static_cast<int>(kDeletedGlyph)
             ? static_cast<LEGlyphID>(glyph->index)
             : 0;
}

void KuFontInstance::getGlyphAdvance(LEGlyphID glyph, float& x, float& y) const {
  x = 0;
  y = 0;
  if (glyph >= glyphs_.size() || !glyphs_[glyph] || unitsPerEm_ <= 0) return;
  x = static_cast<float>(glyphs_[glyph]->advance.x * pixelsPerEm_ / unitsPerEm_);
}

bool KuFontInstance::getGlyphPoint(LEGlyphID glyph, int pointNumber, float& x, float& y) const {
  if (glyph >= glyphs_.size() || !glyphs_[glyph] || pointNumber < 0 || unitsPerEm_ <= 0) return false;
  const ku::TrueTypeData* data = glyphs_[glyph]->findTrueTypeData();
  if (!data || data->kind == ku::TrueTypeData::kNoOutline || data->endPtsOfContours.empty() ||
      static_cast<std::size_t>(pointNumber) >= data->points.size())
    return false;
  x = static_cast<float>(data->points[pointNumber].x * pixelsPerEm_ / unitsPerEm_);
  y = static_cast<float>(data->points[pointNumber].y * pixelsPerEm_ / unitsPerEm_);
  return true;
}

ku::Glyph* KuFontInstance::getGlyph(LEGlyphID glyph) const {
  const std::size_t i = glyph & 0xFFFF;
  return i < glyphs_.size() ? glyphs_[i].get() : nullptr;
}

hb_blob_t* KuFontInstance::referenceTable(hb_face_t*, std::uint32_t tag, void* userData) {
  auto* self = static_cast<KuFontInstance*>(userData);
  self->tablesAsked_.insert(tag);
  const std::string* bytes = self->getFontTable(tag);
  if (!bytes || bytes->empty() || bytes->size() > 0xFFFFFFFFu) return nullptr;
  self->tablesServed_.insert(tag);
  // The bytes stay in the font's table map, which outlives the face: the
  // instance holds the font and destroys the face first.
  return hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, nullptr,
                        nullptr);
}

hb_blob_t* KuFontInstance::referenceNoTable(hb_face_t*, std::uint32_t, void*) { return nullptr; }

void KuFontInstance::makeHbFont(HbObjects& objects, bool tables) {
  if (!funcs_) {
    funcs_ = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(funcs_, nominalGlyph, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advance_func(funcs_, glyphAdvance, nullptr, nullptr);
    hb_font_funcs_set_glyph_contour_point_func(funcs_, glyphContourPoint, nullptr, nullptr);
    // No glyph-extents function: HarfBuzz's fallback mark positioning (for
    // marks the font does not position through GPOS) then only zeroes the
    // marks' advances and never moves them, as the preview always did. No
    // variation-selector function either: a selector is shaped on its own
    // and removed as a default ignorable.
    hb_font_funcs_make_immutable(funcs_);
  }
  objects.face = tables ? hb_face_create_for_tables(referenceTable, this, nullptr)
                        : hb_face_create_for_tables(referenceNoTable, nullptr, nullptr);
  // maxp and head need not be in the table map, so the face is told both.
  hb_face_set_upem(objects.face, static_cast<unsigned>(unitsPerEm_));
  hb_face_set_glyph_count(objects.face, static_cast<unsigned>(glyphs_.size()));
  objects.font = hb_font_create(objects.face);
  hb_font_set_funcs(objects.font, funcs_, this, nullptr);
  // Positions in 1/64 pixel: HarfBuzz scales the font's values to that.
  const int scale = static_cast<int>(std::lround(pixelsPerEm_ * 64));
  hb_font_set_scale(objects.font, scale, scale);
  // The size in whole pixels makes device tables and contour-point anchors
  // apply.
  const unsigned ppem = static_cast<unsigned>(std::lround(std::max(0.0, pixelsPerEm_)));
  hb_font_set_ppem(objects.font, ppem, ppem);
  hb_font_make_immutable(objects.font);
}

void KuFontInstance::releaseHb(HbObjects& objects) {
  if (objects.font) hb_font_destroy(objects.font);
  if (objects.face) hb_face_destroy(objects.face);
  objects = HbObjects();
}

hb_font_t* KuFontInstance::hbFont(bool tables) {
  HbObjects& objects = tables && !noTables ? withTables_ : withoutTables_;
  if (!objects.font) makeHbFont(objects, tables && !noTables);
  return objects.font;
}

#pragma once

#include <QString>

#include <cstdint>

#include "workspace2/kuparagraphblock.h"

class FontPreviewWidget;

// The paragraph a preview widget shows: repaints, mouse grabs and
// scrolling go to the widget; under and over each glyph it draws metric
// lines and kerning bands at large text sizes, and in glyph-map mode the
// cells with their labels.
class FontPreviewParagraph : public kuParagraphBlock {
public:
  explicit FontPreviewParagraph(FontPreviewWidget* owner);

  // Text-mode metrics are drawn from this font size (pixels) on; 0 never.
  int metricsThreshold = 128;

  void update() override;
  void update(const QRect& area, bool now) override;
  void ensureVisible(int x, int y) override;
  void grabMouse() override;
  void releaseMouse() override;
  void overlay(QPainter* painter, const kuGlyphData& glyph, const QRectF& box) override;
  void prepaint(QPainter* painter, const kuGlyphData& glyph, const QRectF& box) override;

  // The kerning of a record in font units: its extra distance scaled back
  // by units per em / font size, rounded half away from zero.
  static double kerningUnits(const kuGlyphData& record, double fontSize);
  // A code point as at least four lower-case hexadecimal digits.
  static QString hexCode(std::uint32_t code);

private:
  FontPreviewWidget* owner_;
};

#pragma once

#include <QBrush>
#include <QPen>

// Drawing settings that travel with a glyph drawer: whether plain black
// glyph parts take another colour, and whether glyph runs may come from the
// image cache. The presets overwrite only the members they name.
class KuRenderParameters {
public:
  QPen outlinePen;    // stroke given to recoloured parts
  QBrush fillBrush;   // fill given to recoloured parts (the text colour)
  bool showNodes = false;   // glyph runs are painted in the outline view
  bool vectorOnly = false;  // glyph runs are never painted from the image cache
  bool recolour = false;    // drawGlyph recolours plain black parts
  bool showGrid = true;     // the glyph-map grid switch

  KuRenderParameters() = default;

  // Base preset: a cosmetic grey outline pen of width 0, solid black fill;
  // the switches keep their values.
  void setDefaults();
  // Text preset: the base preset, then no outline pen, solid black fill,
  // showNodes and vectorOnly off; recolour and showGrid keep their values.
  void setText();
};

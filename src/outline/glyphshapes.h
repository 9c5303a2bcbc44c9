#pragma once

#include <functional>

#include "model/matrix.h"

namespace ku {
class Font;
class Glyph;
class Shape;
}  // namespace ku

namespace outline {

// Calls visit(shape, matrix) for every shape of the "Body" layers of the
// glyph's components (found by name in the font, in the glyph's order,
// recursively) and then of the glyph itself, each with the shape's matrix
// followed by the placements and m. A component naming a glyph already on
// the path is passed over, and deep or long walks are cut off as the glyph
// box walk cuts them.
void forEachBodyShape(const ku::Glyph* glyph, ku::Font& font, const ku::Matrix& m,
                      const std::function<void(const ku::Shape& shape, const ku::Matrix& matrix)>& visit);

}  // namespace outline

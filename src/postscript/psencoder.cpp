#include "postscript/psencoder.h"

#include <algorithm>

namespace ps {

PsEncoder::PsEncoder() : outline_(std::make_unique<PsOutline>()) {}

PsEncoder::~PsEncoder() = default;

void PsEncoder::setFlags(bool type2, bool secondSwitch, bool decompose) {
  outline_->type2 = type2;
  outline_->secondSwitch = secondSwitch;
  outline_->decompose = decompose;
}

void PsEncoder::setCidKeyed(bool cidKeyed) { outline_->cidKeyed = cidKeyed; }

void PsEncoder::setFixDirection(bool fix) { outline_->fixDirection = fix; }

void PsEncoder::setMatrix(const ku::Matrix& m) { outline_->matrix = m; }

void PsEncoder::setWidths(double defaultWidthX, double nominalWidthX) {
  outline_->defaultWidthX = defaultWidthX;
  outline_->nominalWidthX = nominalWidthX;
}

void PsEncoder::setPrecision(int32_t precision) { outline_->precision = precision; }

void PsEncoder::setAutohinter(AutohintGlyph* autohinter) { outline_->autohinter = autohinter; }

void PsEncoder::encodeGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set) {
  outline_->reset();
  outline_->generate(glyph, set);
}

void PsEncoder::encodeHints(const ku::Layer* layer, const std::vector<int>& hstemIndices,
                            const std::vector<int>& vstemIndices, bool sideBearing) {
  outline_->generateHints(layer, hstemIndices, vstemIndices, sideBearing);
}

void PsEncoder::encodeHintsAt(const ku::Layer* layer, const std::vector<int>& hstemIndices,
                              const std::vector<int>& vstemIndices, double sideBearingX) {
  outline_->generateHintsAt(layer, hstemIndices, vstemIndices, sideBearingX);
}

void PsEncoder::write(Charstring& charstring) const {
  for (const Operator& op : outline_->operators) {
    for (double v : op.operands)
      charstring.putNumber(v);
    if (op.id != 0)
      charstring.putOperator(op.id);
  }
}

void CffEncoder::addGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set) {
  encodeGlyph(glyph, set);
  glyphBuffers.emplace_back();
  outline_->getOperators(glyphBuffers.back());

  const ku::Rect& g = outline_->box;
  bool fontBoxUnset = fontBox.empty || fontBox.x0 > fontBox.x1 || fontBox.y0 > fontBox.y1;
  if (fontBoxUnset) {
    if (g.isValid())
      fontBox = g;
    return;
  }
  // A glyph without outline has the box (0, 0, 0, 0): the origin then lies
  // inside the font box.
  fontBox.x0 = std::min(fontBox.x0, g.x0);
  fontBox.y0 = std::min(fontBox.y0, g.y0);
  fontBox.x1 = std::max(fontBox.x1, g.x1);
  fontBox.y1 = std::max(fontBox.y1, g.y1);
}

void CffEncoder::finish() {
  charstrings.clear();
  for (const std::vector<uint8_t>& buffer : glyphBuffers) {
    outline_->setOperators(buffer);
    auto charstring = std::make_unique<Charstring>();
    charstring->precision = outline_->precision;
    charstring->type2 = outline_->type2;
    charstring->dict = false;
    write(*charstring);
    charstrings.push_back(std::move(charstring));
  }
}

uint32_t CffEncoder::charstringsSize() const {
  uint32_t total = 0;
  for (const auto& charstring : charstrings)
    total += static_cast<uint32_t>(charstring->bytes.size());
  return total;
}

uint32_t CffEncoder::subroutinesSize() const {
  uint32_t total = 0;
  for (const auto& subroutine : localSubroutines)
    total += static_cast<uint32_t>(subroutine.size());
  return total;
}

}  // namespace ps

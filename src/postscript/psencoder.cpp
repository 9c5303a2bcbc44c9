#include "postscript/psencoder.h"

#include <algorithm>
#include <set>
#include <string>

#include "model/glyph.h"
#include "model/programlog.h"
#include "model/workers.h"
#include "postscript/pslimits.h"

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

void PsEncoder::write(Charstring& charstring) const { writeOperators(*outline_, charstring); }

void PsEncoder::writeOperators(const PsOutline& outline, Charstring& charstring) {
  // A Type 2 hint mask's operands are its bytes, written after the operator.
  charstring.putOperators(outline.operators.data(), outline.operators.size(), charstring.type2);
}

void CffEncoder::addGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set) {
  encodeGlyph(glyph, set);
  glyphBuffers.emplace_back();
  outline_->getOperators(glyphBuffers.back());
  addToFontBox(outline_->box);
}

void CffEncoder::addGlyphs(const std::vector<ku::Glyph*>& glyphs, const ku::Glyph* empty, const ku::GlyphSet* set) {
  if (set) set->buildIndex();
  const std::size_t first = glyphBuffers.size();
  glyphBuffers.resize(first + glyphs.size());
  std::vector<ku::Rect> boxes(glyphs.size());
  // Each thread encodes with its own outline, set up like this one.
  // Glyphs drawn as components are read by other workers: theirs stay.
  std::set<std::string> componentNames;
  for (const ku::Glyph* g : glyphs)
    if (g)
      for (const ku::Component& component : g->components) componentNames.insert(component.baseName);
  std::vector<std::unique_ptr<PsOutline>> outlines(ku::workersFor(glyphs.size()));
  ku::forEachItem(glyphs.size(), [&](std::size_t i, unsigned slot) {
    std::unique_ptr<PsOutline>& outline = outlines[slot];
    if (!outline) {
      outline = std::make_unique<PsOutline>(*outline_);
      outline->useOwnAutohinter();
    }
    outline->reset();
    outline->generate(glyphs[i] ? glyphs[i] : empty, set);
    outline->getOperators(glyphBuffers[first + i]);
    boxes[i] = outline->box;
    if (glyphs[i] && !componentNames.count(glyphs[i]->name)) glyphs[i]->packOutline();
  });
  for (const ku::Rect& box : boxes) addToFontBox(box);
}

void CffEncoder::addToFontBox(const ku::Rect& g) {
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
  charstrings.resize(glyphBuffers.size());
  std::vector<std::unique_ptr<PsOutline>> outlines(ku::workersFor(glyphBuffers.size()));
  std::vector<char> oversized(glyphBuffers.size(), 0);
  ku::forEachItem(glyphBuffers.size(), [&](std::size_t i, unsigned slot) {
    std::unique_ptr<PsOutline>& outline = outlines[slot];
    if (!outline) outline = std::make_unique<PsOutline>(*outline_);
    outline->setOperators(glyphBuffers[i]);
    auto make = [&] {
      auto charstring = std::make_unique<Charstring>();
      charstring->precision = outline->precision;
      charstring->type2 = outline->type2;
      charstring->dict = false;
      writeOperators(*outline, *charstring);
      return charstring;
    };
    charstrings[i] = make();
    if (charstrings[i]->bytes.size() > kMaxCharstringBytes) {
      // Readers refuse a longer charstring, and the font with it: the glyph
      // keeps its width and nothing else, before anything is subroutinized.
      std::vector<Operator> kept;
      if (!outline->operators.empty() && outline->operators.front().id == 0)
        kept.push_back(outline->operators.front());
      kept.emplace_back().id = 14;  // endchar
      outline->operators = std::move(kept);
      charstrings[i] = make();
      oversized[i] = 1;
    }
  });
  const auto dropped = std::count(oversized.begin(), oversized.end(), 1);
  if (dropped > 0)
    logLine("CFF: " + std::to_string(dropped) + " glyph(s) whose charstring would be longer than " +
            std::to_string(kMaxCharstringBytes) + " bytes are written without outline");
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

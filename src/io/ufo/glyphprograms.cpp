// Glyph TrueType programs of UFO glyph libs. Apart from the other hint
// readers: the interpreter's rounding helpers share names with the model's.
#include <string>
#include <vector>

#include "hinting/truetype/ttinterpreter.h"
#include "io/ufo/hintreaders.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/style.h"

namespace ufo {

GlyphProgramReader::GlyphProgramReader() : interpreter_(std::make_unique<ku::ttInterpreter>()) {}

GlyphProgramReader::~GlyphProgramReader() = default;

// font_begin comes ahead of both transfers, so the metrics, stems and zones go into a font already
// begun. Glyph programs read later resolve names against this same interpreter.
void GlyphProgramReader::prepare(const ku::Style& style, const ku::Font& font) {
  interpreter_->font_begin(std::string(), -1);
  style.metrics.transfer(interpreter_.get());
  font.hinting.transfer(interpreter_.get());
}

void GlyphProgramReader::clearGlyph(const ku::Layer& layer) {
  interpreter_->clearGlyph();
  layer.transfer(interpreter_.get());
  commandsSeen_ = 0;
}

void GlyphProgramReader::readCommand(const char** attributes, const ku::Layer& layer) {
  // Counted whether or not the interpreter keeps the command; writeCommands takes the difference,
  // so 5 seen and 3 kept are logged as 2 left out.
  ++commandsSeen_;
  interpreter_->readXMLCommand(attributes, layer);
}

void GlyphProgramReader::writeCommands(ku::Glyph& glyph, const std::string& source) {
  const int unread = commandsSeen_ - static_cast<int>(interpreter_->commands.size());
  if (unread > 0)
    logLine("Warning: " + source + ": " + std::to_string(unread) +
            " TrueType hint command(s) of an unknown kind, or naming points the glyph lacks or "
            "zones the font lacks; left out");
  // Reset ahead of the early returns, so that a glyph whose commands were all left out passes no
  // count on.
  commandsSeen_ = 0;
  if (interpreter_->commands.empty()) return;
  std::vector<char> bytes;
  interpreter_->writeCommands(bytes);
  // The stream is already in `bytes`, so the interpreter can be emptied. A glyph that yields no
  // bytes gets no hint commands and is not counted.
  interpreter_->clearGlyph();
  if (bytes.empty()) return;
  glyph.trueTypeData()->hintCommands = std::move(bytes);
  ++glyphsRead_;
}

}  // namespace ufo

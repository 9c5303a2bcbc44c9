#pragma once

// What every effect shares: the sources it reads, the result it gives back
// and the steps that turn a source style and target into a new, named font.
// An effect never changes its sources; it builds a new font and style and
// hands them back in a package, or says why it made nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/package.h"
#include "model/stylenames.h"
#include "opentype/sfnt/fontfile.h"

namespace ku {
class Font;
class Glyph;
class Style;
}  // namespace ku

namespace effects {

// Progress of an effect: (stage, percent) -> true to stop. Stopping keeps
// the glyphs done so far in the result, as the main window's loops do.
using ProgressCallback = ot::ProgressCallback;

// One font an effect reads, and the names its result takes: the GUI's
// target, or, from the command line, the record of the font's own style.
struct Source {
  ku::Package package;
  Target target;

  explicit Source(const ku::Package& p);
  Source(const ku::Package& p, const Target& t) : package(p), target(t) {}
};

// A new font, or why there is none. The counts are what kestrel-dev prints.
struct Result {
  std::optional<ku::Package> package;
  // Why nothing was made; empty when the package is there.
  std::string refusal;
  // Glyphs the new font holds.
  std::size_t made = 0;
  // Glyphs the effect set out to make; more than `made` when it was stopped.
  std::size_t total = 0;
  // Glyphs without a partner or counterpart (kept blank or as they were).
  std::size_t unmatched = 0;
  // Glyphs the effect left as they were, or without outlines, because their
  // outline was unusable (too large, too many points); named in the log.
  std::size_t refused = 0;
  // The progress callback asked to stop: the package holds the glyphs done.
  bool stopped = false;

  static Result refuse(std::string why);
  explicit operator bool() const { return package.has_value(); }
};

// Calls the progress callback once per percent of `total` items at most.
class ProgressReporter {
public:
  ProgressReporter(const ProgressCallback& callback, std::size_t total, int stage = 0)
      : callback_(callback), total_(total), stage_(stage) {}
  // `done` items are finished; true when the callback asks to stop.
  bool step(std::size_t done);

private:
  const ProgressCallback& callback_;
  std::size_t total_;
  int stage_;
  int shown_ = -1;
};

// Makes the native outline of every glyph of the font that still waits to be
// made from TrueType points, on the worker pool, before per-glyph work reads
// them from several threads (as the writers' roads do).
void makeSourceOutlines(const ku::Package& package);

// Why the font cannot take part (no font or style, units per em 0, negative
// or not finite); empty when it can.
std::string unusableFont(const ku::Package& package);

// The source's glyphs in list order, empty entries dropped.
std::vector<ku::Glyph*> sourceGlyphs(const ku::Font& font);

// Copies the naming record into the style: family, style, style-group,
// PostScript and full names, slope, weight and width words and classes, and
// the bold and italic links. A changed name drops its localized records.
void applyTarget(ku::Style& style, const Target& target);

// A new package: a style assigned from `source` that carries the target's
// names, and a new empty font that writes like the source (its kind, so the
// export options are the source's), with a fresh identifier.
ku::Package makeResultPackage(const ku::Package& source, const Target& target);

// Naming of a transformed font: the effect word (when not empty) becomes the
// other words, then the typographic style, PostScript, full and style-group
// names are emptied and derived again from family and style words.
void nameTransformedFont(ku::Style& style, const std::string& effectWord);

// The weight a stronger or weaker variant starts from: the target's weight
// value, else the class of the weight word in its weight name, else 400.
double baseWeight(const Target& target);
// Sets weight value, weight name (the class rounded) and the bold link
// (weight above 450, or always when `forceBold`).
void applyWeight(ku::Style& style, double weight, bool forceBold = false);

// Appends a glyph to the font, which takes over the caller's reference; the
// glyph's index becomes its list position. The glyph's TrueType instructions
// go: they belong to the programs of the font it came from.
void appendGlyph(ku::Font& font, ku::Glyph* glyph);

// Widens the style's safe top and bottom (the Windows ascent and descent,
// outside which renderers may cut a glyph off) to hold the font's box: an
// effect that grows, tilts or moves glyphs would otherwise leave them
// beyond it. Never narrows them.
void widenSafeBox(const ku::Package& package);

// Drops the glyph's hint commands (native and TrueType), as overlap removal
// does: they no longer fit an outline the effect changed.
void dropHints(ku::Glyph& glyph);

// One log line "<lead> N glyph(s) of <font>: a, b, ..." naming the first 20.
void logGlyphNames(const std::string& lead, const std::string& fontName, const std::vector<std::string>& names);

}  // namespace effects

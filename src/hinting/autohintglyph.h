#pragma once

#include <memory>
#include <string>

#include "model/options.h"
#include "model/transfer.h"

namespace ku {
class Layer;
}

// The interface of the PostScript autohinters. A writer sends the font's
// values (font_value, zone, stem), ends that set-up with hinting_end, and then
// per glyph sets the output, walks the glyph's outline in (a layer walk or a
// shape walk) and calls run, which sends the glyph's hints and, where its
// hints overlap, the hint-replacement commands to the output:
//   hint(position, width, horizontal)  once per distinct hint;
//   hintCommand(1, n) / (2, n)         hint n is in the current set
//                                      (horizontal / vertical);
//   hintCommand(3, p)                  the next set starts at point p.
// Hint numbers count the hints of the run in the order they were sent, over
// both directions; point numbers count the outline points as received.
// The first outline event after run (or after construction) starts the next
// glyph, so a walk without layer_begin (a replayed shape) is hinted on its
// own as well.
class AutohintGlyph : public ku::Transfer {
public:
  AutohintGlyph(const ku::Options::T1Autohint* hintOptions, ku::Transfer* hintOutput)
      : output(hintOutput), options(hintOptions) {}
  ~AutohintGlyph() override = default;

  bool shape_begin(const std::string& /*name*/, int /*contourCount*/, bool /*hasPicture*/) override { return true; }
  bool glyph_begin(const std::string& /*name*/, int /*index*/) override { return true; }
  bool layer_begin(const std::string& /*name*/, bool /*firstFlag*/, bool /*secondFlag*/,
                   int /*shapeCount*/) override {
    return true;
  }
  void closepath() override {}

  virtual void setTransfer(ku::Transfer* t) { output = t; }
  // Ends the font-level set-up (units per em, zones, stems).
  virtual void hinting_end() {}
  // Hints the glyph received since the last run and sends the result to the
  // output; the flags ask for horizontal-stem and vertical-stem hints.
  virtual void run(bool horizontal, bool vertical) = 0;
  // A new hinter with this one's options and font-level set-up and no
  // glyph, for another worker thread.
  virtual std::unique_ptr<AutohintGlyph> clone() const = 0;
  // The glyph of the last run was left without hints: it has more points
  // than the hinter takes on, or coordinates it refuses.
  bool refused() const { return refused_; }

  ku::Transfer* output = nullptr;                 // not owned
  const ku::Options::T1Autohint* options = nullptr;  // not owned; must outlive the hinter
  // The BlueFuzz the font is written with: a renderer aligns edges within it
  // of a zone, so a ghost that close to another edge of its hint set would
  // only fight that edge. Clones take it over.
  int blueFuzz = 1;

protected:
  bool refused_ = false;
};

// Stores the hints and commands it receives in a layer, after those the
// layer holds: hint numbers of the commands are offset by the hints the
// layer held when the sink was made.
class MakeHints : public ku::Transfer {
public:
  explicit MakeHints(ku::Layer* target);
  void hint(double position, double width, bool horizontal) override;
  void hintCommand(int kind, int index) override;

  ku::Layer* layer;  // not owned

private:
  int base_ = 0;
};

// Empties a layer's hints and hint commands when made, then stores what it
// receives: the layer's hints and commands are replaced.
class AddReplaceCommand : public ku::Transfer {
public:
  explicit AddReplaceCommand(ku::Layer* target);
  void hint(double position, double width, bool horizontal) override;
  void hintCommand(int kind, int index) override;

  ku::Layer* layer;  // not owned
};

// The PostScript autohinter every writer uses: the ac-style hinter when
// options.useAdobe is set (the default), else the outline autohinter.
std::unique_ptr<AutohintGlyph> makePostScriptAutohinter(const ku::Options::T1Autohint& options,
                                                        ku::Transfer* output);

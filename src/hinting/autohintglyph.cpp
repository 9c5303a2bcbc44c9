/*
 * Stores an autohinter's hints and hint commands in a layer, behind what it holds or in place of
 * it, and picks the hinter. Both sinks ignore events when their layer is null.
 */
#include "hinting/autohintglyph.h"

#include "hinting/autohintglyphadobe.h"
#include "hinting/autohintglyphmarwick.h"
#include "model/layer.h"

MakeHints::MakeHints(ku::Layer* target) : layer(target) {
  if (layer)
    base_ = static_cast<int>(layer->hints.size());
}

void MakeHints::hint(double position, double width, bool horizontal) {
  if (layer)
    layer->hints.emplace_back(position, width, horizontal);
}

void MakeHints::hintCommand(int kind, int index) {
  if (!layer)
    return;
  // The commands number the hints of this run; they follow the layer's own.
  if (kind == 1 || kind == 2)
    index += base_;
  // With 4 hints held at construction, command (1, 0) is stored as (1, 4); kind 3 carries a point
  // number and stays as it is.
  layer->hintCommands.emplace_back(kind, index, -1);
}

AddReplaceCommand::AddReplaceCommand(ku::Layer* target) : layer(target) {
  if (layer) {
    layer->hints.clear();
    layer->hintCommands.clear();
  }
}

void AddReplaceCommand::hint(double position, double width, bool horizontal) {
  if (layer)
    layer->hints.emplace_back(position, width, horizontal);
}

// The index needs no offset: the constructor emptied the layer, so hint 0 of the run is hint 0 of
// the layer.
void AddReplaceCommand::hintCommand(int kind, int index) {
  if (layer)
    layer->hintCommands.emplace_back(kind, index, -1);
}

std::unique_ptr<AutohintGlyph> makePostScriptAutohinter(const ku::Options::T1Autohint& options,
                                                        ku::Transfer* output) {
  if (options.useAdobe)
    return std::make_unique<AutohintGlyphAdobe>(options, output);
  return std::make_unique<AutohintGlyphMarwick>(options, output);
}

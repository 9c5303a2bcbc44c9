// Glyph half of the Type 1 writer: the glyph copies brought into the shape
// the format needs, and the subroutines (the standard five and one per
// distinct hint-replacement set).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/contour.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "postscript/type1/t1writer.h"

namespace t1 {

bool T1Writer::canUseSeac(const ku::Glyph* glyph) {
  const ku::GlyphSet set(&copiesByName_);
  return encoder_.outline().isAccented(glyph, &set);
}

bool T1Writer::prepareGlyphs() {
  hinting_ = font_->hinting;
  if (options_->autohint)
    logLine("Type 1 output: no autohinter is available; glyphs are written with the hints they have");
  ku::GlyphSet(&font_->glyphs).averageCounts(averageNodes_, averageContours_);

  // Copies under their written names, components renamed to match.
  const std::size_t count = font_->glyphs.size();
  copies_.clear();
  copiesByName_.clear();
  copies_.reserve(count);
  std::size_t index = 0;
  for (const ku::Glyph* glyph : font_->glyphs) {
    if (reportProgress(index, count))
      return false;
    if (!glyph) {
      copies_.emplace_back();
      ++index;
      continue;
    }
    // The copy shares the outline data with the font's glyph; the steps
    // below take their own copy of it only where they change it.
    auto copy = ku::Ref<ku::Glyph>::adopt(new ku::Glyph(*glyph, ku::Glyph::ShareData()));
    copy->name = names_->at(index);
    for (ku::Component& component : copy->components) {
      std::string written = names_->map(component.baseName);
      if (!written.empty())
        component.baseName = written;
    }
    if (!copy->name.empty())
      copiesByName_.emplace(copy->name, copy.get());
    copies_.push_back(std::move(copy));
    ++index;
  }

  const ku::GlyphSet set(&copiesByName_);
  bool pictures = false;
  // Glyphs whose only change would be reversed shapes keep the shared data:
  // the encoder reverses those shapes as it reads them (the same test, the
  // same reversal). The node counts are those of the reversed contours.
  reverseInEncoder_.assign(copies_.size(), 0);
  long reversedNodes = 0;
  ku::Contour scratch;
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    ku::Ref<ku::Glyph>& copy = copies_[i];
    if (!copy)
      continue;
    if (!copy->components.empty() && !canUseSeac(copy.get())) {
      copy->decomposeComponents(set);
      // The merged outlines no longer match the node indices of the
      // hint-replacement commands.
      if (ku::KumoData* data = copy->findKumoData())
        for (ku::Layer& layer : data->layers)
          layer.hintCommands.clear();
    }
    const ku::KumoData* shared = std::as_const(*copy).findKumoData();
    if (!shared || shared->layers.empty())
      continue;
    // Read first: most glyphs need none of the edits below.
    const ku::Layer* body = shared->findLayer("Body");
    bool edit = !body, reverse = false;
    for (const ku::Shape& shape : (body ? body : &shared->layers.front())->shapes) {
      if (shape.contours.empty()) {
        pictures = pictures || !shape.picture.isEmpty();
        continue;
      }
      edit = edit ||
             std::any_of(shape.contours.begin(), shape.contours.end(), [](const ku::Contour& c) { return c.open; });
      reverse = reverse || shape.area() < 0;
    }
    // Reversing clears the hint-replacement commands: that needs a copy.
    edit = edit || (reverse && !body->hintCommands.empty());
    if (!edit) {
      if (!reverse)
        continue;
      reverseInEncoder_[i] = 1;
      for (const ku::Shape& shape : body->shapes) {
        if (shape.contours.empty() || !(shape.area() < 0))
          continue;
        for (const ku::Contour& contour : shape.contours) {
          scratch = contour;
          scratch.reverse();
          reversedNodes += static_cast<long>(scratch.nodes.size()) - static_cast<long>(contour.nodes.size());
        }
      }
      continue;
    }
    ku::KumoData* data = copy->findKumoData();
    ku::Layer* layer = data->findLayer("Body");
    if (!layer) {
      layer = &data->layers.front();
      layer->name = "Body";
    }
    bool changed = false;
    for (ku::Shape& shape : layer->shapes) {
      if (shape.contours.empty())
        continue;
      auto open = std::remove_if(shape.contours.begin(), shape.contours.end(),
                                 [](const ku::Contour& c) { return c.open; });
      if (open != shape.contours.end()) {
        shape.contours.erase(open, shape.contours.end());
        changed = true;
      }
      if (shape.area() < 0) {
        shape.reverse();
        changed = true;
      }
    }
    // Reversed or dropped contours move the nodes the replacement points
    // name.
    if (changed)
      layer->hintCommands.clear();
    data->updated();
  }
  if (pictures)
    logLine("Type 1 output: glyphs drawn only as pictures are written without outlines (no tracer is available)");

  std::vector<ku::Glyph*> prepared;
  prepared.reserve(copies_.size());
  for (const ku::Ref<ku::Glyph>& copy : copies_)
    prepared.push_back(copy.get());
  ku::GlyphSet(&prepared).averageCounts(averageNodes_, averageContours_, reversedNodes);
  return true;
}

void T1Writer::makeStandardSubroutines() {
  subroutines_.clear();
  subroutines_.reserve(50);
  auto add = [&](std::initializer_list<int> numbers, std::initializer_list<int32_t> operators) {
    resetCharstring();
    for (int n : numbers)
      charstring_.putInteger(n);
    for (int32_t id : operators)
      charstring_.putOperator(id);
    subroutines_.push_back(charstring_.bytes);
  };
  constexpr int32_t kCallOtherSubr = 1016, kPop = 1017, kSetCurrentPoint = 1033, kCallSubr = 10, kReturn = 11;
  add({3, 0}, {kCallOtherSubr, kPop, kPop, kSetCurrentPoint, kReturn});
  add({0, 1}, {kCallOtherSubr, kReturn});
  add({0, 2}, {kCallOtherSubr, kReturn});
  add({}, {kReturn});
  if (options_->shortLeadIn)
    add({3, 1, 3}, {kCallOtherSubr, kPop, kCallSubr, kReturn});
  else
    add({1, 3}, {kCallOtherSubr, kPop, kCallSubr, kReturn});
}

void T1Writer::makeHintSubroutines() {
  const ku::GlyphSet set(&copiesByName_);
  // Equal replacement sets share one subroutine: found by their bytes, so
  // that fonts with tens of thousands of sets stay linear.
  std::unordered_map<std::string, std::size_t> known;
  auto key = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  for (std::size_t k = 0; k < subroutines_.size(); ++k)
    known.try_emplace(key(subroutines_[k]), k);
  std::vector<int> horizontal, vertical;
  horizontal.reserve(256);
  vertical.reserve(256);
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    if (reportProgress(i, copies_.size()))
      return;
    ku::Glyph* copy = copies_[i].get();
    if (!copy || copy->name.empty() || copy->name == ".notdef")
      continue;
    const ku::KumoData* shared = std::as_const(*copy).findKumoData();
    const ku::Layer* view = shared ? shared->findLayer("Body") : nullptr;
    if (!view || std::none_of(view->hintCommands.begin(), view->hintCommands.end(),
                              [](const ku::HintCommand& c) { return c.code == 3; }))
      continue;
    // Only glyphs with replacement points get their own copy of the data:
    // their commands learn the numbers of their subroutines.
    ku::Layer* layer = copy->findKumoData()->findLayer("Body");
    std::vector<ku::HintCommand>& commands = layer->hintCommands;
    // The vstems of a replacement set are relative to the side bearing the
    // glyph's charstring starts from.
    encoder_.encodeGlyph(copy, &set);
    const double sideBearing = encoder_.outline().sbx;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      if (commands[k].code != 3)
        continue;
      horizontal.clear();
      vertical.clear();
      for (std::size_t j = k + 1; j < commands.size() && commands[j].code != 3; ++j) {
        if (commands[j].code == 1)
          horizontal.push_back(commands[j].argument);
        else if (commands[j].code == 2)
          vertical.push_back(commands[j].argument);
      }
      if (horizontal.empty() && vertical.empty())
        continue;
      encoder_.encodeHintsAt(layer, horizontal, vertical, sideBearing);
      resetCharstring();
      encoder_.write(charstring_);
      auto [same, added] = known.try_emplace(key(charstring_.bytes), subroutines_.size());
      commands[k].subroutine = static_cast<int32_t>(same->second);
      if (added)
        subroutines_.push_back(charstring_.bytes);
    }
  }
}

}  // namespace t1

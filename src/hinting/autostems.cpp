#include "hinting/autostems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hinting/hintinglimits.h"

Autostems::Autostems() {
  widthsH.reserve(kMaxWidths);
  widthsV.reserve(kMaxWidths);
}

bool Autostems::layer_begin(const std::string& name, bool, bool, int) { return name == "Body"; }

void Autostems::hint(double /*position*/, double width, bool horizontal) {
  if (width == 0 || !hinting::usableValue(width))
    return;
  // Ghost hints mark single edges, not strokes. Some fonts (the URW base 35
  // among them) store them with the width made positive: 20 and 21 units
  // tall horizontal "stems" are edge marks either way.
  if (horizontal && (std::fabs(width) == -ku::Hint::kGhostTop || std::fabs(width) == -ku::Hint::kGhostBottom))
    return;
  (horizontal ? countH : countV)++;
  std::vector<ku::Hint>& widths = horizontal ? widthsH : widthsV;
  auto& index = horizontal ? indexH_ : indexV_;
  const double w = std::fabs(width);
  auto found = index.find(w);
  if (found != index.end()) {
    widths[found->second].position += 1;
    return;
  }
  if (widths.size() >= kMaxWidths)
    return;
  index.emplace(w, widths.size());
  widths.emplace_back(1.0, w, true);
}

namespace {

void pickStems(std::vector<unsigned>& result, std::vector<ku::Hint> widths, int count, int max) {
  result.clear();
  if (count <= 16 || widths.empty())
    return;
  // Most frequent first; equally frequent widths keep the order they were
  // first seen in, so the choice follows the glyph order.
  std::stable_sort(widths.begin(), widths.end(),
                   [](const ku::Hint& a, const ku::Hint& b) { return a.position > b.position; });
  const std::size_t n = std::min<std::size_t>(max < 0 ? 0 : static_cast<std::size_t>(max), widths.size() / 5);
  const double threshold = std::max(widths.front().width / 15.0, 1.0);
  for (std::size_t k = 0; k < n; ++k) {
    const long w = static_cast<long>(std::trunc(widths[k].width));
    long d = 65536;
    for (unsigned taken : result)
      d = std::min(d, std::labs(static_cast<long>(taken) - w));
    if (d > threshold)
      result.push_back(static_cast<unsigned>(w));
  }
  if (result.size() >= 3)
    std::sort(result.begin() + 1, result.end());
}

}  // namespace

void Autostems::findStandardStems(int maxH, int maxV) {
  pickStems(standardH, widthsH, countH, maxH);
  pickStems(standardV, widthsV, countV, maxV);
}

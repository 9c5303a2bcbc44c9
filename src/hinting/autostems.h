#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/hint.h"
#include "model/transfer.h"

// Collects the widths of the stem hints it receives and picks the most
// frequent, well separated ones as the font's standard stems. Only the
// "Body" layer of a layer walk is taken.
class Autostems : public ku::Transfer {
public:
  // At most this many distinct widths per direction are kept; later new
  // widths are dropped.
  static constexpr std::size_t kMaxWidths = 1024;

  Autostems();
  ~Autostems() override = default;

  bool layer_begin(const std::string& name, bool firstFlag, bool secondFlag, int shapeCount) override;
  bool glyph_begin(const std::string& /*name*/, int /*index*/) override { return true; }
  bool font_begin(const std::string& /*name*/, int /*index*/) override { return true; }
  void hint(double position, double width, bool horizontal) override;

  // Fills standardH and standardV with at most maxH and maxV widths, the most
  // frequent first and the others ascending.
  void findStandardStems(int maxH, int maxV);

  std::vector<unsigned> standardH;
  std::vector<unsigned> standardV;
  // Distinct widths: width = the absolute stem width, position = how many
  // times it was seen (in the order first seen).
  std::vector<ku::Hint> widthsH;
  std::vector<ku::Hint> widthsV;
  int countH = 0;
  int countV = 0;

private:
  // Width -> entry of widthsH / widthsV, so that collecting stays linear.
  std::unordered_map<double, std::size_t> indexH_, indexV_;
};

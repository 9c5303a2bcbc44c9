#pragma once

#include <string>

#include "model/transfer.h"

// Writes the hints and hint commands it receives as text, one per line:
// "h position width" or "v position width" for a horizontal or vertical
// hint, "kind:number" for a command. Used to show and compare hinter output.
class HintListing : public ku::Transfer {
public:
  void hint(double position, double width, bool horizontal) override;
  void hintCommand(int kind, int index) override;

  std::string text;
};

/*
 * Each call appends one finished line to text, so the listing keeps the order the hinter emitted.
 */
#include "hinting/hintlisting.h"

#include <sstream>

void HintListing::hint(double position, double width, bool horizontal) {
  std::ostringstream s;
  s << (horizontal ? "h " : "v ") << position << " " << width << "\n";
  text += s.str();
}

void HintListing::hintCommand(int kind, int index) {
  text += std::to_string(kind) + ":" + std::to_string(index) + "\n";
}

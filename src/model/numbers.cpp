#include "model/numbers.h"

#include <locale>
#include <sstream>

namespace ku {

std::string numberText(double v) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << v;
  return text.str();
}

}  // namespace ku

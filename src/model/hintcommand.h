#pragma once

#include "model/namehandle.h"

#include <cstdint>

namespace ku {

// One hint-replacement command of a layer. Codes as the hint builders use
// them: 1 puts horizontal hint `argument` in the current set, 2 vertical
// hint `argument`, 3 starts the next set at node index `argument`.
struct HintCommand {
  std::int32_t code = 0;
  std::int32_t argument = 0;
  std::int32_t subroutine = -1;  // -1 when none
  NameHandle name;

  HintCommand() = default;
  HintCommand(std::int32_t c, std::int32_t a, std::int32_t s = -1, NameHandle n = NameHandle())
      : code(c), argument(a), subroutine(s), name(n) {}

  bool operator==(const HintCommand&) const = default;
};

}  // namespace ku

#include "model/options.h"

namespace ku::Options {

void TTAutohint::setFlags(std::uint32_t word) {
  threeStems = word & 0x01u;
  middleDeltas = word & 0x02u;
  anchorRightStem = word & 0x04u;
  cusps = word & 0x08u;
  resolveDoubleLinks = word & 0x10u;
  linkToAdvance = word & 0x20u;
}

}  // namespace ku::Options

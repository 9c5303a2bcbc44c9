/*
 * Sets and reads the engine's shared ot::toolId, and feeds kerning pair files to AutoKerner's
 * parser.
 */
#include "app/enginesetup.h"

#include <fstream>

#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "outline/autokerner.h"

void useApplicationToolId() { ot::toolId = ot::applicationToolId(); }

std::string engineToolId() { return ot::toolId; }

unsigned readKernPairFile(const std::string& path, std::list<ku::Pair>& pairs) {
  // Binary mode passes line endings to the parser unchanged on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  return outline::AutoKerner::readKernPairList(in, pairs);
}

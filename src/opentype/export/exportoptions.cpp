#include "opentype/export/exportoptions.h"

#include "model/font.h"
#include "model/style.h"

namespace ot {

ku::Options::OpenType optionsForProfile(bool cffOutlines, std::int32_t sourceKind,
                                        bool deviceTables) {
  ku::Options::OpenType options;
  options.cff = cffOutlines;
  options.quiet = true;
  options.ttHinting = true;
  options.keepTtPrograms = true;
  // TrueType sources carry their own instructions; generating more on top
  // of them would only change what the font's maker tuned.
  const bool ownInstructions = sourceKind == ku::Font::kSourceSfntResource ||
                               sourceKind == ku::Font::kSourceTrueType ||
                               sourceKind == ku::Font::kSourceEot;
  options.ttFromFont = !ownInstructions;
  options.ttAutohint = !ownInstructions;
  options.ttAutohintOptions.setFlags(59);
  options.deviceTables = deviceTables;
  return options;
}

void prepareStyleForExport(ku::Style& style) { style.coding.resetRanges(); }

std::string applicationToolId(const std::string& version, int build) {
  return "KS4-" + version + "." + std::to_string(build);
}

}  // namespace ot

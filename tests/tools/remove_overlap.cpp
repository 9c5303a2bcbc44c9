// kestrel-dev remove-overlap: reads a font through the loader, removes the
// overlaps of every glyph with an outline of its own (as the preparation of
// editor sources does) and writes it as convert does.
#include "remove_overlap.h"

#include <ctime>
#include <cstdlib>
#include <iostream>
#include <string>

#include "convert.h"
#include "cputime.h"
#include "importsource.h"
#include "io/preparefont.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "startup.h"

namespace {

int removeOverlapUsage() {
  std::cerr << "usage: kestrel-dev remove-overlap IN OUT [--face N] [--glyph NAME] [--timing]\n"
               "  IN    any font the loader reads (--face N: the N-th font read)\n"
               "  OUT   any output convert writes, chosen by its extension\n"
               "  --glyph NAME  only that glyph\n"
               "  --timing      CPU time of the removal step on standard error\n"
               "Prints the numbers of glyphs changed and refused.\n";
  return 2;
}

}  // namespace

int runRemoveOverlap(int argc, char** argv) {
  long face = 0;
  bool timing = false;
  std::string only;
  std::string paths[2];
  int pathCount = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--face" && i + 1 < argc) {
      char* end = nullptr;
      face = std::strtol(argv[++i], &end, 10);
      if (!end || *end) return removeOverlapUsage();
    } else if (arg == "--glyph" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--timing") {
      timing = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return removeOverlapUsage();
    } else if (pathCount < 2) {
      paths[pathCount++] = arg;
    } else {
      return removeOverlapUsage();
    }
  }
  if (pathCount != 2) return removeOverlapUsage();

  startUp();
  ot::toolId = ot::applicationToolId();
  // The model lives until the process ends (see convert).
  static LoadedFace* const held = new LoadedFace;
  LoadedFace& loaded = *held;
  if (int status = loadFace(paths[0], face, "kestrel-dev", loaded); status != 0) return status;
  ku::Font* font = loaded.package.font.get();

  const double start = cpuSeconds();
  const io::OverlapCounts counts = io::removeFontOverlaps(*font, [&](const ku::Glyph& g) {
    return only.empty() || g.name == only;
  });
  const double seconds = cpuSeconds() - start;
  std::cout << "changed " << counts.changed << "\nrefused " << counts.refused << '\n';
  if (timing) std::cerr << "remove-overlap-cpu-ms " << seconds * 1000 << '\n';

  return writeEditedFont(loaded.package, paths[1]) ? 0 : 1;
}

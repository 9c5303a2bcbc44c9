// kestrel-dev auto-kern and match-blend: the kerning engine and the contour
// matching of the outline library on whole fonts.
#include "outline_tools.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "convert.h"
#include "cputime.h"
#include "importsource.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/workers.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "outline/autokerner.h"
#include "startup.h"

namespace {

bool parseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && end != text && !*end;
}

int autoKernUsage() {
  std::cerr << "usage: kestrel-dev auto-kern IN OUT [--pairs FILE] [--allow-positive] [--min F] [--print]\n"
               "                                [--face N] [--timing]\n"
               "  kerns the listed pairs (default: the resources' kpairs.txt) from the glyphs'\n"
               "  shapes and writes OUT in any format convert writes\n"
               "  --min F    results below F x units per em become 0 (default 0.01)\n"
               "  --print    one line per pair: left right value raster zones reference\n"
               "  --timing   CPU time of the kerning step on standard error\n";
  return 2;
}

int matchBlendUsage() {
  std::cerr << "usage: kestrel-dev match-blend A B OUT [--weight W | --wx X --wy Y] [--timing]\n"
               "  blends the body shapes of every glyph found in both fonts by contour matching\n"
               "  (A + (B - A) x weight; default 0.5) and writes the result over A's font;\n"
               "  glyphs whose contours cannot be paired are named in the log\n";
  return 2;
}

}  // namespace

int runAutoKern(int argc, char** argv) {
  std::string paths[2];
  int pathCount = 0;
  std::string pairsPath = std::string(KESTREL_RESOURCES_DIR) + "/kpairs.txt";
  outline::AutoKerner::Options options;
  bool print = false, timing = false;
  long face = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pairs" && i + 1 < argc) {
      pairsPath = argv[++i];
    } else if (arg == "--allow-positive") {
      options.allowPositive = true;
    } else if (arg == "--min" && i + 1 < argc) {
      if (!parseNumber(argv[++i], options.minimum)) return autoKernUsage();
    } else if (arg == "--face" && i + 1 < argc) {
      double f = 0;
      if (!parseNumber(argv[++i], f)) return autoKernUsage();
      face = static_cast<long>(f);
    } else if (arg == "--print") {
      print = true;
    } else if (arg == "--timing") {
      timing = true;
    } else if ((arg.empty() || arg[0] != '-') && pathCount < 2) {
      paths[pathCount++] = arg;
    } else {
      return autoKernUsage();
    }
  }
  if (pathCount != 2) return autoKernUsage();

  startUp();
  ot::toolId = ot::applicationToolId();
  std::ifstream list(pairsPath, std::ios::binary);
  if (!list) {
    std::cerr << "kestrel-dev: cannot read the pair list " << pairsPath << '\n';
    return 1;
  }
  std::list<ku::Pair> pairs;
  outline::AutoKerner::readKernPairList(list, pairs);
  // The model lives until the process ends (see convert).
  static LoadedFace* const held = new LoadedFace;
  if (int status = loadFace(paths[0], face, "kestrel-dev", *held); status != 0) return status;

  const double start = cpuSeconds();
  const std::vector<outline::AutoKernPair> results = outline::autoKernFont(held->package, pairs, options);
  const double seconds = cpuSeconds() - start;
  std::size_t stored = 0;
  for (const outline::AutoKernPair& p : results) {
    if (p.value != 0) ++stored;
    if (print)
      std::cout << p.left << ' ' << p.right << ' ' << p.value << ' ' << p.raster << ' ' << p.zones << ' '
                << p.reference << '\n';
  }
  std::cerr << "pairs " << pairs.size() << ", kerned " << stored << '\n';
  if (timing) std::cerr << "auto-kern-cpu-ms " << seconds * 1000 << '\n';
  return writeEditedFont(held->package, paths[1]) ? 0 : 1;
}

int runMatchBlend(int argc, char** argv) {
  std::string paths[3];
  int pathCount = 0;
  double wx = 0.5, wy = 0.5;
  bool timing = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--weight" && i + 1 < argc) {
      if (!parseNumber(argv[++i], wx)) return matchBlendUsage();
      wy = wx;
    } else if (arg == "--wx" && i + 1 < argc) {
      if (!parseNumber(argv[++i], wx)) return matchBlendUsage();
    } else if (arg == "--wy" && i + 1 < argc) {
      if (!parseNumber(argv[++i], wy)) return matchBlendUsage();
    } else if (arg == "--timing") {
      timing = true;
    } else if ((arg.empty() || arg[0] != '-') && pathCount < 3) {
      paths[pathCount++] = arg;
    } else {
      return matchBlendUsage();
    }
  }
  if (pathCount != 3) return matchBlendUsage();

  startUp();
  ot::toolId = ot::applicationToolId();
  static LoadedFace* const first = new LoadedFace;
  static LoadedFace* const second = new LoadedFace;
  if (int status = loadFace(paths[0], 0, "kestrel-dev", *first); status != 0) return status;
  if (int status = loadFace(paths[1], 0, "kestrel-dev", *second); status != 0) return status;
  ku::Font& a = *first->package.font;
  ku::Font& b = *second->package.font;
  ku::makeNativeOutlines(a.glyphs);
  ku::makeNativeOutlines(b.glyphs);
  a.rebuildGlyphMaps();
  b.rebuildGlyphMaps();

  struct Job {
    ku::Glyph* glyph;
    const ku::Glyph* other;
  };
  std::vector<Job> jobs;
  for (ku::Glyph* g : a.glyphs) {
    const ku::Glyph* other = g ? b.findGlyph(g->name) : nullptr;
    if (other) jobs.push_back({g, other});
  }
  std::vector<char> failed(jobs.size(), 0);
  const double start = cpuSeconds();
  ku::forEachItem(
      jobs.size(),
      [&](std::size_t item, unsigned) {
        ku::Glyph& g = *jobs[item].glyph;
        const ku::Glyph& other = *jobs[item].other;
        g.advance.x += (other.advance.x - g.advance.x) * wx;
        const ku::KumoData* otherData = other.findKumoData();
        const ku::Layer* otherBody = otherData ? otherData->findLayer("Body") : nullptr;
        ku::KumoData* data = g.findKumoData();
        ku::Layer* body = data ? data->findLayer("Body") : nullptr;
        if (!body || !otherBody) return;
        const std::size_t shapes = std::min(body->shapes.size(), otherBody->shapes.size());
        for (std::size_t k = 0; k < shapes; ++k) {
          ku::Shape& shape = body->shapes[k];
          if (shape.closedContoursCount() == 0) continue;
          const ku::Shape blended(shape, otherBody->shapes[k], wx, wy);
          if (blended.contours.empty()) {
            logLine("match-blend: the contours of " + g.name + " cannot be paired");
            failed[item] = 1;
            continue;
          }
          // The blended contours carry the shape's matrix already.
          shape.contours = blended.contours;
          shape.matrix = ku::Matrix();
        }
        g.dataUpdated(ku::kKumoGlyphData);
      },
      200);
  const double seconds = cpuSeconds() - start;
  std::size_t failures = 0;
  for (char f : failed) failures += f;
  std::cerr << "glyphs " << jobs.size() << ", not paired " << failures << '\n';
  if (timing && !jobs.empty())
    std::cerr << "match-blend-cpu-ms-per-glyph " << seconds * 1000 / static_cast<double>(jobs.size()) << '\n';
  return writeEditedFont(first->package, paths[2]) ? 0 : 1;
}

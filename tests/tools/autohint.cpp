// kestrel-dev autohint: what the PostScript hinting classes find for a font:
// its zones and standard stems, the hints and commands the autohinter makes
// per glyph, or a layer before and after hint-replacement repair.
#include "autohint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>

#include "hinting/autohintglyphadobe.h"
#include "hinting/autohintglyphmarwick.h"
#include "hinting/autostems.h"
#include "hinting/autozones.h"
#include "hinting/hintlisting.h"
#include "importsource.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/style.h"
#include "startup.h"

namespace {

int autohintUsage() {
  std::cerr << "usage: kestrel-dev autohint FONT [--face N] [--glyph NAME] [--hinter outline|ac] [--zones]\n"
               "                         [--replace] [--fontinfo] [--timing]\n"
               "  --zones    the alignment zones found from reference glyphs and the standard\n"
               "             stems found from the glyphs' hints (glyphs without hints: the\n"
               "             autohinter's), beside the font's own\n"
               "  default    per glyph the hints (\"h|v position width\") and commands\n"
               "             (\"kind:number\") the autohinter makes from its outline\n"
               "  --replace  per glyph with hints, its hints and commands before and after\n"
               "             hint-replacement repair\n"
               "  --fontinfo the ac-style hinter's fontinfo keys after the font set-up, one\n"
               "             \"key text\" per line (the default hinter is ac)\n"
               "  --timing   after the listing, on standard error: the glyphs hinted and the\n"
               "             hinter's own CPU time (this thread, outline walk and hinting)\n";
  return 2;
}

void printLayerHints(const ku::Layer& layer) {
  HintListing listing;
  for (const ku::Hint& h : layer.hints)
    listing.hint(h.position, h.width, h.horizontal);
  for (const ku::HintCommand& c : layer.hintCommands)
    listing.hintCommand(c.code, c.argument);
  std::cout << listing.text;
}

void printZone(const char* what, const ku::Zone& z) {
  int64_t lo = 0, hi = 0;
  z.roundedRange(lo, hi);
  std::cout << what << (z.top ? " top " : " bottom ") << lo << " " << hi << "\n";
}

}  // namespace

int runAutohint(int argc, char** argv) {
  long face = 0;
  std::string only, hinterName = "ac", path;
  bool zones = false, replace = false, fontinfo = false, timing = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--face" && i + 1 < argc) {
      char* end = nullptr;
      face = std::strtol(argv[++i], &end, 10);
      if (!end || *end) return autohintUsage();
    } else if (arg == "--glyph" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--hinter" && i + 1 < argc) {
      hinterName = argv[++i];
      if (hinterName != "outline" && hinterName != "ac") return autohintUsage();
    } else if (arg == "--zones") {
      zones = true;
    } else if (arg == "--fontinfo") {
      fontinfo = true;
    } else if (arg == "--replace") {
      replace = true;
    } else if (arg == "--timing") {
      timing = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return autohintUsage();
    } else if (path.empty()) {
      path = arg;
    } else {
      return autohintUsage();
    }
  }
  if (path.empty()) return autohintUsage();

  startUp();
  static LoadedFace* const held = new LoadedFace;
  LoadedFace& loaded = *held;
  if (int status = loadFace(path, face, "kestrel-dev", loaded); status != 0) return status;
  ku::Font* font = loaded.package.font.get();
  const ku::Style* style = loaded.package.style.get();
  ku::makeNativeOutlines(font->glyphs);
  const double upm = style->metrics.unitsPerEm > 0 ? style->metrics.unitsPerEm : 1000;

  ku::Options::T1Autohint options;
  options.useAdobe = hinterName == "ac";
  std::unique_ptr<AutohintGlyph> hinter = makePostScriptAutohinter(options, nullptr);
  style->metrics.transfer(hinter.get());
  font->hinting.transfer(hinter.get());
  hinter->hinting_end();
  if (fontinfo) {
    const auto* ac = dynamic_cast<const AutohintGlyphAdobe*>(hinter.get());
    if (!ac) return autohintUsage();
    for (const auto& [key, text] : ac->fontinfo()) std::cout << key << " " << text << "\n";
    return 0;
  }

  auto bodyOf = [](const ku::Glyph* g) -> const ku::Layer* {
    const ku::KumoData* data = g ? g->findKumoData() : nullptr;
    return data ? data->findLayer("Body") : nullptr;
  };

  if (zones) {
    Autozones finder(font, upm);
    finder.blueFuzz = font->hinting.blueFuzz;
    finder.findZones();
    for (const ku::Zone& z : font->hinting.blueZones) printZone("font-zone", z);
    for (const ku::Zone& z : finder.zones) printZone("zone", z);
    // Stems: the glyphs' own hints; glyphs without any are autohinted.
    Autostems stems;
    for (const ku::Glyph* g : font->glyphs) {
      const ku::Layer* body = bodyOf(g);
      if (!body) continue;
      if (!body->hints.empty()) {
        body->transfer(&stems);
        continue;
      }
      hinter->setTransfer(&stems);
      body->transfer(hinter.get());
      hinter->run(true, true);
    }
    stems.findStandardStems(4, 6);
    std::cout << "font-stdhw " << font->hinting.stdHW << "\nfont-stdvw " << font->hinting.stdVW << "\n";
    std::cout << "stdhw";
    for (unsigned w : stems.standardH) std::cout << " " << w;
    std::cout << "\nstdvw";
    for (unsigned w : stems.standardV) std::cout << " " << w;
    std::cout << "\n";
    return 0;
  }

  auto threadSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double hintingSeconds = 0, slowest = 0;
  long hinted = 0;
  AutohintGlyphMarwick repairer(options, nullptr);
  for (const ku::Glyph* g : font->glyphs) {
    if (!g || (!only.empty() && g->name != only)) continue;
    const ku::Layer* body = bodyOf(g);
    if (!body) continue;
    if (replace) {
      if (body->hints.empty()) continue;
      ku::Layer copy = *body;
      std::cout << "glyph " << g->name << "\nbefore\n";
      printLayerHints(copy);
      const bool rewritten = repairer.makeHintReplacement(&copy);
      std::cout << (rewritten ? "after\n" : "unchanged\n");
      if (rewritten) printLayerHints(copy);
      continue;
    }
    HintListing listing;
    hinter->setTransfer(&listing);
    const double start = threadSeconds();
    body->transfer(hinter.get());
    hinter->run(true, true);
    const double spent = threadSeconds() - start;
    hintingSeconds += spent;
    slowest = std::max(slowest, spent);
    ++hinted;
    std::cout << "glyph " << g->name << (hinter->refused() ? " refused" : "") << "\n" << listing.text;
  }
  if (timing) {
    char line[160];
    std::snprintf(line, sizeof line, "glyphs %ld cpu-ms %.1f us-per-glyph %.1f slowest-us %.1f\n", hinted,
                  hintingSeconds * 1e3, hinted ? hintingSeconds * 1e6 / static_cast<double>(hinted) : 0.0,
                  slowest * 1e6);
    std::cerr << line;
  }
  return 0;
}

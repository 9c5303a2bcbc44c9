// kestrel-dev tt-hints: runs a font through the TrueType export in memory
// and prints, for one glyph or all, the links made from its stem hints, its
// hint commands and its compiled instructions; with --ppem also the points
// the command simulation gives at that size (to hold against FreeType's
// hinted points, ft-check --points), with --programs the cvt, fpgm and prep.
#include "tt_hints.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/ttcommand.h"
#include "hinting/truetype/ttinterpreter.h"
#include "importsource.h"
#include "model/glyph.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"

namespace {

int ttHintsUsage() {
  std::cerr << "usage: kestrel-dev tt-hints FONT [--face N] [--glyph NAME]... [--ppem N|A-B] [--programs] [--tt-flags WORD]\n"
               "  every glyph (or the ones named): its links, hint commands and instructions\n"
               "  --ppem      also the points the commands give at that size (1/64 pixel);\n"
               "              with a range, a \"ppem N\" line before each size's points\n"
               "  --programs  print cvt, fpgm and prep in hexadecimal; with --ppem also the\n"
               "              stems' widths in pixels at each size (\"stems N h ... v ...\")\n";
  return 2;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

int runTtHints(int argc, char** argv) {
  std::string path;
  std::set<std::string> glyphNames;
  long face = 0;
  int ppemFrom = 0, ppemTo = 0, flags = -1;
  bool programs = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--glyph" && i + 1 < argc)
      glyphNames.insert(argv[++i]);
    else if (arg == "--face" && i + 1 < argc)
      face = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--ppem" && i + 1 < argc) {
      const std::string sizes = argv[++i];
      const int read = std::sscanf(sizes.c_str(), "%d-%d", &ppemFrom, &ppemTo);
      if (read == 1) ppemTo = ppemFrom;
      if (read < 1 || ppemFrom < 1 || ppemTo < ppemFrom) return ttHintsUsage();
    }
    else if (arg == "--tt-flags" && i + 1 < argc)
      flags = std::atoi(argv[++i]);
    else if (arg == "--programs")
      programs = true;
    else if (!arg.empty() && arg[0] == '-')
      return ttHintsUsage();
    else if (path.empty())
      path = arg;
    else
      return ttHintsUsage();
  }
  if (path.empty() || ppemTo > 1000 || flags > 63) return ttHintsUsage();
  const bool range = ppemTo > ppemFrom;
  LoadedFace loaded;
  if (int status = loadFace(path, face, "kestrel-dev tt-hints", loaded)) return status;
  ku::Font* font = loaded.package.font.get();
  ku::Style* style = loaded.package.style.get();

  ku::Options::OpenType options = ot::optionsForProfile(false, font->sourceKind);
  // Generated hints even for TrueType sources: that is what is looked at.
  options.ttAutohint = true;
  options.ttFromFont = true;
  options.keepTtPrograms = false;
  if (flags >= 0) options.ttAutohintOptions.setFlags(static_cast<std::uint32_t>(flags));
  ot::prepareStyleForExport(*style);

  // Glyph reports by name, printed in name order whatever thread made them.
  std::mutex lock;
  std::map<std::string, std::string> reports;
  std::string stemWidths;
  std::stringstream out;
  ot::Writer writer(font, style, &out);
  writer.inspectHinting = [&](const ku::Glyph& glyph, const ku::ttInterpreter& interpreter,
                              const HintCompiler& compiler) {
    if (!glyphNames.empty() && !glyphNames.count(glyph.name)) return;
    std::ostringstream s;
    s << "glyph " << glyph.name << "\n";
    for (const ku::Link& l : interpreter.horizontalLinks) s << "  link y " << l.first << ' ' << l.second << '\n';
    for (const ku::Link& l : interpreter.verticalLinks) s << "  link x " << l.first << ' ' << l.second << '\n';
    for (const auto& c : interpreter.commands) {
      s << "  " << (c->code >= 0 && c->code < ku::kCommandCodeLimit ? ku::commandNames[c->code] : "?");
      for (int p : c->params) s << ' ' << p;
      s << '\n';
    }
    const auto& code = compiler.program.code();
    s << "  instructions " << hex(std::string(code.begin(), code.end())) << '\n';
    // One copy serves every size: execute scales the points afresh.
    std::optional<ku::ttInterpreter> at;
    if (ppemFrom > 0) at.emplace(interpreter);
    for (int ppem = ppemFrom; ppem > 0 && ppem <= ppemTo; ++ppem) {
      at->buildZoneTables(ppem);
      at->execute(false, ppem);
      if (range) s << "  ppem " << ppem << '\n';
      const std::size_t n = at->currentPoints.size();
      for (std::size_t i = 0; i < n; ++i)
        s << "  point " << i << ' ' << at->currentPoints[i].x << ' ' << at->currentPoints[i].y
          << (i + 2 >= n ? " phantom" : "") << '\n';
    }
    std::lock_guard<std::mutex> guard(lock);
    reports[glyph.name] += s.str();
    // The stem tables are the font's: any glyph's interpreter has them.
    if (programs && stemWidths.empty()) {
      std::ostringstream w;
      for (int ppem = ppemFrom; ppem > 0 && ppem <= ppemTo; ++ppem) {
        ku::ttInterpreter at = interpreter;
        at.buildZoneTables(ppem);
        w << "stems " << ppem << " h";
        for (int width : at.horizontalStemTable) w << ' ' << width;
        w << " v";
        for (int width : at.verticalStemTable) w << ' ' << width;
        w << '\n';
      }
      stemWidths = w.str();
    }
  };
  if (!writer.write(options)) {
    std::cerr << "kestrel-dev tt-hints: the export failed\n";
    return 1;
  }
  if (programs) {
    std::cout << "cvt " << hex(writer.hintingCvt) << "\nfpgm " << hex(writer.hintingFpgm) << "\nprep "
              << hex(writer.hintingPrep) << '\n' << stemWidths;
  }
  for (const std::string& name : glyphNames) {
    if (!reports.count(name)) {
      std::cout << "no hinted glyph named " << name << '\n';
      return 1;
    }
  }
  for (const auto& [name, text] : reports) std::cout << text;
  return 0;
}

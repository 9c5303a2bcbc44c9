// kestrel-dev tt-hints: runs a font through the TrueType export in memory
// and prints, for one glyph or all, the links made from its stem hints, its
// hint commands and its compiled instructions; with --ppem also the points
// the command simulation gives at that size (to hold against FreeType's
// hinted points, ft-check --points), with --programs the cvt, fpgm and prep.
#include "tt_hints.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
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

int usage() {
  std::cerr << "usage: kestrel-dev tt-hints FONT [--face N] [--glyph NAME] [--ppem N] [--programs] [--tt-flags WORD]\n"
               "  every glyph (or the one named): its links, hint commands and instructions\n"
               "  --ppem      also the points the commands give at that size (1/64 pixel)\n"
               "  --programs  print cvt, fpgm and prep in hexadecimal\n";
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
  std::string path, glyphName;
  long face = 0;
  int ppem = 0, flags = -1;
  bool programs = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--glyph" && i + 1 < argc)
      glyphName = argv[++i];
    else if (arg == "--face" && i + 1 < argc)
      face = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "--ppem" && i + 1 < argc)
      ppem = std::atoi(argv[++i]);
    else if (arg == "--tt-flags" && i + 1 < argc)
      flags = std::atoi(argv[++i]);
    else if (arg == "--programs")
      programs = true;
    else if (!arg.empty() && arg[0] == '-')
      return usage();
    else if (path.empty())
      path = arg;
    else
      return usage();
  }
  if (path.empty() || ppem < 0 || ppem > 1000 || flags > 63) return usage();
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
  std::stringstream out;
  ot::Writer writer(font, style, &out);
  writer.inspectHinting = [&](const ku::Glyph& glyph, const ku::ttInterpreter& interpreter,
                              const HintCompiler& compiler) {
    if (!glyphName.empty() && glyph.name != glyphName) return;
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
    if (ppem > 0) {
      ku::ttInterpreter at = interpreter;
      at.buildZoneTables(ppem);
      at.execute(false, ppem);
      const std::size_t n = at.currentPoints.size();
      for (std::size_t i = 0; i < n; ++i)
        s << "  point " << i << ' ' << at.currentPoints[i].x << ' ' << at.currentPoints[i].y
          << (i + 2 >= n ? " phantom" : "") << '\n';
    }
    std::lock_guard<std::mutex> guard(lock);
    reports[glyph.name] += s.str();
  };
  if (!writer.write(options)) {
    std::cerr << "kestrel-dev tt-hints: the export failed\n";
    return 1;
  }
  if (programs) {
    std::cout << "cvt " << hex(writer.hintingCvt) << "\nfpgm " << hex(writer.hintingFpgm) << "\nprep "
              << hex(writer.hintingPrep) << '\n';
  }
  if (!glyphName.empty() && reports.empty()) {
    std::cout << "no hinted glyph named " << glyphName << '\n';
    return 1;
  }
  for (const auto& [name, text] : reports) std::cout << text;
  return 0;
}

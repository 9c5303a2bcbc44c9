#include "cff_build.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "importsource.h"
#include "model/font.h"
#include "model/package.h"
#include "model/style.h"
#include "model/workers.h"
#include "opentype/cff/cffbuilder.h"
#include "startup.h"

namespace {

int cffBuildUsage() {
  std::cerr << "usage: kestrel-dev cff-build FONT [--threads N] [--program PATH]\n"
               "  --program PATH  also save the Type 1 program the builder compiles\n";
  return 2;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int runCffBuild(int argc, char** argv) {
  std::string path;
  unsigned threads = 0;
  std::string programPath;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc)
      threads = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--program" && i + 1 < argc)
      programPath = argv[++i];
    else if (path.empty() && !arg.empty() && arg[0] != '-')
      path = arg;
    else
      return cffBuildUsage();
  }
  if (path.empty()) return cffBuildUsage();
  startUp();
  LoadedFace loaded;
  if (int status = loadFace(path, 0, "kestrel-dev cff-build", loaded); status != 0) return status;
  ku::Package& package = loaded.package;
  ku::Font* font = package.font.get();

  std::stringstream program;
  uint32_t flags = 0;
  ku::Rect box;
  auto start = std::chrono::steady_clock::now();
  if (!writeBuilderProgram(package, program, {}, flags, box)) {
    std::cerr << "kestrel-dev cff-build: the Type 1 program could not be written\n";
    return 1;
  }
  const std::string text = program.str();
  if (!programPath.empty()) std::ofstream(programPath, std::ios::binary) << text;
  std::cout << "glyphs: " << font->glyphs.size() << "\nprogram-bytes: " << text.size()
            << "\nprogram-ms: " << msSince(start) << "\nroad-subroutinizes: " << ((flags & 1) ? "yes" : "no") << "\n";

  std::string sizes[2];
  for (int pass = 0; pass < 2; ++pass) {
    std::istringstream in(text);
    CffBuilder builder;
    ku::setWorkerCount(threads);
    start = std::chrono::steady_clock::now();
    try {
      sizes[pass] = builder.compile(pass == 0 ? CffBuilder::kKeepGlyphOrder
                                              : CffBuilder::kKeepGlyphOrder | CffBuilder::kSubroutinize,
                                    in);
    } catch (int) {
      std::cerr << "kestrel-dev cff-build: the builder failed\n";
      return 1;
    }
    std::cout << (pass == 0 ? "plain" : "subroutinized") << "-bytes: " << sizes[pass].size() << "\n"
              << (pass == 0 ? "plain" : "subroutinized") << "-ms: " << msSince(start) << "\n";
  }
  std::cout << "ratio: " << double(sizes[1].size()) / double(sizes[0].size()) << "\n";
  // The same bytes on one thread.
  std::istringstream in(text);
  CffBuilder single;
  ku::setWorkerCount(1);
  start = std::chrono::steady_clock::now();
  const std::string one = single.compile(CffBuilder::kKeepGlyphOrder | CffBuilder::kSubroutinize, in);
  std::cout << "one-thread-ms: " << msSince(start) << "\none-thread-same: " << (one == sizes[1] ? "yes" : "no")
            << "\n";
  return 0;
}

// kestrel-dev sfnt-to-woff: wraps a finished sfnt file as WOFF, its tables
// copied as they stand (what the web-font kit does with the .ttf it wrote).
#include "sfnt_to_woff.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "otcore/exception.h"
#include "startup.h"
#include "web/woffexception.h"
#include "web/woffwriter.h"

int runSfntToWoff(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrel-dev sfnt-to-woff IN OUT\n"
                 "  IN    an OpenType/TrueType font (not a collection)\n"
                 "  OUT   the WOFF file: the same tables, compressed where that saves space\n";
    return 2;
  }
  const std::string inPath = argv[0];
  const std::string outPath = argv[1];
  startUp();
  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::cerr << "kestrel-dev: cannot open " << inPath << '\n';
    return 1;
  }
  const std::string temporary = outPath + ".tmp";
  bool ok = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      std::cerr << "kestrel-dev: cannot create " << temporary << '\n';
      return 1;
    }
    try {
      woff::Opentype2Woff writer(&in);
      ok = writer.write(&out);
      if (!ok) std::cerr << "kestrel-dev: " << inPath << " is not an sfnt font\n";
    } catch (const woff::Exception& e) {
      e.print();
    } catch (const ot::Exception& e) {
      e.print();
    }
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temporary, outPath, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporary, ec);
    std::cerr << "kestrel-dev: writing " << outPath << " failed\n";
    return 1;
  }
  return 0;
}

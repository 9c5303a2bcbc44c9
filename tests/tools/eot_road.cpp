// kestrel-dev's EOT roads.
#include "eot_road.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "web/eotexception.h"
#include "web/eotparser.h"

int runEotSfnt(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrel-dev eot-sfnt IN.eot OUT\n";
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::cerr << "kestrel-dev eot-sfnt: cannot open " << argv[0] << "\n";
    return 1;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<uint8_t> sfnt;
  bool ok = false;
  try {
    ok = eot::Parser().fontData(file, sfnt);
  } catch (const eot::Exception& e) {
    e.print();
  }
  if (!ok) {
    std::cerr << "kestrel-dev eot-sfnt: " << argv[0] << " holds no usable font data\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(sfnt.data()), std::streamsize(sfnt.size()));
  if (!out.flush()) {
    std::cerr << "kestrel-dev eot-sfnt: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}

// kestrel-dev's EOT roads.
#include "eot_road.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cputime.h"
#include "startup.h"
#include "web/eotexception.h"
#include "web/eotheader.h"
#include "web/eotparser.h"
#include "web/lzcomp.h"
#include "web/mtxcontainer.h"

namespace {

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int runEotSfnt(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrel-dev eot-sfnt IN.eot OUT\n";
    return 2;
  }
  std::vector<uint8_t> file;
  if (!readWholeFile(argv[0], file)) {
    std::cerr << "kestrel-dev eot-sfnt: cannot open " << argv[0] << "\n";
    return 1;
  }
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

int runLzcomp(int argc, char** argv) {
  const char* path = nullptr;
  auto search = eot::Lzcomp::Search::kBounded;
  int repeat = 1;
  bool usable = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exhaustive") == 0)
      search = eot::Lzcomp::Search::kExhaustive;
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (!path)
      path = argv[i];
    else
      usable = false;
  }
  if (!path || !usable) {
    std::cerr << "usage: kestrel-dev lzcomp IN.eot [--exhaustive] [--repeat N]\n";
    return 2;
  }
  // The heap set up as for a conversion, so the tables are paid for as the
  // writer pays for them.
  startUp();
  std::vector<uint8_t> file;
  eot::EOT_Header header;
  if (!readWholeFile(path, file) || !eot::Parser().readHeader(file, header) ||
      !(header.Flags & eot::kFlagCompressed)) {
    std::cerr << "kestrel-dev lzcomp: " << path << " is no compressed EOT file\n";
    return 1;
  }
  const auto start = std::size_t(header.EOTSize - header.FontDataSize);
  std::vector<uint8_t> data(file.begin() + std::ptrdiff_t(start),
                            file.begin() + std::ptrdiff_t(start + header.FontDataSize));
  if (header.Flags & eot::kFlagXor) eot::xorBuffer(data.data(), data.size());
  std::vector<uint8_t> blocks[3];
  try {
    eot::MtxContainer container;
    if (!container.read(data)) throw eot::Exception(eot::Exception::kReadFailed, "no MicroType Express container");
    container.expandRest(blocks[0]);
    container.expandData(blocks[1]);
    container.expandCode(blocks[2]);
  } catch (const eot::Exception& e) {
    e.print();
    return 1;
  }
  // The three blocks compressed again as the writer compresses them, with
  // one coder in turn; only the compression is timed.
  std::size_t bytes = 0;
  const double before = cpuSeconds();
  for (int round = 0; round < repeat; ++round) {
    eot::Lzcomp coder(search);
    bytes = 0;
    for (const auto& block : blocks) {
      std::vector<uint8_t> out;
      coder.compress(block, out);
      bytes += out.size();
    }
  }
  const double cpu = (cpuSeconds() - before) / repeat;
  std::cout << "blocks " << blocks[0].size() + blocks[1].size() + blocks[2].size() << " compressed " << bytes
            << " cpu-ms " << cpu * 1000 << "\n";
  return 0;
}

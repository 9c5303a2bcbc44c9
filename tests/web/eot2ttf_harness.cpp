// eot2ttf_harness IN.eot OUT.ttf: decodes an EOT file with libeot, an
// independent reader the EOT tests check our files against.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libeot/libeot.h>
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: eot2ttf_harness IN.eot OUT.ttf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> eot{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || eot.empty()) return 1;
  EOTMetadata metadata{};
  const EOTError e = EOT2ttf_file(eot.data(), unsigned(eot.size()), &metadata, out);
  std::fclose(out);
  if (e != EOT_SUCCESS && e < EOT_WARN) {
    EOTprintError(e, stderr);
    return 1;
  }
  EOTfreeMetadata(&metadata);
  return 0;
}

#pragma once

// Helpers shared by the sfnt container tests: tiny fonts assembled in
// memory, temporary files and the external checkers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/programlog.h"
#include "sanitizers.h"
#include "testsupport.h"

namespace fonts = testsupport::fonts;

namespace sfnt_fixture {

using testsupport::LogCapture;
using testsupport::codeOf;

inline const char* const kDejaVu = fonts::kDejaVuSans;

using testsupport::get16;
using testsupport::get32;
using testsupport::put16;
using testsupport::put32;
using testsupport::readFile;

// Sum of the big-endian words of the bytes, zero-padded to a multiple of 4.
inline uint32_t wordSum(std::string s) {
  while (s.size() % 4) s += '\0';
  uint32_t sum = 0;
  for (std::size_t i = 0; i < s.size(); i += 4) sum += get32(s, i);
  return sum;
}

// A 54-byte head table: version 1.0, the magic number, unitsPerEm 1000.
inline std::string headBytes(uint32_t checkSumAdjustment = 0) {
  std::string h;
  put32(h, 0x00010000);  // version
  put32(h, 0x00018000);  // fontRevision
  put32(h, checkSumAdjustment);
  put32(h, 0x5F0F3CF5);  // magicNumber
  put16(h, 0x000B);      // flags
  put16(h, 1000);        // unitsPerEm
  h.append(16, '\0');    // created, modified
  for (int v : {0, -200, 900, 800}) put16(h, static_cast<uint16_t>(v));
  put16(h, 0);  // macStyle
  put16(h, 8);  // lowestRecPPEM
  put16(h, 2);  // fontDirectionHint
  put16(h, 0);  // indexToLocFormat
  put16(h, 0);  // glyphDataFormat
  return h;
}

// An sfnt with the given tables, laid out in the given order with padding;
// directory records in the same order (callers choose whether to sort).
inline std::string makeSfnt(const std::vector<std::pair<std::string, std::string>>& tables,
                            uint32_t version = 0x00010000) {
  std::string out;
  put32(out, version);
  put16(out, static_cast<uint32_t>(tables.size()));
  put16(out, 16);
  put16(out, 0);
  put16(out, 0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  std::string data;
  for (const auto& [tag, bytes] : tables) {
    out += tag;
    put32(out, wordSum(bytes));
    put32(out, offset + static_cast<uint32_t>(data.size()));
    put32(out, static_cast<uint32_t>(bytes.size()));
    data += bytes;
    while (data.size() % 4) data += '\0';
  }
  return out + data;
}

// A file in a private temporary folder, removed with the object.
class TempFile {
public:
  explicit TempFile(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel-ot-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  void write(const std::string& bytes) const {
    std::ofstream out(path_, std::ios::binary);
    out << bytes;
  }

private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::string path_;
};

using testsupport::run;

// Runs a Python script given as text (written to a file of its own) with
// the arguments, standard error joined to standard output.
inline std::pair<int, std::string> runPython(const std::string& script, const std::string& args) {
  TempFile file("script.py");
  file.write(script);
  return run("/usr/bin/python3 '" + file.path() + "' " + args + " 2>&1");
}

// A command run as tests/tools/bench.py measures it: its exit status, its
// peak resident set in MB and its standard error. With `threads`, the
// program gets KESTREL_THREADS.
struct Measured {
  int status = -1;
  double peakMb = 0;
  std::string log;
};
inline Measured measure(const std::string& args, const std::string& threads = "") {
  const std::string script = R"PY(
import os, sys
sys.path.insert(0, sys.argv[1])
from bench import measure
env = dict(os.environ)
if sys.argv[2]:
    env["KESTREL_THREADS"] = sys.argv[2]
ok, _, _, peak, err = measure(sys.argv[3:], env)
print(peak)
sys.stdout.write(err)
sys.exit(0 if ok else 1)
)PY";
  const std::string tools = (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools").string();
  auto [status, text] = runPython(script, "'" + tools + "' '" + threads + "' " + args);
  Measured measured;
  measured.status = status;
  const std::size_t line = text.find('\n');
  try {
    measured.peakMb = std::stod(text.substr(0, line)) / 1024;
  } catch (const std::exception&) {
    measured.status = -1;
  }
  measured.log = line == std::string::npos ? text : text.substr(line + 1);
  return measured;
}

// The bytes of a font file, or of every file in a font folder (a UFO).
inline std::uintmax_t inputBytes(const std::string& path) {
  if (!std::filesystem::is_directory(path)) return std::filesystem::file_size(path);
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

// The bytes written for `path`, with the .afm beside a Type 1 font.
inline std::uintmax_t outputBytes(const std::string& path) {
  std::uintmax_t bytes = std::filesystem::file_size(path);
  const std::filesystem::path afm = std::filesystem::path(path).replace_extension(".afm");
  if (std::filesystem::exists(afm)) bytes += std::filesystem::file_size(afm);
  return bytes;
}

// Converts `source` with the kestrel-dev `dev` to every road within the
// bound every input keeps: under 64 MB + 200 x its bytes of memory (the
// peak resident set as bench.py measures it, KESTREL_THREADS `threads`
// when given) and under 200 x its bytes written. Then calls
// check(road, output path, log) for each road. Under AddressSanitizer,
// whose allocator and shadow memory hold far more than the program asks
// for, the memory is not compared; the build without it does.
template <typename Check>
void expectEveryRoadWithinTheBound(const std::string& dev, const std::string& source, Check&& check,
                                   const std::string& threads = "") {
  const std::uintmax_t size = inputBytes(source);
  const double boundMb = 64 + 200.0 * double(size) / (1 << 20);
  for (const std::string road : {"ttf", "otf", "woff", "eot", "svg", "pfb", "pfa"}) {
    SCOPED_TRACE(road);
    TempFile out("bound." + road);
    const Measured conversion = measure("'" + dev + "' convert '" + source + "' '" + out.path() + "'", threads);
    ASSERT_EQ(conversion.status, 0) << conversion.log;
    if (!KESTREL_ASAN) {
      EXPECT_LT(conversion.peakMb, boundMb);
    }
    EXPECT_LT(outputBytes(out.path()), 200 * size);
    check(road, out.path(), conversion.log);
  }
}

// The CPU seconds a kestrel-dev run may take on one thread before the
// system stops it: the bound every input under a megabyte keeps, with room
// for the sanitizers' slower code.
inline constexpr int kCpuCapSeconds = KESTREL_ASAN ? 60 : 10;

// Runs the kestrel-dev `dev` with `args` (quoted for the shell) on one
// thread under the CPU cap, measured as bench.py measures it: it ends well,
// within 64 MB + 200 x `size` bytes of memory (but under AddressSanitizer,
// whose allocator holds far more than the program asks for).
inline Measured expectRunWithinTheBound(const std::string& dev, const std::string& args, std::uintmax_t size) {
  const Measured run =
      measure("prlimit --cpu=" + std::to_string(kCpuCapSeconds) + " '" + dev + "' " + args, "1");
  EXPECT_EQ(run.status, 0) << run.log;
  if (!KESTREL_ASAN) {
    EXPECT_LT(run.peakMb, 64 + 200.0 * double(size) / (1 << 20));
  }
  return run;
}

// The window's list reads `source` as kestrel-dev load does, then every road
// converts it (the first face), each within the bound of CPU and memory and
// writing under 200 x its bytes; check(road, output path, log) checks the
// rest, with road "list" and an empty path for the window's read.
template <typename Check>
void expectTheListAndEveryRoadWithinTheBound(const std::string& dev, const std::string& source, Check&& check) {
  const std::uintmax_t size = inputBytes(source);
  {
    SCOPED_TRACE("list");
    check("list", "", expectRunWithinTheBound(dev, "load '" + source + "'", size).log);
  }
  for (const std::string road : {"ttf", "otf", "woff", "eot", "svg", "pfb", "pfa"}) {
    SCOPED_TRACE(road);
    TempFile out("bound." + road);
    const Measured conversion = expectRunWithinTheBound(dev, "convert '" + source + "' '" + out.path() + "'", size);
    if (conversion.status != 0) continue;
    EXPECT_LT(outputBytes(out.path()), 200 * size);
    check(road, out.path(), conversion.log);
  }
}

// Text for hb-shape: Latin letters and digits for most fonts, then a few
// Greek, symbol, dingbat and CJK characters so that fonts of other
// repertoires still map some of it.
inline const char* const kShapeSample = "Hamburgefonstiv 0123456789 \u0391\u0392\u03b1\u03b2 \u2211\u221a \u2708 \u4e2d";

// hb-shape's glyphs as (glyph id, cluster) pairs; empty when it fails.
inline std::vector<std::pair<long, long>> shape(const std::string& font, const std::string& text, int& status,
                                                std::string& output) {
  std::tie(status, output) =
      run("hb-shape --no-glyph-names --no-positions '" + font + "' '" + text + "' 2>&1");
  std::vector<std::pair<long, long>> glyphs;
  std::string list = output.substr(0, output.find('\n'));
  if (status != 0 || list.size() < 2 || list.front() != '[' || list.back() != ']') return glyphs;
  std::istringstream in(list.substr(1, list.size() - 2));
  for (std::string item; std::getline(in, item, '|');) {
    auto equals = item.find('=');
    if (equals == std::string::npos) return {};
    glyphs.emplace_back(std::stol(item.substr(0, equals)), std::stol(item.substr(equals + 1)));
  }
  return glyphs;
}

// kestrel-dev ft-check --pedantic's glyph faults, glyph names left out so
// that a source without names compares with an output that has them.
inline std::set<std::string> pedanticFaults(const std::string& font) {
  std::set<std::string> faults;
  std::istringstream in(run(std::string(KESTREL_DEV_PATH) + " ft-check --pedantic '" + font + "' 2>&1").second);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("glyph ", 0) != 0) continue;
    auto name = line.find(" (", 6);
    auto space = line.find(' ', 6);
    if (name != std::string::npos && name == space) line.erase(name, line.find(") ", name) + 1 - name);
    faults.insert(line);
  }
  return faults;
}

// The independent checks every font we write must pass: ots-sanitize;
// FreeType loads, hints and renders every glyph (kestrel-dev ft-check), and
// its instruction interpreter, made strict, finds no fault that `source`
// does not have already at the same glyph id; HarfBuzz shapes `sample` with
// no glyph 0 where the source has a glyph (every character when `source`
// is empty).
inline void expectFontLoads(const std::string& out, const std::string& source = "",
                            const std::string& sample = kShapeSample) {
  auto [otsStatus, otsText] = run("ots-sanitize '" + out + "' 2>&1");
  EXPECT_EQ(otsStatus, 0) << "ots-sanitize: " << otsText;
  auto [ftStatus, ftText] = run(std::string(KESTREL_DEV_PATH) + " ft-check '" + out + "' 2>&1");
  EXPECT_EQ(ftStatus, 0) << "FreeType: " << ftText;
  std::set<std::string> outFaults = pedanticFaults(out);
  std::set<std::string> sourceFaults = source.empty() ? std::set<std::string>{} : pedanticFaults(source);
  std::vector<std::string> newFaults;
  std::set_difference(outFaults.begin(), outFaults.end(), sourceFaults.begin(), sourceFaults.end(),
                      std::back_inserter(newFaults));
  for (std::size_t i = 0; i < newFaults.size() && i < 20; ++i)
    ADD_FAILURE() << "FreeType, strict, finds a fault the source does not have: " << newFaults[i];

  int status = 0;
  std::string text;
  auto shaped = shape(out, sample, status, text);
  ASSERT_EQ(status, 0) << "hb-shape: " << text;
  ASSERT_FALSE(shaped.empty()) << "hb-shape: " << text;
  std::set<long> mapped;  // clusters the source gives a real glyph
  if (!source.empty()) {
    int sourceStatus = 0;
    std::string sourceText;
    for (auto [glyph, cluster] : shape(source, sample, sourceStatus, sourceText))
      if (glyph != 0) mapped.insert(cluster);
    ASSERT_FALSE(mapped.empty()) << "the sample touches nothing the source maps: " << sourceText;
  }
  for (auto [glyph, cluster] : shaped)
    if (glyph == 0 && (source.empty() || mapped.count(cluster)))
      ADD_FAILURE() << "hb-shape gives glyph 0 at byte " << cluster << " of the sample: " << text;
}

// A sample of a real font for the layout checks that shape through
// tests/opentype/layout_compare.py: every 10th glyph, and all that its
// strings and `texts` reach through cmap and the lookups, so that they
// shape as on the font; the lookups keep their subtable kinds. The font
// itself under KESTREL_LONG_TESTS=1, and when it is missing (the check
// scripts know whether that fails or skips). Empty when the sample cannot
// be made (a failure is added).
template <class Texts>
std::string layoutSample(const std::string& font, const Texts& texts) {
  if (!std::filesystem::exists(font)) return font;
  std::string reach =
      "office affluent fjord fi fl ffi Small Caps 1/2 3/4 7/8 10/16 0123456789 Quick zero "
      "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0645\u0631\u062d\u0628\u0627 \u0644\u0627 \u0625\u0644\u0647";
  for (const auto& text : texts) reach += std::string(" ") + text;
  std::string why;
  const std::string sample = testsupport::sampleFont(font, 10, {}, &why, reach);
  if (sample.empty()) ADD_FAILURE() << "no sample of " << font << ": " << why;
  return sample;
}

}  // namespace sfnt_fixture

/*
 * Writes the layout tables of one loaded face as XML or as a feature file, and reads such XML back
 * into a font. The two commands share one driver, which parses the options, loads the face, builds
 * the glyph order and hands both to a writer passed in as a function. Output for a file goes to a
 * temporary name first and takes the final name only once everything is written. Status 2 stands
 * for a wrong call and 1 for output that could not be produced, while a failed load passes on its
 * own status.
 */
#include "layout_xml.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <iostream>
#include <vector>

#include "cputime.h"
#include "importsource.h"
#include "layout/fontfeatures.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "layout/xml/layoutxmlwriter.h"
#include "model/font.h"
#include "model/glyph.h"
#include "otcore/exception.h"
#include "otcore/stream.h"
#include "startup.h"

namespace {

// Has the signature that the shared driver takes as its `usage` parameter, so each command shows
// its own text for a wrong option.
int layoutXmlUsage() {
  std::cerr << "usage: kestrel-dev layout-xml FONT [--face N] [--out FILE]\n"
               "  the font's GSUB, GPOS and GDEF as TTX-style XML, as a font written now\n"
               "  would hold them (standard output without --out)\n";
  return 2;
}

int layoutFeaUsage() {
  std::cerr << "usage: kestrel-dev layout-fea FONT [--face N] [--out FILE] [--timing]\n"
               "  the font's GSUB, GPOS and GDEF as one feature file, as a font written now\n"
               "  would hold them (standard output without --out); --timing prints to\n"
               "  standard error the CPU time of reading the binary GSUB and GPOS and of\n"
               "  writing the text\n";
  return 2;
}

// CPU seconds of reading the layout's binary GSUB and GPOS (as written for
// `order`) into a fresh layout.
double binaryReadSeconds(ot_layout::LayoutFea& layout, const ot_layout::GlyphOrder& order) {
  // Slot kind - 1 holds the bytes of one table, which relies on the two kinds being 1 and 2.
  std::string tables[2];
  for (int kind : {ot_layout::kGsub, ot_layout::kGpos}) {
    std::stringstream bytes;
    ot::Stream stream(&bytes);
    // A table that is not written leaves its slot empty, and the timed loop skips it.
    if (layout.writeTable(&stream, kind, order)) tables[kind - 1] = bytes.str();
  }
  // A second layout on the same font takes the read, so the one that is about to be written as
  // text stays as it was loaded.
  ot_layout::LayoutFea fresh(layout.getFont());
  // The clock starts after the tables are written and the fresh layout is built, so neither counts
  // as reading time.
  const double start = cpuSeconds();
  for (int kind : {ot_layout::kGsub, ot_layout::kGpos}) {
    if (tables[kind - 1].empty()) continue;
    std::stringstream bytes(tables[kind - 1]);
    ot::Stream stream(&bytes);
    fresh.readTable(&stream, kind, order);
  }
  return cpuSeconds() - start;
}

using LayoutWriter = std::function<bool(ot_layout::LayoutFea&, std::ostream&, const ot_layout::GlyphOrder&)>;

// Loads a face and writes its layout through `write`, into --out FILE or
// standard output.
int runLayoutDump(int argc, char** argv, const char* command, int (*usage)(), const LayoutWriter& write,
                  bool timingAllowed = false) {
  long face = 0;
  bool timing = false;
  std::string fontPath, outPath;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Where timing is not allowed, the option falls through to the test for a leading dash and
    // ends in the usage text. A --face or --out without a value after it takes the same way.
    if (arg == "--timing" && timingAllowed) {
      timing = true;
    } else if (arg == "--face" && i + 1 < argc) {
      char* end = nullptr;
      face = std::strtol(argv[++i], &end, 10);
      // strtol stops at the first character that is not part of the number: for 2x, `end` points
      // at the x and the call is refused.
      if (!end || *end) return usage();
    } else if (arg == "--out" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (fontPath.empty()) {
      fontPath = arg;
    } else {
      return usage();
    }
  }
  if (fontPath.empty()) return usage();
  startUp();
  // Allocated once and not deleted, so the font, its layout and the glyph pointers taken below
  // remain valid until the process ends.
  static LoadedFace* const held = new LoadedFace;
  if (int status = loadFace(fontPath, face, command, *held); status != 0) return status;
  ku::Font& font = *held->package.font;
  ot_layout::LayoutFea* layout = ku::layout(font.features);
  const std::vector<ku::Glyph*> glyphs(font.glyphs.begin(), font.glyphs.end());
  const ot_layout::GlyphOrder order(glyphs, nullptr);
  // Written beside the target and renamed, so a failure leaves no half
  // document behind.
  const std::string temp = outPath.empty() ? std::string() : outPath + ".tmp";
  std::ofstream file;
  // A failed open is not reported here. The stream keeps its fail state, and the flush test at the
  // end turns it into the message that the file cannot be written.
  if (!temp.empty()) file.open(temp, std::ios::binary);
  std::ostream& out = temp.empty() ? std::cout : file;
  // Two flags tell the outcomes apart: a writer that returns false had no layout to write, while
  // an exception has already printed its own message.
  bool written = false, failed = false;
  try {
    const double readSeconds = timing ? binaryReadSeconds(*layout, order) : 0;
    // Taken after the binary read has been measured, so the two times do not overlap.
    const double start = cpuSeconds();
    written = write(*layout, out, order);
    if (timing)
      std::cerr << "binary GSUB/GPOS read: " << readSeconds << " s cpu; text written: " << (cpuSeconds() - start)
                << " s cpu\n";
  } catch (const ot::Exception& e) {
    failed = true;
    std::cerr << "kestrel-dev: the layout of " << fontPath << " cannot be written (error " << e.code << ")\n";
  }
  if (!written) {
    if (!temp.empty()) std::remove(temp.c_str());
    if (!failed) std::cerr << "kestrel-dev: " << fontPath << " has no layout to write\n";
    return 1;
  }
  if (temp.empty()) return std::cout.flush() ? 0 : 1;
  // The tests run left to right and stop at the first failure: flush, close, then the stream state
  // after closing, and only then the rename. So out.xml.tmp replaces out.xml only when all its
  // bytes were accepted.
  if (!file.flush() || (file.close(), !file) || std::rename(temp.c_str(), outPath.c_str()) != 0) {
    std::remove(temp.c_str());
    std::cerr << "kestrel-dev: cannot write " << outPath << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

// Returns false with a message when the file cannot be opened; otherwise the result is that of the
// XML reader.
bool readLayoutXmlFile(ku::Font& font, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "kestrel-dev: cannot open " << path << '\n';
    return false;
  }
  return ku::readXml(font.features, &in, path);
}

int runLayoutXml(int argc, char** argv) {
  return runLayoutDump(argc, argv, "kestrel-dev layout-xml", layoutXmlUsage,
                       [](ot_layout::LayoutFea& layout, std::ostream& out, const ot_layout::GlyphOrder& order) {
                         return ot_layout::writeLayoutXml(layout, out, order);
                       });
}

int runLayoutFea(int argc, char** argv) {
  return runLayoutDump(argc, argv, "kestrel-dev layout-fea", layoutFeaUsage,
                       [](ot_layout::LayoutFea& layout, std::ostream& out, const ot_layout::GlyphOrder&) {
                         // The feature file writer takes no glyph order, so the lambda leaves that
                         // parameter unnamed. The driver still builds the order, which the
                         // --timing read needs; the `true` below is what allows that option.
                         return layout.writeFeatureFile(out);
                       },
                       true);
}

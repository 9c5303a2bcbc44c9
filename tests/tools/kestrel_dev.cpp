// kestrel-dev: a developer's driver of the font engine, not a user feature.
#include "cff_build.h"
#include "convert.h"
#include "dump_model.h"
#include "dump_sfnt.h"
#include "eot_road.h"
#include "ft_check.h"
#include "tt_hints.h"
#include "ft_compare.h"
#include "layout_xml.h"
#include "load_sources.h"
#include "mac_fork.h"
#include "autohint.h"
#include "outline_tools.h"
#include "remove_overlap.h"
#include "sfnt_to_woff.h"
#include "svg_picture.h"
#include "trace.h"
#include "model/programlog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Returns the exit status 2, so a caller can end with `return usage()`, while a caller that was
// asked for the text can drop the value and return 0.
int usage() {
  // Written to standard error, which keeps standard output for what a command prints. The list is
  // kept by hand and nothing ties it to the comparisons in main(), so a command added there needs
  // its own entry here. Adjacent literals join into one string: each line must end in its own \n,
  // and a continuation line carries its own indent.
  std::cerr << "usage: kestrel-dev <command> [args]\n"
               "commands:\n"
               "  help                 this text\n"
               "  dump-sfnt FILE       table directory and key fields of head, hhea, maxp,\n"
               "                       OS/2, name and post\n"
               "  dump-model PATH [--face N] [--detail]\n"
               "                       what the loader builds from a font file, folder or zip\n"
               "                       archive (--face N: the N-th font read): glyphs, style names and\n"
               "                       metrics, hinting record, kerning, raw tables; --detail\n"
               "                       adds zones, stems, kerning pairs, outlines and hints;\n"
               "                       picture and colour shapes are listed\n"
               "  convert IN OUT       reads a font and writes it (see convert --help)\n"
               "  effect KIND ... -o OUT\n"
               "                       a new font made by an effect (see effect --help)\n"
               "  layout-xml FONT [--face N] [--out FILE]\n"
               "                       GSUB, GPOS and GDEF as TTX-style XML\n"
               "  layout-fea FONT [--face N] [--out FILE]\n"
               "                       GSUB, GPOS and GDEF as one feature file\n"
               "  remove-overlap IN OUT [--face N] [--glyph NAME] [--timing]\n"
               "  autohint FONT [--face N] [--glyph NAME] [--hinter outline|ac] [--zones] [--replace]\n"
               "                       removes the overlaps of every glyph's outline and\n"
               "                       writes OUT as convert does\n"
               "  auto-kern IN OUT [--pairs FILE] [--allow-positive] [--min F] [--print]\n"
               "                       kerns the listed pairs from the glyphs' shapes (see\n"
               "                       auto-kern --help)\n"
               "  match-blend A B OUT [--weight W | --wx X --wy Y]\n"
               "                       blends the glyphs of two fonts by contour matching\n"
               "  load PATH            the faces the loader reads from a file, folder or zip\n"
               "                       archive, with where each is read again from\n"
               "  decode-png FILE...   decodes PNG files as the readers do (a benchmark's baseline)\n"
               "  mac-fork PATH        a Mac file's fork: container, Finder type, resources and\n"
               "                       font family entries\n"
               "  cff-build FONT [--threads N] [--program PATH]\n"
               "                       the CFF builder road's Type 1 program compiled with and\n"
               "                       without subroutines: sizes and times (a benchmark)\n"
               "  svg-picture IN OUT   one SVG picture read and written back through the\n"
               "                       layer writer\n"
               "  sfnt-to-woff IN OUT  wraps an sfnt font as WOFF, its tables unchanged\n"
               "  lzcomp IN.eot [--exhaustive] [--repeat N]\n"
               "                       the MicroType Express blocks of IN compressed again:\n"
               "                       sizes and CPU time (a benchmark)\n"
               "  ft-check [--color-char HEX] [--sizes A-B] [--points GLYPH|* PPEM|A-B] ... FONT\n"
               "                       load a font with FreeType\n"
               "  tt-hints FONT [--glyph NAME]... [--ppem N|A-B] [--programs]\n"
               "                       a .ttf export's TrueType hinting: links, commands and\n"
               "                       instructions per glyph, simulated points, programs\n"
               "  ft-compare [--ppem N] [--limit PERCENT] [--chars HEX,...] [--skip HEX,...] ... SOURCE OUTPUT\n"
               "                       render both fonts' characters with FreeType and name\n"
               "                       the glyphs whose ink differs\n"
               "  shape FONT TEXT [--features tag,...] [--size PX] [--language TAG] [--no-tables]\n"
               "        [--no-prepare] [--print-hb-features]\n"
               "                       lays text out as the preview does, printed like hb-shape\n"
               "  trace IMAGE... [--export | --blur | --step N --tolerance T --corner-angle A\n"
               "        --curve-mode M --no-extremes] [--svg DIR]\n"
               "                       traces PNG or PBM pictures into outlines: contours,\n"
               "                       nodes and area per image, SVG paths on request\n";
  // The same status is used when a sibling program cannot be started, so 2 means that no command
  // ran.
  return 2;
}

// `effect` and `shape` are programs of their own beside this one, run with
// the arguments after the command's name: they link Qt Gui and HarfBuzz,
// which the other commands would otherwise load at every start.
int runSibling(const char* name, int argc, char** argv) {
  // The fallback when the program's own path cannot be read. execv does not search PATH, so a name
  // without a slash is then looked for in the current directory.
  std::string program = name;
  std::vector<char> self(4096);
  // /proc/self/exe links to the running executable wherever it was started from, which argv[0]
  // does not guarantee. readlink reports the length and adds no terminating zero, so the string
  // below is built from n and not from the buffer alone.
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  // readlink gives -1 on failure, and then the bare name stays in use.
  if (n > 0) {
    const std::string path(self.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    // Keeps the slash. For /opt/bin/kestrel-dev the last slash is at index 8, so substr(0, 9)
    // gives /opt/bin/ and the sibling's name is appended to it.
    if (slash != std::string::npos) program = path.substr(0, slash + 1) + program;
  }
  // The first entry is the program's own path, as a started program expects; the siblings' main()
  // skips it by passing argc - 1 and argv + 1. The pointer leads into the buffer of `program`, so
  // that string must not change from here until execv.
  std::vector<char*> args{program.data()};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  // execv takes no count and finds the end of the list by this null pointer.
  args.push_back(nullptr);
  // execv replaces the process image without running destructors or exit handlers, so text still
  // buffered in std::cout would be lost.
  std::cout.flush();
  // Returns only on failure. On success the sibling takes over this process, and its exit status
  // is the one the caller of kestrel-dev sees, so the lines below are the error path alone.
  execv(program.c_str(), args.data());
  std::cerr << "kestrel-dev: cannot run " << program << ": " << std::strerror(errno) << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before argv[1] is read: without a command there is nothing there to compare.
  if (argc < 2) return usage();
  // A std::string, so that == below compares the text and not two pointers.
  std::string cmd = argv[1];
  // Help that was asked for is a success with status 0; the same text after a missing or unknown
  // command ends with 2.
  if (cmd == "help" || cmd == "--help") {
    usage();
    return 0;
  }
  // Each command gets only its own arguments, with its first one at index 0. For `kestrel-dev
  // dump-sfnt a.ttf` argc is 3, so the command sees a count of 1 and a.ttf as argv[0]. What it
  // returns becomes the exit status.
  if (cmd == "dump-sfnt") return dumpSfnt(argc - 2, argv + 2);
  if (cmd == "dump-model") return dumpModel(argc - 2, argv + 2);
  if (cmd == "convert") return runConvert(argc - 2, argv + 2);
  // The program's name comes from a macro that these sources do not define, so the build has to
  // supply it as a string; the same holds for the shape command.
  if (cmd == "effect") return runSibling(KESTREL_DEV_EFFECT, argc - 2, argv + 2);
  if (cmd == "layout-xml") return runLayoutXml(argc - 2, argv + 2);
  if (cmd == "layout-fea") return runLayoutFea(argc - 2, argv + 2);
  if (cmd == "load") return runLoad(argc - 2, argv + 2);
  if (cmd == "decode-png") return runDecodePng(argc - 2, argv + 2);
  if (cmd == "mac-fork") return runMacFork(argc - 2, argv + 2);
  if (cmd == "auto-kern") return runAutoKern(argc - 2, argv + 2);
  if (cmd == "match-blend") return runMatchBlend(argc - 2, argv + 2);
  if (cmd == "remove-overlap") return runRemoveOverlap(argc - 2, argv + 2);
  if (cmd == "autohint") return runAutohint(argc - 2, argv + 2);
  if (cmd == "cff-build") return runCffBuild(argc - 2, argv + 2);
  if (cmd == "eot-sfnt") return runEotSfnt(argc - 2, argv + 2);
  if (cmd == "lzcomp") return runLzcomp(argc - 2, argv + 2);
  if (cmd == "ft-check") return runFtCheck(argc - 2, argv + 2);
  if (cmd == "tt-hints") return runTtHints(argc - 2, argv + 2);
  if (cmd == "ft-compare") return runFtCompare(argc - 2, argv + 2);
  if (cmd == "sfnt-to-woff") return runSfntToWoff(argc - 2, argv + 2);
  if (cmd == "svg-picture") return runSvgPicture(argc - 2, argv + 2);
  if (cmd == "shape") return runSibling(KESTREL_DEV_SHAPE, argc - 2, argv + 2);
  if (cmd == "trace") return runTrace(argc - 2, argv + 2);
  // Reached only when no comparison above matched, since each match returns at once. The message
  // names the word as typed, ahead of the long command list.
  std::cerr << "kestrel-dev: unknown command '" << cmd << "'\n";
  return usage();
}

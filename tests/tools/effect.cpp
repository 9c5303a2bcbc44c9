// kestrel-dev effect: the dispatcher, the shared options and the outline and
// blur kinds.
#include "effect.h"

#include <QGuiApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "convert.h"
#include "effectcore/blureffect.h"
#include "effectcore/outlineeffects.h"
#include "importsource.h"
#include "io/preparefont.h"
#include "model/font.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "startup.h"

namespace {

// Resident memory now, in kB (0 where /proc cannot tell).
long residentKb() {
  // The second field of statm is the resident set, counted in pages. If the file cannot be opened
  // both numbers stay 0, and so does the result.
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  // The page size is brought to kB before multiplying: 4096-byte pages give a factor of 4, so 2500
  // resident pages become 10000 kB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// For --timing: the memory before the first font is read and once every
// input is read and prepared, so that the effect's peak can be set against
// the fonts it was given.
long residentBeforeFonts = -1;
// Overwritten after each successful read, so with several inputs it ends up holding the figure
// taken after the last one. The -1 above marks a starting figure that has not been taken yet.
long residentWithFonts = 0;

// What the dispatcher needs to know of a kind: the command to call with the arguments after the
// kind's name, and the help text printed as it stands. Neither string nor function is owned here,
// so both must last as long as the process.
struct EffectKind {
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Filled before main by the kinds' registrations.
std::map<std::string, EffectKind>& effectKinds() {
  // The map is a local static because registrations in other source files may run before this
  // file's own globals are constructed. The first caller builds it, whichever file that is.
  static std::map<std::string, EffectKind> kinds;
  return kinds;
}

// Returns 2, the status for a malformed command line, so that callers can return the call itself.
// The help branch of runEffect ignores that value.
int effectUsage() {
  std::cerr
      << "usage: kestrel-dev effect KIND ... -o OUT [--face N] [--timing] [--colr] [--sbix] [--svg] [--no-autohint]\n"
         "kinds:\n"
         "  outline IN -o OUT --kind smooth|round|sharp|weight|outline|width|slant|tracking|distort\n"
         "          --value V [--seed N]\n"
         "          one-slider outline effect; V as the dialog's slider (width 50..200, slant\n"
         "          -20..20, tracking -200..250, the others 1..100); distort draws from --seed\n"
         "          (default: the clock)\n"
         "  blur IN -o OUT [--radius 0..100] [--brightness 10..250]\n"
         "          renders, blurs (radius in tenths of a pixel at 150 pixels per em, default\n"
         "          50) and traces every glyph at the brightness threshold (default 128)\n";
  // The texts of outline and blur stand above and their registered usage is empty, so they are
  // passed over here. The map yields the others sorted by name, whatever order they registered in.
  for (const auto& [name, kind] : effectKinds())
    if (name != "outline" && name != "blur") std::cerr << kind.usage;
  std::cerr << "common options:\n"
         "  -o OUT        output, written as convert writes it (.ttf, .otf, .woff, .pfb, ...)\n"
         "  --face N      the N-th font read from each input\n"
         "  --timing      CPU time of the effect on standard error, and the resident\n"
         "                memory (kB) before the fonts are read, with them read, and\n"
         "                at the peak up to the end of the effect\n"
         "  --colr, --sbix, --svg  colour tables of .ttf output, as convert writes them\n"
         "Prints the glyphs made, unmatched and refused. A refused value or input prints\n"
         "why, writes nothing and exits with status 1.\n";
  return 2;
}

// Used when no --seed was given, so two such runs of distort start from different seeds. Pass
// --seed for output that can be repeated.
std::uint64_t clockSeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// kestrel-dev effect outline IN -o OUT --kind K --value V [--seed N]
int runOutlineEffectCommand(int argc, char** argv) {
  EffectOptions options;
  // Naming the two options here makes the parser carry the word after each along unexamined, so a
  // value that looks like a common option is not taken for one.
  if (!parseEffectOptions(argc, argv, options, {"--kind", "--value"})) return 2;
  std::string in, kindWord;
  double value = NAN;
  // A separate flag is needed because "nan" is a number to parseNumber, so a NaN in value cannot
  // stand for a missing option.
  bool haveValue = false;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--kind" && i + 1 < options.rest.size()) {
      kindWord = options.rest[++i];
    } else if (arg == "--value" && i + 1 < options.rest.size()) {
      if (!parseNumber(arg, options.rest[++i], value)) return 2;
      haveValue = true;
    } else if (in.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return effectUsage();
    }
  }
  if (in.empty() || options.out.empty() || kindWord.empty() || !haveValue) return effectUsage();
  // A negative kind means the word is not known. This is settled before the font is read, so a
  // misspelt word costs no loading.
  const int kind = effects::outlineKindFromWord(kindWord);
  if (kind < 0) {
    std::cerr << "kestrel-dev: unknown outline effect '" << kindWord << "'\n";
    return 2;
  }
  const std::optional<ku::Package> font = readEffectFont(in, options.face);
  if (!font) return 1;
  const std::uint64_t seed = options.seed ? *options.seed : clockSeed();
  // The clock starts after loading and is read again before finishEffect is entered, so the
  // reported time leaves out both reading and writing the font.
  const double start = effectCpuSeconds();
  const effects::Result result = effects::applyOutlineEffect(effects::Source(*font), kind, value, seed);
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// kestrel-dev effect blur IN -o OUT [--radius 0..100] [--brightness 10..250]
int runBlurEffectCommand(int argc, char** argv) {
  EffectOptions options;
  if (!parseEffectOptions(argc, argv, options, {"--radius", "--brightness"})) return 2;
  std::string in;
  double radius = 50;
  double brightness = 128;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& arg = options.rest[i];
    if (arg == "--radius" && i + 1 < options.rest.size()) {
      if (!parseNumber(arg, options.rest[++i], radius)) return 2;
    } else if (arg == "--brightness" && i + 1 < options.rest.size()) {
      if (!parseNumber(arg, options.rest[++i], brightness)) return 2;
    } else if (in.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return effectUsage();
    }
  }
  if (in.empty() || options.out.empty()) return effectUsage();
  // The sliders' ranges; the engine bounds the pixel radius itself.
  if (!(radius >= 0 && radius <= 100)) {
    std::cerr << "kestrel-dev: refused: blur radius " << radius << " is outside 0..100\n";
    return 1;
  }
  // Both range tests are written as a negated "inside" test because every comparison with NaN is
  // false. A NaN, which parseNumber lets through, is therefore refused here instead of reaching
  // the cast to int below.
  if (!(brightness >= 10 && brightness <= 250)) {
    std::cerr << "kestrel-dev: refused: brightness " << brightness << " is outside 10..250\n";
    return 1;
  }
  const std::optional<ku::Package> font = readEffectFont(in, options.face);
  if (!font) return 1;
  const double start = effectCpuSeconds();
  // The default radius of 50 becomes 5 pixels. The brightness loses any fraction, so 128.9 is used
  // as 128.
  const effects::Result result =
      effects::applyBlurEffect(effects::Source(*font), radius * 0.1, static_cast<int>(brightness));
  return finishEffect(result, options, effectCpuSeconds() - start);
}

// Constructing these objects is what makes the kinds known; nothing refers to them afterwards. The
// usage must be an empty string, not null, since the type of the field is printed directly for
// other kinds.
const EffectKindRegistration kOutline{"outline", runOutlineEffectCommand, ""};
const EffectKindRegistration kBlur{"blur", runBlurEffectCommand, ""};

}  // namespace

EffectKindRegistration::EffectKindRegistration(const char* name, int (*run)(int argc, char** argv),
                                               const char* usage) {
  // Assigning through the name means that a second registration under the same name replaces the
  // first without a message, so names must be unique across the kinds' files.
  effectKinds()[name] = EffectKind{run, usage};
}

// Counts the time of all threads of the process, so work spread over several threads can add up to
// more than the elapsed time. Only differences between two calls are used.
double effectCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int refuse(const std::string& why) {
  std::cerr << "kestrel-dev: refused: " << why << '\n';
  return 1;
}

// strtod leaves end at the first character it did not use, so "12px" stops at the p and is
// rejected. Empty text also ends at the terminator and needs its own test. The value is
// overwritten even on failure, so callers must not go on with it.
bool parseNumber(const std::string& option, const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end) {
    std::cerr << "kestrel-dev: " << option << " wants a number, not '" << text << "'\n";
    return false;
  }
  return true;
}

bool parseEffectOptions(int argc, char** argv, EffectOptions& options,
                        const std::vector<std::string>& optionsWithValue) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it again. Here arg is
    // a copy made before the move, which keeps the option's own name in the message.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "kestrel-dev: " << arg << " wants a value\n";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-o") {
      if (!value(options.out)) return false;
    } else if (arg == "--face") {
      if (!value(text)) return false;
      char* end = nullptr;
      // Parsing stops at the first character that is not a digit, so "3x" leaves end on the x and
      // is refused, as are empty text and negative numbers.
      options.face = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || options.face < 0) {
        std::cerr << "kestrel-dev: --face wants a face number, not '" << text << "'\n";
        return false;
      }
    } else if (arg == "--seed") {
      if (!value(text)) return false;
      char* end = nullptr;
      const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
      // strtoull accepts a minus sign and wraps the number round, so "-1" would become
      // 18446744073709551615. A leading minus is therefore refused by its character.
      if (text.empty() || *end || text[0] == '-') {
        std::cerr << "kestrel-dev: --seed wants a number, not '" << text << "'\n";
        return false;
      }
      // Being optional, the field tells an explicit seed of 0 from no seed, which the clock
      // replaces.
      options.seed = seed;
    } else if (arg == "--timing") {
      options.timing = true;
    } else if (arg == "--colr") {
      options.colr = true;
    } else if (arg == "--sbix") {
      options.sbix = true;
    } else if (arg == "--svg") {
      options.svg = true;
    } else if (arg == "--no-autohint") {
      options.noAutohint = true;
    } else {
      // Unknown words are no error at this point; the kind's own loop judges them. An option with
      // a value that comes last is stored alone, and that loop then finds no word after it and
      // reports the usage.
      options.rest.push_back(arg);
      for (const std::string& withValue : optionsWithValue)
        if (arg == withValue && i + 1 < argc) options.rest.push_back(argv[++i]);
    }
  }
  return true;
}

std::optional<ku::Package> readEffectFont(const std::string& path, long face) {
  // Taken on the first call alone, since later calls already have fonts in memory.
  if (residentBeforeFonts < 0) residentBeforeFonts = residentKb();
  // The models live until the process ends (see convert).
  static auto* const held = new std::vector<std::unique_ptr<LoadedFace>>;
  // Holding pointers keeps each LoadedFace at its address while the vector grows, so anything
  // referring to an earlier face stays valid when the next is read. The vector itself is not
  // destroyed at exit.
  held->push_back(std::make_unique<LoadedFace>());
  LoadedFace& loaded = *held->back();
  if (loadFace(path, face, "kestrel-dev", loaded) != 0) return std::nullopt;
  io::ImportOptions options;
  io::prepareFont(&loaded.package, &options);
  // Measured after preparation, so what prepareFont allocates counts towards the inputs and not
  // the effect.
  residentWithFonts = residentKb();
  return loaded.package;
}

int finishEffect(const effects::Result& result, const EffectOptions& options, double cpuSeconds) {
  // Done before the refusal test, so a refused effect is timed too, and before anything is
  // written, so the peak does not include the export. Linux gives ru_maxrss in kB, the unit of the
  // other two figures.
  if (options.timing) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "effect-cpu-ms " << cpuSeconds * 1000 << "\neffect-rss-kb before-fonts " << residentBeforeFonts
              << " with-fonts " << residentWithFonts << " peak " << usage.ru_maxrss << '\n';
  }
  if (!result) {
    std::cerr << "kestrel-dev: refused: " << result.refusal << '\n';
    return 1;
  }
  std::cout << "made " << result.made << "\nunmatched " << result.unmatched << "\nrefused " << result.refused
            << '\n';
  if (result.stopped) std::cout << "stopped\n";
  ku::Package package = *result.package;
  // Without a dot the search gives npos, which min turns into the length, so substr yields an
  // empty extension instead of throwing. For "A.TTF" this gives ".TTF", lowered below.
  std::string ext = options.out.substr(std::min(options.out.size(), options.out.find_last_of('.')));
  // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
  // outside ASCII can be where char is signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool type1 = ext == ".pfb" || ext == ".pfa";
  const bool svgOut = ext == ".svg";
  if (ext != ".ttf" && ext != ".otf" && ext != ".woff" && !type1 && ext != ".eot" && !svgOut) {
    std::cerr << "kestrel-dev: cannot tell the output format of " << options.out << '\n';
    return 1;
  }
  ku::Options::OpenType writeOptions = ot::optionsForProfile(ext == ".otf", package.font->sourceKind);
  writeOptions.sbix = options.sbix;
  writeOptions.colr = options.colr;
  writeOptions.svg = options.svg;
  // The flag can only switch hinting off; without it the profile's own setting stands.
  if (options.noAutohint) writeOptions.ttAutohint = false;
  // Type 1 and SVG output skip this step, which readies the style for the OpenType formats.
  if (!type1 && !svgOut) ot::prepareStyleForExport(*package.style);
  t1::Type1Hinting type1Hinting;
  type1Hinting.autohint = !options.noAutohint;
  if (!writeByExtension(package, options.out, writeOptions, {}, &type1Hinting)) {
    std::cerr << "kestrel-dev: writing " << options.out << " failed\n";
    return 1;
  }
  return 0;
}

int runEffect(int argc, char** argv) {
  if (argc < 1) return effectUsage();
  const std::string kind = argv[0];
  // Asking for help prints the same text as an error but exits with 0.
  if (kind == "--help" || kind == "help") {
    effectUsage();
    return 0;
  }
  const auto found = effectKinds().find(kind);
  if (found != effectKinds().end()) {
    // Reached once the kind is known, so help and misspelt kinds do not start Qt.
    startUp();
    ot::toolId = ot::applicationToolId();
    // Rendering (blur, overlay) paints with Qt Gui; without a display it
    // runs on the offscreen platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv, so these must outlive it and are static.
    // They are made up here so that Qt does not pick options out of the tool's own arguments. The
    // platform variable is set before this because the constructor reads it; a value already in
    // the environment wins.
    static int appArgc = 1;
    static char appName[] = "kestrel-dev";
    static char* appArgv[] = {appName, nullptr};
    static auto* const app = new QGuiApplication(appArgc, appArgv);
    (void)app;
    return found->second.run(argc - 1, argv + 1);
  }
  std::cerr << "kestrel-dev: unknown effect '" << kind << "'\n";
  return effectUsage();
}

#pragma once

// Small helpers every test suite shares.

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/programlog.h"
#include "oracles.h"
#include "otcore/exception.h"

// A test that needs a Debian font ends where the font is missing (see
// oracles.h).
#define KESTREL_REQUIRE_FONT(path)                             \
  do {                                                         \
    if (!std::filesystem::exists(path)) KESTREL_MISSING(path); \
  } while (0)

// Ends the test where the shell command that checks for some tools fails.
#define KESTREL_REQUIRE_TOOLS(check, what)                         \
  do {                                                             \
    if (testsupport::run(check).first != 0) KESTREL_MISSING(what); \
  } while (0)

// The X server and its tools (xvfb-run, xdotool, import).
#define KESTREL_REQUIRE_XVFB() \
  KESTREL_REQUIRE_TOOLS("command -v xvfb-run && command -v xdotool && command -v import", "xvfb-run, xdotool or import")

namespace testsupport {

// Points programLog at a string while it lives.
class LogCapture {
public:
  LogCapture() : saved_(programLog) { programLog = &log_; }
  ~LogCapture() { programLog = saved_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return log_.str(); }
  std::size_t size() const { return log_.str().size(); }

private:
  std::ostringstream log_;
  std::ostream* saved_;
};

// The code of the ot::Exception the action throws; 0 when it throws none.
template <typename F>
int codeOf(F&& action) {
  try {
    action();
  } catch (const ot::Exception& e) {
    return e.code;
  }
  return 0;
}

// --- bytes -------------------------------------------------------------------
// Fixtures are big-endian byte strings: appended field by field, patched in
// place, read back. Reads and patches past the end give 0 and do nothing, so
// damage tests can aim anywhere.

inline void put8(std::string& s, uint32_t v) { s += static_cast<char>(v & 0xFF); }
inline void put16(std::string& s, uint32_t v) {
  put8(s, v >> 8);
  put8(s, v);
}
inline void put24(std::string& s, uint32_t v) {
  put8(s, v >> 16);
  put16(s, v & 0xFFFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
// A four-character tag; shorter text is padded with spaces.
inline void putTag(std::string& s, std::string_view tag) {
  for (std::size_t i = 0; i < 4; ++i) s += i < tag.size() ? tag[i] : ' ';
}

inline uint32_t get8(const std::string& s, std::size_t at) { return at < s.size() ? uint8_t(s[at]) : 0; }
inline uint32_t get16(const std::string& s, std::size_t at) {
  if (at + 2 > s.size()) return 0;
  return (get8(s, at) << 8) | get8(s, at + 1);
}
inline uint32_t get32(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) return 0;
  return (get16(s, at) << 16) | get16(s, at + 2);
}
inline void set16(std::string& s, std::size_t at, uint32_t v) {
  if (at + 2 > s.size()) return;
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
inline void set32(std::string& s, std::size_t at, uint32_t v) {
  if (at + 4 > s.size()) return;
  set16(s, at, v >> 16);
  set16(s, at + 2, v & 0xFFFF);
}

// Whole lists at once: be({0x0001, 0x0000}, 2), u16({...}), u32({...}).
inline std::string be(std::initializer_list<int64_t> values, int width) {
  std::string s;
  for (int64_t v : values)
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  return s;
}
inline std::string u8(std::initializer_list<int64_t> values) { return be(values, 1); }
inline std::string u16(std::initializer_list<int64_t> values) { return be(values, 2); }
inline std::string u32(std::initializer_list<int64_t> values) { return be(values, 4); }

// Seeded byte damage for the mutation tests: `flips` bytes of `bytes`
// between `from` and the end replaced by numbers drawn from `seed`, the
// same on every run. KESTREL_ROBUSTNESS_ROUNDS multiplies the cases a
// mutation test runs (1 by default; more for long runs outside CI).
inline int mutationRounds() {
  const char* text = std::getenv("KESTREL_ROBUSTNESS_ROUNDS");
  const long rounds = text ? std::strtol(text, nullptr, 10) : 1;
  return rounds < 1 ? 1 : static_cast<int>(rounds);
}
inline std::string mutated(std::string bytes, uint64_t seed, std::size_t from = 0, int flips = 4) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  auto next = [&] {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  };
  if (bytes.size() <= from) return bytes;
  const int n = 1 + static_cast<int>(next() % static_cast<uint64_t>(flips));
  for (int i = 0; i < n; ++i) {
    const std::size_t at = from + next() % (bytes.size() - from);
    const uint64_t kind = next() % 4;
    bytes[at] = kind == 0 ? '\xFF' : kind == 1 ? '\0' : static_cast<char>(next());
  }
  return bytes;
}

// Runs a shell command; its exit status (-1 when it did not exit) and what
// it wrote to standard output.
inline std::pair<int, std::string> run(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, text};
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `length` bytes at `at` of an sfnt file's table `tag` (in the first face
// of a collection); empty when there is no such table. For tests that only
// need a number, without reading the font.
inline std::string sfntTableBytes(const std::string& path, std::string_view tag, std::size_t at, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string s(12, '\0');
  in.read(s.data(), 12);
  std::size_t base = 0;
  if (s.compare(0, 4, "ttcf") == 0) {
    in.seekg(12);
    std::string first(4, '\0');
    in.read(first.data(), 4);
    base = get32(first, 0);
    in.seekg(static_cast<std::streamoff>(base));
    in.read(s.data(), 12);
  }
  const uint32_t tables = get16(s, 4);
  std::string directory(16 * tables, '\0');
  in.read(directory.data(), static_cast<std::streamsize>(directory.size()));
  for (uint32_t i = 0; i < tables; ++i) {
    if (directory.compare(16 * i, 4, tag) != 0) continue;
    std::string bytes(length, '\0');
    in.seekg(static_cast<std::streamoff>(get32(directory, 16 * i + 8) + at));
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    return in ? bytes : std::string();
  }
  return {};
}

// The unitsPerEm of an sfnt file's 'head' table; 0 when there is none.
inline int sfntUnitsPerEm(const std::string& path) {
  const std::string bytes = sfntTableBytes(path, "head", 18, 2);
  return bytes.empty() ? 0 : static_cast<int>(get16(bytes, 0));
}

// The glyph count of an sfnt file's 'maxp' table; 0 when there is none.
inline int sfntGlyphCount(const std::string& path) {
  const std::string bytes = sfntTableBytes(path, "maxp", 4, 2);
  return bytes.empty() ? 0 : static_cast<int>(get16(bytes, 0));
}

// --- long runs ---------------------------------------------------------------
// KESTREL_LONG_TESTS=1 (outside CI): tests that sweep whole real fonts or
// families run them whole; by default they take a sample that keeps one
// glyph or font of each kind they found faults in.
inline bool longTests() {
  const char* text = std::getenv("KESTREL_LONG_TESTS");
  return text && *text && std::string(text) != "0";
}

// A parameterised test's cases: all of them under KESTREL_LONG_TESTS=1,
// else those `always` keeps (one font of each kind the sweep covers).
template <class Range, class Keep>
auto longOrSome(const Range& cases, Keep always) {
  std::vector<std::decay_t<decltype(*std::begin(cases))>> kept;
  for (const auto& c : cases)
    if (longTests() || always(c)) kept.push_back(c);
  return kept;
}

// A folder of the test process's own, removed when the process ends: for
// what the tests of a suite make once and share.
inline const std::filesystem::path& processFolder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kestrel-tests-" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder folder;
  return folder.path;
}

// While it lives, the desktop has no browser or launcher for the process to
// start: PATH names an empty folder and BROWSER and DEFAULT_BROWSER are
// unset, as on a machine with neither installed.
class NoBrowser {
 public:
  NoBrowser() {
    const std::filesystem::path empty = processFolder() / "no-programs";
    std::filesystem::create_directories(empty);
    for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("PATH", empty.c_str(), 1);
  }
  ~NoBrowser() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  NoBrowser(const NoBrowser&) = delete;
  NoBrowser& operator=(const NoBrowser&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A sample of a real font, made by tests/tools/sample_font.py (fontTools):
// every `every`-th glyph and the named ones (`glyphs`: NAME,NAME,...), with
// their components, glyph names and tables. Under KESTREL_LONG_TESTS=1 the
// font itself. Empty when the sample could not be made; `why` then holds
// the script's words. `reach` (a text) adds the glyphs its characters reach
// through cmap and the layout lookups, so that shaping it on the sample
// shapes it as on the font.
// Tests run in many processes (one per test, or one per batch), so a
// sample is kept for the next ones beside kestrel-dev in the build tree,
// named by what it is made of (font and script, their sizes and times, the
// arguments); it is written
// under a name of the process's own and renamed into place whole.
inline std::string sampleFont(const std::string& source, int every, const std::string& glyphs = {},
                              std::string* why = nullptr, const std::string& reach = {}) {
  namespace fs = std::filesystem;
  if (longTests()) return source;
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string key = source + "|" + std::to_string(every) + "|" + glyphs + "|" + reach;
  if (auto found = made.find(key); found != made.end()) return found->second;
  const std::string script = (fs::path(__FILE__).parent_path() / "tools" / "sample_font.py").string();
#ifdef KESTREL_DEV_PATH
  const fs::path folder = fs::path(KESTREL_DEV_PATH).parent_path() / "font-samples";
#else
  const fs::path folder = processFolder();
#endif
  std::error_code error;
  fs::create_directories(folder, error);
  std::string madeOf = key;
  for (const std::string& file : {source, script})
    madeOf += "|" + std::to_string(fs::file_size(file, error)) + "|" +
               std::to_string(fs::last_write_time(file, error).time_since_epoch().count());
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : madeOf) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  const std::string extension = fs::path(source).extension().string();
  const std::string out = (folder / (name + extension)).string();
  if (!fs::exists(out, error)) {
    const std::string part = (folder / (std::string(name) + "." + std::to_string(getpid()) + ".part" + extension)).string();
    auto [status, text] = run("/usr/bin/python3 '" + script + "' '" + source + "' '" + part + "' --every " +
                              std::to_string(every) + (glyphs.empty() ? "" : " --glyphs '" + glyphs + "'") +
                              (reach.empty() ? "" : " --text '" + reach + "'") + " 2>&1");
    if (status != 0) {
      fs::remove(part, error);
      if (why) *why = text;
      return {};
    }
    fs::rename(part, out, error);
    if (error) {
      if (why) *why = "cannot keep the sample " + out + ": " + error.message();
      return {};
    }
  }
  made[key] = out;
  return out;
}

// --- real fonts --------------------------------------------------------------
// From the Debian font packages scripts/install-deps.sh installs.
namespace fonts {

inline constexpr const char* kFolder = "/usr/share/fonts";
inline constexpr const char* kUrwFolder = "/usr/share/fonts/opentype/urw-base35";

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansExtraLight = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
// Kerning only in a 'kern' table.
inline constexpr const char* kDejaVuSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
inline constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
// Kerning only in a 'kern' table until the test takes it out of GPOS.
inline constexpr const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
inline constexpr const char* kLiberationSansNarrowBold =
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf";
inline constexpr const char* kLato = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
inline constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";  // MATH
// A collection; face 0 has vertical metrics, VORG and variation sequences.
inline constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Its 'size' feature names ID 256.
inline constexpr const char* kLmRoman = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";
inline constexpr const char* kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
// Embedded bitmaps only, with an empty 'glyf'.
inline constexpr const char* kTerminusBitmaps = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
inline constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";  // a collection of three faces
inline constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// 6 897 TrueType glyphs without programs: 2.6 MB of glyph data (fonts-noto-core).
inline constexpr const char* kNotoSerifTangut = "/usr/share/fonts/truetype/noto/NotoSerifTangut-Regular.ttf";
// COLR/CPAL colour layers (fonts-hosny-amiri).
inline constexpr const char* kAmiriQuranColored = "/usr/share/fonts/opentype/fonts-hosny-amiri/AmiriQuranColored.ttf";
inline constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// Serifs whose stems stand a unit or two apart (fonts-urw-base35).
inline constexpr const char* kP052 = "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf";
inline constexpr const char* kStandardSymbols = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";
inline constexpr const char* kUrwGothic = "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf";
inline constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
// Rich GSUB: single, alternate and ligature lookups (liga, smcp, onum,
// frac); CFF outlines.
inline constexpr const char* kTexGyreTermes = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf";
inline constexpr const char* kTexGyrePagella = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-regular.otf";
inline constexpr const char* kTexGyreHeros = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf";
// fonts-noto-core: mark attachment, Indic, N'Ko and Nastaliq layout.
inline constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline constexpr const char* kNotoSansDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
inline constexpr const char* kNotoSansNKo = "/usr/share/fonts/truetype/noto/NotoSansNKo-Regular.ttf";
inline constexpr const char* kNotoNastaliqUrdu = "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf";
// The Type 1 source of TeX Gyre Termes with its metrics and feature file.
inline constexpr const char* kTexGyreTermesPfb = "/usr/share/texmf/fonts/type1/public/tex-gyre/qtmr.pfb";
inline constexpr const char* kTexGyreTermesAfm = "/usr/share/texmf/fonts/afm/public/tex-gyre/qtmr.afm";
inline constexpr const char* kTexGyreTermesFea = "/usr/share/texmf/doc/fonts/tex-gyre/qtmr.fea";
// GSUB with chained contextual lookups, GDEF with glyph classes; CFF.
inline constexpr const char* kLinLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";
// Arabic: contextual lookups, mark filtering, cursive attachment.
inline constexpr const char* kUnifont = "/usr/share/fonts/opentype/unifont/unifont.otf";
inline constexpr const char* kInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
inline constexpr const char* kKarlaVariableItalic = "/usr/share/fonts/truetype/karla-variable/Karla-Italic[wght].ttf";
inline constexpr const char* kGlyphiconsEot = "/usr/share/fonts-glyphicons/glyphicons-halflings-regular.eot";
// A TrueType font with hdmx and VDMX tables.
inline constexpr const char* kKarlaTamilInclined =
    "/usr/share/fonts/truetype/karlatamilinclined/KarlaTamilInclined-Regular.ttf";
// A 'kern' table beside a GPOS without a kern feature.
inline constexpr const char* kKarlaTamilUpright =
    "/usr/share/fonts/truetype/karlatamilupright/KarlaTamilUpright-Regular.ttf";
// GPOS kerning, no 'kern' table.
inline constexpr const char* kNotoSansTamil = "/usr/share/fonts/truetype/noto/NotoSansTamil-Regular.ttf";
// Web fonts and their sfnt sources from the same packages.
inline constexpr const char* kFontAwesome = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf";
inline constexpr const char* kFontAwesomeWoff = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.woff";
inline constexpr const char* kFontAwesomeSvg = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.svg";
inline constexpr const char* kGlyphicons = "/usr/share/fonts-glyphicons/glyphicons-halflings-regular.ttf";
inline constexpr const char* kGlyphiconsWoff = "/usr/share/fonts-glyphicons/glyphicons-halflings-regular.woff";
inline constexpr const char* kMathJaxMain = "/usr/share/javascript/mathjax/fonts/HTML-CSS/TeX/otf/MathJax_Main-Regular.otf";
inline constexpr const char* kMathJaxMainWoff =
    "/usr/share/javascript/mathjax/fonts/HTML-CSS/TeX/woff/MathJax_Main-Regular.woff";
// Type 1 fonts: the URW base 35 as PFB (no metrics beside it) and as clear
// text with a binary eexec part (an .afm beside it); a TeX Gyre font with
// hint replacement, its .afm in another folder.
inline constexpr const char* kNimbusSansPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
inline constexpr const char* kUrwType1Folder = "/usr/share/fonts/type1/urw-base35";
inline constexpr const char* kNimbusSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline constexpr const char* kNimbusSansAfm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
inline constexpr const char* kTexGyreHerosPfb = "/usr/share/texmf/fonts/type1/public/tex-gyre/qhvr.pfb";
inline constexpr const char* kTexGyreHerosAfm = "/usr/share/texmf/fonts/afm/public/tex-gyre/qhvr.afm";
// A box that disagrees with its side bearing (culmus).
inline constexpr const char* kFrankRuehlMedium = "/usr/share/fonts/truetype/culmus/FrankRuehlCLM-Medium.ttf";
// Glyph boxes wider than their points (fonts-liberation2).
inline constexpr const char* kLiberationMonoBold = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";

}  // namespace fonts

}  // namespace testsupport

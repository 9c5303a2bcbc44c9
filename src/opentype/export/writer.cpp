#include "opentype/export/writer.h"


#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/kerningmap.h"
#include "layout/layoutassertexception.h"
#include "layout/layoutfea.h"
#include "layout/scripttags.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/loggednames.h"
#include "model/namehelpers.h"
#include "model/nametable.h"
#include "model/numbers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/cff/cffimpl.h"
#include "opentype/cff/tcff.h"
#include "otcore/exception.h"
#include "otcore/fixed.h"
#include "otcore/reader.h"
#include "opentype/export/colourexport.h"
#include "opentype/export/sourcetables.h"
#include "opentype/export/staticlayout.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/tables/tcmap.h"
#include "opentype/tables/tgasp.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tkern.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/codepages.h"
#include "opentype/tables/tos2.h"
#include "opentype/tables/tpost.h"
#include "opentype/export/tthinting.h"
#include "opentype/export/ttoutline.h"
#include "outline/tracer.h"
#include "postscript/picturetrace.h"

namespace ot {

std::string toolId = "MWKU-1.0.1";

namespace {

// Fonts above this many glyphs get 'post' 3.0: glyph names are left out.
constexpr std::size_t kMaxNamedGlyphs = 5000;
// Average node and closed-contour counts per glyph above which outlines
// are too complex for PostScript hint generation.
constexpr double kComplexNodes = 300.0;
constexpr double kComplexContours = 30.0;
// The pixel size up to which default gasp ranges ask for grid-fitting.
constexpr uint16_t kDefaultGaspThreshold = 14;

constexpr const char* kNoCffWriter =
    "Error: OpenType PS (.otf) output is not available: this build has no 'CFF ' table writer";

using ku::low16;
double rounded(double x) { return ku::roundHalfAway(x); }
int16_t roundedShort(double x) { return static_cast<int16_t>(low16(rounded(x))); }
int16_t truncatedShort(double x) { return static_cast<int16_t>(low16(std::trunc(x))); }
// A weight or width class from a metric value, inside the 16-bit field.
int roundedClass(double x) { return ku::clampTo<uint16_t>(rounded(x)); }

// The version text as "%f" reads it (leading blanks, an optional sign, the
// longest number); 1.0 when the text does not start with a number. Parsed
// without the C library's locale, so a comma locale does not change it.
double versionNumber(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  if (p < end && *p == '+') ++p;
  double value = 0;
  auto result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value)) return 1.0;
  return static_cast<float>(value);
}

// A 16.16 word; values outside its range are held at its ends.
uint32_t fixedWord(double x) {
  if (std::isnan(x)) return 0;
  return Fixed(std::clamp(x, -32768.0, 32767.0)).value;
}

template <class T>
T* newTable(FontFile& file, const char* tag) {
  T* table = dynamic_cast<T*>(file.newTable(Tag(tag)));
  // Every class used here registers itself with the factory; a plain table
  // would mean the class was left out of the build.
  if (!table) throw Exception(Exception::kNoFontFile);
  return table;
}

// A table the writer made itself; its absence is a fault of the build,
// like a class missing from the factory.
template <class T>
T& table(FontFile& file, const char* tag) {
  return file.require<T>(Tag(tag), Exception::kNoFontFile);
}

// Whether a raw GSUB or GPOS table's feature list names a feature of this
// tag; a list that cannot be followed names none.
bool hasFeatureTag(const std::string& table, const Tag& tag) {
  const Reader in{std::string_view(table)};
  if (!in.hasAt(6, 2)) return false;
  const std::size_t list = in.u16At(6);
  if (!list || !in.hasAt(list, 2)) return false;
  const std::size_t count = in.u16At(list);
  if (!in.hasAt(list + 2, 6 * count)) return false;
  Reader records = in.at(list + 2);
  for (std::size_t i = 0; i < count; ++i, records.skip(2))
    if (records.tag() == tag) return true;
  return false;
}

void logLayoutException(const char* lead, const LayoutAssertException& e) {
  logLine(e.logText(lead));
}

// Tables without which a file is not a usable font: losing one while the
// file is written (the container leaves out tables that fail) means the
// export failed. Outline tables first: their loss takes others with them.
bool lostRequiredTable(FontFile& file, const std::set<std::string>& before) {
  std::vector<std::string> required;
  if (file.outlineKind == FontFile::kCff)
    required = {"CFF "};
  else
    required = {"glyf", "loca"};
  for (const char* tag : {"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "name", "post"}) required.push_back(tag);
  for (const std::string& tag : required) {
    if (before.count(tag) && !file.getTable(Tag(tag))) {
      logLine("Error: the '" + tag + "' table could not be written");
      return true;
    }
  }
  return false;
}

bool sourceHasTable(const ku::Font& font, const char* tag) {
  return std::find(font.sourceTables.begin(), font.sourceTables.end(), tag) != font.sourceTables.end();
}

// Systems refuse fonts whose em lies outside 16 to 16384 units (a damaged
// head gives such values): no such font is written.
bool unitsPerEmUsable(double unitsPerEm) {
  const double units = rounded(unitsPerEm);
  if (units >= 16 && units <= 16384) return true;
  logLine("Error: units per em of " + ku::numberText(units) +
          " lie outside 16 to 16384; the font is not written");
  return false;
}

// Why a font of `count` glyphs is not written.
std::string tooManyGlyphs(std::size_t count) {
  return "the font has " + std::to_string(count) + " glyphs; an OpenType font numbers at most " +
         std::to_string(ku::Font::kMaxSfntGlyphs);
}

bool hasGlyphBesideNotdef(const ku::Font& font) {
  return std::any_of(font.glyphs.begin(), font.glyphs.end(),
                     [](const ku::Glyph* glyph) { return glyph && glyph->name != ".notdef"; });
}

// Glyph 0 is what a renderer draws for every character the font lacks, and
// no character can reach it: the font's .notdef goes there, as CFF output
// puts it, wherever the source kept it (a Type 1 program's CharStrings
// often begin with "A" or "space"). A font without one (or with no glyphs
// at all: a damaged source, or everything deleted) gets an empty .notdef
// rather than giving up a real glyph or writing tables no reader accepts.
void putNotdefFirst(std::vector<ku::Glyph*>& glyphs, double unitsPerEm) {
  auto isNotdef = [](const ku::Glyph* g) { return g && g->name == ".notdef"; };
  auto found = std::find_if(glyphs.begin(), glyphs.end(), isNotdef);
  if (found != glyphs.end()) {
    std::rotate(glyphs.begin(), found, found + 1);
    return;
  }
  auto* notdef = new ku::Glyph();
  notdef->name = ".notdef";
  notdef->advance.x = unitsPerEm / 2;
  glyphs.insert(glyphs.begin(), notdef);
  logLine(glyphs.size() == 1 ? "OpenType export: the font has no glyphs; an empty .notdef is written"
                             : "OpenType export: the font has no .notdef; an empty one is written as glyph 0");
}

std::set<std::string> tagsOf(const FontFile& file) {
  std::set<std::string> tags;
  for (const auto& t : file.tables) tags.insert(t->tag.str());
  return tags;
}

}  // namespace

// --- construction -------------------------------------------------------------

Writer::Writer(ku::Font* font, ku::Style* style, std::iostream* output, ProgressCallback progress)
    : font(font), style(style), output(output), progress(std::move(progress)) {}

Writer::~Writer() = default;

bool Writer::ready() const { return font && style && output && output->good(); }

bool Writer::canWriteCff() { return true; }

// --- write ---------------------------------------------------------------------

bool Writer::write(const ku::Options::OpenType& exportOptions) {
  options = exportOptions;
  if (!ready()) return false;
  if (options.cff && !canWriteCff()) {
    logLine(kNoCffWriter);
    return false;
  }
  if (!unitsPerEmUsable(style->metrics.unitsPerEm)) return false;
  // An 'sbix' or 'SVG ' table carries the pictures themselves.
  if (!options.sbix && !options.svg && ps::picturesDrawNothing({font->glyphs.begin(), font->glyphs.end()})) {
    ps::logNothingDrawn();
    return false;
  }
  if (font->glyphs.size() > ku::Font::kMaxSfntGlyphs) {
    logLine("Error: " + tooManyGlyphs(font->glyphs.size()) + ", so none is written");
    return false;
  }
  if (options.cff && !hasGlyphBesideNotdef(*font)) {
    // A CFF table of .notdef alone is refused by sanitizers and browsers.
    logLine("Error: the font has no glyph besides .notdef; an OpenType PS (.otf) font needs one, so none is written");
    return false;
  }
  try {
    if (options.cff || !options.deviceTables) {
      FontFile file(output);
      buildTables(options, file);
      // The file is compiled once, and nothing after 'glyf' reads the
      // copies' points: a big font's go while its table is put.
      if (auto* glyf = file.getTableAs<tGlyf>(Tag("glyf")); glyf && glyf->glyphs.size() > ku::kPackedOutlineGlyphs)
        glyf->releaseOutlinesWhenPut = true;
      std::set<std::string> tags = tagsOf(file);
      emitFile(file);
      if (lostRequiredTable(file, tags)) return false;
      logTablesLeftOut(*font, file);
      return true;
    }
    // TrueType output with device metrics: the file is built in memory
    // first, so that what was written can be measured, then written again
    // to the real output, each table from its bytes in that image.
    FontFile file(std::shared_ptr<const ByteImage>{});
    buildTables(options, file);
    std::set<std::string> tags = tagsOf(file);
    file.setInputImage(ByteImage::ofBytes(file.writeImage()));
    if (lostRequiredTable(file, tags)) return false;
    // Nothing is derived from the first image yet (options.deviceFlag is
    // where such a step would look).
    file.setOutput(output);
    emitFile(file);
    if (lostRequiredTable(file, tags)) return false;
    logTablesLeftOut(*font, file);
    return true;
  } catch (const Exception& e) {
    if (e.code == Exception::kCancelled)
      logLine("Operation was cancelled by user");
    else
      e.print();
  } catch (const LayoutAssertException& e) {
    logLayoutException("Layout exception: ", e);
  } catch (...) {
    logLine("OT file write error: something is wrong.");
  }
  return false;
}

void Writer::emitFile(FontFile& file) {
  if (writeTables)
    writeTables(file, *output);
  else
    file.write();
}

// --- tables --------------------------------------------------------------------

bool Writer::buildTables(const ku::Options::OpenType& exportOptions, FontFile& file) {
  if (&exportOptions != &options) options = exportOptions;
  file.exportOptions = &options;
  file.progress = progress;
  reverseContours = options.fixDirection;
  glyphsByName.clear();

  // One PostScript name for name ID 6 and the CFF font name.
  std::string& postScriptName = style->names.postScriptName;
  if (!postScriptName.empty()) {
    const std::string clean = ku::cleanPostScriptName(postScriptName);
    if (clean != postScriptName)
      logLine("OpenType export: the PostScript name " + ku::postScriptNameChange(postScriptName) +
              "; written as \"" + clean + "\"");
    postScriptName = clean;
  }

  createTables(file);
  auto& head = table<tHead>(file, "head");
  auto& maxp = table<tMaxp>(file, "maxp");
  auto& post = table<tPost>(file, "post");
  auto& os2 = table<tOS2>(file, "OS/2");
  head.unitsPerEm = low16(rounded(style->metrics.unitsPerEm));

  Table* outlines = nullptr;
  if (options.cff) {
    file.outlineKind = FontFile::kCff;
    maxp.version = tMaxp::kVersion05;
    head.lowestRecPPEM = 3;
  } else {
    file.newTable(Tag("loca"));
    outlines = file.newTable(Tag("glyf"));
    // The copies' flags are read by no one: put works them out itself.
    static_cast<tGlyf*>(outlines)->sharedFlagsUnread = true;
    file.outlineKind = FontFile::kTrueType;
    int lowest = 0;
    if (style->getValue("ftagHEAD_LOWESTRECPPEM", lowest)) head.lowestRecPPEM = static_cast<uint16_t>(lowest);
  }

  // Only the TrueType hinting asks how elaborate the outlines are.
  if (!options.cff) {
    double nodes = 0, contours = 0;
    ku::GlyphSet(&font->glyphs).averageCounts(nodes, contours);
    complexOutlines = nodes > kComplexNodes || contours > kComplexContours;
  }

  TrueTypeHinting hinting(*font, *style, options);
  if (options.cff) {
    buildCffOutlines(file);
  } else {
    std::vector<ku::Glyph*>* glyphs = outlines ? outlines->glyphVector() : nullptr;
    if (!glyphs) throw Exception(Exception::kNoGlyphList);
    glyphs->reserve(font->glyphs.size());
    // The outline table owns copies: preparing outlines and hints must
    // never touch the user's glyphs. They share the outline data until an
    // export step edits it.
    for (const ku::Glyph* g : font->glyphs)
      glyphs->push_back(g ? new ku::Glyph(*g, ku::Glyph::ShareData()) : nullptr);
    putNotdefFirst(*glyphs, style->metrics.unitsPerEm);
    // A copy starts without an index; the table's notes name a glyph by
    // the index it is written at.
    for (std::size_t i = 0; i < glyphs->size(); ++i)
      if (ku::Glyph* g = (*glyphs)[i]) g->index = static_cast<std::int32_t>(i);
    if (options.colr)
      splitColourLayers(*glyphs);
    else
      usePlainOutlines(*glyphs, true);
    // A .notdef or colour layers added here can pass the limit too.
    if (glyphs->size() > ku::Font::kMaxSfntGlyphs)
      throw Exception(Exception::kCountMismatch, tooManyGlyphs(glyphs->size()));
    buildTrueTypeOutlines(file, *glyphs, hinting);
  }

  head.flags.baselineAtZero = true;
  head.flags.lsbAtZero = true;

  const auto& ranges = style->coding.unicodeRanges;
  for (std::size_t i = 0; i < os2.unicodeRange.size() && i < ranges.size(); ++i) os2.unicodeRange[i] = ranges[i];
  const auto& pages = style->coding.codePages;
  for (std::size_t i = 0; i < os2.codePageRange.size() && i < pages.size(); ++i) os2.codePageRange[i] = pages[i];

  table<tName>(file, "name").recalc();
  table<tCmap>(file, "cmap").recalc();
  keepDeclaredCodePages(os2, table<tCmap>(file, "cmap"));
  logCodePageChanges(os2);
  table<tHmtx>(file, "hmtx").recalc();

  std::vector<ku::Glyph*>* glyphs = file.glyphList();
  if (!glyphs) throw Exception(Exception::kNoGlyphList);
  if (options.cff) {
    post.version = tPost::kVersion3;
    // Past the threshold the 'CFF ' table is CID-keyed: glyphs are numbered,
    // and the names a named source gave them are gone.
    if (glyphs->size() > kCffCidGlyphThreshold &&
        std::any_of(glyphs->begin(), glyphs->end(), [](const ku::Glyph* g) {
          return g && !g->name.empty() && g->name != ".notdef" && !ku::isCidGlyphName(g->name);
        }))
      logLine("OpenType export: glyph names not written: a CFF font of more than " +
              std::to_string(kCffCidGlyphThreshold) + " glyphs is CID-keyed, its glyphs numbered (" +
              std::to_string(glyphs->size()) + " glyphs)");
  } else if (glyphs->size() <= kMaxNamedGlyphs)
    post.version = tPost::kVersion2;
  else {
    post.version = tPost::kVersion3;
    // A CFF output keeps its names in the 'CFF ' table; here they are gone.
    logLine("OpenType export: glyph names not written: a TrueType font of more than " +
            std::to_string(kMaxNamedGlyphs) + " glyphs gets a 'post' table without names (" +
            std::to_string(glyphs->size()) + " glyphs)");
  }
  post.recalc();
  os2.recalc();

  if (style->flags.italic) {
    head.macStyle.italic = true;
    os2.fsSelection.italic = true;
  }
  if (style->flags.bold) {
    head.macStyle.bold = true;
    os2.fsSelection.bold = true;
  }

  addKerning(file, *glyphs);

  if (sourceHasTable(*font, "fvar")) logLine("Variable font: written as its default instance, without its variation tables");
  if (options.keepRawLayout) {
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF"})
      if (!gposFromModel_ || std::string_view(tag) != "GPOS") insertRawTable(file, tag);
  }
  if (options.compileLayout) addLayout(file, *glyphs);
  // A GPOS rebuilt to carry kerning pairs that cannot be written (a source
  // GPOS of thousands of language systems that share their tables
  // overflows its offsets once each is written out): the source's own is
  // kept, which leaves the pairs only the rebuilt one carried out.
  if (gposFromModel_ && !file.getTable(Tag("GPOS")) && insertRawTable(file, "GPOS"))
    logLine("kern: the source's GPOS is kept in place of the one rebuilt to carry kerning pairs, which cannot be "
            "written; " + std::to_string(gposOnlyPairs_) + " kerning pairs only the rebuilt one carried are left out");
  addCarriedTables(*font, file, options.cff);

  if (!style->flags.bold && !style->flags.italic) os2.fsSelection.regular = true;
  os2.version = 4;
  os2.embedding = style->flags.embedding;
  os2.noSubsetting = style->flags.noSubsetting;
  os2.bitmapOnly = style->flags.bitmapOnly;

  setNames(file);
  setMetrics(file);
  addColourTables(file);
  if (!options.cff && options.hasTrueTypeHinting()) addHintingTables(file, hinting);
  return true;
}

// Copies the source's raw table, when it has one; whether it did.
bool Writer::insertRawTable(FontFile& file, const char* tag) {
  auto raw = font->rawTables.find(tag);
  if (raw == font->rawTables.end()) return false;
  // No variation data is written, so nothing may refer to it.
  std::string bytes = raw->second;
  if (int removed = removeVariationReferences(Tag(tag), bytes))
    logLine(std::string("Variable font: ") + std::to_string(removed) + " reference" + (removed == 1 ? "" : "s") +
            " to variation data removed from '" + tag + "'");
  file.insertTable(std::make_unique<tBinary>(Tag(tag), bytes));
  return true;
}

void Writer::createTables(FontFile& file) {
  newTable<tName>(file, "name");
  newTable<tHead>(file, "head");
  newTable<tMaxp>(file, "maxp");
  newTable<tPost>(file, "post");
  newTable<tCmap>(file, "cmap");
  newTable<tHhea>(file, "hhea");
  newTable<tOS2>(file, "OS/2");
  newTable<tHmtx>(file, "hmtx");
}

// The one place where PostScript outlines join the export: the 'CFF '
// table takes the glyphs (cffTableGlyph), the style's names and metrics and the
// font's hinting record, and computes itself, which also puts .notdef
// first and gives 'maxp' its glyph count and 'head' its box. With TrueType
// hinting and autohinting on, the table gets the PostScript autohinter,
// set up with the style's metrics and the font's zones and stems.
namespace {

// The 'CFF ' table's glyph for one of the font's. Nothing on the table's
// road edits its glyphs but the swap of colour layers for the plain
// outline: a glyph without colour layers is the font's own (one more
// reference), which spares a copy per glyph and its release. A copy shares
// the outline data; one is made too where the copy would differ in more
// than its index and id (an outline waiting packed, which a copy unpacks
// on its own, or data of the plain kind, which a copy leaves out).
ku::Glyph* cffTableGlyph(ku::Glyph& glyph) {
  bool copy = false;
  for (const auto& [kind, object] : glyph.dataDict) {
    if (kind == ku::kPlainGlyphData ||
        (object && object->getType() == ku::kKumoGlyphData &&
         static_cast<const ku::KumoData*>(object.get())->outlinePacked()))
      copy = true;
  }
  // An outline still to be made has no colour layers (and is not made for
  // the question).
  if (!copy && !glyph.nativeOutlinePending()) {
    const ku::KumoData* kumo = std::as_const(glyph).findKumoData();
    copy = kumo && kumo->findLayer(ku::kBlackLayer);
  }
  if (!copy) return static_cast<ku::Glyph*>(glyph.clone());
  auto* own = new ku::Glyph(glyph, ku::Glyph::ShareData());
  own->usePlainOutline(false);
  return own;
}

}  // namespace

void Writer::buildCffOutlines(FontFile& file) {
  auto* cff = static_cast<tCff*>(file.insertTable(std::make_unique<tCff>(Tag("CFF "), &file)));
  cff->setUseCffBuilder(options.useCffBuilder);
  psAutohinter_.reset();
  if (options.ttHinting && options.ttAutohint) {
    psAutohinter_ = makePostScriptAutohinter(options.psAutohint, nullptr);
    psAutohinter_->blueFuzz = font->hinting.blueFuzz;
    style->metrics.transfer(psAutohinter_.get());
    font->hinting.transfer(psAutohinter_.get());
    psAutohinter_->hinting_end();
    cff->setAutohinter(psAutohinter_.get());
  }
  // Every outline is read from here on: those still to be made are made
  // on the workers now, and measured there too (the table's font box and
  // 'hmtx' measure every glyph). A big font's are packed straight from
  // their points instead; the copies below share the bytes and unpack a
  // few at a time.
  if (font->glyphs.size() > ku::kPackedOutlineGlyphs)
    ku::packNativeOutlines(font->glyphs);
  else
    ku::makeNativeOutlines(font->glyphs, true);
  cff->glyphs.reserve(font->glyphs.size());
  for (ku::Glyph* g : font->glyphs) cff->glyphs.push_back(g ? cffTableGlyph(*g) : nullptr);
  cff->names = style->names;
  cff->flags = style->flags;
  cff->metrics = style->metrics;
  cff->hinting = font->hinting;
  cff->sourceBytes = font->sourceBytes;
  cff->recalc();
}

// Outlines first (every copy gets TrueType data), then the hinting pass,
// which decides head.flags, the font programs and each glyph's
// instructions.
void Writer::buildTrueTypeOutlines(FontFile& file, std::vector<ku::Glyph*>& glyphs, TrueTypeHinting& hinting) {
  TrueTypeOutlines preparation(options);
  preparation.input = font->inputBudget();
  preparation.progress = progress;
  preparation.tracePicture = [](const ku::Shape& picture, ku::Shape& outline) {
    return tracer::tracePicture(tracer::kExportTraceOptions, outline, picture);
  };
  // Standard stems are detected from the prepared glyphs, when some glyph
  // is to be autohinted.
  hinting.begin(complexOutlines);
  preparation.prepareGlyphs(glyphs, [&](ku::Glyph& glyph) {
    if (preparation.needsAutohinting()) hinting.collect(glyph);
  });
  glyphsByName = preparation.takeGlyphsByName();

  hinting.progress = progress;
  hinting.inspect = inspectHinting;
  hinting.run(glyphs);
  hintingCvt = hinting.cvt;
  hintingFpgm = hinting.fpgm;
  hintingPrep = hinting.prep;
  table<tHead>(file, "head").flags = hinting.headFlags;
}

void Writer::attachGlyphOrder(FontFile& file, const std::vector<ku::Glyph*>& glyphs) {
  if (!file.glyphOrder) file.glyphOrder = std::make_shared<ot_layout::GlyphOrder>(glyphs, font);
}

namespace {

// The pairs of a legacy 'kern' table for which `kept` says no, the first
// few named.
template <typename Kept>
ku::LoggedNames pairsLeftToGpos(const ku::KerningMap& kerning, Kept&& kept) {
  ku::LoggedNames left(5);
  for (const auto& [a, b, value] : kerning)
    if (!kept(a, b)) left.add(ot_layout::glyphNameById(a) + " " + ot_layout::glyphNameById(b));
  return left;
}

// Why such pairs are left out, and which.
std::string leftToGposReason(const ku::LoggedNames& left) {
  return ": every language system that shapes them has a GPOS kern feature, which shapers apply in place of the "
         "table (" + left.text() + ")";
}

}  // namespace

void Writer::addKerning(FontFile& file, std::vector<ku::Glyph*>& glyphs) {
  gposFromModel_ = false;
  gposOnlyPairs_ = 0;
  if (font->features.kerning().empty()) return;
  if (!options.cff) {
    // Pairs read from the source's GPOS stay there: a 'kern' table the
    // source did not have would be applied by shapers to every script whose
    // GPOS has no kern feature.
    if (!sourceHasTable(*font, "kern") && sourceHasTable(*font, "GPOS")) return;
    try {
      attachGlyphOrder(file, glyphs);
      newTable<tKern>(file, "kern")->setSource(font, &file.glyphOrder);
      if (options.compileLayout && carryPairsBeyondLegacyTable(file)) return;
      // A table that would hold no pair is not written.
      if (carryRightToLeftPairs()) {
        file.removeTable(Tag("kern"));
        return;
      }
      carryPairsBeyondKernTable();
      return;
    } catch (const LayoutAssertException& e) {
      logLayoutException("Layout exception while accessing font kerning: ", e);
    } catch (...) {
      logLine("Kerning processing error: something is wrong.");
    }
    file.removeTable(Tag("kern"));
    return;
  }
  // PostScript-flavoured fonts carry kerning in GPOS only; this is the one
  // change an export makes to the user's font.
  try {
    if (const std::optional<ku::KerningMap> carried = carryLegacyPairs()) {
      const ku::KerningMap& kerning = font->features.kerning();
      gposOnlyPairs_ = carried->size();
      const ku::LoggedNames left =
          pairsLeftToGpos(kerning, [&](std::uint32_t a, std::uint32_t b) { return carried->find(a, b).has_value(); });
      if (!left.empty())
        logLine("kern: " + std::to_string(left.count()) + " of the " + std::to_string(kerning.size()) +
                " pairs of the source's 'kern' table are left out" + leftToGposReason(left));
      return;
    }
    if (carryKerningInGpos()) gposOnlyPairs_ = font->features.kerning().size();
  } catch (const LayoutAssertException& e) {
    logLayoutException("Layout exception while generating 'kern' feature: ", e);
  } catch (...) {
    logLine("'kern' feature generation error: something is wrong.");
  }
}

// With no code-page bits in the style, the 'cmap' recalculation derives
// them from the characters the font maps; one line names the bits that
// differ from what the source declared (a symbol font declaring 1252
// without mapping a Latin 1 letter loses it).
void Writer::logCodePageChanges(const tOS2& os2) const {
  const std::vector<bool>& source = style->coding.sourceCodePages;
  const std::vector<bool>& kept = style->coding.codePages;
  if (source.empty() || std::find(kept.begin(), kept.end(), true) != kept.end()) return;
  std::string dropped, added;
  for (std::size_t bit = 0; bit < os2.codePageRange.size() && bit < source.size(); ++bit) {
    if (source[bit] == os2.codePageRange[bit]) continue;
    // Code pages by number ("1252"); the few without one by their name.
    std::string name = codePageBitName(static_cast<int>(bit)) ? codePageBitName(static_cast<int>(bit)) : "";
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) name = name.substr(0, name.find(' '));
    if (name.empty()) name = "bit " + std::to_string(bit);
    std::string& list = source[bit] ? dropped : added;
    list += (list.empty() ? "" : ", ") + name;
  }
  if (dropped.empty() && added.empty()) return;
  logLine("OS/2: code pages derived from the mapped characters" +
          (dropped.empty() ? std::string() : "; no longer declared: " + dropped) +
          (added.empty() ? std::string() : "; newly declared: " + added));
}

// The derivation knows each single-byte page by one letter and the CJK
// pages not at all: a page the source declared stays declared when the font
// maps the characters that define it, so that applications choosing fonts
// by charset keep offering a CJK face for its language.
void Writer::keepDeclaredCodePages(tOS2& os2, const tCmap& cmap) const {
  const std::vector<bool>& source = style->coding.sourceCodePages;
  const std::vector<bool>& kept = style->coding.codePages;
  if (source.empty() || std::find(kept.begin(), kept.end(), true) != kept.end()) return;
  const CmapSubtable* win = cmap.findSubtable(3, 10, -1);
  if (!win) win = cmap.findSubtable(3, 1, -1);
  if (!win) win = cmap.findSubtable(0, 3, -1);
  if (!win) return;
  auto mapped = [win](std::uint32_t code) { return win->lookup(code) != 0; };
  for (std::size_t bit = 0; bit < os2.codePageRange.size() && bit < source.size(); ++bit)
    if (source[bit] && !os2.codePageRange[bit] && mapsCodePageCharacters(static_cast<int>(bit), mapped))
      os2.codePageRange[bit] = true;
}

// Whether GPOS carries every kerning pair: a kern feature built from the
// pairs joins the GPOS of the model (unless it has one), and that GPOS
// replaces a raw copy of the source's table, which the model holds whole
// (one it could not read is not fit to be copied either). A copy without a
// kern feature would leave the pairs to the 'kern' table alone (a sans
// family keeps 18694 pairs in one beside an empty GPOS). A source whose own
// GPOS has a kern feature keeps its table as it is: that feature is the
// kerning shapers applied to it.
bool Writer::carryKerningInGpos() {
  const auto raw = font->rawTables.find("GPOS");
  const bool rawGpos = options.keepRawLayout && raw != font->rawTables.end();
  if (rawGpos && hasFeatureTag(raw->second, Tag("kern"))) return false;
  if (!ku::hasFeature(font->features, Tag("kern")) && !ku::addKernFeature(font->features)) return false;
  gposFromModel_ = rawGpos;
  return true;
}

bool Writer::legacyPairsBesideGpos() const {
  if (!sourceHasTable(*font, "kern") || !ku::hasFeature(font->features, Tag("kern"))) return false;
  // The source's GPOS, when kept, tells its own kern feature from one built
  // from the pairs since (a prepared font gets one beside an empty GPOS).
  const auto raw = font->rawTables.find("GPOS");
  return raw == font->rawTables.end() || hasFeatureTag(raw->second, Tag("kern"));
}

// A 'kern' table beside a GPOS with a kern feature of its own: shapers
// apply the table only to the scripts that feature does not reach (Cardo
// kerns Latin in its table and Hebrew in GPOS). Where the table is not
// written or cannot hold them, GPOS takes the pairs of those scripts in a
// lookup of their own; the pairs of the scripts it reaches stay with its
// own kerning. The pairs it took; nothing when the source's kerning is not
// of this kind.
std::optional<ku::KerningMap> Writer::carryLegacyPairs() {
  if (!legacyPairsBesideGpos()) return std::nullopt;
  ku::KerningMap carried = ku::addLegacyKerning(font->features);
  // The model's GPOS, which holds the source's whole, now differs from the
  // raw copy.
  if (!carried.empty()) gposFromModel_ = options.keepRawLayout && font->rawTables.count("GPOS");
  return carried;
}

// The pairs of a legacy 'kern' table beside a GPOS that kerns (see
// carryLegacyPairs) that the table written cannot hold: right-to-left
// pairs, and those past its 10920 (a FreeSerif face has 15219). The table
// keeps what it holds, chosen as it chooses; GPOS carries what it can; one
// line names the rest. True when the pairs are of that kind.
bool Writer::carryPairsBeyondLegacyTable(FontFile& file) {
  if (!legacyPairsBesideGpos()) return false;
  const ku::KerningMap& kerning = font->features.kerning();
  std::vector<ku::KerningIDPair> held = table<tKern>(file, "kern").writablePairs(kerning);
  if (held.size() == kerning.size()) return true;
  if (held.empty()) file.removeTable(Tag("kern"));
  // GPOS takes its lookup only when a pair the table lacks needs it.
  const ku::KerningMap carried = ku::legacyPairsToCarry(font->features);
  auto byGlyphs = [](const ku::KerningIDPair& a, const ku::KerningIDPair& b) {
    return a.left != b.left ? a.left < b.left : a.right < b.right;
  };
  std::sort(held.begin(), held.end(), byGlyphs);
  const ku::LoggedNames left = pairsLeftToGpos(kerning, [&](std::uint32_t a, std::uint32_t b) {
    return std::binary_search(held.begin(), held.end(), ku::KerningIDPair{a, b, 0}, byGlyphs) ||
           carried.find(a, b).has_value();
  });
  const std::size_t lost = left.count();
  const std::size_t beyond = kerning.size() - held.size();
  if (lost < beyond) {
    carryLegacyPairs();
    gposOnlyPairs_ = beyond - lost;
  }
  std::string line = "kern: " + std::to_string(beyond) + " of " + std::to_string(kerning.size()) +
                     " kerning pairs are more than the 'kern' table holds (right-to-left pairs, pairs past its " +
                     std::to_string(tKern::kMaxSubtablePairs) + ")";
  if (lost < beyond)
    line += "; GPOS carries " + std::to_string(beyond - lost) + " for the scripts its kern feature did not reach";
  if (lost > 0) line += "; " + std::to_string(lost) + " are left out" + leftToGposReason(left);
  logLine(line);
  return true;
}

// The 'kern' table leaves right-to-left pairs out (it applies pairs in
// visual order); a GPOS 'kern' feature, registered under their scripts,
// carries them, unless the source's own GPOS has a kern feature and is
// copied as it is.
bool Writer::carryRightToLeftPairs() {
  ot_layout::RightToLeftGlyphs rightToLeft(font);
  std::size_t count = 0, pairs = 0;
  for (const auto& [left, right, value] : font->features.kerning()) {
    count += rightToLeft.hasPair(left, right);
    ++pairs;
  }
  if (count == 0) return false;
  if (options.compileLayout && carryKerningInGpos()) {
    gposOnlyPairs_ = count;
    logLine("kern: " + std::to_string(count) +
            " right-to-left kerning pair(s) are carried by GPOS only; the 'kern' table applies pairs in visual order");
  } else {
    logLine("kern: " + std::to_string(count) +
            " right-to-left kerning pair(s) are left out of the 'kern' table, which applies pairs in visual order");
  }
  return count == pairs;
}

// A 'kern' table holds at most 10920 pairs (TeX Gyre Termes has 11571):
// the table keeps those that matter most, and GPOS, compiled from the
// model, carries them all unless the source's own GPOS kerns. Otherwise the
// pairs the table cannot hold are named as left out.
void Writer::carryPairsBeyondKernTable() {
  const std::size_t pairs = font->features.kerning().size();
  if (!options.kernLimit || pairs <= tKern::kMaxSubtablePairs) return;
  const std::string count = std::to_string(pairs) + " kerning pairs exceed the " +
                            std::to_string(tKern::kMaxSubtablePairs) + " a 'kern' table holds; ";
  if (options.compileLayout && carryKerningInGpos()) {
    gposOnlyPairs_ = pairs - tKern::kMaxSubtablePairs;
    logLine("kern: " + count + "the table keeps the " + std::to_string(tKern::kMaxSubtablePairs) +
            " that matter most and GPOS carries them all");
    return;
  }
  logLine("kern: " + count + std::to_string(pairs - tKern::kMaxSubtablePairs) + " are left out of the table");
}

void Writer::addLayout(FontFile& file, std::vector<ku::Glyph*>& glyphs) {
  try {
    // Tables carried from the source are in place already and are not
    // written again: the glyph order, which looks every glyph's name up, is
    // only made when a table is still to be written.
    const bool rules = ku::hasTable(font->features, 1) || ku::hasTable(font->features, 2);
    auto missing = [&file](const char* tag) { return file.getTable(Tag(tag)) == nullptr; };
    if (!missing("GDEF") && (!rules || (!missing("GSUB") && !missing("GPOS")))) return;
    attachGlyphOrder(file, glyphs);
    if (rules) {
      writeLayoutTable(file, 1);
      writeLayoutTable(file, 2);
    }
    writeLayoutTable(file, 3);
  } catch (const LayoutAssertException& e) {
    logLayoutException("Layout exception while compiling tables: ", e);
  } catch (...) {
    logLine("Error while compiling layout tables: something is wrong.");
  }
}

void Writer::writeLayoutTable(FontFile& file, int kind) {
  static const char* const kTags[] = {nullptr, "GSUB", "GPOS", "GDEF"};
  if (kind < 1 || kind > 3) return;
  Tag tag(kTags[kind]);
  if (file.getTable(tag)) return;
  if (!file.glyphOrder) return;
  std::vector<uint8_t> bytes;
  Stream stream(&bytes);
  try {
    if (!ku::writeTable(font->features, &stream, kind, *file.glyphOrder)) return;
  } catch (const Exception& e) {
    logLine(std::string("OpenType export: the '") + kTags[kind] + "' table cannot be written (error " +
            std::to_string(e.code) + ") and is left out");
    return;
  }
  file.insertTable(std::make_unique<tBinary>(tag, std::move(bytes)));
}

// --- names ---------------------------------------------------------------------

void Writer::setNames(FontFile& file) {
  auto& name = table<tName>(file, "name");
  auto& head = table<tHead>(file, "head");
  auto& os2 = table<tOS2>(file, "OS/2");
  const ku::Style::Names& names = style->names;
  // A shared text (a font-specific name many records hold) stays shared.
  using Text = ku::SharedValue<std::string>;
  auto both = [&](int id, const Text& text) { name.setName(id, text, false, true, true); };
  auto windows = [&](int id, const Text& text) { name.setName(id, text, false, false, true); };
  auto mac = [&](int id, const Text& text) { name.setName(id, text, false, true, false); };

  both(1, names.legacyFamily);
  // A reader that named no legacy style (an SVG font) still gets the
  // subfamily its style bits stand for: name ID 2 is never left out.
  both(2, names.legacyStyle.empty() ? ku::styleLinkName(style->flags.bold, style->flags.italic) : names.legacyStyle);

  int length = 0, value = 0;
  ku::findWidthWord(names.width, length, value);
  int widthClass = value > 0 ? value : roundedClass(style->metrics.widthClass);
  os2.usWidthClass = static_cast<uint16_t>(widthClass);
  if (widthClass <= 3) head.macStyle.condensed = true;
  if (widthClass >= 7) head.macStyle.extended = true;

  length = value = 0;
  ku::findWeightWord(names.weight, length, value);
  int weightClass;
  if (value > 0) {
    weightClass = value;
    // Thin and ExtraLight PostScript fonts keep their classes away from
    // 100 and 200, which some systems render as faux bold.
    if (options.cff && weightClass == 100) weightClass = 250;
    if (options.cff && weightClass == 200) weightClass = 265;
  } else {
    weightClass = roundedClass(style->metrics.weightClass);
  }
  os2.usWeightClass = static_cast<uint16_t>(weightClass);

  // A name the source stored stays where it was, even when its text only
  // repeats another name (DejaVu's 16 and 17, Inter's Windows 18).
  using Names = ku::Style::Names;
  const bool macFamily = names.sourceHad(16, Names::kSourceMac), macStyle = names.sourceHad(17, Names::kSourceMac);
  const bool windowsStyle = !names.family.empty() && !names.style.empty() &&
                            (names.style != names.legacyStyle || names.sourceHad(17, Names::kSourceWindows));
  if (!names.family.empty()) {
    // A typographic subfamily belongs to a typographic family, even one
    // that repeats the legacy family.
    if (names.family != names.legacyFamily || names.sourceHad(16, Names::kSourceWindows) || windowsStyle)
      windows(16, names.family);
    if (macFamily) mac(16, names.family);
  }
  if (windowsStyle) windows(17, names.style);
  if (macStyle && !names.style.empty()) mac(17, names.style);
  both(4, names.fullName);
  both(6, names.postScriptName);
  if (options.cff) windows(4, names.postScriptName);
  if (!names.macFullName.empty()) {
    if (names.macFullName != names.fullName || names.sourceHad(18, Names::kSourceMac)) mac(18, names.macFullName);
    if (names.sourceHad(18, Names::kSourceWindows)) windows(18, names.macFullName);
  }
  for (int id : {0, 5, 7, 8, 9, 10, 11, 12, 13, 14, 19}) {
    std::string text = names.getName(id);
    if (!text.empty()) both(id, text);
  }
  if (!name.findRecord(-1, -1, -1, 5)) {
    std::string version = names.getName(std::string("tt_version"));
    if (version.empty()) version = names.version;
    if (version.empty()) version = "1.0";
    both(5, version);
  }
  if (!name.findRecord(-1, -1, -1, 3)) {
    both(3, names.version + ";" + names.getName(std::string("vendor_code")) + ";" + names.postScriptName + ";" +
                std::to_string(font->created.tm_year + 1900) + ";" + toolId);
  }
  // Font-specific names (feature, axis, instance names), on the Windows
  // platform where such names live, and on the Macintosh platform too when
  // the source had them there.
  for (const auto& [keyword, text] : names.byKeyword) {
    const int id = ku::nameIdFromKeyword(keyword);
    if (id < ku::kFirstFontSpecificNameId || text.empty()) continue;
    windows(id, text);
    if (names.sourceHad(id, ku::Style::Names::kSourceMac)) mac(id, text);
  }
  // The names the compiled features' parameters refer to.
  if (ku::hasLayout(font->features))
    for (const auto& [id, text] : ku::layout(font->features)->featureNames) windows(id, text);
  for (const auto& [keyword, record] : names.localized) {
    int id = ku::nameIdFromKeyword(keyword);
    if (id >= 0) name.setRecord(id, 3, 1, record.languageId, record.text);
  }
  // Reserved name IDs (23-255, above 32767) have no keyword to be kept
  // under: they are named rather than lost in silence.
  std::string reserved;
  for (const auto& [id, platforms] : names.sourcePlatforms)
    if (ku::nameIdKeyword(id).empty()) reserved += (reserved.empty() ? "" : ", ") + std::to_string(id);
  if (!reserved.empty()) logLine("OpenType export: name records of the source with reserved IDs not written: " + reserved);

  head.fontRevision = fixedWord(versionNumber(names.version));
}

// --- metrics -------------------------------------------------------------------

void Writer::setMetrics(FontFile& file) {
  auto& head = table<tHead>(file, "head");
  auto& hhea = table<tHhea>(file, "hhea");
  auto& os2 = table<tOS2>(file, "OS/2");
  auto& post = table<tPost>(file, "post");
  const ku::Style::Metrics& m = style->metrics;
  auto metric = [&](const char* key, auto& field) {
    double v = 0;
    if (m.getValue(key, v)) field = static_cast<std::remove_reference_t<decltype(field)>>(roundedShort(v));
  };

  hhea.recalc();
  // The typographic line gap is split over ascender and descender: some
  // systems ignore hhea.lineGap.
  double half = rounded(m.lineGap * 0.5);
  hhea.lineGap = 0;
  hhea.ascender = truncatedShort(m.ascender + half);
  hhea.descender = truncatedShort(m.descender - half);
  metric("hhea_line_gap", hhea.lineGap);
  metric("hhea_ascender", hhea.ascender);
  metric("hhea_descender", hhea.descender);

  os2.achVendID = style->names.getName(std::string("vendor_code"));
  if (sourceHasTable(*font, "OS/2") || style->sourceKind == ku::Font::kSourceUfo) {
    // Which line height a system uses follows these bits: the source's
    // choice is kept, so the converted font spaces its lines the same. The
    // other bits that no style flag decides are the source's too. A UFO's
    // info describes its OS/2 table: a bit it does not list is clear.
    const ot::FsSelection& source = style->flags.selection;
    os2.fsSelection.useTypoMetrics = source.useTypoMetrics;
    os2.fsSelection.wws = source.wws;
    os2.fsSelection.underscore = source.underscore;
    os2.fsSelection.negative = source.negative;
    os2.fsSelection.outlined = source.outlined;
    os2.fsSelection.strikeout = source.strikeout;
    os2.fsSelection.oblique = source.oblique;
  } else if (os2.version > 3 && font->sourceKind != ku::Font::kSourceType1 &&
             font->sourceKind != ku::Font::kSourceType1Resource) {
    // A Type 1 font states no choice of line metrics, so none is made for
    // it: a font that went through Type 1 came back with the bit set where
    // its source had it clear.
    os2.fsSelection.useTypoMetrics = true;
  }
  os2.usMaxContext = static_cast<uint16_t>(font->features.maxContext & 0xFFFF);
  os2.sTypoAscender = truncatedShort(m.ascender);
  os2.sTypoDescender = truncatedShort(m.descender);
  os2.sTypoLineGap = truncatedShort(m.lineGap);
  int16_t winTop = truncatedShort(m.safeTop);
  if (winTop != 0) {
    os2.usWinAscent = static_cast<uint16_t>(winTop);
    os2.usWinDescent = static_cast<uint16_t>(truncatedShort(m.safeBottom));
  } else {
    os2.usWinAscent = static_cast<uint16_t>(hhea.ascender);
    os2.usWinDescent = static_cast<uint16_t>(-hhea.descender);
  }
  os2.sxHeight = truncatedShort(m.xHeight);
  os2.sCapHeight = truncatedShort(m.capHeight);
  metric("subscript_x_size", os2.ySubscriptXSize);
  metric("subscript_y_size", os2.ySubscriptYSize);
  metric("subscript_x_offset", os2.ySubscriptXOffset);
  metric("subscript_y_offset", os2.ySubscriptYOffset);
  metric("superscript_x_size", os2.ySuperscriptXSize);
  metric("superscript_y_size", os2.ySuperscriptYSize);
  metric("superscript_x_offset", os2.ySuperscriptXOffset);
  metric("superscript_y_offset", os2.ySuperscriptYOffset);
  metric("strikeout_size", os2.yStrikeoutSize);
  metric("strikeout_position", os2.yStrikeoutPosition);
  int familyClass = 0;
  if (style->getValue("ibm_family_class", familyClass)) os2.sFamilyClass = static_cast<int16_t>(familyClass);
  os2.panose.fromText(style->names.getName(std::string("panose")));

  metric("hhea_caret_slope_rise", hhea.caretSlopeRise);
  metric("hhea_caret_slope_run", hhea.caretSlopeRun);
  metric("hhea_caret_offset", hhea.caretOffset);

  post.underlinePosition = truncatedShort(m.underlinePosition);
  post.underlineThickness = truncatedShort(m.underlineThickness);
  post.italicAngle = fixedWord(m.italicAngle);
  post.isFixedPitch = style->flags.monospaced;

  int direction = 0;
  if (style->getValue("head_font_direction_hint", direction)) head.fontDirectionHint = static_cast<int16_t>(direction);
  head.created = font->created;
}

// --- colour, bitmap and hinting tables -----------------------------------------

// Colour companions ("-SVG.ttf", "-COLR.ttf", "-sbix.ttf") ask for these.
void Writer::addColourTables(FontFile& file) { addColourAndPictureTables(*font, options, file); }

void Writer::addHintingTables(FontFile& file, const TrueTypeHinting& hinting) {
  auto* gasp = newTable<tGasp>(file, "gasp");
  if (font->hinting.gasp.empty()) {
    gasp->setDefaultRanges(kDefaultGaspThreshold);
  } else {
    gasp->recalc();
    gasp->gaspRanges = font->hinting.gasp;
    gasp->addSymmetricFlags();
  }
  auto addProgram = [&](const char* tag, const std::string& bytes) {
    if (bytes.empty()) return;
    auto* program = dynamic_cast<tBinary*>(file.newTable(Tag(tag)));
    if (!program) throw Exception(Exception::kNoFontFile);
    program->setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  addProgram("cvt ", hinting.cvt);
  addProgram("prep", hinting.prep);
  addProgram("fpgm", hinting.fpgm);

  auto& maxp = table<tMaxp>(file, "maxp");
  maxp.maxZones = hinting.maxp.maxZones;
  maxp.maxTwilightPoints = hinting.maxp.maxTwilightPoints;
  maxp.maxStorage = hinting.maxp.maxStorage;
  maxp.maxFunctionDefs = hinting.maxp.maxFunctionDefs;
  maxp.maxInstructionDefs = hinting.maxp.maxInstructionDefs;
  maxp.maxStackElements = hinting.maxp.maxStackElements;
}

// --- files ---------------------------------------------------------------------

bool writeFontFile(ku::Font& font, ku::Style& style, const std::string& path,
                   const ku::Options::OpenType& options, ProgressCallback progress, Emitter writeTables) {
  return writeThroughTemporary(path, [&](std::iostream& out) {
    Writer writer(&font, &style, &out, std::move(progress));
    writer.writeTables = std::move(writeTables);
    return writer.write(options);
  });
}

bool writeThroughTemporary(const std::string& path, const std::function<bool(std::iostream&)>& write) {
  const std::string temporary = path + ".tmp";
  bool ok = false;
  {
    std::fstream out(temporary, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
      logLine("Error: cannot create the file " + temporary);
      return false;
    }
    ok = write(out);
    out.flush();
    if (ok && !out.good()) {
      logLine("Error: writing " + temporary + " failed");
      ok = false;
    }
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temporary, path, ec);
    if (ec) logLine("Error: cannot rename " + temporary + " to " + path + ": " + ec.message());
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temporary, ec);
  return ok;
}

}  // namespace ot

/*
 * Produces the TrueType hinting of an export: the font-level programs, the maxp limits and the
 * instructions of each glyph. The constructor settles the working stem and zone lists, begin and
 * collect measure stems over the prepared glyphs, and run completes the lists with what was
 * measured before anything is compiled. The programs are built once on a master interpreter and
 * compiler, and each worker then hints glyphs with its own copies of these. Stems and zones must
 * therefore be final before hintGlyphs starts, because a later change would reach neither the
 * programs nor the copies.
 */
#include "opentype/export/tthinting.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

#include "hinting/autohintglyph.h"
#include "hinting/autohintglyphmarwick.h"
#include "hinting/autostems.h"
#include "hinting/autozones.h"
#include "hinting/truetype/hintcompiler.h"
#include "hinting/truetype/ttinterpreter.h"
#include "model/curvesfilter.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/loggednames.h"
#include "model/programlog.h"
#include "model/style.h"
#include "model/workers.h"
#include "otcore/exception.h"

namespace ot {

namespace {

const std::string kBody = "Body";
// Curve fitting tolerance of the quadratic outlines handed to the
// PostScript autohinter (squared font units).
constexpr double kHintingCurveTolerance = 5.0;
// The size at which the interpreter's tables are built and glyphs scaled.
constexpr double kHintingPpem = 12;
// Glyphs handled together on the workers between two looks at the
// progress callback.
constexpr std::size_t kHintedTogether = 1024;

bool noAutohinting(const ku::Glyph& glyph) {
  const auto it = glyph.flags.find("no_autohinting");
  return it != glyph.flags.end() && it->second;
}

// Copying by iterators keeps zero bytes, which binary programs and cvt data can contain.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }
std::string textOf(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Per worker: its own interpreter (a copy of the font-level one), compiler
// and PostScript hinter.
struct Slot {
  // Held by value so that a slot can take the font-level state by plain assignment; psHinter stays
  // null when autohinting is off.
  ku::ttInterpreter interpreter;
  HintCompiler compiler;
  std::unique_ptr<AutohintGlyph> psHinter;
};

}  // namespace

// Stem and zone modes come from the PostScript options, while the hint modes are replaced by those
// of the TrueType options.
TrueTypeHinting::TrueTypeHinting(ku::Font& font, const ku::Style& style, const ku::Options::OpenType& options)
    : font_(font), style_(style), options_(options), psOptions_(options.psAutohint) {
  psOptions_.hintModeH = options_.ttAutohintOptions.hintModeH;
  psOptions_.hintModeV = options_.ttAutohintOptions.hintModeV;
  // Leaving here keeps the lists empty and both collect flags false, so begin creates no stem
  // counter and collect returns at once.
  if (!wantsGeneratedHints()) return;

  const bool autohint = options_.ttHinting && options_.ttAutohint;
  horizontalStems = font_.hinting.ttHorizontalStems;
  verticalStems = font_.hinting.ttVerticalStems;
  // Only the autohinter falls back to PostScript stems, each direction on its own: a font with
  // horizontal TrueType stems but no vertical ones borrows just the vertical list.
  if (autohint) {
    if (horizontalStems.empty()) horizontalStems = font_.hinting.psHorizontalStems;
    if (verticalStems.empty()) verticalStems = font_.hinting.psVerticalStems;
  }
  zones = font_.hinting.ttZones;
  auto detected = [this] {
    Autozones finder(&font_, style_.metrics.unitsPerEm);
    finder.findZones();
    return finder.zones;
  };
  // Mode 1 uses no zones, 2 prefers the font's blue zones and detects only when there are none, 3
  // always detects, and other values keep the TrueType zones. Unlike the stem modes, this also
  // applies when only stored hints are compiled.
  switch (psOptions_.zoneMode) {
    case 1:
      zones.clear();
      break;
    case 2:
      zones = font_.hinting.blueZones.empty() ? detected() : font_.hinting.blueZones;
      break;
    case 3:
      zones = detected();
      break;
    default:
      break;
  }
  // Decided after the fallback above, so in mode 2 borrowed PostScript stems count as present and
  // prevent measuring. Mode 3 measures whatever the list holds.
  auto collecting = [&](int mode, const std::vector<ku::Stem>& list) {
    return autohint && (mode == 3 || (mode == 2 && list.empty()));
  };
  collectH_ = collecting(psOptions_.stemModeH, horizontalStems);
  collectV_ = collecting(psOptions_.stemModeV, verticalStems);
}

// Defined here because the header only forward-declares the types held by its unique_ptr members,
// and destroying those needs the complete types.
TrueTypeHinting::~TrueTypeHinting() = default;
TrueTypeHinting::TrueTypeHinting(TrueTypeHinting&&) = default;

bool TrueTypeHinting::wantsGeneratedHints() const {
  return options_.ttHinting && (options_.ttAutohint || options_.ttFromFont);
}

// Calling this again discards the stems counted so far. Without a direction to measure, stems_
// stays null, which is what collect and run test.
void TrueTypeHinting::begin(bool complexOutlines) {
  complex_ = complexOutlines;
  stems_.reset();
  stemHinter_.reset();
  if (!collectH_ && !collectV_) return;
  stems_ = std::make_unique<Autostems>();
  // The hints this hinter makes are only counted as stems.
  stemHinter_ = std::make_unique<AutohintGlyphMarwick>(psOptions_, stems_.get());
  stemHinter_->hintReplacement = false;
  style_.metrics.transfer(stemHinter_.get());
  stemHinter_->hinting_end();
}

void TrueTypeHinting::collect(ku::Glyph& glyph) {
  if (!stems_ || noAutohinting(glyph)) return;
  const ku::KumoData* kumo = std::as_const(glyph).findKumoData();
  const ku::Layer* body = kumo ? kumo->findLayer(kBody) : nullptr;
  if (!body) return;
  // The stem counter takes the hints alone: the outline walk would reach it
  // for nothing.
  for (const ku::Hint& h : body->hints) stems_->hint(h.position, h.width, h.horizontal);
  // Hints are generated for counting only when the glyph has none of its own, so a glyph never
  // counts both its stored and its generated stems.
  if (body->hints.empty() && psOptions_.useAdobe && !complex_) {
    body->transfer(stemHinter_.get());
    stemHinter_->run(true, true);
  }
}

void TrueTypeHinting::run(const std::vector<ku::Glyph*>& glyphs) {
  // The style's record, hinted or not.
  headFlags = style_.flags.head;

  // Keeping programs has no effect when TrueType hinting as a whole is off; the results are then
  // empty programs and default maxp values.
  const bool keep = options_.ttHinting && options_.keepTtPrograms;
  cvt.clear();
  fpgm.clear();
  prep.clear();
  maxp = ku::FontHinting::MaxpValues();
  if (keep) {
    maxp = font_.hinting.maxp;
    cvt = font_.hinting.cvt;
    fpgm = font_.hinting.fpgm;
    prep = font_.hinting.prep;
  }
  // With keep set and no generated hints, the font's programs and limits go out exactly as copied
  // above.
  if (!wantsGeneratedHints()) return;

  if (options_.ttAutohint) {
    headFlags.integerPpem = true;
    headFlags.instructionsAlterAdvance = true;
    if (stems_) {
      stems_->findStandardStems(4, 4);
      // Mode 1 empties a list, 2 fills it only if empty, and 3 appends the measured widths to what
      // is there: {80} with 76 and 90 found becomes {80, 76, 90}. When only one direction needed
      // measuring, the other list passes through under the same rules.
      auto apply = [](int mode, std::vector<ku::Stem>& list, const std::vector<unsigned>& found) {
        if (mode == 1) list.clear();
        if (mode == 3 || (mode == 2 && list.empty()))
          for (unsigned width : found) {
            ku::Stem s;
            s.width = width;
            list.push_back(s);
          }
      };
      apply(psOptions_.stemModeH, horizontalStems, stems_->standardH);
      apply(psOptions_.stemModeV, verticalStems, stems_->standardV);
    } else {
      if (psOptions_.stemModeH == 1) horizontalStems.clear();
      if (psOptions_.stemModeV == 1) verticalStems.clear();
    }
    // Has to follow the last change to the lists, since hintGlyphs hands each stem's ppms to the
    // hinter and the interpreter.
    ku::groupStemPpms(horizontalStems, verticalStems, true, style_.metrics.unitsPerEm);
  }
  hintGlyphs(glyphs, keep);
}

void TrueTypeHinting::hintGlyphs(const std::vector<ku::Glyph*>& glyphs, bool keep) {
  const bool autohint = options_.ttAutohint;

  // The PostScript hinter for glyphs without hints, set up with the font.
  std::unique_ptr<AutohintGlyph> psHinter;
  if (autohint) {
    psHinter = makePostScriptAutohinter(psOptions_, nullptr);
    psHinter->blueFuzz = font_.hinting.blueFuzz;
    style_.metrics.transfer(psHinter.get());
    // The hinter gets the same zones and stems as the interpreter below, so both work from one set
    // of lists.
    for (const ku::Zone& z : zones) z.transfer(psHinter.get(), true, false);
    for (const ku::Stem& s : horizontalStems) psHinter->stem(s.width, true, false, s.name, s.ppms);
    for (const ku::Stem& s : verticalStems) psHinter->stem(s.width, false, false, s.name, s.ppms);
    psHinter->hinting_end();
  }

  // The font-level interpreter and compiler, copied into every worker.
  Slot master;
  ku::ttInterpreter& interpreter = master.interpreter;
  interpreter.font_begin("font", -1);
  style_.metrics.transfer(&interpreter);
  for (const ku::Stem& s : horizontalStems) interpreter.stem(s.width, true, false, s.name, s.ppms);
  for (const ku::Stem& s : verticalStems) interpreter.stem(s.width, false, false, s.name, s.ppms);
  for (const ku::Zone& z : zones) z.transfer(&interpreter, false, false);

  HintCompiler& compiler = master.compiler;
  const int upm = static_cast<int>(std::clamp(style_.metrics.unitsPerEm, 0.0, 65535.0));
  const int zonePpm = font_.hinting.zonePpm;
  // The kept programs go in as the starting point, and the results below replace them. The zone
  // argument is an integer division, so 1000 units with a zonePpm of 48 give 20; a zonePpm of zero
  // or less gives 0 instead of dividing by zero.
  compiler.configure(bytesOf(prep), bytesOf(fpgm), bytesOf(cvt), keep, maxp.maxFunctionDefs,
                     font_.hinting.stemSnapLimit, zonePpm > 0 ? upm / zonePpm : 0, font_.hinting.codePpm,
                     font_.hinting.ttSetting);
  compiler.setInterpreter(&interpreter);
  compiler.buildCvt();
  std::vector<std::uint8_t> bytes;
  compiler.prep.getCode(bytes);
  prep = textOf(bytes);
  compiler.fpgm.getCode(bytes);
  fpgm = textOf(bytes);
  compiler.cvt.getData(bytes);
  cvt = textOf(bytes);
  // These limits never drop below the kept ones, as kept glyph instructions may still need them.
  // The function count is taken from the compiler, which was given the font's count in configure.
  maxp.maxZones = std::max(maxp.maxZones, compiler.maxZones);
  maxp.maxStorage = std::max(maxp.maxStorage, compiler.maxStorage);
  maxp.maxStackElements = std::max(maxp.maxStackElements, compiler.maxStackElements);
  maxp.maxFunctionDefs = compiler.maxFunctionDefs;
  // Must run before any slot is made, so that the copied interpreters carry the tables.
  interpreter.buildZoneTables(kHintingPpem);

  const ku::Options::TTAutohint ttOptions = options_.ttAutohintOptions;
  std::vector<std::unique_ptr<Slot>> slots(ku::kMaxWorkers);
  // The points of each glyph too large to autohint, set by the workers and
  // named in one line for the font.
  std::vector<std::size_t> tooLarge(glyphs.size(), 0);
  // Runs on worker threads. It changes only its own glyph, its slot and its own element of
  // tooLarge, so it takes no lock.
  auto hintOne = [&](ku::Glyph* g, Slot& slot, std::size_t& skipped) {
    if (!g) return;
    const ku::TrueTypeData* data = std::as_const(*g).findTrueTypeData();
    if (!data) return;
    // Kept instructions are left byte for byte; only glyphs without any go on to be compiled.
    if (keep && !data->instructions.empty()) return;
    // The flag stops stored hint commands from being compiled too, not just the autohinter.
    if (noAutohinting(*g)) {
      // Instructions kept from a TrueType source would call programs the
      // file does not have.
      if (!keep && !data->instructions.empty()) g->findTrueTypeData()->instructions.clear();
      return;
    }

    // PostScript hints for the glyph's copy where the modes ask for them.
    if (autohint && data->hintCommands.empty() && std::as_const(*g).findKumoData()) {
      const ku::Layer* constBody = std::as_const(*g).findKumoData()->findLayer(kBody);
      if (constBody && !constBody->shapes.empty()) {
        const bool hasH = constBody->countHints(true) != 0;
        const bool hasV = constBody->countHints(false) != 0;
        const int modeH = psOptions_.hintModeH, modeV = psOptions_.hintModeV;
        // For example, with modeH 2, modeV 1 and a glyph without hints, only horizontal hints are
        // made and then vertical ones are removed. Complex outlines skip the making but not the
        // removal.
        const bool wantH = modeH == 3 || (modeH == 2 && !hasH);
        const bool wantV = modeV == 3 || (modeV == 2 && !hasV);
        const bool remove = modeH == 1 || modeV == 1;
        if (((wantH || wantV) && !complex_) || remove) {
          ku::Layer* body = g->findKumoData()->findLayer(kBody);
          if ((wantH || wantV) && !complex_) {
            MakeHints sink(body);
            slot.psHinter->setTransfer(&sink);
            CurvesFilter filter(slot.psHinter.get(), kHintingCurveTolerance);
            const ku::Shape& shape = body->shapes.front();
            // The hinter is fed the first shape turned so that its area is not negative; the turn
            // is made on a copy, so the glyph's own contours keep their direction.
            if (shape.area() < 0) {
              ku::Shape reversed = shape;
              reversed.reverse();
              reversed.transfer(&filter);
            } else {
              shape.transfer(&filter);
            }
            slot.psHinter->run(wantH, wantV);
            // The sink is local to this block while the hinter lives on in the slot, so the
            // pointer must not remain.
            slot.psHinter->setTransfer(nullptr);
          }
          if (modeH == 1) body->removeHints(true);
          if (modeV == 1) body->removeHints(false);
        }
      }
    }

    ku::TrueTypeData* tt = g->findTrueTypeData();
    // Cleared before compiling, so that the early return for a program that is too large leaves
    // the glyph with no instructions rather than old ones.
    tt->instructions.clear();
    ku::ttInterpreter& in = slot.interpreter;
    in.glyphLabel = g->name;
    tt->transfer(&in, g);
    in.scalePoints(kHintingPpem);
    // Stored commands win over the autohinter. When the autohinter declines a glyph, its point
    // count is recorded and marks it for the log line at the end.
    if (!tt->hintCommands.empty())
      in.readCommands(tt->hintCommands, 0);
    else if (autohint && !in.autohint(ttOptions))
      skipped = in.fontPoints.size();
    in.logDroppedCommands();
    slot.compiler.compileGlyph();
    if (slot.compiler.programTooLarge()) {
      logLine("TrueType hinting: glyph '" + g->name + "' is written without instructions: its program does not fit");
      return;
    }
    if (slot.compiler.skippedCommands() > 0)
      logLine("TrueType hinting: glyph '" + g->name + "': " + std::to_string(slot.compiler.skippedCommands()) +
              " hint command(s) that cannot be compiled left out");
    slot.compiler.program.getInstructions(tt->instructions);
    if (inspect) inspect(*g, in, slot.compiler);
    // Each glyph is hinted from its own data only: its copy's outline may
    // be packed again.
    g->packOutline();
  };

  // Progress is reported and cancelling is possible only between batches, on the calling thread.
  // Of 3000 glyphs, the first batch reports indices 0 to 1000, or 0 to 33 percent, before it is
  // hinted. Cancelling leaves the programs and earlier batches already changed.
  for (std::size_t start = 0; start < glyphs.size(); start += kHintedTogether) {
    const std::size_t end = std::min(glyphs.size(), start + kHintedTogether);
    for (std::size_t i = start; i < end; ++i)
      if (i % 100 == 0 && progress && progress(1, static_cast<int>(100 * i / glyphs.size())))
        throw Exception(Exception::kCancelled);
    ku::forEachItem(
        end - start,
        [&](std::size_t k, unsigned s) {
          std::unique_ptr<Slot>& slot = slots[s];
          // Slots are made on a worker's first glyph and reused in later batches. The copied
          // compiler must be pointed at the slot's own interpreter, or threads would share the
          // master's.
          if (!slot) {
            slot = std::make_unique<Slot>();
            slot->interpreter = interpreter;
            slot->compiler = compiler;
            slot->compiler.setInterpreter(&slot->interpreter);
            if (psHinter) slot->psHinter = psHinter->clone();
          }
          hintOne(glyphs[start + k], *slot, tooLarge[start + k]);
        },
        50);
  }
  // Gathered after all workers are done, so the names appear in glyph order however the threads
  // ran.
  ku::LoggedNames skipped(20);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (tooLarge[i]) skipped.add("'" + glyphs[i]->name + "' (" + std::to_string(tooLarge[i]) + ")");
  if (!skipped.empty())
    logLine("TrueType autohinting skips " + std::to_string(skipped.count()) + " glyph(s) of more than " +
            std::to_string(ku::kAutohintPointLimit) + " points (their points in brackets): " + skipped.text());
  // maxSizeOfInstructions follows from the glyphs when 'glyf' is written.
}

}  // namespace ot

#include "hinting/autohintglyphadobe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/hint.h"
#include "model/programlog.h"

namespace {

// Font values and coordinates the engine takes: finite and within the
// 16-bit range of font units.
constexpr double kLargest = 32767;

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargest; }

int truncated(double v) { return static_cast<int>(std::trunc(v)); }

// Half away from zero for a usable value: the conversion truncates, which
// is the floor above zero and the ceiling below it (a call to floor and
// ceil for every point was a tenth of the hinter's own time).
int rounded(double v) { return static_cast<int>(v > 0 ? v + 0.5 : v - 0.5); }

std::string stemText(const std::vector<int>& widths) {
  if (widths.empty())
    return "[]";
  std::string text = "[";
  for (int w : widths)
    text += std::to_string(w) + " ";
  return text + "]";
}

}  // namespace

namespace ac {

namespace {

// The edge a ghost stands for: a top ghost (width -20) its position, a
// bottom ghost (width -21) its position plus its width.
bool isGhost(const HintEntry& e) { return !e.vertical && (e.width == -20 || e.width == -21); }
int ghostEdge(const HintEntry& e) { return e.width == -20 ? e.position : e.position + e.width; }

// Whether one of the entry's edges lies within `reach` units of `edge`.
bool edgeNear(const HintEntry& e, int edge, int reach) {
  if (isGhost(e)) return std::abs(ghostEdge(e) - edge) <= reach;
  return std::abs(e.position - edge) <= reach || std::abs(e.position + e.width - edge) <= reach;
}

// Whether the ghost's band (20 units below a top edge, 21 above a bottom
// edge, as it is written) overlaps the stem.
bool bandOverlaps(const HintEntry& ghost, const HintEntry& stem) {
  const int edge = ghostEdge(ghost);
  const int low = ghost.width == -20 ? edge - 20 : edge;
  const int high = ghost.width == -20 ? edge : edge + 21;
  const int stemLow = std::min(stem.position, stem.position + stem.width);
  const int stemHigh = std::max(stem.position, stem.position + stem.width);
  return low <= stemHigh && stemLow <= high;
}

}  // namespace

void mergeNearGhosts(std::vector<HintEntry>& entries, int blueFuzz) {
  const int reach = std::clamp(blueFuzz, 0, 100) + 1;
  std::vector<char> gone(entries.size(), 0);
  // Stems first: a ghost beside a stem's edge goes into the stem, which
  // holds that edge already; of two ghosts side by side the first stays.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t g = 0; g < entries.size(); ++g) {
      if (gone[g] || !isGhost(entries[g])) continue;
      const int edge = ghostEdge(entries[g]);
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k == g || gone[k] || entries[k].vertical || isGhost(entries[k]) != (pass == 1)) continue;
        if (pass == 1 && k > g) continue;
        if (edgeNear(entries[k], edge, reach) || (pass == 0 && bandOverlaps(entries[g], entries[k]))) {
          gone[g] = 1;
          break;
        }
      }
    }
  }
  if (std::find(gone.begin(), gone.end(), 1) == gone.end()) return;
  // The set's count and change mark live on its first entry.
  const std::int16_t count = entries.front().count;
  const std::uint8_t changed = entries.front().changed;
  std::vector<HintEntry> kept;
  kept.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (!gone[k]) kept.push_back(entries[k]);
  for (HintEntry& e : kept) e.count = 0, e.changed = 0;
  if (!kept.empty() && count > 0) {
    kept.front().count = static_cast<std::int16_t>(kept.size());
    kept.front().changed = changed;
  }
  entries = std::move(kept);
}

}  // namespace ac

AutohintAdobePrivate::AutohintAdobePrivate(AutohintGlyphAdobe* adapter, const ku::Options::T1Autohint* hintOptions,
                                           std::unique_ptr<ac::Kit> engine)
    : options(hintOptions), owner(adapter), kit(std::move(engine)) {
  stemsH.reserve(128);
  stemsV.reserve(128);
  if (!kit)
    kit = std::make_unique<ac::Engine>();
}

AutohintAdobePrivate::~AutohintAdobePrivate() {
  if (kit)
    kit->release();
  if (writesTally && tally) {
    std::lock_guard<std::mutex> guard(tally->lock);
    for (const auto& [text, count] : tally->glyphs)
      logLine("AC Report: " + text + " (" + std::to_string(count) + (count == 1 ? " glyph)" : " glyphs)"));
  }
}

void AutohintAdobePrivate::setUp() {
  tally = std::make_shared<AcReportTally>();
  writesTally = true;
  kit->resetHooks();
  kit->initialise();
  kit->setReport([this](const std::string& text) {
    for (const std::string& seen : glyphReports)
      if (seen == text)
        return;
    glyphReports.push_back(text);
  });
  kit->setKey("FontName", "Anonymous");
  kit->setKey("FlexOK", "false");
}

void AutohintAdobePrivate::fontValue(int code, double value) {
  if (!usable(value))
    return;
  switch (code) {
    case 0:
      unitsPerEm = truncated(value);
      ascender = truncated(0.75 * value);
      descender = truncated(-0.2 * value);
      capHeight = truncated(0.7 * value);
      xHeight = truncated(0.5 * value);
      kit->setKey("OrigEmSqUnits", unitsPerEm);
      break;
    case 1:
      ascender = truncated(value);
      break;
    case 2:
      descender = truncated(value);
      break;
    case 6:
      xHeight = truncated(value);
      break;
    case 7:
      capHeight = truncated(value);
      break;
    default:
      break;
  }
}

void AutohintAdobePrivate::zone(int p, int width, bool top) {
  const int m = unitsPerEm / 20;
  if (top) {
    if (xHeight - m < p && p < xHeight + m) {
      kit->setKey("LcHeight", p);
      kit->setKey("LcOvershoot", width);
    } else if (capHeight - m < p && p < capHeight + m) {
      kit->setKey("CapHeight", p);
      kit->setKey("CapOvershoot", width);
      capSet = true;
    } else if (ascender - m < p && p < ascender + m) {
      kit->setKey("AscenderHeight", p);
      kit->setKey("AscenderOvershoot", width);
    }
    return;
  }
  if (-(unitsPerEm / 10) < p && p < unitsPerEm / 10) {
    kit->setKey("BaselineYCoord", p);
    kit->setKey("BaselineOvershoot", -width);
    baselineSet = true;
  } else if (descender - m < p && p < descender + m) {
    kit->setKey("DescenderHeight", p);
    kit->setKey("DescenderOvershoot", -width);
  }
}

void AutohintAdobePrivate::hinting_end() {
  // The PostScript stems first, then the others, each width once, as many
  // as a Type 1 StemSnap array holds.
  auto joined = [](const std::vector<int>& first, const std::vector<int>& second) {
    std::vector<int> out;
    for (const std::vector<int>* list : {&first, &second})
      for (int w : *list) {
        if (out.size() >= kMaxStems)
          return out;
        bool known = false;
        for (int v : out)
          known = known || v == w;
        if (!known)
          out.push_back(w);
      }
    return out;
  };
  const std::string h = stemText(joined(stemsH, otherStemsH));
  kit->setKey("DominantH", h);
  kit->setKey("StemSnapH", h);
  const std::string v = stemText(joined(stemsV, otherStemsV));
  kit->setKey("DominantV", v);
  kit->setKey("StemSnapV", v);
  if (!capSet) {
    kit->setKey("CapHeight", capHeight);
    kit->setKey("CapOvershoot", unitsPerEm / 50);
    capSet = true;
  }
  if (!baselineSet) {
    kit->setKey("BaselineYCoord", 0);
    kit->setKey("BaselineOvershoot", unitsPerEm / -50);
    baselineSet = true;
  }
  kit->setKey("BlueFuzz", std::clamp(owner->blueFuzz, 0, 100));
}

void AutohintAdobePrivate::startGlyph() {
  fresh = false;
  inShape = false;
  fatal = tooLarge = badValue = closing = false;
  hasPath = true;
  points = 0;
  shapeMatrix = ku::Matrix();
  closingCurve.clear();
  glyphReports.clear();
  kit->setFatalExit([this](int) { fatal = true; });
  kit->beginPath();
}

void AutohintAdobePrivate::addPoint(int kind, const ku::Point* given, int count) {
  if (fresh)
    startGlyph();
  if (tooLarge || badValue)
    return;
  ac::IntPoint p[3];
  for (int k = 0; k < count; ++k) {
    const ku::Point q = shapeMatrix.isIdentity() ? given[k] : given[k].transformed(shapeMatrix);
    if (!usable(q.x) || !usable(q.y)) {
      badValue = true;
      return;
    }
    p[k] = ac::IntPoint{rounded(q.x), rounded(q.y)};
  }
  points += static_cast<std::size_t>(count);
  if (points > kMaxPoints) {
    // The rest of the outline is not kept: the glyph stays unhinted.
    tooLarge = true;
    return;
  }
  kit->addElement(kind, count ? p : nullptr);
  closingCurve.push_back(kind == 2 && closing ? 1 : 0);
  if (kind != 3)
    closing = false;
}

void AutohintAdobePrivate::run(bool horizontal, bool vertical) {
  owner->refused_ = false;
  const bool had = hasPath && !fresh;
  fresh = true;
  hasPath = false;
  if (!had)
    return;
  auto finish = [&]() {
    if (glyphReports.empty() || !tally)
      return;
    std::lock_guard<std::mutex> guard(tally->lock);
    for (const std::string& text : glyphReports)
      ++tally->glyphs[text];
  };
  if (tooLarge || badValue) {
    owner->refused_ = true;
    glyphReports.push_back(tooLarge ? "glyph path has too many points to hint"
                                    : "glyph has coordinates that are not finite or beyond 32767 units");
    kit->beginPath();
    finish();
    return;
  }
  const int status = kit->hintPath(1, 0, 1);
  if (status != 0 || fatal) {
    kit->beginPath();
    finish();
    return;
  }

  // The sets and the glyph's hints and commands live in lists kept from
  // glyph to glyph; only the first setCount sets are this glyph's.
  std::vector<Set>& sets = sets_;
  std::size_t setCount = 0;
  int n = 0;
  long element = -1;  // index of the element as sent; -1 the walk's lead element
  kit->walk([&](const ac::Element& e) {
    const bool closes = element >= 0 && static_cast<std::size_t>(element) < closingCurve.size() &&
                        closingCurve[static_cast<std::size_t>(element)];
    ++element;
    // A curve's number is its end point's; a curve ending on the contour's
    // start has no end point of its own and is numbered by its last control.
    int number = n;
    if (e.kind == 2)
      number = closes ? n + 1 : n + 2;
    if (!e.entries.empty()) {
      if (setCount == sets.size())
        sets.emplace_back();
      Set& set = sets[setCount++];
      set.number = number;
      set.changed = e.entries.front().count > 0 && e.entries.front().changed != 0;
      set.entries.assign(e.entries.begin(), e.entries.end());
    }
    if (e.kind >= 0 && e.kind <= 2)
      n = number + 1;
  });
  kit->beginPath();
  finish();

  // A ghost beside another edge of its set goes; a set that then equals
  // the one before it does not start anew.
  {
    auto same = [](const ac::HintEntry& a, const ac::HintEntry& b) {
      return a.vertical == b.vertical && a.position == b.position && a.width == b.width;
    };
    std::size_t kept = 0;
    for (std::size_t k = 0; k < setCount; ++k) {
      ac::mergeNearGhosts(sets[k].entries, owner->blueFuzz);
      if (kept > 0 && std::equal(sets[k].entries.begin(), sets[k].entries.end(), sets[kept - 1].entries.begin(),
                                 sets[kept - 1].entries.end(), same))
        continue;
      if (kept != k)
        std::swap(sets[kept], sets[k]);
      ++kept;
    }
    setCount = kept;
  }

  std::vector<ku::Hint>& hints = hints_;
  std::vector<std::pair<int, int>>& commands = commands_;
  hints.clear();
  commands.clear();
  bool replacement = false;
  auto indexOf = [&](const ku::Hint& h) {
    for (std::size_t k = 0; k < hints.size(); ++k)
      if (hints[k].horizontal == h.horizontal && hints[k].position == h.position && hints[k].width == h.width)
        return static_cast<int>(k);
    hints.push_back(h);
    return static_cast<int>(hints.size()) - 1;
  };
  const bool both = horizontal && vertical;
  std::vector<ac::HintEntry> previous;
  bool emitted = false;
  for (std::size_t k = 0; k < setCount; ++k) {
    Set& set = sets[k];
    if (!both) {
      // One direction asked for: the other's stems go, and a set that then
      // equals the one before does not start anew.
      std::vector<ac::HintEntry> kept;
      for (const ac::HintEntry& e : set.entries)
        if (e.vertical ? vertical : horizontal)
          kept.push_back(e);
      auto same = [](const ac::HintEntry& a, const ac::HintEntry& b) {
        return a.vertical == b.vertical && a.position == b.position && a.width == b.width;
      };
      if (kept.empty() || (emitted && std::equal(kept.begin(), kept.end(), previous.begin(), previous.end(), same)))
        continue;
      set.changed = emitted;
      previous = kept;
      set.entries = std::move(kept);
    }
    if (set.changed) {
      commands.emplace_back(3, set.number);
      replacement = true;
    }
    emitted = true;
    for (const ac::HintEntry& e : set.entries) {
      const ku::Hint h(e.position, e.width, e.vertical == 0);
      commands.emplace_back(h.horizontal ? 1 : 2, indexOf(h));
    }
  }
  if (!replacement || commands.size() <= 1)
    commands.clear();
  ku::Transfer* out = owner->output;
  if (!out)
    return;
  for (const ku::Hint& h : hints)
    out->hint(h.position, h.width, h.horizontal);
  for (const auto& [kind, index] : commands)
    out->hintCommand(kind, index);
}

AutohintGlyphAdobe::AutohintGlyphAdobe(const ku::Options::T1Autohint& hintOptions, ku::Transfer* hintOutput,
                                       std::unique_ptr<ac::Kit> engine)
    : AutohintGlyph(&hintOptions, hintOutput),
      d(std::make_unique<AutohintAdobePrivate>(this, &hintOptions, std::move(engine))) {
  d->setUp();
}

AutohintGlyphAdobe::~AutohintGlyphAdobe() = default;

std::unique_ptr<AutohintGlyph> AutohintGlyphAdobe::clone() const {
  auto copy = std::make_unique<AutohintGlyphAdobe>(*options, output, d->kit->copy());
  copy->blueFuzz = blueFuzz;
  AutohintAdobePrivate& c = *copy->d;
  // The copy's engine carries this one's table (setting up the new hinter
  // reset it); its reports go to the copy and are counted with this
  // hinter's.
  c.kit = d->kit->copy();
  c.writesTally = false;
  c.tally = d->tally;
  c.kit->setReport([state = &c](const std::string& text) {
    for (const std::string& seen : state->glyphReports)
      if (seen == text)
        return;
    state->glyphReports.push_back(text);
  });
  c.capSet = d->capSet;
  c.baselineSet = d->baselineSet;
  c.unitsPerEm = d->unitsPerEm;
  c.capHeight = d->capHeight;
  c.ascender = d->ascender;
  c.descender = d->descender;
  c.xHeight = d->xHeight;
  c.stemsH = d->stemsH;
  c.stemsV = d->stemsV;
  c.otherStemsH = d->otherStemsH;
  c.otherStemsV = d->otherStemsV;
  return copy;
}

std::vector<std::pair<std::string, std::string>> AutohintGlyphAdobe::fontinfo() const { return d->kit->keys(); }

void AutohintGlyphAdobe::font_value(int code, double value) { d->fontValue(code, value); }

void AutohintGlyphAdobe::zone(double position, double width, bool top, bool postscript, bool /*family*/,
                              const std::string& /*name*/, const ku::DeltaMap& /*deltas*/) {
  if (!postscript || !usable(position) || !usable(width))
    return;
  d->zone(truncated(position), truncated(width), top);
}

void AutohintGlyphAdobe::stem(double width, bool horizontal, bool postscript, const std::string& /*name*/,
                              const ku::DeltaMap& /*pixels*/) {
  if (!usable(width))
    return;
  std::vector<int>& list = postscript ? (horizontal ? d->stemsH : d->stemsV)
                                      : (horizontal ? d->otherStemsH : d->otherStemsV);
  list.push_back(truncated(width));
}

bool AutohintGlyphAdobe::layer_begin(const std::string&, bool, bool, int) {
  d->startGlyph();
  return true;
}

bool AutohintGlyphAdobe::shape_begin(const std::string&, int, bool) {
  if (d->fresh)
    d->startGlyph();
  d->inShape = true;
  d->shapeMatrix = ku::Matrix();
  return true;
}

void AutohintGlyphAdobe::shape_end() {
  d->inShape = false;
  d->shapeMatrix = ku::Matrix();
}

void AutohintGlyphAdobe::matrix(const ku::Matrix& m) {
  // A shape's matrix places its contours in the layer, where the hints live.
  if (d->inShape)
    d->shapeMatrix = m;
}

bool AutohintGlyphAdobe::contour_begin(bool open, int) {
  if (d->fresh)
    d->startGlyph();
  d->closing = false;
  return !open;
}

void AutohintGlyphAdobe::move(const ku::Point& p, bool) { d->addPoint(0, &p, 1); }

void AutohintGlyphAdobe::line(const ku::Point& p, bool) { d->addPoint(1, &p, 1); }

void AutohintGlyphAdobe::off(const ku::Point& p, bool) { d->addPoint(1, &p, 1); }

void AutohintGlyphAdobe::curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& p, bool) {
  const ku::Point points[3] = {c1, c2, p};
  d->addPoint(2, points, 3);
}

void AutohintGlyphAdobe::closepath() { d->closing = true; }

void AutohintGlyphAdobe::contour_end() {
  d->closing = false;
  d->addPoint(3, nullptr, 0);
}

void AutohintGlyphAdobe::hinting_end() { d->hinting_end(); }

void AutohintGlyphAdobe::run(bool horizontal, bool vertical) { d->run(horizontal, vertical); }

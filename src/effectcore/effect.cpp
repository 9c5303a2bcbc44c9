/*
 * Sets up the package an effect fills and finishes it afterwards. makeResultPackage copies the
 * source style, lays the target's names over it through applyTarget and pairs it with a font
 * without glyphs; appendGlyph then fills that font, keeping index and list position equal. Once
 * the glyphs are in, nameTransformedFont can rename the style and widenSafeBox can measure the
 * finished outlines. Name changes mostly go through assignName, so that localized records and
 * plain names stay in agreement. The remaining functions check sources, report progress and write
 * log lines.
 */
#include "effectcore/effect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/loggednames.h"
#include "model/matrix.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"

namespace effects {

namespace {

// A changed name drops the localized records of its name ID, so that no
// language contradicts it.
void assignName(ku::Style& style, std::string& field, int nameId, const std::string& text) {
  // An equal text returns early, so a name the target leaves alone keeps its translations.
  if (field == text) return;
  field = text;
  style.names.localized.erase(ku::nameIdKeyword(nameId));
}

}  // namespace

// A package without a style still gets a target, built from a default style.
Source::Source(const ku::Package& p) : package(p), target(p.style ? Target(*p.style) : Target(ku::Style())) {}

Result Result::refuse(std::string why) {
  // The package stays unset, so the result tests false.
  Result result;
  result.refusal = std::move(why);
  return result;
}

bool ProgressReporter::step(std::size_t done) {
  // A total of 0 leaves here, before the division below.
  if (!callback_ || total_ == 0) return false;
  // Rounded down: of 300 items, steps 1 and 2 both give 0 and step 3 gives 1. As shown_ starts at
  // -1, the first step reports even at 0 percent.
  const int percent = static_cast<int>(done * 100 / total_);
  // The callback is not asked again at the same percent, so a wish to stop is noticed only when
  // the number moves.
  if (percent == shown_) return false;
  shown_ = percent;
  return callback_(stage_, percent);
}

void makeSourceOutlines(const ku::Package& package) {
  if (package.font) ku::makeNativeOutlines(package.font->glyphs);
}

std::string unusableFont(const ku::Package& package) {
  if (!package.font || !package.style) return "no font";
  const double upm = package.style->metrics.unitsPerEm;
  // The finiteness test is needed as well, since NaN compares false with 0 and would pass.
  if (!std::isfinite(upm) || upm <= 0) {
    const std::string name = package.style->fullName().empty() ? package.font->path : package.style->fullName();
    return name + " has unusable units per em (" + std::to_string(upm) + ")";
  }
  return {};
}

std::vector<ku::Glyph*> sourceGlyphs(const ku::Font& font) {
  std::vector<ku::Glyph*> glyphs;
  glyphs.reserve(font.glyphs.size());
  // Dropping empty entries shifts what follows, so a position in this list need not be the glyph's
  // position in the font. The pointers are plain ones and hold no reference.
  for (ku::Glyph* glyph : font.glyphs)
    if (glyph) glyphs.push_back(glyph);
  return glyphs;
}

void applyTarget(ku::Style& style, const Target& target) {
  ku::Style::Names& names = style.names;
  assignName(style, names.family, 16, target.family);
  assignName(style, names.style, 17, target.style);
  assignName(style, names.legacyFamily, 1, target.styleGroup);
  // Bit 0 of the link is italic and bit 1 is bold. Both flags must be set before the subfamily is
  // chosen below: a link of 3 gives "Bold Italic", 0 gives "Regular".
  style.flags.italic = (target.link & 1) != 0;
  style.flags.bold = (target.link & 2) != 0;
  names.weight = target.weightName;
  names.width = target.widthName;
  names.slope = target.slopeName;
  names.other = target.other;
  style.metrics.weightClass = target.weight;
  style.metrics.widthClass = target.width;
  style.flags.monospaced = target.monospaced;
  const char* subfamily = style.flags.bold ? (style.flags.italic ? "Bold Italic" : "Bold")
                                           : (style.flags.italic ? "Italic" : "Regular");
  assignName(style, names.legacyStyle, 2, subfamily);
  assignName(style, names.postScriptName, 6, target.psName);
  assignName(style, names.fullName, 4, target.full);
  // The compatible full name follows the full name in every language.
  names.localized.erase(ku::nameIdKeyword(18));
  // Copied last, once the full name has its new value.
  names.macFullName = names.fullName;
}

ku::Package makeResultPackage(const ku::Package& source, const Target& target) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  if (source.style) *style = *source.style;
  // Must follow the copy above, which would otherwise overwrite the target's names with the
  // source's.
  applyTarget(*style, target);
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  if (source.font) {
    // The export options follow the kind of source (its own TrueType
    // instructions or not); the path names the font in log lines.
    font->sourceKind = source.font->sourceKind;
    font->path = source.font->path;
    font->name = source.font->name;
  }
  return ku::Package(style.get(), font.get());
}

void nameTransformedFont(ku::Style& style, const std::string& effectWord) {
  ku::Style::Names& names = style.names;
  if (!effectWord.empty()) names.other = effectWord;
  // These four names are emptied because completeNames is to derive them anew; family, weight,
  // width and slope words stay as the caller set them.
  assignName(style, names.style, 17, std::string());
  assignName(style, names.postScriptName, 6, std::string());
  assignName(style, names.fullName, 4, std::string());
  assignName(style, names.legacyFamily, 1, std::string());
  names.localized.erase(ku::nameIdKeyword(18));
  style.completeNames();
  // Read only after completeNames, as the full name is empty until then.
  names.macFullName = names.fullName;
}

double baseWeight(const Target& target) {
  // A weight of 0 or one that is not finite counts as not given, and the weight name decides
  // instead.
  if (target.weight != 0 && std::isfinite(target.weight)) return target.weight;
  int length = 0;
  int value = 0;
  if (ku::findWeightWord(target.weightName, length, value) >= 0 && value > 0) return value;
  return 400;
}

void applyWeight(ku::Style& style, double weight, bool forceBold) {
  style.metrics.weightClass = weight;
  // Only the name uses the rounded weight. A weight of 450.4 is stored as it is, named as 450 and
  // still sets bold, being above 450.
  style.names.weight = ku::weightName(static_cast<int>(std::lround(weight)));
  style.flags.bold = forceBold || weight > 450;
}

void appendGlyph(ku::Font& font, ku::Glyph* glyph) {
  if (!glyph) return;
  // A glyph's TrueType instructions call the functions and values of its own
  // font's programs, which a new font does not carry: a glyph the effect
  // left as it was (a composite, a space) would otherwise keep calls that
  // lead nowhere. Its points stay.
  if (ku::TrueTypeData* tt = glyph->findTrueTypeData()) tt->clearInstructions();
  // The size before the append is the position the glyph is about to take: 0 in an empty font.
  glyph->index = static_cast<std::int32_t>(font.glyphs.size());
  font.glyphs.push_back(glyph);
}

void widenSafeBox(const ku::Package& package) {
  if (!package.font || !package.style) return;
  const ku::Rect box = package.font->boundingBox(ku::Matrix());
  // Without a valid box of finite height the metrics stay as they were.
  if (!box.isValid() || !std::isfinite(box.y0) || !std::isfinite(box.y1)) return;
  ku::Style::Metrics& metrics = package.style->metrics;
  // A safe top of 0 leaves the Windows box to the ascender and descender.
  if (metrics.safeTop == 0) {
    // The descender is normally negative, so its sign is turned: ascender 800 and descender -200
    // give a top of 800 and a bottom of 200.
    metrics.safeTop = std::max(metrics.ascender, 0.0);
    metrics.safeBottom = std::max(-metrics.descender, 0.0);
  }
  // Rounded up so that the whole box fits. With top 800 and bottom 200, a box from -250.3 to 790.2
  // keeps the top at 800 and moves the bottom to 251.
  metrics.safeTop = std::max(metrics.safeTop, std::ceil(box.y1));
  metrics.safeBottom = std::max(metrics.safeBottom, std::ceil(-box.y0));
}

void dropHints(ku::Glyph& glyph) {
  if (ku::Layer* body = glyph.bodyLayer()) body->hintCommands.clear();
  if (ku::TrueTypeData* tt = glyph.findTrueTypeData()) tt->hintCommands.clear();
}

void logGlyphNames(const std::string& lead, const std::string& fontName, const std::vector<std::string>& names) {
  if (names.empty()) return;
  ku::LoggedNames list(20);
  for (const std::string& name : names) list.add(name);
  logLine(lead + " " + std::to_string(names.size()) + " glyph(s) of " + fontName + ": " + list.text());
}

}  // namespace effects

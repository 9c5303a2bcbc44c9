#include "web/svgfontreader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layout/featuresdata.h"
#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/layoutfea.h"
#include "layout/substitution.h"
#include "model/contourflags.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/namehelpers.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "model/style.h"
#include "model/stylenames.h"
#include "model/xmlparser.h"
#include "outline/overlaps.h"
#include "svg/pathdata.h"
#include "svg/picture.h"
#include "svg/svglimits.h"

namespace svg {

namespace {

// A font-attribute number; 0 for text that is no number.
double toNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  double v = 0;
  if (readNumber(text, v) == 0 || !std::isfinite(v)) return 0;
  return v;
}

// The text up to the first comma, trimmed.
std::string firstField(const char* value) {
  std::string s(value);
  const std::size_t comma = s.find(',');
  if (comma != std::string::npos) s.resize(comma);
  xml::trim(s);
  return s;
}

// The UTF-8 sequence at the start of s: its length, 0 when it is
// ill-formed or cut short.
std::size_t decodeOne(std::string_view s, std::uint32_t& code) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > s.size()) return 0;
  code = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(s[k]);
    if ((d & 0xC0) != 0x80) return 0;
    code = (code << 6) | (d & 0x3F);
  }
  return code > 0x10FFFF ? 0 : len;
}

// Whether s is exactly one well-formed UTF-8 character, and which.
bool singleCharacter(std::string_view s, std::uint32_t& code) {
  return !s.empty() && decodeOne(s, code) == s.size();
}

// The comma-separated items of a list, each without the blanks, tabs and
// line feeds around it; views into `s`.
std::vector<std::string_view> splitList(std::string_view s) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    const std::size_t last = item.find_last_not_of(" \t\n");
    item = last == std::string_view::npos ? std::string_view() : item.substr(0, last + 1);
    item.remove_prefix(std::min(item.size(), item.find_first_not_of(" \t\n")));
    items.push_back(item);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return items;
}

struct CodeRange {
  std::uint32_t first, last;
};

// A "u1"/"u2" list: single characters and "U+" ranges ("U+41-5A",
// "U+4?").
std::vector<CodeRange> codeList(std::string_view value) {
  std::vector<CodeRange> ranges;
  // Most lists name one character: it needs no splitting, and stands for
  // itself even when it is a blank or a comma (FontForge writes the pairs
  // of the space and the comma as u1="&#x20;" and u2="&#x2c;").
  std::uint32_t single = 0;
  if (singleCharacter(value, single)) {
    ranges.push_back({single, single});
    return ranges;
  }
  for (const std::string_view item : splitList(value)) {
    if (item.size() > 2 && (item[0] == 'U' || item[0] == 'u') && item[1] == '+') {
      std::string_view rest(item);
      rest.remove_prefix(2);
      const std::size_t dash = rest.find('-');
      auto hex = [](std::string_view t, char wildcard, std::uint32_t& v) {
        std::string digits(t);
        for (char& c : digits)
          if (c == '?') c = wildcard;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        return r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !digits.empty();
      };
      std::uint32_t a = 0, b = 0;
      bool ok;
      if (dash != std::string_view::npos)
        ok = hex(rest.substr(0, dash), '0', a) && hex(rest.substr(dash + 1), '0', b);
      else
        ok = hex(rest, '0', a) && hex(rest, 'F', b);
      if (ok && a <= b && a <= 0x10FFFF) ranges.push_back({a, std::min<std::uint32_t>(b, 0x10FFFF)});
      continue;
    }
    std::uint32_t code = 0;
    if (singleCharacter(item, code)) ranges.push_back({code, code});
  }
  return ranges;
}

bool isFontAttribute(const char* n) {
  for (const char* a : {"horiz-origin-x", "horiz-origin-y", "vert-origin-x", "vert-origin-y", "horiz-adv-x",
                        "vert-adv-y"})
    if (std::strcmp(a, n) == 0) return true;
  return false;
}

bool isFontFaceAttribute(const char* n) {
  for (const char* a : {"font-variant", "font-size", "unicode-range", "panose-1", "stemv", "stemh", "accent-height",
                        "widths", "bbox", "ideographic", "alphabetic", "mathematical", "hanging", "v-ideographic",
                        "v-alphabetic", "v-mathematical", "v-hanging", "strikethrough-position",
                        "strikethrough-thickness", "overline-position", "overline-thickness"})
    if (std::strcmp(a, n) == 0) return true;
  return false;
}

// What a glyph element carries for the font; none of it concerns the
// picture of the glyph.
bool isGlyphOwnAttribute(const char* n) {
  for (const char* a : {"glyph-name", "unicode", "horiz-adv-x", "vert-adv-y", "vert-origin-x", "vert-origin-y",
                        "orientation", "arabic-form", "lang"})
    if (std::strcmp(a, n) == 0) return true;
  return false;
}

// Whether the outline looks like one that ku::CompactOutline packs as small
// whole numbers: coordinates that are multiples of 1/65536 of moderate
// size (whole numbers, halves). The first node of each contour tells: data
// is either written that way or generated with long decimals throughout,
// and a wrong guess costs time only.
bool packsSmall(const std::vector<ku::Contour>& contours) {
  constexpr double kScale = 65536, kLimit = 2147483648.0 * kScale;
  for (const ku::Contour& c : contours) {
    if (c.nodes.empty()) continue;
    const double x = c.nodes.front().point.x * kScale, y = c.nodes.front().point.y * kScale;
    // (NaN fails the first test, and the conversions are exact after it.)
    if (!(std::fabs(x) < kLimit && std::fabs(y) < kLimit)) return false;
    if (static_cast<double>(static_cast<std::int64_t>(x)) != x || static_cast<double>(static_cast<std::int64_t>(y)) != y)
      return false;
  }
  return true;
}

bool isGlyphAttribute(const char* n) {
  for (const char* a : {"orientation", "arabic-form", "lang", "vert-origin-x", "vert-origin-y"})
    if (std::strcmp(a, n) == 0) return true;
  return false;
}

}  // namespace

class SvgFontParser : public xml::XmlParser {
public:
  // An "hkern" element, kept until the font's glyphs are all known: its
  // value and where its u1, u2, g1 and g2 texts lie in the font's kerning
  // text. A font may hold thousands of them; their lists are only split
  // when the pairs are made.
  struct Kerning {
    enum Side { kU1, kU2, kG1, kG2, kSides };
    static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};
    double k = 0;
    std::size_t start = 0;  // of the first text present
    std::uint32_t length[kSides] = {kAbsent, kAbsent, kAbsent, kAbsent};
  };
  // A name that several glyph elements have, to the names the later ones
  // were given.
  using Namesakes = std::map<std::string, std::vector<std::string>, std::less<>>;

  SvgFontParser(std::string path, xml::UriReader* images) : path_(std::move(path)) {
    picture_.setExternalReader(images);
    picture_.setLogName(path_);
    picture_.setDeferredReport(true);
  }

  bool read(std::istream& in, std::list<ku::Package>& packages);

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;

  // Ends the parse; the first message is the one logged.
  void fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    stopParser();
  }

private:
  void startFont(const char** attributes);
  void readFontFace(const char** attributes);
  void startGlyph(const char* name, const char** attributes);
  void readKerning(const char** attributes);
  void endFont();
  void endGlyph();
  void openFragment();
  // Names the glyphs; returns the names given to glyphs whose own name
  // an earlier glyph has, by that name.
  Namesakes nameGlyphs();
  void addLigatures(ku::Font& font) const;
  void packOutline(ku::Glyph& glyph) const;
  // Tops the outlines' number budget up to what the bytes read so far
  // allow: a file read in memory (most are) is granted all of it at once.
  void grantPathNumbers();
  // Makes the font's pairs from its kerning elements and lets those go.
  void resolveKerning(ku::Font& font, std::vector<Kerning>& kerning, std::string& text, const Namesakes& namesakes);

  std::string path_;
  std::string error_;
  // The outlines' numbers: granted as the file is read (see
  // grantPathNumbers), what is left of them in budget_.
  NumberBudget budget_{0};
  std::size_t pathNumbersGranted_ = 0;
  int depth_ = 0;
  int glyphDepth_ = 0;  // elements open inside the current glyph
  bool sawFont_ = false;

  // The font being read; everything below is reset for each font.
  std::unique_ptr<ku::Package> package_;
  double unitsPerEm_ = 1000;
  std::map<int, double> metrics_;
  std::map<std::string, double> defaults_;
  ku::Glyph* glyph_ = nullptr;
  bool glyphHasAdvance_ = false;
  bool glyphHasVerticalAdvance_ = false;
  // Whether the glyph's outline looks like one that packs small (see
  // packOutline).
  bool glyphOutlinePacksSmall_ = false;
  std::vector<bool> explicitAdvance_, explicitVerticalAdvance_;
  std::vector<Kerning> kerning_;
  std::string kerningText_;  // the u1, u2, g1 and g2 texts of kerning_, one after another
  std::uint64_t kerningBudget_ = 0;  // bytes of kerning the file's fonts may still make
  int droppedOutlines_ = 0;
  int droppedKerning_ = 0;  // kerning elements whose value is out of range
  // The graphic content of glyph elements, read as pictures; what one
  // glyph defines stays visible to later ones.
  SvgPictureParser picture_;
  // The glyph element's own attributes, for the group its content is
  // drawn in; copied, as the parser's strings end with the event.
  std::vector<std::string> groupAttributes_;
  // Whether the picture reader has seen the current glyph: most glyphs
  // hold no content and name nothing it reads, and skip it.
  bool fragmentOpen_ = false;

  std::list<ku::Package> fonts_;
  // The kerning elements of each font of fonts_ and their texts: the pairs
  // are made once the whole document is read, when its text is let go, for
  // a kerning map is often the largest thing a font makes.
  struct FontKerning {
    std::vector<Kerning> elements;
    std::string text;
    Namesakes namesakes;
  };
  std::vector<FontKerning> fontKerning_;
};

namespace {
// Entity declarations are refused: SVG fonts need none, and expanding them
// is how small files ask for huge memory.
void XMLCALL onEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<SvgFontParser*>(static_cast<xml::XmlParser*>(user))->fail("entity declarations are not read");
}
}  // namespace

bool SvgFontParser::read(std::istream& in, std::list<ku::Package>& packages) {
  if (!in.good()) return false;
  createParser();
  if (!handle()) return false;
  XML_SetEntityDeclHandler(handle(), onEntityDecl);
  // External entities are never loaded: no handler is set for them and
  // parameter entities are not parsed.
  XML_SetParamEntityParsing(handle(), XML_PARAM_ENTITY_PARSING_NEVER);
  const bool wellFormed = parseExistingInMemory(in);
  if (wellFormed && error_.empty() && !sawFont_) error_ = "no font element";
  if (!wellFormed) {
    const XML_Error code = XML_GetErrorCode(handle());
    error_ = std::string("not well-formed XML (") + XML_ErrorString(code) + ", line " +
             std::to_string(XML_GetCurrentLineNumber(handle())) + ")";
  }
  if (!error_.empty()) {
    logLine("Error while opening SVG font: " + error_ + ": " + path_);
    fonts_.clear();
    fontKerning_.clear();
    package_.reset();
    return false;
  }
  // Pairs of all the file's fonts together, tied to the file's size.
  const std::uint64_t kerningBytes = kKerningBytesBase + kKerningBytesPerByte * bytesRead();
  kerningBudget_ = std::min<std::uint64_t>(kMaxKerningPairs * kKerningPairBytes, kerningBytes);
  auto kerning = fontKerning_.begin();
  for (ku::Package& p : fonts_) {
    resolveKerning(*p.font, kerning->elements, kerning->text, kerning->namesakes);
    ++kerning;
  }
  fontKerning_.clear();
  for (ku::Package& p : fonts_) packages.push_back(p);
  fonts_.clear();
  return true;
}

void SvgFontParser::startElement(const char* name, const char** attributes) {
  if (++depth_ > kMaxElementDepth) {
    fail("elements nested deeper than " + std::to_string(kMaxElementDepth));
    return;
  }
  if (glyph_) {
    // Graphic content of a glyph: its events go to the picture reader.
    if (!fragmentOpen_) openFragment();
    ++glyphDepth_;
    picture_.startElement(name, attributes);
    return;
  }
  if (std::strcmp(name, "font") == 0) {
    if (!package_) startFont(attributes);
    return;
  }
  if (!package_) return;
  if (std::strcmp(name, "glyph") == 0 || std::strcmp(name, "missing-glyph") == 0)
    startGlyph(name, attributes);
  else if (std::strcmp(name, "font-face") == 0)
    readFontFace(attributes);
  else if (std::strcmp(name, "hkern") == 0)
    readKerning(attributes);
}

void SvgFontParser::endElement(const char* name) {
  --depth_;
  if (glyph_ && glyphDepth_ > 0) {
    --glyphDepth_;
    picture_.endElement(name);
    return;
  }
  if (glyph_ && (std::strcmp(name, "glyph") == 0 || std::strcmp(name, "missing-glyph") == 0)) {
    endGlyph();
    return;
  }
  if (package_ && std::strcmp(name, "font") == 0) endFont();
}

void SvgFontParser::startFont(const char** attributes) {
  sawFont_ = true;
  package_ = std::make_unique<ku::Package>();
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  *package_ = ku::Package(style.get(), font.get());
  // Nothing of an earlier font of the file carries over.
  unitsPerEm_ = 1000;
  metrics_.clear();
  metrics_[9] = 0;
  defaults_.clear();
  kerning_.clear();
  kerningText_.clear();
  explicitAdvance_.clear();
  explicitVerticalAdvance_.clear();
  droppedOutlines_ = 0;
  droppedKerning_ = 0;
  for (const char** a = attributes; a && a[0]; a += 2) {
    if (std::strcmp(a[0], "id") == 0) {
      font->name = a[1];
      if (style->names.style.empty() && style->names.family.empty()) style->names.family = a[1];
    } else if (isFontAttribute(a[0])) {
      style->names.byKeyword.emplace(a[0], a[1]);
      defaults_[a[0]] = toNumber(a[1]);
    }
  }
}

void SvgFontParser::readFontFace(const char** attributes) {
  ku::Style& style = *package_->style;
  static const std::pair<const char*, int> kMetrics[] = {
      {"ascent", 0},   {"descent", 1},           {"cap-height", 5},          {"x-height", 6},
      {"slope", 9},    {"underline-position", 10}, {"underline-thickness", 11}};
  for (const char** a = attributes; a && a[0]; a += 2) {
    const char* n = a[0];
    const std::string field = firstField(a[1]);
    bool metric = false;
    for (const auto& [key, id] : kMetrics)
      if (std::strcmp(n, key) == 0) {
        metrics_[id] = toNumber(field);
        metric = true;
      }
    if (metric) continue;
    if (std::strcmp(n, "units-per-em") == 0) {
      unitsPerEm_ = toNumber(field);
      if (!(unitsPerEm_ >= kMinUnitsPerEm && unitsPerEm_ <= kMaxUnitsPerEm))
        fail("units-per-em " + field + " is outside 16..16384");
    } else if (std::strcmp(n, "font-family") == 0) {
      style.names.family = field;
    } else if (std::strcmp(n, "font-style") == 0) {
      if (field == "italic" || field == "oblique") style.names.slope = "Italic";
    } else if (std::strcmp(n, "font-weight") == 0) {
      if (field == "normal" || field == "all")
        metrics_[8] = 400;
      else if (field == "bold")
        metrics_[8] = 700;
      else if (toNumber(field) > 0)
        metrics_[8] = toNumber(field);
      if (field != "normal" && field != "all") style.names.weight = a[1];
    } else if (std::strcmp(n, "font-stretch") == 0) {
      std::string width = field == "all" ? "normal" : field;
      int length = 0, value = 0;
      if (ku::findWidthWord(width, length, value) >= 0 && value > 0) metrics_[7] = value;
      if (width != "normal") style.names.width = a[1];
    } else if (isFontFaceAttribute(n)) {
      style.names.byKeyword.emplace(n, a[1]);
    }
  }
}

void SvgFontParser::startGlyph(const char* name, const char** attributes) {
  ku::Font& font = *package_->font;
  auto* glyph = new ku::Glyph;
  glyph->generateId();
  glyph->index = static_cast<std::int32_t>(font.glyphs.size());
  font.glyphs.push_back(glyph);  // the font holds the one reference
  glyph_ = glyph;
  glyphDepth_ = 0;
  // The glyph element itself is the group of its content: what it sets
  // (fill, stroke, transform) reaches its children.
  // Its outline ("d") means nothing to a group and is often most of the
  // file: it is not copied into the picture.
  groupAttributes_.clear();
  bool styled = false;  // an attribute the picture reader may use (an id, a fill)
  for (const char** a = attributes; a && a[0]; a += 2)
    if (std::strcmp(a[0], "d") != 0) {
      groupAttributes_.emplace_back(a[0]);
      groupAttributes_.emplace_back(a[1]);
      if (!isGlyphOwnAttribute(a[0])) styled = true;
    }
  fragmentOpen_ = false;
  // A glyph without content is drawn only when it names something the
  // picture reader uses; otherwise its group would draw nothing.
  if (styled) openFragment();
  glyphHasAdvance_ = glyphHasVerticalAdvance_ = false;
  glyphOutlinePacksSmall_ = false;
  if (std::strcmp(name, "missing-glyph") == 0) glyph->name = ".notdef";
  for (const char** a = attributes; a && a[0]; a += 2) {
    const char* n = a[0];
    if (std::strcmp(n, "unicode") == 0) {
      std::uint32_t code = 0;
      if (singleCharacter(a[1], code))
        glyph->addUnicode(code);
      else
        glyph->values.emplace("unicode", a[1]);
    } else if (std::strcmp(n, "glyph-name") == 0) {
      glyph->name = firstField(a[1]);
    } else if (std::strcmp(n, "horiz-adv-x") == 0) {
      glyph->advance.x = toNumber(a[1]);
      glyphHasAdvance_ = true;
    } else if (std::strcmp(n, "vert-adv-y") == 0) {
      glyph->advance.y = toNumber(a[1]);
      glyphHasVerticalAdvance_ = true;
    } else if (std::strcmp(n, "d") == 0) {
      std::vector<ku::Contour> contours;
      grantPathNumbers();
      const PathStatus status = parsePathData(a[1], true, budget_, contours, true);
      if (status == PathStatus::TooManyNumbers) {
        fail("more than " + std::to_string(pathNumbersGranted_) + " path numbers (a budget tied to the file's size)");
        return;
      }
      if (status == PathStatus::OutOfRange) {
        ++droppedOutlines_;
        continue;
      }
      if (contours.empty()) continue;
      for (ku::Contour& c : contours) ku::detectSmoothAndExtremes(c);
      glyphOutlinePacksSmall_ = packsSmall(contours);
      // The contours go into the body's first shape, as addContour puts
      // them: whole, while it has none.
      ku::Layer& body = glyph->kumoData()->bodyLayer();
      if (body.shapes.empty()) body.shapes.emplace_back();
      std::vector<ku::Contour>& into = body.shapes.front().contours;
      if (into.empty())
        into = std::move(contours);
      else
        for (ku::Contour& c : contours) into.push_back(std::move(c));
    } else if (isGlyphAttribute(n)) {
      glyph->values.emplace(n, a[1]);
    }
  }
}

// A glyph with graphic content gets it as its "Body" layer; an outline of
// its own ("d") is kept as the "Black" layer, as colour glyphs keep theirs.
void SvgFontParser::endGlyph() {
  ku::Glyph* glyph = glyph_;
  glyph_ = nullptr;
  explicitAdvance_.push_back(glyphHasAdvance_);
  explicitVerticalAdvance_.push_back(glyphHasVerticalAdvance_);
  if (!fragmentOpen_) {
    packOutline(*glyph);
    return;
  }
  fragmentOpen_ = false;
  picture_.endElement("g");
  std::vector<ku::Shape> shapes;
  if (!picture_.endFragment(shapes)) {
    fail("the picture of glyph " + std::to_string(glyph->index) + ": " + picture_.error());
    return;
  }
  if (shapes.empty()) {
    packOutline(*glyph);
    return;
  }
  ku::KumoData* data = glyph->kumoData();
  if (ku::Layer* body = data->findLayer("Body"); body && body->nodesCount() > 0) {
    body->name = "Black";
    body->thirdFlag = true;
  } else if (body) {
    body->shapes = std::move(shapes);
    data->updated();
    return;
  }
  data->editLayers().emplace_back("Body").shapes = std::move(shapes);
  data->updated();
}

// A finished glyph whose outline is its own "d" alone waits packed, a few
// bytes a node where the nodes take 24 and their layer, shape and contour
// lists hundreds more: an icon font's outlines are most of what it holds
// once read. Writers and views unpack it, exactly as it was, on first use.
// Only outlines of whole numbers, halves and the like pack that small;
// generated data with long decimals would keep 17 bytes a node, not worth
// the time to pack and unpack it.
void SvgFontParser::packOutline(ku::Glyph& glyph) const {
  if (!glyphOutlinePacksSmall_) return;
  if (ku::KumoData* data = glyph.findKumoData()) data->compact();
}

void SvgFontParser::grantPathNumbers() {
  const std::size_t allowed = static_cast<std::size_t>(
      std::min<std::uint64_t>(kMaxFontPathNumbers, kFontPathNumbersBase + bytesRead() / kFontBytesPerPathNumber));
  if (allowed <= pathNumbersGranted_) return;
  budget_.left += allowed - pathNumbersGranted_;
  pathNumbersGranted_ = allowed;
}

void SvgFontParser::openFragment() {
  std::vector<const char*> attributes;
  attributes.reserve(groupAttributes_.size() + 1);
  for (const std::string& a : groupAttributes_) attributes.push_back(a.c_str());
  attributes.push_back(nullptr);
  picture_.beginFragment();
  // All pictures of the file share one budget of drawn nodes, tied to its size.
  picture_.setNodeLimit(std::min<std::uint64_t>(kMaxDrawnNodes, kDrawnNodesBase + kDrawnNodesPerByte * bytesRead()));
  picture_.setFillWorkLimit(outline::WorkBudget::forSegments(bytesRead()).left());
  picture_.startElement("g", attributes.data());
  fragmentOpen_ = true;
}

void SvgFontParser::readKerning(const char** attributes) {
  static constexpr const char* kSideNames[Kerning::kSides] = {"u1", "u2", "g1", "g2"};
  const char* texts[Kerning::kSides] = {};
  Kerning k;
  for (const char** a = attributes; a && a[0]; a += 2) {
    if (std::strcmp(a[0], "k") == 0) {
      k.k = -toNumber(a[1]);
      continue;
    }
    for (int side = 0; side < Kerning::kSides; ++side)
      if (std::strcmp(a[0], kSideNames[side]) == 0) texts[side] = a[1];
  }
  // A value no em can use would only be held at the writers' ends.
  if (std::fabs(k.k) > kMaxCoordinate) {
    ++droppedKerning_;
    return;
  }
  // The attribute strings end with the event: their text is copied.
  k.start = kerningText_.size();
  for (int side = 0; side < Kerning::kSides; ++side) {
    if (!texts[side]) continue;
    const std::size_t length = std::strlen(texts[side]);
    if (length >= Kerning::kAbsent) {
      fail("a kerning list longer than 4 GB");
      return;
    }
    k.length[side] = static_cast<std::uint32_t>(length);
    kerningText_.append(texts[side], length);
  }
  kerning_.push_back(k);
}

// Glyphs without a name are named as the loader names glyphs elsewhere
// (the standard name of their first code point, else uniXXXX); names met
// twice get a numeric suffix: the first of base.1, base.2, ... no glyph
// holds yet. Each base remembers the suffix it gave last, and every suffix
// below it is taken (names are only ever added), so thousands of glyphs of
// one name cost one try each, not a walk past every suffix given before.
SvgFontParser::Namesakes SvgFontParser::nameGlyphs() {
  ku::Font& font = *package_->font;
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, int> lastSuffix;
  Namesakes namesakes;
  int renamed = 0;
  for (ku::Glyph* g : font.glyphs) {
    if (g->name.empty()) {
      if (!g->unicodes.empty())
        g->name = ku::unicodeGlyphName(static_cast<std::int32_t>(g->unicodes.front()));
      else
        g->name = "glyph" + std::to_string(g->index);
    }
    if (!used.insert(g->name).second) {
      const std::string base = g->name;
      for (int& n = lastSuffix[base];;) {
        std::string candidate = base + "." + std::to_string(++n);
        if (used.insert(candidate).second) {
          g->name = candidate;
          break;
        }
      }
      namesakes[base].push_back(g->name);
      ++renamed;
    }
  }
  if (renamed > 0)
    logLine("Warning: " + std::to_string(renamed) + " glyph names of " + path_ +
                " were used twice and got a numeric suffix");
  return namesakes;
}

void SvgFontParser::resolveKerning(ku::Font& font, std::vector<Kerning>& kerning, std::string& text,
                                   const Namesakes& namesakes) {
  if (kerning.empty()) {
    font.features.clearKerning();
    return;
  }
  // Pairs go straight into the kerning map by layout glyph id: names are
  // looked up once per side of a kerning element, not once per pair.
  ku::registerGlyphs(font.features);
  font.features.clearKerning();
  // Code points to the layout id of the first glyph that has them (0 for
  // a name no glyph has), each name looked up once.
  std::map<std::uint32_t, std::uint32_t> byCode;
  for (const ku::Glyph* g : font.glyphs) {
    if (g->unicodes.empty()) continue;
    const std::uint32_t id = ot_layout::GlyphNamesEngine::getGlyphId(g->name);
    for (std::uint32_t u : g->unicodes) byCode.emplace(u, id);
  }
  std::unordered_map<std::string_view, std::uint32_t> idsByName;
  // An element with one glyph a side is a glyph pair; one whose lists name
  // more is a class pair, kept whole: a few bytes of code ranges stand for
  // every glyph against every glyph. The first value given for a pair
  // counts: elements go into class tables in the order given, a new table
  // starting when one's glyphs already belong to another class of the
  // last, and a glyph pair an earlier element kerns is left out.
  struct ClassTable {
    std::unordered_map<std::uint32_t, std::uint16_t> leftOf, rightOf;
    // The glyphs of each class. Classes count from 1: a second class 0
    // stands for every glyph the classes do not list where GPOS is written.
    std::vector<std::size_t> leftSize{0}, rightSize{0};
    std::vector<ku::KerningClasses::Cell> cells;
    std::unordered_set<std::uint32_t> cellKeys;

    // The class the sorted glyphs make in it: one they are, or a new one;
    // none when some of them belong to another class.
    static std::optional<std::uint16_t> classOf(const std::vector<std::uint32_t>& glyphs,
                                                const std::unordered_map<std::uint32_t, std::uint16_t>& of,
                                                const std::vector<std::size_t>& sizes) {
      const auto first = of.find(glyphs.front());
      if (first == of.end()) {
        for (const std::uint32_t g : glyphs)
          if (of.count(g)) return std::nullopt;
        if (sizes.size() >= 0xFFFF) return std::nullopt;
        return static_cast<std::uint16_t>(sizes.size());
      }
      if (sizes[first->second] != glyphs.size()) return std::nullopt;
      for (const std::uint32_t g : glyphs) {
        const auto it = of.find(g);
        if (it == of.end() || it->second != first->second) return std::nullopt;
      }
      return first->second;
    }
    static void adopt(const std::vector<std::uint32_t>& glyphs, std::uint16_t cls,
                      std::unordered_map<std::uint32_t, std::uint16_t>& of, std::vector<std::size_t>& sizes) {
      if (cls < sizes.size()) return;
      sizes.push_back(glyphs.size());
      for (const std::uint32_t g : glyphs) of.emplace(g, cls);
    }
    static std::uint32_t cellKey(std::uint16_t left, std::uint16_t right) {
      return (std::uint32_t{left} << 16) | right;
    }
    // Adds the class pair unless the glyphs do not fit; true when it fits
    // (an equal class pair already there keeps its value).
    bool add(const std::vector<std::uint32_t>& left, const std::vector<std::uint32_t>& right, double value) {
      const auto l = classOf(left, leftOf, leftSize), r = classOf(right, rightOf, rightSize);
      if (!l || !r) return false;
      adopt(left, *l, leftOf, leftSize);
      adopt(right, *r, rightOf, rightSize);
      if (cellKeys.insert(cellKey(*l, *r)).second) cells.push_back({*l, *r, value});
      return true;
    }
    bool kerns(std::uint32_t left, std::uint32_t right) const {
      const auto l = leftOf.find(left), r = rightOf.find(right);
      return l != leftOf.end() && r != rightOf.end() && cellKeys.count(cellKey(l->second, r->second));
    }
    static std::vector<ku::KerningClasses::Member> members(
        const std::unordered_map<std::uint32_t, std::uint16_t>& of) {
      return std::vector<ku::KerningClasses::Member>(of.begin(), of.end());
    }
  };
  std::vector<ClassTable> tables;
  std::vector<ku::KerningMap::Pair> pairs;
  std::unordered_set<std::uint64_t> given;
  // What the glyph pairs and the class members and cells held cost, in
  // bytes, against the budget.
  std::uint64_t used = 0;
  bool capped = false;
  std::vector<std::uint32_t> left, right;
  // The names are views into `text`, which stays as it is until the pairs
  // are made.
  auto sideIds = [&](const std::vector<std::string_view>& names, const std::vector<CodeRange>& ranges,
                     std::vector<std::uint32_t>& side) {
    side.clear();
    auto add = [&](std::string_view name) {
      // A name no glyph has gives no pair. Kerning names the same glyphs
      // again and again: each name is looked up once.
      auto [it, fresh] = idsByName.try_emplace(name, 0);
      if (fresh) it->second = ot_layout::GlyphNamesEngine::getGlyphId(std::string(name));
      if (it->second) side.push_back(it->second);
    };
    for (const std::string_view name : names) {
      add(name);
      // A name stands for every glyph element that has it (FontForge
      // writes a glyph of two code points as two elements of one name).
      if (const auto same = namesakes.find(name); same != namesakes.end())
        for (const std::string& other : same->second) {
          add(other);
          // Names listed again and again each reach all their glyphs:
          // checked against the budget as the list grows.
          if (used + kKerningClassEntryBytes * side.size() > kerningBudget_) return;
        }
    }
    // Only the font's own code points in each range are visited.
    for (const CodeRange& r : ranges)
      for (auto it = byCode.lower_bound(r.first); it != byCode.end() && it->first <= r.last; ++it) {
        if (it->second) side.push_back(it->second);
        // A list may name a glyph once per code point: what it holds is
        // checked against the budget as it grows.
        if (used + kKerningClassEntryBytes * side.size() > kerningBudget_) return;
      }
    std::sort(side.begin(), side.end());
    side.erase(std::unique(side.begin(), side.end()), side.end());
  };
  std::size_t elements = 0;
  for (const Kerning& k : kerning) {
    // The element's texts, in the order readKerning stored them.
    std::string_view texts[Kerning::kSides];
    std::size_t at = k.start;
    for (int side = 0; side < Kerning::kSides; ++side)
      if (k.length[side] != Kerning::kAbsent) {
        texts[side] = std::string_view(text).substr(at, k.length[side]);
        at += k.length[side];
      }
    auto names = [&](int side) {
      return k.length[side] == Kerning::kAbsent ? std::vector<std::string_view>() : splitList(texts[side]);
    };
    auto codes = [&](int side) {
      return k.length[side] == Kerning::kAbsent ? std::vector<CodeRange>() : codeList(texts[side]);
    };
    sideIds(names(Kerning::kG1), codes(Kerning::kU1), left);
    sideIds(names(Kerning::kG2), codes(Kerning::kU2), right);
    const std::uint64_t cost = left.size() == 1 && right.size() == 1
                                   ? kKerningPairBytes
                                   : kKerningClassEntryBytes * (left.size() + right.size() + 1);
    if (used + cost > kerningBudget_) {
      capped = true;
      break;
    }
    ++elements;
    if (left.empty() || right.empty()) continue;
    if (left.size() == 1 && right.size() == 1) {
      const std::uint32_t l = left.front(), r = right.front();
      const bool kerned = std::any_of(tables.begin(), tables.end(), [&](const ClassTable& t) { return t.kerns(l, r); });
      if (kerned || !given.insert((std::uint64_t{l} << 32) | r).second) continue;
      pairs.push_back(ku::KerningMap::Pair{l, r, k.k});
      used += cost;
      continue;
    }
    if (tables.empty() || !tables.back().add(left, right, k.k)) {
      tables.emplace_back();
      tables.back().add(left, right, k.k);
    }
    used += cost;
  }
  std::unordered_set<std::uint64_t>().swap(given);
  font.features.editKerning().add(false, [&pairs](auto&& emit) {
    for (const ku::KerningMap::Pair& pair : pairs) emit(pair.left, pair.right, pair.value);
  });
  if (!tables.empty()) {
    ku::KerningMap::Batch batch(font.features.editKerning(), false);
    for (ClassTable& table : tables)
      batch.addClasses(std::make_shared<const ku::KerningClasses>(ClassTable::members(table.leftOf),
                                                                  ClassTable::members(table.rightOf),
                                                                  std::move(table.cells)));
  }
  kerningBudget_ -= used;
  if (capped)
    logLine("Warning: kerning of " + path_ + " stops after " + std::to_string(elements) + " of its " +
            std::to_string(kerning.size()) + " kerning elements (a budget tied to the file's size); the rest is left out");
  // Nothing of it is needed again: its room goes back now.
  std::vector<Kerning>().swap(kerning);
  std::string().swap(text);
}

// A glyph whose "unicode" holds several characters stands for their
// sequence (FontForge writes U+FB01 as unicode="fi"): as SVG fonts choose
// the glyph of the longest match, it becomes a 'liga' rule over the glyphs
// of those characters. A sequence with a character no glyph has makes no
// rule; one line counts those. A ligature glyph named for one character
// ("uniFB01", as FontForge names it) gets that character back unless
// another glyph maps it: the sequence was all the file kept of it.
void SvgFontParser::addLigatures(ku::Font& font) const {
  std::vector<std::pair<std::vector<std::uint32_t>, ku::Glyph*>> sequences;
  for (ku::Glyph* g : font.glyphs) {
    const auto it = g->values.find("unicode");
    if (it == g->values.end()) continue;
    std::vector<std::uint32_t> codes;
    std::string_view text = it->second;
    while (!text.empty()) {
      std::uint32_t code = 0;
      const std::size_t length = decodeOne(text, code);
      if (length == 0) break;
      codes.push_back(code);
      text.remove_prefix(length);
    }
    if (text.empty() && codes.size() >= 2) sequences.emplace_back(std::move(codes), g);
  }
  if (sequences.empty()) return;
  // The glyph of each character, as the font maps it.
  std::unordered_map<std::uint32_t, const ku::Glyph*> byCode;
  for (const ku::Glyph* g : font.glyphs)
    for (std::uint32_t code : g->unicodes) byCode.emplace(code, g);
  bool named = false;
  for (const auto& [codes, ligature] : sequences) {
    const std::int32_t code = ku::codePointOfUniName(ligature->name);
    if (code < 0 || !ligature->unicodes.empty() || !byCode.emplace(static_cast<std::uint32_t>(code), ligature).second)
      continue;
    ligature->addUnicode(static_cast<std::uint32_t>(code));
    named = true;
  }
  if (named) font.rebuildGlyphMaps();
  ot_layout::LayoutFea* layout = ku::layout(font.features);
  auto rules = std::make_unique<ot_layout::LsLigature>();
  std::size_t unmapped = 0;
  for (const auto& [codes, ligature] : sequences) {
    ot_layout::GlyphIDsArr components;
    for (std::uint32_t code : codes) {
      const auto found = byCode.find(code);
      if (found == byCode.end()) break;
      components.push_back(ot_layout::GlyphNamesEngine::getGlyphId(found->second->name));
    }
    if (components.size() != codes.size()) {
      ++unmapped;
      continue;
    }
    rules->sequences.push_back(std::move(components));
    rules->ligatureGlyphs.push_back(ot_layout::GlyphNamesEngine::getGlyphId(ligature->name));
  }
  if (unmapped > 0)
    logLine("Warning: " + std::to_string(unmapped) + " glyph(s) of " + path_ +
            " stand for a character sequence with a character no glyph has; no ligature rule is made for them");
  if (rules->ligatureGlyphs.empty()) return;
  ot_layout::FeaturesData& gsub = layout->gsub();
  ot_layout::Lookup* lookup = gsub.lookups.newLookup();
  lookup->tableKind = ot_layout::kGsub;
  lookup->type = 14;
  lookup->addSubtable(std::move(rules));
  if (gsub.scripts.empty())
    for (const char* script : {"DFLT", "latn"}) gsub.scripts.createNew(script)->languages.createNew("dflt");
  for (auto& [scriptTag, script] : gsub.scripts)
    for (auto& [languageTag, language] : script.languages)
      language.features.createNew("liga")->lookups.push_back(lookup->key);
}

void SvgFontParser::endFont() {
  ku::Font& font = *package_->font;
  ku::Style& style = *package_->style;
  Namesakes namesakes = nameGlyphs();
  font.rebuildGlyphMaps();
  addLigatures(font);
  fontKerning_.push_back({std::move(kerning_), std::move(kerningText_), std::move(namesakes)});
  kerning_.clear();
  kerningText_.clear();
  auto fontDefault = [&](const char* key) {
    const auto it = defaults_.find(key);
    return it == defaults_.end() ? 0.0 : it->second;
  };
  const double originY = fontDefault("vert-origin-y");
  if (!metrics_.count(0) && originY != 0) metrics_[0] = unitsPerEm_ - originY;
  if (!metrics_.count(1) && originY != 0) metrics_[1] = originY;
  xml::StyleMetricsRecord record;
  record.unitsPerEm = unitsPerEm_;
  record.values = metrics_;
  xml::setStyleMetrics(record, &style);
  style.completeNames();
  // The style bits follow the face's slope and weight, as the style link
  // of its names gives them (an italic font-style, a bold weight).
  const int link = Target(style).styleLink();
  style.flags.italic = (link & 1) != 0;
  style.flags.bold = (link & 2) != 0;
  // Only a missing advance takes the font's default: an explicit 0 (a
  // combining mark) stays 0.
  const double advanceX = fontDefault("horiz-adv-x");
  const double advanceY = fontDefault("vert-adv-y");
  std::size_t i = 0;
  for (ku::Glyph* g : font.glyphs) {
    if (i < explicitAdvance_.size()) {
      if (!explicitAdvance_[i] && advanceX > 0) g->advance.x = advanceX;
      if (!explicitVerticalAdvance_[i] && advanceY > 0) g->advance.y = advanceY;
    }
    ++i;
  }
  if (droppedOutlines_ > 0)
    logLine("Warning: " + std::to_string(droppedOutlines_) + " glyph outlines of " + path_ +
                " have coordinates out of range and were left out");
  if (droppedKerning_ > 0)
    logLine("Warning: " + std::to_string(droppedKerning_) + " kerning elements of " + path_ +
            " have values out of range and were left out");
  picture_.logReport();
  fonts_.push_back(*package_);
  package_.reset();
}

Parser::Parser() = default;
Parser::~Parser() = default;

bool Parser::parse(std::istream& in, std::list<ku::Package>& packages, const std::string& path,
                   const std::string& logName) {
  setBasePath(path.c_str());
  parser_ = std::make_unique<SvgFontParser>(logName.empty() ? path : logName, this);
  return parser_->read(in, packages);
}

}  // namespace svg

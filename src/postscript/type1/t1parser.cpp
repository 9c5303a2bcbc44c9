#include "model/loggednames.h"
#include "model/namehelpers.h"
#include "postscript/type1/t1parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "model/encoding.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/hinting.h"
#include "model/matrix.h"
#include "model/nametable.h"
#include "model/programlog.h"
#include "model/style.h"
#include "postscript/type1/t1keywords.h"
#include "postscript/type1/t1text.h"

namespace t1 {

namespace {

ku::Stem stem(double width) {
  ku::Stem s;
  s.width = width;
  return s;
}

constexpr int kMaxMasters = ps::kType1Masters;

}  // namespace

void Exception::print() const {
  logLine("Error while opening T1 font: " + std::to_string(code));
}

// --- dictionary walk --------------------------------------------------------

bool DictReader::read(FontDict& dict) {
  std::string token;
  bool any = false;
  while (!charStringsRead_) {
    if (!src_.nextToken(token)) break;
    any = true;
    if (token[0] == '{') ++braceDepth_;
    if (token[0] != '%' && braceDepth_ == 0 && token.size() <= 24)
      if (int32_t code = findKeyword(token)) keyword(code, dict);
    if (token[0] == '}' && braceDepth_ > 0) --braceDepth_;
    if (src_.atEnd()) break;
  }
  return any;
}

void DictReader::refuseMultipleMaster() const {
  if (options_.rejectMultipleMaster) throw Exception(Exception::kMultipleMaster);
}

bool DictReader::readBlendable(std::vector<double>& out, bool single) {
  NumberArray array;
  out.clear();
  if (!src_.readArray(array)) return false;
  if (!blend_) {
    out = array.values;
    return true;
  }
  const int masters = masters_;
  if (single) {
    // One value per master: [v0 v1 ...].
    if (array.counts[1] != 0 || array.tooDeep) throw Exception(Exception::kBlendCount);
    if (!array.values.empty()) out.push_back(array.values[0]);
    return true;
  }
  // One inner array per value, one value per master inside.
  if ((array.counts[1] != 0 && array.counts[1] != masters) || array.counts[2] != 0 || array.tooDeep)
    throw Exception(Exception::kBlendCount);
  const std::size_t step = array.counts[1] == 0 ? 1 : static_cast<std::size_t>(masters);
  for (std::size_t k = 0; k < array.values.size(); k += step) out.push_back(array.values[k]);
  return true;
}

void DictReader::readEncoding(FontDict& dict) {
  dict.encoding.clear();
  std::string token;
  auto skipToEntry = [&]() {
    while (src_.nextToken(token))
      if (ku::equalNoCase(token, "dup") || ku::equalNoCase(token, "def")) return true;
    return false;
  };
  if (!skipToEntry()) return;
  while (ku::equalNoCase(token, "dup")) {
    dict.encodingKind = 2;
    int32_t code = src_.readInt();
    if (!src_.nextToken(token)) return;
    if (code >= 0 && code <= 255 && token.size() > 1) dict.encoding[static_cast<uint32_t>(code)] = token.substr(1);
    if (!skipToEntry()) return;
  }
}

bool DictReader::readSubrs(FontDict& dict) {
  const int32_t n = src_.readInt();
  if (!src_.skipTo("array")) return false;
  // Only the first /Subrs of a font counts.
  const bool keep = dict.subrs.empty();
  std::string token;
  for (int32_t i = 0; i < n; ++i) {
    if (!src_.nextToken(token)) return false;
    if (token != "dup") return true;
    Subroutine subr;
    subr.number = src_.readInt();
    const int32_t count = src_.readInt();
    if (count <= 0) return false;
    src_.nextToken(token);  // RD
    if (!src_.readBytes(subr.bytes, static_cast<std::size_t>(count))) return false;
    if (dict.lenIV >= 0) decryptCharstring(subr.bytes);
    if (src_.nextToken(token) && token == "noaccess") src_.nextToken(token);  // NP, or noaccess put
    if (keep) dict.subrs.push_back(std::move(subr));
  }
  return !src_.atEnd();
}

void DictReader::readCharStrings(FontDict& dict) {
  dict.charStrings.clear();
  dict.charStringsRedefined.clear();
  // Where each name stands, so that a second definition replaces the first
  // (a010013d.pfb defines Utilde twice; the later one is the glyph).
  std::unordered_map<std::string, std::size_t> entryOf;
  const int32_t n = src_.readInt();
  dict.charStringsDeclared = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (src_.atEnd() || !src_.skipTo("begin")) {
    dict.charStringsCut = n > 0;
    return;
  }
  std::string token;
  for (int32_t i = 0; i < n; ++i) {
    if (!src_.nextToken(token)) {
      dict.charStringsCut = true;
      return;
    }
    if (ku::equalNoCase(token, "end")) return;
    CharString entry;
    entry.name = token.substr(1);
    const int32_t count = src_.readInt();
    std::string rd;
    // The bytes count must fit in what is left of the program.
    if (count < 0 || !src_.nextToken(rd) || !src_.readBytes(entry.bytes, static_cast<std::size_t>(count))) {
      dict.charStringsCut = true;
      return;
    }
    if (dict.lenIV >= 0) decryptCharstring(entry.bytes);
    auto [at, added] = entryOf.emplace(entry.name, dict.charStrings.size());
    if (added) {
      dict.charStrings.push_back(std::move(entry));
    } else {
      dict.charStringsRedefined.push_back(entry.name);
      dict.charStrings[at->second] = std::move(entry);
    }
    if (!src_.nextToken(token)) {
      // The ND word of the last entry may stand at the very end.
      if (i + 1 < n) dict.charStringsCut = true;
      return;
    }
  }
}

void DictReader::readDesignPositions(FontDict& dict) {
  NumberArray array;
  if (src_.readArray(array)) {
    const int masters = array.counts[0], axes = array.counts[1];
    if (masters < 1 || masters > kMaxMasters || axes < 1 || array.tooDeep) throw Exception(Exception::kBlendCount);
    for (double v : array.values)
      if (v != std::floor(v)) throw Exception(Exception::kBadDesignPosition);
    masters_ = masters;
    dict.masters = masters;
    dict.designPositions.assign(array.values.begin(),
                                array.values.begin() + std::min<std::ptrdiff_t>(axes, array.values.size()));
  }
  src_.skipTo("def");
}

void DictReader::readDesignMap(FontDict& dict) {
  std::string token;
  if (!src_.nextToken(token) || token[0] != '[') throw Exception(Exception::kBlendNotArray);
  if (dict.designPositions.empty()) throw Exception(Exception::kDesignMapWithoutAxes);
  for (std::size_t axis = 0; axis < dict.designPositions.size(); ++axis) {
    NumberArray array;
    if (!src_.readArray(array) || array.counts[1] != 2) throw Exception(Exception::kBadDesignMapPair);
  }
  src_.skipTo("def");
}

void DictReader::keyword(int32_t code, FontDict& dict) {
  std::string token;
  NumberArray array;
  std::vector<double> values;
  // Keys whose value a second FontInfo leaves alone.
  auto ignored = [&](bool toDef) {
    if (!ignore_) return false;
    toDef ? src_.skipTo("def") : src_.skipDefinition();
    return true;
  };
  switch (code) {
    case kPrivate:
      if (eexecSeen_) {
        inPrivate_ = true;
        src_.skipTo("begin");
      }
      break;
    case kFontInfo:
      src_.skipTo("begin");
      if (fontInfoSeen_) ignore_ = true;
      fontInfoSeen_ = true;
      blend_ = false;
      inPrivate_ = false;
      break;
    case kCharStrings:
      if (!options_.skipGlyphs) readCharStrings(dict);
      charStringsRead_ = true;
      break;
    case kFontMatrix:
      if (ignored(true)) break;
      if (src_.readArray(array)) dict.fontMatrix = array.values;
      src_.skipTo("def");
      break;
    case kEncoding: {
      std::string first, second;
      src_.nextToken(first);
      src_.nextToken(second);
      if (ku::equalNoCase(second, "def")) {
        if (first == "StandardEncoding") dict.encodingKind = 1;
      } else {
        readEncoding(dict);
      }
      break;
    }
    case kBlueValues:
    case kFamilyBlues:
    case kOtherBlues:
    case kFamilyOtherBlues: {
      readBlendable(values, false);
      std::vector<double>& target = code == kBlueValues    ? dict.blueValues
                                    : code == kFamilyBlues ? dict.familyBlues
                                    : code == kOtherBlues  ? dict.otherBlues
                                                           : dict.familyOtherBlues;
      target = values;
      src_.skipDefinition();
      break;
    }
    case kBlueScale:
    case kBlueShift:
    case kBlueFuzz: {
      double value = 0;
      if (blend_) {
        readBlendable(values, true);
        value = values.empty() ? 0 : values[0];
      } else {
        value = code == kBlueScale ? src_.readReal() : src_.readInt();
      }
      if (code == kBlueScale) dict.blueScale = value;
      else if (code == kBlueShift) dict.blueShift = static_cast<int32_t>(value);
      else dict.blueFuzz = static_cast<int32_t>(value);
      src_.skipDefinition();
      break;
    }
    case kStdHW:
    case kStdVW:
    case kStemSnapH:
    case kStemSnapV:
      if (ignored(false)) break;
      readBlendable(values, false);
      for (double& v : values) v = std::trunc(v);
      if (code == kStdHW) dict.stdHW = values.empty() ? 0 : values[0];
      else if (code == kStdVW) dict.stdVW = values.empty() ? 0 : values[0];
      else (code == kStemSnapH ? dict.stemSnapH : dict.stemSnapV) = values;
      src_.skipDefinition();
      break;
    case kForceBold:
      if (ignored(false)) break;
      if (blend_) {
        src_.skipTo("[");
        bool first = src_.readBool();
        for (int m = 1; m < masters_; ++m) src_.readBool();
        dict.forceBold = first;
      } else {
        dict.forceBold = src_.readBool();
      }
      src_.skipDefinition();
      break;
    case kForceBoldThreshold:
      if (ignored(false)) break;
      dict.forceBoldThreshold = src_.readReal();
      src_.skipDefinition();
      break;
    case kLanguageGroup:
    case kRndStemUp:
    case kMinFeature:
    case kPassword:
    case kExpansionFactor:
    case kErode:
      src_.skipDefinition();
      break;
    case kLenIV: {
      int32_t lenIV = src_.readInt();
      dict.lenIV = lenIV < 0 ? -1 : std::min<int32_t>(lenIV, 0xFFFF);
      src_.skipDefinition();
      break;
    }
    case kUniqueID:
      if (ignored(true)) break;
      // Kept as its low 32 bits, so 4294967295 and -1 are the same.
      dict.uniqueId = static_cast<uint32_t>(static_cast<int64_t>(std::clamp(src_.readReal(), -9.0e18, 9.0e18)));
      src_.skipTo("def");
      break;
    case kOtherSubrs:
      src_.skipOtherSubrs();
      break;
    case kSubrs:
      if (!readSubrs(dict)) throw Exception(Exception::kBadSubrs);
      break;
    case kND:
    case kBarDash:
      src_.ndWord = code == kND ? "ND" : "|-";
      src_.skipTo("def");
      break;
    case kRD:
    case kDashBar:
    case kNP:
    case kBar:
      src_.skipTo("def");
      break;
    case kFontBBox:
      if (src_.readArray(array)) dict.fontBBox = array.values;
      src_.skipDefinition();
      break;
    case kVersion:
    case kNotice:
    case kCopyright: {
      if (ignored(true)) break;
      std::string text;
      src_.readString(text);
      (code == kVersion ? dict.version : code == kNotice ? dict.notice : dict.copyright) = text;
      src_.skipTo("def");
      break;
    }
    case kItalicAngle:
      if (ignored(true)) break;
      dict.italicAngle = src_.readReal();
      src_.skipTo("def");
      break;
    case kFullName:
    case kFamilyName:
    case kWeight: {
      if (ignored(true)) break;
      std::string& target = code == kFullName ? dict.fullName : code == kFamilyName ? dict.familyName : dict.weight;
      src_.readString(target);
      src_.skipTo("def");
      break;
    }
    case kIsFixedPitch:
      dict.isFixedPitch = src_.readBool();
      src_.skipTo("def");
      break;
    case kUnderlinePosition:
    case kUnderlineThickness:
      if (ignored(true)) break;
      (code == kUnderlinePosition ? dict.underlinePosition : dict.underlineThickness) = src_.readInt();
      src_.skipTo("def");
      break;
    case kPaintType:
      src_.skipTo("def");
      break;
    case kFontName:
      if (ignored(true)) break;
      if (src_.nextToken(token) && token[0] == '/') dict.fontName = token.substr(1);
      src_.skipTo("def");
      break;
    case kEexec:
      src_.startEexec();
      eexecSeen_ = true;
      break;
    case kCloseFile:
      src_.endEexec();
      break;
    case kParaTypeSeac:
      if (ignored(false)) break;
      dict.paraTypeSeac = src_.readBool();
      break;
    case kFSType:
      if (ignored(true)) break;
      dict.fsType = src_.readInt();
      src_.skipTo("def");
      break;
    case kXUID:
      if (src_.readArray(array)) {
        dict.xuid.clear();
        for (double v : array.values) dict.xuid.push_back(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
      }
      src_.skipTo("def");
      break;
    case kBlendDesignPositions:
      refuseMultipleMaster();
      readDesignPositions(dict);
      break;
    case kBlendDesignMap:
      refuseMultipleMaster();
      readDesignMap(dict);
      break;
    case kBlendAxisTypes:
      refuseMultipleMaster();
      if (!src_.nextToken(token) || token[0] != '[') throw Exception(Exception::kBlendNotArray);
      while (src_.nextToken(token) && token[0] != ']') {
      }
      src_.skipTo("def");
      break;
    case kWeightVector:
      src_.readArray(array);
      src_.skipTo("def");
      break;
    case kBlend:
      refuseMultipleMaster();
      if (inPrivate_) {
        blend_ = true;
        src_.skipTo("begin");
      } else {
        src_.skipTo("begin");
        src_.skipTo("end");
        src_.skipTo("def");
      }
      break;
    default:
      break;
  }
}

// --- the font model ---------------------------------------------------------

T1Parser::T1Parser(ku::Package& package, std::istream* in)
    : in_(in), font_(package.font.get()), style_(package.style.get()) {}

bool T1Parser::parse(const ku::Options::T1Import& options) {
  if (!in_) throw Exception(Exception::kNoStream);
  if (!font_) throw Exception(Exception::kNoFont);
  options_ = options;
  if (!in_->good()) return false;
  std::string file{std::istreambuf_iterator<char>(*in_), std::istreambuf_iterator<char>()};
  ProgramSource source(std::move(file));
  if (source.atEnd()) return false;
  DictReader reader(source, options_);
  if (!reader.read(dict_)) return false;
  data_ = T1Data{dict_.fullName, dict_.fontName, dict_.familyName, dict_.weight};

  applyValues();
  if (!options_.skipGlyphs) {
    if (dict_.charStringsCut)
      logLine("Warning: T1 font " + dict_.fontName + ": the program ends after " +
              std::to_string(dict_.charStrings.size()) + " of " + std::to_string(dict_.charStringsDeclared) +
              " CharStrings");
    if (!dict_.charStringsRedefined.empty()) {
      ku::LoggedNames names(20);
      for (const std::string& name : dict_.charStringsRedefined) names.add(name);
      logLine("Warning: T1 font " + dict_.fontName + ": CharStrings defines " + std::to_string(names.count()) +
              " name(s) again; the later definition is kept: " + names.text());
    }
    std::vector<ku::Ref<ku::Glyph>> glyphs;
    std::vector<ComponentRecord> records;
    buildGlyphs(glyphs, records);
    mapSymbolEncoding(glyphs);
    ku::Matrix skew;
    if (dict_.fontMatrix.size() >= 4 && dict_.fontMatrix[3] != 0 && dict_.fontMatrix[2] != 0)
      skew = ku::Matrix(1, 0, dict_.fontMatrix[2] / dict_.fontMatrix[3], 1, 0, 0);
    // Outlines are skewed before the composites get their components, whose
    // offsets are skewed alone: a component drawn from a skewed glyph must
    // not be skewed twice.
    if (!skew.isIdentity())
      for (ku::Ref<ku::Glyph>& glyph : glyphs) glyph->transform(skew);
    assembleComposites(glyphs, records, skew);
    for (ku::Ref<ku::Glyph>& glyph : glyphs) {
      glyph->generateId();
      glyph->index = static_cast<int32_t>(font_->glyphs.size());
      glyph->clone();
      font_->glyphs.push_back(glyph.get());
    }
  }
  font_->rebuildGlyphMaps();
  return true;
}

void T1Parser::buildGlyphs(std::vector<ku::Ref<ku::Glyph>>& glyphs, std::vector<ComponentRecord>& records) {
  CharstringRunner runner(dict_, records);
  ku::LoggedNames dropped(20);
  const ku::Nametable& names = ku::Nametable::global();
  glyphs.reserve(dict_.charStrings.size());
  for (const CharString& entry : dict_.charStrings) {
    // An entry no longer than its lead bytes holds no program.
    if (static_cast<int64_t>(entry.bytes.size()) <= static_cast<int64_t>(dict_.lenIV) + 1) continue;
    ku::Ref<ku::Glyph> glyph = runner.parseGlyph(entry.bytes, static_cast<int>(glyphs.size()));
    if (!glyph) {
      dropped.add(entry.name + " (" + runner.errorText() + ")");
      continue;
    }
    glyph->name = entry.name;
    int32_t code = ku::codePointOfGlyphName(names, entry.name);
    if (code != -1) glyph->addUnicode(static_cast<uint32_t>(code));
    glyphs.push_back(std::move(glyph));
  }
  if (!dropped.empty())
    logLine("Warning: T1 font " + dict_.fontName + ": " + std::to_string(dropped.count()) +
            " glyph(s) left out for bad charstrings: " + dropped.text());
}

void T1Parser::mapSymbolEncoding(std::vector<ku::Ref<ku::Glyph>>& glyphs) const {
  // A font whose own encoding places glyphs none of whose names stands for
  // a character (ZapfDingbats' "a1" ... "a191") would reach no glyph but the
  // space: such a symbol font is typed by the codes of its encoding, so its
  // encoded glyphs take those codes. One named character besides the space
  // makes it a text font, mapped by names alone.
  if (dict_.encodingKind != 2 || dict_.encoding.empty()) return;
  std::map<std::string, uint32_t> codes;
  for (const auto& [code, name] : dict_.encoding)
    if (name != ".notdef") codes.emplace(name, code);
  std::size_t encoded = 0;
  for (const ku::Ref<ku::Glyph>& glyph : glyphs) {
    if (!codes.count(glyph->name)) continue;
    ++encoded;
    if (!glyph->unicodes.empty() && glyph->name != "space") return;
  }
  if (encoded < 2) return;
  std::map<std::string, ku::Glyph*> byName;
  for (ku::Ref<ku::Glyph>& glyph : glyphs) byName.emplace(glyph->name, glyph.get());
  // Every code of the encoding counts: Dingbats places its space at 0xA0 too.
  for (const auto& [code, name] : dict_.encoding) {
    auto found = byName.find(name);
    if (found != byName.end() && name != ".notdef") found->second->addUnicode(code);
  }
  logLine("T1 font " + dict_.fontName + ": no encoded glyph name stands for a character; " + std::to_string(encoded) +
          " glyph(s) are mapped by the codes of the font's own encoding");
}

void T1Parser::assembleComposites(std::vector<ku::Ref<ku::Glyph>>& glyphs, const std::vector<ComponentRecord>& records,
                                  const ku::Matrix& skew) {
  std::vector<ku::Glyph*> plain;
  plain.reserve(glyphs.size());
  for (auto& g : glyphs) plain.push_back(g.get());
  auto indexOf = [&](int32_t code) -> int {
    if (dict_.paraTypeSeac) return code;
    if (code < 0 || code > 255) return -1;
    return ku::findGlyphIndex(plain, ku::StandardEncoding::getName(code));
  };
  const std::size_t count = std::min(plain.size(), records.size());
  // A part that is itself an accented composite (the glyph itself, or one
  // leading back to it) would make a cycle, which renderers refuse: the
  // part is left out of the glyph.
  auto composite = [&](int index) { return static_cast<std::size_t>(index) < count && records[index].isSeac; };
  ku::LoggedNames cut(20);
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord& r = records[k];
    if (!r.isSeac) continue;
    int base = indexOf(r.bchar), accent = indexOf(r.achar);
    if (base < 0 || accent < 0 || base >= static_cast<int>(plain.size()) || accent >= static_cast<int>(plain.size()))
      continue;
    ku::Glyph* glyph = plain[k];
    const bool keepBase = !composite(base), keepAccent = !composite(accent);
    if (!keepBase || !keepAccent) cut.add(glyph->name);
    double baseX = 0, dx = r.adx + r.sbx - r.asb;
    if (dict_.paraTypeSeac) {
      double x = r.sbx - records[static_cast<std::size_t>(base)].sbx;
      if (r.adx < 0) x -= r.adx;
      if (x != 0) baseX = x;
      dx = r.adx + records[static_cast<std::size_t>(base)].sbx - records[static_cast<std::size_t>(accent)].sbx + x;
    }
    const ku::Point baseOffset = skew.map(ku::Point(baseX, 0)), accentOffset = skew.map(ku::Point(dx, r.ady));
    if (keepBase)
      glyph->components.emplace_back(plain[static_cast<std::size_t>(base)]->name,
                                     ku::Matrix::translation(baseOffset.x, baseOffset.y));
    if (keepAccent)
      glyph->components.emplace_back(plain[static_cast<std::size_t>(accent)]->name,
                                     ku::Matrix::translation(accentOffset.x, accentOffset.y));
  }
  if (!cut.empty())
    logLine("Warning: T1 font " + dict_.fontName + ": " + std::to_string(cut.count()) +
            " accented glyph(s) name themselves or another accented glyph as a part; that part is left out: " +
            cut.text());
}

void T1Parser::applyValues() {
  ku::Style& style = *style_;
  ku::Font::Hinting& hinting = font_->hinting;

  if (dict_.version) style.names.version = *dict_.version;
  if (dict_.uniqueId) style.names.byKeyword["ps_uid"] = std::to_string(*dict_.uniqueId);
  if (dict_.copyright) {
    style.names.byKeyword["copyright"] = *dict_.copyright;
    if (dict_.notice) style.names.byKeyword["trademark"] = *dict_.notice;
  } else if (dict_.notice) {
    style.names.byKeyword["copyright"] = *dict_.notice;
  }
  if (dict_.isFixedPitch) style.flags.monospaced = *dict_.isFixedPitch;
  if (dict_.fsType) {
    const int32_t f = *dict_.fsType;
    style.flags.noSubsetting = (f & 0x100) != 0;
    style.flags.bitmapOnly = (f & 0x200) != 0;
    if ((f & 0xFF) == 0) style.flags.embedding = 0;
    else if (f & 2) style.flags.embedding = 1;
    else if (f & 4) style.flags.embedding = 2;
    else if (f & 8) style.flags.embedding = 3;
  }
  if (!dict_.xuid.empty()) style.flags.xuid = dict_.xuid;
  if (dict_.encodingKind != 0) style.coding.encodingKind = dict_.encodingKind;
  if (dict_.encodingKind == 2) style.coding.encoding = dict_.encoding;

  // Alignment zones: the first BlueValues pair is the baseline zone, the
  // others top zones; OtherBlues are bottom zones.
  auto zones = [](const std::vector<double>& v, bool withBaseline, std::vector<ku::Zone>& out) {
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
      ku::Zone z;
      z.top = withBaseline && k > 0;
      z.position = z.top ? v[k] : v[k + 1];
      z.width = v[k + 1] - v[k];
      out.push_back(z);
    }
  };
  zones(dict_.blueValues, true, hinting.blueZones);
  zones(dict_.otherBlues, false, hinting.blueZones);
  zones(dict_.familyBlues, true, hinting.familyZones);
  zones(dict_.familyOtherBlues, false, hinting.familyZones);
  if (dict_.blueScale) hinting.blueScale = *dict_.blueScale;
  if (dict_.blueShift) hinting.blueShift = *dict_.blueShift;
  if (dict_.blueFuzz) hinting.blueFuzz = *dict_.blueFuzz;
  for (double w : dict_.stemSnapH) hinting.psHorizontalStems.push_back(stem(w));
  for (double w : dict_.stemSnapV) hinting.psVerticalStems.push_back(stem(w));
  if (dict_.stdHW != 0 && hinting.psHorizontalStems.empty())
    hinting.psHorizontalStems.push_back(stem(dict_.stdHW));
  if (dict_.stdVW != 0 && hinting.psVerticalStems.empty())
    hinting.psVerticalStems.push_back(stem(dict_.stdVW));
  hinting.stdHW = dict_.stdHW;
  hinting.stdVW = dict_.stdVW;
  if (dict_.forceBold) hinting.forceBold = *dict_.forceBold;
  if (dict_.forceBoldThreshold) hinting.forceBoldThreshold = *dict_.forceBoldThreshold;

  double unitsPerEm = 1000;
  if (dict_.fontMatrix.size() >= 4 && dict_.fontMatrix[3] != 0) {
    double u = roundHalfAway(1 / dict_.fontMatrix[3]);
    // A matrix that gives no usable em keeps 1000.
    if (u >= 16 && u <= 16384) unitsPerEm = u;
    else logLine("Warning: T1 font " + dict_.fontName + ": FontMatrix gives no usable em; 1000 units taken");
  }
  ku::Style::Metrics& m = style.metrics;
  m.init(1000);
  m.setUnitsPerEm(unitsPerEm);
  // FontInfo's underline values are in the font's own units, as its
  // outlines are (a 2048-unit font's program says -213, not -104): they
  // are set after the em, not scaled with the defaults.
  if (dict_.underlinePosition)
    m.underlinePosition = *dict_.underlinePosition + dict_.underlineThickness.value_or(0) / 2.0;
  if (dict_.underlineThickness) m.underlineThickness = *dict_.underlineThickness;
  if (dict_.fontBBox.size() >= 4) {
    m.safeBottom = dict_.fontBBox[1] < 0 ? -dict_.fontBBox[1] : 0;
    m.safeTop = dict_.fontBBox[3];
  }
  if (dict_.italicAngle) m.italicAngle = *dict_.italicAngle;
}

}  // namespace t1

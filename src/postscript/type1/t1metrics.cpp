// Readers of the metrics companions of a Type 1 font: AFM, PFM and INF.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>

#include "model/encoding.h"
#include "model/style.h"
#include "model/namehelpers.h"
#include "postscript/type1/afmdata.h"
#include "postscript/type1/t1parser.h"
#include "postscript/type1/t1source.h"

namespace t1 {

namespace {

std::string readAll(std::istream& in) {
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of a text metrics file, read word by word.
class LineCursor {
public:
  explicit LineCursor(std::string_view line) : line_(line) {}

  std::string_view word(const char* extraDelimiters = "") {
    while (at_ < line_.size() && static_cast<unsigned char>(line_[at_]) < '!') ++at_;
    std::size_t start = at_;
    while (at_ < line_.size() && static_cast<unsigned char>(line_[at_]) >= '!' && !std::strchr(extraDelimiters, line_[at_]))
      ++at_;
    return line_.substr(start, at_ - start);
  }
  // The rest of the line without its leading blanks and trailing ones.
  std::string rest() {
    std::string_view r = line_.substr(std::min(at_, line_.size()));
    while (!r.empty() && static_cast<unsigned char>(r.front()) < '!') r.remove_prefix(1);
    while (!r.empty() && static_cast<unsigned char>(r.back()) < '!') r.remove_suffix(1);
    at_ = line_.size();
    return std::string(r);
  }
  // A glyph name written as hexadecimal bytes in angle brackets; nothing
  // when the word is not one.
  std::optional<std::string> hexString() {
    while (at_ < line_.size() && static_cast<unsigned char>(line_[at_]) < '!') ++at_;
    if (at_ >= line_.size() || line_[at_] != '<') return std::nullopt;
    std::string bytes;
    int high = -1;
    for (++at_; at_ < line_.size(); ++at_) {
      const char c = line_[at_];
      if (c == '>') {
        ++at_;
        // An odd digit count ends in a 0 digit.
        if (high >= 0) bytes += static_cast<char>(high << 4);
        return bytes;
      }
      if (static_cast<unsigned char>(c) < '!') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
      if (high < 0) {
        high = digit;
      } else {
        bytes += static_cast<char>(high << 4 | digit);
        high = -1;
      }
    }
    return std::nullopt;
  }

private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// Splits text into lines at CR, LF or CR LF.
std::vector<std::string_view> lines(const std::string& text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.emplace_back(text.data() + start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.emplace_back(text.data() + start, text.size() - start);
  return out;
}

// Little-endian fields of a PFM file; reads past the end give 0.
class PfmBytes {
public:
  explicit PfmBytes(std::string data) : data_(std::move(data)) {}
  uint32_t byte(std::size_t at) const { return at < data_.size() ? static_cast<uint8_t>(data_[at]) : 0; }
  uint32_t word(std::size_t at) const { return byte(at) | byte(at + 1) << 8; }
  int32_t signedWord(std::size_t at) const { return static_cast<int16_t>(word(at)); }
  uint32_t dword(std::size_t at) const { return word(at) | word(at + 2) << 16; }
  // Text up to a zero byte, at most `limit` bytes.
  std::string text(std::size_t at, std::size_t limit) const {
    std::string out;
    for (std::size_t i = at; i < data_.size() && out.size() < limit && data_[i] != 0; ++i) out += data_[i];
    return out;
  }
  std::size_t size() const { return data_.size(); }

private:
  std::string data_;
};

}  // namespace

bool Parser::readAfm(std::istream& in, AFMData& data) {
  if (!in.good()) return false;
  const std::string text = readAll(in);
  const std::vector<std::string_view> all = lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    LineCursor line(all[i]);
    const std::string_view key = line.word();
    if (key.empty()) continue;
    auto is = [&](const char* k) { return ku::equalNoCase(std::string(key), k); };
    if (is("Comment")) {
      std::string_view what = line.word();
      if (ku::equalNoCase(std::string(what), "UniqueID")) data.uniqueId = static_cast<uint32_t>(ProgramSource::parseReal(line.word()));
      else if (ku::equalNoCase(std::string(what), "Copyright")) data.notice = line.rest();
    } else if (is("Version")) {
      data.version = line.rest();
    } else if (is("Notice")) {
      data.notice = line.rest();
    } else if (is("FontName")) {
      data.fontName = line.rest();
    } else if (is("FullName")) {
      data.fullName = line.rest();
    } else if (is("FamilyName")) {
      data.familyName = line.rest();
    } else if (is("Weight")) {
      data.weight = line.rest();
    } else if (is("FontBBox")) {
      data.fontBBox.x0 = ProgramSource::parseReal(line.word());
      data.fontBBox.y0 = ProgramSource::parseReal(line.word());
      data.fontBBox.x1 = ProgramSource::parseReal(line.word());
      data.fontBBox.y1 = ProgramSource::parseReal(line.word());
    } else if (is("ItalicAngle")) {
      data.italicAngle = ProgramSource::parseReal(line.word());
    } else if (is("IsFixedPitch")) {
      data.fixedPitch = line.word() == "true";
    } else if (is("UnderlinePosition")) {
      data.underlinePosition = ProgramSource::parseInt(line.word());
    } else if (is("UnderlineThickness")) {
      data.underlineThickness = ProgramSource::parseInt(line.word());
    } else if (is("CapHeight")) {
      data.capHeight = ProgramSource::parseInt(line.word());
    } else if (is("XHeight")) {
      data.xHeight = ProgramSource::parseInt(line.word());
    } else if (is("Descender")) {
      data.descender = ProgramSource::parseInt(line.word());
    } else if (is("Ascender")) {
      data.ascender = ProgramSource::parseInt(line.word());
    } else if (is("EncodingScheme")) {
      std::string_view scheme = line.word();
      if (scheme == "FontSpecific") data.encodingKind = 2;
      else if (scheme == "StandardEncoding" || scheme == "AdobeStandardEncoding") data.encodingKind = 0;
    } else if (is("StartCharMetrics")) {
      // Character metrics come from the font program itself.
      while (i + 1 < all.size()) {
        LineCursor next(all[++i]);
        if (ku::equalNoCase(std::string(next.word()), "EndCharMetrics")) break;
      }
    } else if (is("StartKernPairs")) {
      // Every kind of pair line a block may hold, each taken for its
      // horizontal value: a font's pairs can mix them, and one kind the
      // reader did not know must not cost the pairs after it.
      while (i + 1 < all.size()) {
        LineCursor pair(all[++i]);
        std::string_view kind = pair.word(";");
        if (kind.empty()) continue;
        const std::string k(kind);
        const bool horizontal = ku::equalNoCase(k, "KPX"), vertical = ku::equalNoCase(k, "KPY");
        const bool hex = ku::equalNoCase(k, "KPH");
        if (!horizontal && !vertical && !hex && !ku::equalNoCase(k, "KP")) break;
        const std::optional<std::string> left = hex ? pair.hexString() : std::optional<std::string>(pair.word());
        const std::optional<std::string> right = hex ? pair.hexString() : std::optional<std::string>(pair.word());
        if (!left || !right || left->empty() || right->empty()) break;
        if (vertical) {
          if (!pair.word(";").empty()) ++data.verticalKerningLeftOut;
          continue;
        }
        const std::string_view x = pair.word(";");
        if (x.empty()) break;
        if (!horizontal && ProgramSource::parseInt(pair.word(";")) != 0) ++data.verticalKerningLeftOut;
        const int32_t amount = ProgramSource::parseInt(x);
        if (amount != 0) data.kerning.push_back(ku::Pair{*left, *right, double(amount)});
      }
    } else if (is("EndFontMetrics")) {
      return true;
    }
  }
  return false;
}

bool Parser::readPfm(std::istream& in, AFMData& data) {
  if (!in.good()) return false;
  const PfmBytes pfm(readAll(in));
  if (pfm.size() < 117) return false;
  data.copyright = pfm.text(6, 60);
  const uint32_t type = pfm.word(66);
  const int32_t ascent = static_cast<int32_t>(pfm.word(74));
  const int32_t internalLeading = static_cast<int32_t>(pfm.word(76));
  data.italic = pfm.byte(80) != 0;
  data.weightClass = static_cast<int>(pfm.word(83));
  const uint32_t charSet = pfm.byte(85);
  const uint32_t pitchAndFamily = pfm.byte(90);
  const uint32_t first = pfm.byte(95), last = pfm.byte(96), defaultChar = pfm.byte(97);
  const uint32_t face = pfm.dword(105);
  if (last < first) return true;
  data.lineGap = internalLeading;
  data.windowsCharSet = static_cast<int>(charSet);
  const uint32_t family = pitchAndFamily >> 4;
  data.pfmFamily = family >= 1 && family <= 5 ? static_cast<int>(family) : 0;
  data.fixedPitch = (pitchAndFamily & 1) == 0;

  uint32_t extMetrics = 0, pairKern = 0, driverInfo = 0;
  if (type == 0x81 || type == 0x80) {
    extMetrics = pfm.dword(119);
    pairKern = pfm.dword(131);
    driverInfo = pfm.dword(139);
  }
  data.defaultChar = static_cast<int>(defaultChar);
  data.menuName = pfm.text(face, 255);
  data.fontName = driverInfo != 0 ? pfm.text(driverInfo, 255) : std::string();
  if (ascent != 0) data.winAscent = ascent;
  uint32_t pairs = 0;
  if (extMetrics != 0) {
    data.capHeight = static_cast<int>(pfm.word(extMetrics + 14));
    data.xHeight = static_cast<int>(pfm.word(extMetrics + 16));
    data.ascender = static_cast<int>(pfm.word(extMetrics + 18));
    data.descender = -static_cast<int>(pfm.word(extMetrics + 20));
    data.underlinePosition = -pfm.signedWord(extMetrics + 32);
    data.underlineThickness = pfm.signedWord(extMetrics + 34);
    pairs = pfm.word(extMetrics + 48) / 4;
  }
  if (pairKern != 0) {
    if (data.encoding.empty())
      for (int code = 0; code < 256; ++code)
        if (std::string name = ku::EncodingPFM::getName(code); !name.empty())
          data.encoding[static_cast<uint32_t>(code)] = name;
    std::size_t at = pairKern;
    if (type == 0x81) {
      pairs = pfm.word(at);
      at += 2;
    }
    // No more pairs than the file holds.
    for (uint32_t k = 0; k < pairs && at + 4 <= pfm.size(); ++k, at += 4) {
      auto left = data.encoding.find(pfm.byte(at)), right = data.encoding.find(pfm.byte(at + 1));
      if (left == data.encoding.end() || right == data.encoding.end()) continue;
      data.kerning.push_back(ku::Pair{left->second, right->second, double(pfm.signedWord(at + 2))});
    }
  }
  return true;
}

bool Parser::readInf(std::istream& in, AFMData& data) {
  if (!in.good()) return false;
  const std::string text = readAll(in);
  LineCursor words(text);
  // A value in parentheses is the text inside them, blanks included.
  auto value = [&]() {
    std::string v(words.word());
    if (v.empty() || v[0] != '(') return v;
    while (v.back() != ')') {
      std::string_view more = words.word();
      if (more.empty()) break;
      v += ' ';
      v += more;
    }
    v.erase(0, 1);
    if (!v.empty() && v.back() == ')') v.pop_back();
    return v;
  };
  for (std::string_view key = words.word(); !key.empty(); key = words.word()) {
    auto is = [&](const char* k) { return ku::equalNoCase(std::string(key), k); };
    if (is("MSMenuName")) data.menuName = value();
    else if (is("AppleName")) data.appleName = value();
    else if (is("WindowsCharSet")) data.windowsCharSet = ProgramSource::parseInt(words.word());
    else if (is("AppleFONDID")) data.appleFondId = static_cast<uint32_t>(ProgramSource::parseInt(words.word()));
    else if (is("isFixedPitch")) data.fixedPitch = ku::equalNoCase(std::string(words.word()), "true");
    else if (is("Serif")) data.serif = ku::equalNoCase(std::string(words.word()), "true");
    else if (is("VPStyle")) {
      data.bold = data.italic = false;
      for (char c : value()) {
        if (c == 'B') data.bold = true;
        else if (c == 'I') data.italic = true;
        else if (c == 'T') data.bold = data.italic = true;
        else if (c == 'N') data.bold = data.italic = false;
      }
    }
  }
  return true;
}

void AFMData::applyMetrics(ku::Style* style) {
  if (!style) return;
  ku::Style::Metrics& m = style->metrics;
  ku::Style::Metrics defaults;
  defaults.init(m.unitsPerEm);
  const double c = m.unitsPerEm / 1000;
  auto replace = [](double& field, double defaultValue, double value) {
    if (field == defaultValue) field = value;
  };
  // Some metrics files give 0 for both ascender and descender; such a pair
  // would leave the font without a line height, so the defaults stay.
  if (ascender > descender) {
    if (lineGap == 0) lineGap = std::max<int64_t>(0, 1200 - (ascender - descender));
    replace(m.ascender, defaults.ascender, ascender * c);
    replace(m.descender, defaults.descender, descender * c);
    replace(m.lineGap, defaults.lineGap, lineGap * c);
  }
  replace(m.capHeight, defaults.capHeight, capHeight * c);
  replace(m.xHeight, defaults.xHeight, xHeight * c);
  replace(m.underlineThickness, defaults.underlineThickness, underlineThickness * c);
  replace(m.underlinePosition, defaults.underlinePosition, (underlinePosition + underlineThickness / 2) * c);
  m.weightClass = weightClass;
}

}  // namespace t1

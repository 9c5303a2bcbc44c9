#include "io/bitmapfontreader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <list>
#include <unordered_map>

#include "io/filesystem.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/namehelpers.h"
#include "model/png.h"
#include "model/style.h"

namespace {

// Longest line read; a longer one ends the reading.
constexpr std::streamsize kMaxLine = 4094;

// The leading integer of a value as the C library reads it in the "C"
// locale: an optional sign and digits; 0 when there are none.
int toInt(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end == first) return 0;
  if (value > 1000000000L) value = 1000000000L;  // far beyond any page or font size
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::string BitmapFontDescriptorReader::unquote(const std::string& value) {
  if (value.empty() || value[0] != '"') return value;
  const std::size_t close = value.find('"', 1);
  return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

std::vector<std::string> BitmapFontDescriptorReader::tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    // Blanks and the carriage returns of descriptors written on Windows.
    if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
      continue;
    }
    token += c;
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

bool BitmapFontDescriptorReader::parse(std::istream* in, const std::string& folder, const ku::Package& package) {
  if (!package.font || !package.style || !in || !in->good()) return false;
  package_ = package;
  folder_ = folder;
  std::vector<char> line(kMaxLine + 1);
  while (in->good()) {
    in->getline(line.data(), static_cast<std::streamsize>(line.size()));
    // A line too long for the buffer sets the fail state and ends here.
    if (in->fail()) break;
    const std::vector<std::string> tokens = tokenize(line.data());
    if (tokens.empty()) continue;
    const std::string& kind = tokens[0];
    if (kind == "kerning") {
      kerningLine(tokens);
      continue;
    }
    const bool isChar = kind == "char";
    if (!isChar && kind != "info" && kind != "common" && kind != "page") continue;
    if (isChar) {
      glyph_ = new ku::Glyph;
      glyph_->generateId();
      glyph_->index = static_cast<std::int32_t>(package.font->glyphs.size());
      package.font->glyphs.push_back(glyph_);  // the font holds the one reference
    }
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::size_t equals = tokens[i].find('=');
      if (equals == std::string::npos) continue;
      const std::string key = tokens[i].substr(0, equals);
      const std::string value = tokens[i].substr(equals + 1);
      if (isChar)
        charKey(key, value);
      else
        fontKey(key, value);
    }
    if (isChar) makePicture();
  }
  finishStyle();
  package.font->rebuildGlyphMaps();
  return !package.font->glyphs.empty();
}

void BitmapFontDescriptorReader::fontKey(const std::string& key, const std::string& value) {
  ku::Style& style = *package_.style;
  if (key == "face") {
    style.names.family = unquote(value);
  } else if (key == "size") {
    size_ = toInt(unquote(value));
  } else if (key == "bold") {
    bold_ = toInt(unquote(value)) != 0;
  } else if (key == "italic") {
    italic_ = toInt(unquote(value)) != 0;
  } else if (key == "base") {
    style.metrics.ascender = toInt(unquote(value));
  } else if (key == "lineHeight") {
    lineHeight_ = toInt(unquote(value));
  } else if (key == "id") {
    pageId_ = toInt(unquote(value));
  } else if (key == "file") {
    loadPage(unquote(value));
  } else if (key == "alphaChnl") {
    channelContents_[0] = toInt(unquote(value));
  } else if (key == "redChnl") {
    channelContents_[1] = toInt(unquote(value));
  } else if (key == "greenChnl") {
    channelContents_[2] = toInt(unquote(value));
  } else if (key == "blueChnl") {
    channelContents_[3] = toInt(unquote(value));
  }
}

void BitmapFontDescriptorReader::charKey(const std::string& key, const std::string& value) {
  if (!glyph_) return;
  const int number = toInt(unquote(value));
  if (key == "id") {
    glyph_->unicodes.push_back(static_cast<std::uint32_t>(number));
  } else if (key == "x") {
    x_ = number;
  } else if (key == "y") {
    y_ = number;
  } else if (key == "width") {
    width_ = number;
  } else if (key == "height") {
    height_ = number;
  } else if (key == "xoffset") {
    xoffset_ = number;
  } else if (key == "yoffset") {
    yoffset_ = number;
  } else if (key == "page") {
    page_ = number;
  } else if (key == "xadvance") {
    glyph_->advance.x = number;
  } else if (key == "chnl") {
    chnl_ = number;
  }
}

void BitmapFontDescriptorReader::kerningLine(const std::vector<std::string>& tokens) {
  Kerning pair;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::size_t equals = tokens[i].find('=');
    if (equals == std::string::npos) continue;
    const std::string key = tokens[i].substr(0, equals);
    const int number = toInt(unquote(tokens[i].substr(equals + 1)));
    if (key == "first")
      pair.first = static_cast<std::uint32_t>(number);
    else if (key == "second")
      pair.second = static_cast<std::uint32_t>(number);
    else if (key == "amount")
      pair.amount = number;
  }
  // A pair that moves nothing carries nothing.
  if (pair.amount != 0) kerning_.push_back(pair);
}

std::size_t BitmapFontDescriptorReader::addKerning(ku::Font& font) {
  if (kerning_.empty()) return 0;
  // Characters to the names of their glyphs (the first glyph of a
  // character counts, as for the character map).
  std::unordered_map<std::uint32_t, const std::string*> names;
  for (const ku::Glyph* glyph : font.glyphs)
    if (glyph && !glyph->name.empty())
      for (std::uint32_t code : glyph->unicodes) names.try_emplace(code, &glyph->name);
  std::list<ku::Pair> pairs;
  std::size_t missing = 0;
  for (const Kerning& k : kerning_) {
    const auto left = names.find(k.first), right = names.find(k.second);
    if (left == names.end() || right == names.end()) {
      ++missing;
      continue;
    }
    // Amounts are in pixels, as the advances are: both are font units of
    // the em the reader made of the size in pixels.
    pairs.push_back(ku::Pair{*left->second, *right->second, static_cast<double>(k.amount)});
  }
  std::vector<Kerning>().swap(kerning_);
  if (!pairs.empty()) ku::setPairs(font.features, pairs);
  return missing;
}

void BitmapFontDescriptorReader::makePicture() {
  if (!glyph_ || page_ < 0) return;
  const auto found = pages_.find(page_);
  if (found == pages_.end() || !found->second) return;
  const ku::Bitmap& page = *found->second;
  const std::int64_t x0 = std::max<std::int64_t>(x_, 0), y0 = std::max<std::int64_t>(y_, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x_) + width_, page.width());
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y_) + height_, page.height());
  const std::uint64_t pixels = x1 > x0 && y1 > y0 ? std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0) : 0;
  if (cutPixels_ + pixels > kPictureFloor + pagePixels_) {
    ++picturesRefused_;
    return;
  }
  cutPixels_ += pixels;
  ku::KumoData* data = glyph_->kumoData();
  data->editLayers().emplace_back();
  ku::Layer& layer = data->editLayers().back();
  layer.name = "Body";
  layer.shapes.emplace_back();
  ku::Shape& shape = layer.shapes.back();
  shape.picture.copyRect(page, x_, y_, width_, height_);
  shape.coverage = pictureCoverage(page_);
  shape.matrix = ku::Matrix(1, 0, 0, -1, xoffset_, package_.style->metrics.ascender - yoffset_);
  data->updated();
}

ku::Shape::Coverage BitmapFontDescriptorReader::pictureCoverage(int page) const {
  using Coverage = ku::Shape::Coverage;
  constexpr Coverage kChannels[4] = {Coverage::kAlpha, Coverage::kRed, Coverage::kGreen, Coverage::kBlue};
  // A packed page holds one character in one channel.
  int channel = chnl_ == 8 ? 0 : chnl_ == 4 ? 1 : chnl_ == 2 ? 2 : chnl_ == 1 ? 3 : -1;
  // Otherwise the first channel the descriptor does not set to zero or one:
  // alpha for the usual white glyphs, a colour for glyphs drawn on an opaque
  // page. Descriptors without these keys (older writers) mean alpha.
  for (int c = 0; c < 4 && channel < 0; ++c)
    if (channelContents_[c] != 3 && channelContents_[c] != 4) channel = c;
  const auto found = coverageChannels_.find(page);
  if (channel < 0 || found == coverageChannels_.end()) return Coverage::kDarkInk;
  // A grey page saved without alpha (the 8-bit pages of bitmap font
  // writers, white glyphs on black) holds in its grey what alpha would
  // have held: white is ink there, as in alpha.
  if (channel == 0 && !found->second[0] && greyPages_.count(page)) channel = 1;
  if (!found->second[channel]) return Coverage::kDarkInk;
  return kChannels[channel];
}

void BitmapFontDescriptorReader::loadPage(const std::string& file) {
  const std::string path = folder_ + file;
  if (!isReadableFile(path)) return;
  std::ifstream in(path, std::ios::binary);
  auto image = std::make_unique<ku::Bitmap>();
  ku::PngReader reader;
  reader.decodeImageDataUri(ku::PngReader::kRawPng, &in, image.get());
  const std::uint64_t pixels = std::uint64_t(image->width()) * std::uint64_t(image->height());
  if (pagePixels_ + pixels > kMaxPagePixels) {
    ++pagesRefused_;
    return;
  }
  pagePixels_ += pixels;
  // Per channel: its least value, its greatest, and its sum; and whether
  // every pixel is grey.
  std::array<std::uint8_t, 4> least{255, 255, 255, 255}, most{0, 0, 0, 0};
  std::array<std::uint64_t, 4> sum{};
  bool grey = true;
  for (std::int32_t y = 0; y < image->height(); ++y)
    for (std::int32_t x = 0; x < image->width(); ++x) {
      const ku::Color c = image->getPixel(x, y);
      const double values[4] = {c.alpha, c.red, c.green, c.blue};
      std::array<std::uint8_t, 4> v{};
      for (int k = 0; k < 4; ++k) {
        v[k] = static_cast<std::uint8_t>(std::lround(std::clamp(values[k], 0.0, 1.0) * 255));
        least[k] = std::min(least[k], v[k]);
        most[k] = std::max(most[k], v[k]);
        sum[k] += v[k];
      }
      grey = grey && v[1] == v[2] && v[2] == v[3];
    }
  std::array<bool, 4> holds{};
  for (int k = 0; k < 4; ++k) holds[k] = pixels > 0 && least[k] != most[k] && sum[k] * 2 < pixels * 255;
  const int id = pageId_ < 0 ? 0 : pageId_;
  coverageChannels_[id] = holds;
  if (pixels > 0 && least[0] == 255 && grey)
    greyPages_.insert(id);
  else
    greyPages_.erase(id);
  pages_[id] = std::move(image);
}

void BitmapFontDescriptorReader::finishStyle() {
  ku::Style& style = *package_.style;
  ku::Style::Metrics& metrics = style.metrics;
  // BMFont writes a negative size for a size in pixels matched by cell
  // height; either way it is the em. A descriptor without one takes the
  // line height.
  int em = std::abs(size_);
  if (em == 0) em = lineHeight_;
  if (em > 0) metrics.unitsPerEm = em;
  const double s = metrics.unitsPerEm;
  const double b = metrics.ascender;
  const double lineHeight = lineHeight_ > 0 ? lineHeight_ : s;
  metrics.lineGap = lineHeight - s;
  metrics.descender = b - s;
  metrics.safeTop = b;
  metrics.safeBottom = s - b;
  metrics.capHeight = b;
  metrics.xHeight = b * 500 / 750;
  metrics.weightClass = bold_ ? 700 : 400;
  style.flags.bold = bold_;
  style.flags.italic = italic_;
  const char* styleName = bold_ && italic_ ? "Bold Italic" : bold_ ? "Bold" : italic_ ? "Italic" : "Regular";
  style.names.style = styleName;
  style.names.legacyStyle = styleName;
  style.names.fullName = style.names.family + " " + styleName;
  style.names.legacyFamily = style.names.family;
  style.names.weight = ku::weightName(static_cast<int>(metrics.weightClass));
  style.names.width = "Normal";
}

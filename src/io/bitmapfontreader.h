#pragma once

#include <array>
#include <istream>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "model/package.h"
#include "model/shape.h"

namespace ku {
class Font;
class Glyph;
}

// Reads a bitmap font described in the BMFont text format (a descriptor
// with "info", "common", "page" and "char" lines and PNG page images beside
// it) into a font whose glyphs hold pictures: each character's rectangle
// cut out of its page and placed by the descriptor's offsets. Each picture
// says which channel holds the glyph's coverage ("chnl" of its character,
// else "alphaChnl", "redChnl", ... of the "common" line), so that white
// glyphs are traced from their alpha. Its "kerning" lines become kerning
// pairs (addKerning).
class BitmapFontDescriptorReader {
public:
  BitmapFontDescriptorReader() = default;

  // Reads the descriptor and finishes the style. False when the package
  // lacks a font or style, the stream is missing or failed, or no character
  // was read. `folder` is prefixed to the page file names.
  bool parse(std::istream* in, const std::string& folder, const ku::Package& package);

  // Pixels the pages of one descriptor may hold in all (a page past it is
  // not loaded), and what its characters may cut from them: the pages'
  // pixels (characters do not overlap) and kPictureFloor. Characters past it
  // keep no picture: a few lines cutting a large page again and again
  // would ask for gigabytes.
  static constexpr std::uint64_t kMaxPagePixels = std::uint64_t(1) << 25;
  static constexpr std::uint64_t kPictureFloor = std::uint64_t(1) << 20;
  // Characters left without their picture, and pages not loaded, for
  // the budgets above.
  int picturesRefused() const { return picturesRefused_; }
  int pagesRefused() const { return pagesRefused_; }

  // Turns the descriptor's "kerning" lines into the font's kerning pairs,
  // once its glyphs have their names; the number of pairs left out for
  // naming a character the descriptor does not have.
  std::size_t addKerning(ku::Font& font);

  // A value without its quotes: from after a leading double quote up to
  // the next one (or the end).
  static std::string unquote(const std::string& value);
  // The words of a line, split at blanks; a double-quoted part keeps its
  // blanks ("face=\"Times New Roman\"" is one word).
  static std::vector<std::string> tokenize(const std::string& line);

private:
  void fontKey(const std::string& key, const std::string& value);
  void charKey(const std::string& key, const std::string& value);
  void kerningLine(const std::vector<std::string>& tokens);
  void makePicture();
  // The channel the current character's picture is traced from.
  ku::Shape::Coverage pictureCoverage(int page) const;
  void loadPage(const std::string& file);
  void finishStyle();

  // A "kerning" line: the two characters and the amount in pixels.
  struct Kerning {
    std::uint32_t first = 0, second = 0;
    int amount = 0;
  };

  ku::Package package_;
  ku::Glyph* glyph_ = nullptr;
  std::map<int, std::unique_ptr<ku::Bitmap>> pages_;
  // Per page and channel (alpha, red, green, blue): whether the channel
  // can hold coverage, being neither the same everywhere nor mostly full.
  // A page whose channel is mostly full (an opaque page) holds its glyphs
  // as the dark pixels on it.
  std::map<int, std::array<bool, 4>> coverageChannels_;
  // The grey pages whose alpha is full everywhere (saved without alpha).
  std::set<int> greyPages_;
  // The "common" line's alphaChnl, redChnl, greenChnl, blueChnl (0 glyph,
  // 1 outline, 2 both, 3 zero, 4 one; -1 when not given) and the
  // character's "chnl" (1 blue, 2 green, 4 red, 8 alpha, 15 all; -1).
  std::array<int, 4> channelContents_{-1, -1, -1, -1};
  int chnl_ = -1;
  std::vector<Kerning> kerning_;
  std::string folder_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, xoffset_ = 0, yoffset_ = 0, page_ = -1;
  int pageId_ = 0;
  int size_ = 0;
  int lineHeight_ = 0;
  bool bold_ = false, italic_ = false;
  std::uint64_t pagePixels_ = 0, cutPixels_ = 0;
  int picturesRefused_ = 0, pagesRefused_ = 0;
};

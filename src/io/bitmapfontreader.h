#pragma once

#include <istream>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "model/package.h"

namespace ku {
class Glyph;
}

// Reads a bitmap font described in the BMFont text format (a descriptor
// with "info", "common", "page" and "char" lines and PNG page images beside
// it) into a font whose glyphs hold pictures: each character's rectangle
// cut out of its page and placed by the descriptor's offsets.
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

  // A value without its quotes: from after a leading double quote up to
  // the next one (or the end).
  static std::string unquote(const std::string& value);
  // The words of a line, split at blanks; a double-quoted part keeps its
  // blanks ("face=\"Times New Roman\"" is one word).
  static std::vector<std::string> tokenize(const std::string& line);

private:
  void fontKey(const std::string& key, const std::string& value);
  void charKey(const std::string& key, const std::string& value);
  void makePicture();
  void loadPage(const std::string& file);
  void finishStyle();

  ku::Package package_;
  ku::Glyph* glyph_ = nullptr;
  std::map<int, std::unique_ptr<ku::Bitmap>> pages_;
  std::string folder_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0, xoffset_ = 0, yoffset_ = 0, page_ = -1;
  int pageId_ = 0;
  int size_ = 0;
  int lineHeight_ = 0;
  bool bold_ = false, italic_ = false;
  std::uint64_t pagePixels_ = 0, cutPixels_ = 0;
  int picturesRefused_ = 0, pagesRefused_ = 0;
};

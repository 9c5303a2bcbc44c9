// What a reading batch's parser held, let go of after the batch: fonts and
// styles nothing else holds are freed on a thread of their own; those held
// elsewhere too (the package cache) only lose the parser's references, on
// the calling thread.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/backgroundrelease.h"
#include "io/parser.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/package.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

// A font that tells on which thread it was deleted.
class WatchedFont : public ku::Font {
 public:
  explicit WatchedFont(std::atomic<std::thread::id>* freedOn) : freedOn_(freedOn) {}
  ~WatchedFont() override { *freedOn_ = std::this_thread::get_id(); }

 private:
  std::atomic<std::thread::id>* freedOn_;
};

// As the parser holds a font it read: in its font list, its style list and
// one package joining them.
void holdAsParser(io::Parser::Held& held, ku::Font* font) {
  auto* style = new ku::Style;
  held.packages.emplace_back(style, font);
  held.styles.push_back(ku::Ref<ku::Style>::adopt(style));
  held.fonts.push_back(ku::Ref<ku::Font>::adopt(font));
}

TEST(BackgroundRelease, FreesOffThreadOnlyWhatNothingElseHolds) {
  std::atomic<std::thread::id> alone, cached, sharing, sharedWith;
  io::Parser::Held held;
  holdAsParser(held, new WatchedFont(&alone));
  auto* kept = new WatchedFont(&cached);
  holdAsParser(held, kept);
  // The package cache's copy of the second.
  ku::Package cacheCopy(held.packages[1].style.get(), kept);
  // Two fonts sharing a glyph, as a copy of a font does.
  auto* original = new WatchedFont(&sharing);
  auto* glyph = new ku::Glyph;
  original->glyphs.push_back(glyph);
  auto* copy = new WatchedFont(&sharedWith);
  copy->glyphs.push_back(static_cast<ku::Glyph*>(glyph->clone()));
  holdAsParser(held, original);
  holdAsParser(held, copy);

  BackgroundRelease release;
  release.release(std::move(held));
  release.wait();
  const std::thread::id here = std::this_thread::get_id();
  EXPECT_NE(alone.load(), std::thread::id());
  EXPECT_NE(alone.load(), here);
  // Still alive, with only the cache's reference left.
  EXPECT_EQ(cached.load(), std::thread::id());
  EXPECT_EQ(kept->refCount(), 1);
  EXPECT_EQ(cacheCopy.style->refCount(), 1);
  // A glyph count must only ever change on one thread: both fonts go here.
  EXPECT_EQ(sharing.load(), here);
  EXPECT_EQ(sharedWith.load(), here);
}

// A font just read (its outlines still to be made from the TrueType
// points they hold) may go off the thread; one whose glyph has a twin in
// another font (sharing its outline data) may not, nor one held elsewhere.
TEST(BackgroundRelease, OnlyAFontReachedFromNowhereElseGoesOffThread) {
  io::Parser parser(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(parser.parse(nullptr));
  ASSERT_EQ(parser.packages().size(), 1u);
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::share(parser.packages().front().font.get());
  io::Parser::Held held = parser.takeHeld();
  held = {};
  ASSERT_EQ(font->refCount(), 1);
  EXPECT_TRUE(BackgroundRelease::heldAlone(*font, 1));
  EXPECT_FALSE(BackgroundRelease::heldAlone(*font, 2));
  ku::Glyph* glyph = nullptr;
  for (ku::Glyph* g : font->glyphs)
    if (g && !g->dataDict.empty()) glyph = g;
  ASSERT_NE(glyph, nullptr);
  {
    ku::Glyph twin;
    twin = *glyph;
    EXPECT_FALSE(BackgroundRelease::heldAlone(*font, 1));
  }
  EXPECT_TRUE(BackgroundRelease::heldAlone(*font, 1));
}

// The parser hands its references over and is empty afterwards: the same
// file is read again, not taken for one read already.
TEST(BackgroundRelease, TheParserHandsOverWhatItRead) {
  io::Parser parser(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(parser.parse(nullptr));
  ASSERT_EQ(parser.packages().size(), 1u);
  const ku::Package read = parser.packages().front();
  io::Parser::Held held = parser.takeHeld();
  EXPECT_TRUE(parser.packages().empty());
  ASSERT_EQ(held.packages.size(), 1u);
  EXPECT_EQ(held.packages.front().font.get(), read.font.get());
  EXPECT_EQ(held.fonts.size(), 1u);
  EXPECT_EQ(held.styles.size(), 1u);
  BackgroundRelease().release(std::move(held));
  // Held by `read` too: only the parser's references went.
  EXPECT_EQ(read.font->refCount(), 1);
  parser.setFileName(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(parser.parse(nullptr));
  ASSERT_EQ(parser.packages().size(), 1u);
  EXPECT_NE(parser.packages().front().font.get(), read.font.get());
}

// Taken out while the read goes on, what was read leaves the parser, which
// still knows the file: given again, it is not read again, and the next
// file's face is the parser's first package.
TEST(BackgroundRelease, TheParserHandsOverWhatItReadAndGoesOn) {
  io::Parser parser(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(parser.parse(nullptr));
  ASSERT_EQ(parser.packages().size(), 1u);
  const ku::Package read = parser.packages().front();
  io::Parser::Held held = parser.takeRead();
  EXPECT_TRUE(parser.packages().empty());
  ASSERT_EQ(held.packages.size(), 1u);
  EXPECT_EQ(held.packages.front().font.get(), read.font.get());
  BackgroundRelease().release(std::move(held));
  EXPECT_EQ(read.font->refCount(), 1);
  parser.setFileName(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(parser.parse(nullptr));
  EXPECT_TRUE(parser.packages().empty());
  const std::string other = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  KESTREL_REQUIRE_FONT(other);
  parser.setFileName(other);
  ASSERT_TRUE(parser.parse(nullptr));
  ASSERT_EQ(parser.packages().size(), 1u);
  EXPECT_EQ(parser.packages().front().font->path, other);
}

}}  // namespace KESTREL_UNITY_ID

#include "model/package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/stringhash.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

std::clock_t fixedClock() { return 0x1F; }

}  // namespace

TEST(Package, CopiesShareFontAndStyle) {
  auto* font = new ku::Font;
  auto* style = new ku::Style;
  {
    ku::Package p(style, font);
    EXPECT_EQ(font->refCount(), 2);
    EXPECT_EQ(style->refCount(), 2);
    {
      ku::Package copy(p);
      EXPECT_EQ(copy.font.get(), font);
      EXPECT_EQ(copy.id, p.id);
      EXPECT_EQ(font->refCount(), 3);
      EXPECT_EQ(style->refCount(), 3);

      ku::Package assigned;
      assigned = copy;
      const ku::Package& self = assigned;
      assigned = self;
      EXPECT_EQ(font->refCount(), 4);
      EXPECT_EQ(assigned.id, p.id);

      ku::Package moved(std::move(assigned));
      EXPECT_EQ(font->refCount(), 4);
      EXPECT_FALSE(assigned.font);
    }
    EXPECT_EQ(font->refCount(), 2);
    EXPECT_EQ(style->refCount(), 2);
  }
  EXPECT_EQ(font->refCount(), 1);
  font->remove();
  style->remove();
}

TEST(Package, NullMembersStayNull) {
  auto* font = new ku::Font;
  {
    ku::Package onlyFont(nullptr, font);
    ku::Package copy(onlyFont);
    EXPECT_FALSE(copy.style);
    EXPECT_EQ(font->refCount(), 3);

    ku::Package empty;
    EXPECT_FALSE(empty.font);
    copy = empty;  // releases the font only
    EXPECT_FALSE(copy.font);
    EXPECT_EQ(font->refCount(), 2);
  }
  EXPECT_EQ(font->refCount(), 1);
  font->remove();
}

TEST(Package, IdentifierIsClockHashPlusRand) {
  ku::setIdClock(&fixedClock);
  std::srand(7);
  const auto expected = static_cast<std::uint32_t>(stringHash("1F")) + static_cast<std::uint32_t>(std::rand());
  const auto second = static_cast<std::uint32_t>(stringHash("1F")) + static_cast<std::uint32_t>(std::rand());
  std::srand(7);
  ku::Package p;
  EXPECT_EQ(p.id, expected);
  p.generateId();
  EXPECT_EQ(p.id, second);
  ku::setIdClock(nullptr);
}

// Fonts, styles, glyphs and glyph data held by readers, packages, font
// copies and glyph copies or twins, released in every order: each object
// must go exactly once (ASan reports leaks and double releases).
TEST(Package, EveryReleaseOrderFreesEverythingOnce) {
  std::vector<int> order = {0, 1, 2, 3, 4};
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    auto* font = new ku::Font;
    auto* style = new ku::Style;
    auto* glyph = new ku::Glyph;
    glyph->name = "a";
    glyph->kumoData();
    glyph->trueTypeData();
    font->glyphs.push_back(glyph);
    ku::Ref<ku::GlyphData> data = ku::Ref<ku::GlyphData>::share(glyph->findKumoData());
    ku::Ref<ku::Glyph> glyphWatch = ku::Ref<ku::Glyph>::share(glyph);
    ku::Ref<ku::Font> fontWatch = ku::Ref<ku::Font>::share(font);

    std::optional<ku::Package> package(std::in_place, style, font);
    std::optional<ku::Package> packageCopy(*package);
    // A derived font: shares the glyph through a font copy, holds a deep
    // glyph copy and a twin that shares the glyph data.
    auto* derived = new ku::Font(*font);
    derived->glyphs.push_back(new ku::Glyph(*glyph));
    auto* twin = new ku::Glyph;
    *twin = *glyph;
    derived->glyphs.push_back(twin);
    std::optional<ku::Package> derivedPackage(std::in_place, style, derived);
    derived->remove();  // the package holds it now
    EXPECT_EQ(glyph->refCount(), 3);
    EXPECT_EQ(data->refCount(), 3);

    const std::vector<std::function<void()>> releases = {
        [&] { font->remove(); },  // the reader's first references
        [&] { style->remove(); },
        [&] { package.reset(); },
        [&] { packageCopy.reset(); },
        [&] { derivedPackage.reset(); },
    };
    for (int step : order) releases[step]();

    EXPECT_EQ(fontWatch->refCount(), 1);
    fontWatch.reset();
    EXPECT_EQ(glyphWatch->refCount(), 1);
    glyphWatch.reset();
    EXPECT_EQ(data->refCount(), 1);
  } while (std::next_permutation(order.begin(), order.end()));
}

}}  // namespace KESTREL_UNITY_ID

#include "postscript/subroutinizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/workers.h"
#include "postscript/charstring.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;

// A charstring of the given operand/operator groups, Type 2 numbers.
Bytes charstring(const std::vector<std::pair<std::vector<int>, int>>& commands) {
  ps::Charstring cs;
  cs.type2 = true;
  for (const auto& [operands, op] : commands) {
    for (int v : operands) cs.putInteger(v);
    cs.putOperator(op);
    if (op == 19) cs.putByte(0xC0);  // the fixtures' masks cover two stems
  }
  return cs.bytes;
}

// The charstring with every subroutine call replaced by the subroutine's
// body (return dropped), calls inside subroutines too; fails the test on a
// chain of calls deeper than the format allows, a call that is not the
// last thing its number is for, or a call with a full operand stack.
Bytes expand(const Bytes& cs, const std::vector<Bytes>& subrs, const std::vector<Bytes>& globals = {},
             int depth = 0, int* operands = nullptr) {
  EXPECT_LE(depth, ps::Subroutinizer::kMaxNesting) << "subroutines nested too deeply";
  int own = 0;
  int& stack = operands ? *operands : own;  // shared with the callers, as when run
  Bytes out;
  size_t i = 0, lastNumber = 0;
  int32_t value = 0;
  while (i < cs.size()) {
    const uint8_t b = cs[i];
    const size_t start = i;
    if (b == 28) {
      value = int16_t(cs[i + 1] << 8 | cs[i + 2]);
      i += 3;
    } else if (b >= 32 && b <= 246) {
      value = b - 139;
      i += 1;
    } else if (b >= 247 && b <= 250) {
      value = (b - 247) * 256 + cs[i + 1] + 108;
      i += 2;
    } else if (b >= 251 && b <= 254) {
      value = -(b - 251) * 256 - cs[i + 1] - 108;
      i += 2;
    } else if (b == 10 || b == 29) {
      const std::vector<Bytes>& index = b == 10 ? subrs : globals;
      EXPECT_LE(stack, 48) << "no room on the stack for the subroutine number";
      --stack;
      out.resize(lastNumber);
      const Bytes& body = index.at(size_t(value + ps::Subroutinizer::bias(index.size())));
      // A subroutine returns or ends the glyph (itself, or by a last call of
      // one that does).
      EXPECT_TRUE(body.back() == 11 || body.back() == 14 || body.back() == 10 || body.back() == 29);
      Bytes inner = expand(Bytes(body.begin(), body.end() - (body.back() == 11)), subrs, globals, depth + 1, &stack);
      out.insert(out.end(), inner.begin(), inner.end());
      ++i;
      continue;
    } else {
      i += b == 12 ? 2 : 1;
      if (b == 19) i += 1;  // the fixtures' masks are one byte
    }
    if (b == 28 || b >= 32) {
      lastNumber = out.size();
      ++stack;
    } else {
      stack = 0;
    }
    out.insert(out.end(), cs.begin() + long(start), cs.begin() + long(i));
  }
  return out;
}

size_t total(const std::vector<Bytes>& v) {
  size_t n = 0;
  for (const Bytes& b : v) n += b.size();
  return n;
}

// Glyphs sharing a long run of curves, each with its own start, stems and
// a hint mask.
std::vector<Bytes> sharingGlyphs(int count) {
  std::vector<Bytes> glyphs;
  for (int g = 0; g < count; ++g) {
    std::vector<std::pair<std::vector<int>, int>> cmds = {
        {{g * 3, 20, 100, 40}, 18}, {{}, 19}, {{10 + g, 20}, 21}};
    for (int k = 0; k < 6; ++k) cmds.push_back({{100, 0, 50, 50, 0, 100}, 8});
    cmds.push_back({{300 + g * 7}, 6});
    for (int k = 0; k < 4; ++k) cmds.push_back({{-200, 120}, 5});
    cmds.push_back({{}, 14});
    glyphs.push_back(charstring(cmds));
  }
  return glyphs;
}

}  // namespace

TEST(Subroutinizer, SuffixArrayEqualsSortingTheSuffixes) {
  // Texts copied from their own earlier parts repeat at every length, so
  // the sort recurses several levels; a large alphabet gives fragments that
  // all differ at once. Two values, one value and the empty text are the
  // edge cases of the types.
  struct Case {
    int length, alphabet, copyPercent;
  };
  const Case cases[] = {{0, 1, 0},    {1, 1, 0},      {2, 2, 0},     {7, 1, 0},      {40, 2, 0},
                        {200, 2, 80}, {3000, 4, 90},  {3000, 3000, 0}, {5000, 60, 75}, {20000, 500, 95}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << ", alphabet " << c.alphabet << ", round " << round);
      std::vector<uint32_t> text(size_t(c.length));
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = i > 40 && int(random() % 100) < c.copyPercent ? text[i - 1 - random() % 40]
                                                                 : uint32_t(random() % uint32_t(c.alphabet));
      std::vector<int32_t> expected(text.size());
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
      std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
      });
      ASSERT_EQ(ps::Subroutinizer::suffixArray(text, uint32_t(c.alphabet)), expected);
    }
  }
  // Two values taking turns put a leftmost S-type position at every second
  // place, as many as there can be, at odd and even lengths and on either
  // value first.
  for (int length = 3; length <= 10; ++length) {
    for (uint32_t first = 0; first < 2; ++first) {
      SCOPED_TRACE(testing::Message() << "alternating, length " << length << ", first " << first);
      std::vector<uint32_t> text(static_cast<size_t>(length));
      for (size_t i = 0; i < text.size(); ++i) text[i] = (first + uint32_t(i)) % 2;
      std::vector<int32_t> expected(text.size());
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
      std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
      });
      ASSERT_EQ(ps::Subroutinizer::suffixArray(text, 2), expected);
    }
  }
}

TEST(Subroutinizer, GlyphSuffixArraySortedInGroupsEqualsTheWholeSort) {
  // Glyphs of random symbols, each ending with a symbol of its own, as the
  // subroutinizer numbers them; long enough texts that several threads
  // each sort a group of glyphs and the groups are merged, bringing the
  // common prefixes along. Glyphs that are copies of one long glyph share
  // long prefixes across the groups, which the merge reads once each. One
  // long glyph in either group makes it read far for every suffix: it
  // gives up and the whole text is sorted at once. A text too small to pay
  // for the merge is sorted at once too.
  struct Case {
    const char* name;
    unsigned workers, groups;
    int glyphs, length, alphabet, copyPercent;
    bool equalGlyphs, fallBack;
  };
  const Case cases[] = {
      {"two groups", 2, 2, 40000, 20, 40, 60, false, false},
      {"three groups, merged twice", 3, 3, 45000, 20, 12, 80, false, false},
      {"four groups", 4, 4, 9000, 100, 300, 90, false, false},
      {"equal long glyphs", 2, 2, 500, 1500, 20, 0, true, false},
      {"equal long glyphs, three groups", 3, 3, 500, 1500, 20, 0, true, false},
      {"one long glyph in either group", 2, 2, 2, 350000, 20, 0, true, true},
      {"too small to split", 2, 1, 20000, 20, 40, 60, false, false},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> text, starts;
    std::vector<uint32_t> model;
    for (int k = 0; k < c.length; ++k) model.push_back(uint32_t(random() % uint32_t(c.alphabet)));
    for (int g = 0; g < c.glyphs; ++g) {
      starts.push_back(uint32_t(text.size()));
      const size_t start = text.size();
      const int length = c.equalGlyphs ? c.length : 1 + int(random() % uint32_t(2 * c.length));
      for (int k = 0; k < length; ++k) {
        if (c.equalGlyphs) text.push_back(model[size_t(k)]);
        else if (size_t(k) > 10 && int(random() % 100) < c.copyPercent) text.push_back(text[text.size() - 1 - random() % 10]);
        else if (start > 0 && int(random() % 100) < c.copyPercent) text.push_back(text[random() % start] % uint32_t(c.alphabet));
        else text.push_back(uint32_t(random() % uint32_t(c.alphabet)));
      }
      text.push_back(uint32_t(c.alphabet + g));
    }
    const uint32_t alphabet = uint32_t(c.alphabet + c.glyphs);
    const std::vector<int32_t> whole = ps::Subroutinizer::suffixArray(text, alphabet);
    unsigned groups = 0;
    bool fellBack = true;
    ku::setWorkerCount(c.workers);
    std::vector<uint32_t> splitPrefixes, onePrefixes;
    const std::vector<int32_t> split =
        ps::Subroutinizer::glyphSuffixArray(text, starts, alphabet, &groups, &fellBack, &splitPrefixes);
    ku::setWorkerCount(1);
    unsigned groupsOne = 0;
    const std::vector<int32_t> one =
        ps::Subroutinizer::glyphSuffixArray(text, starts, alphabet, &groupsOne, nullptr, &onePrefixes);
    ku::setWorkerCount(0);
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(fellBack, c.fallBack);
    EXPECT_EQ(groupsOne, 1u);
    EXPECT_TRUE(split == whole);
    EXPECT_TRUE(one == whole);
    EXPECT_TRUE(splitPrefixes == onePrefixes);
    // The prefixes of a few neighbours, read symbol by symbol.
    for (size_t k = 1; k < whole.size(); k += whole.size() / 97) {
      const size_t p = size_t(whole[k]), q = size_t(whole[k - 1]);
      uint32_t h = 0;
      while (text[p + h] == text[q + h]) ++h;
      EXPECT_EQ(onePrefixes[k], h) << "entry " << k;
    }
  }
}

TEST(Subroutinizer, GlyphSuffixArrayCommonPrefixesOfSmallTexts) {
  // The sort notes each suffix's neighbour in its last pass; the shortest
  // texts and a text without a leftmost S-type suffix (never rising) are
  // sorted without that pass. Each glyph ends with a symbol of its own.
  struct Case {
    const char* name;
    std::vector<uint32_t> text, starts;
    uint32_t alphabet;
  };
  const Case cases[] = {
      {"one symbol", {0}, {0}, 1},
      {"two, rising", {0, 1}, {0}, 2},
      {"two, falling", {1, 0}, {0}, 2},
      {"never rising", {5, 4, 4, 2, 2, 2, 1, 0}, {0}, 6},
      {"two glyphs", {1, 5, 1, 6}, {0, 2}, 7},
      {"repeats", {1, 2, 1, 2, 1, 7, 2, 1, 2, 1, 8, 1, 2, 9}, {0, 6, 11}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> expected(c.text.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
    std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      return std::lexicographical_compare(c.text.begin() + a, c.text.end(), c.text.begin() + b, c.text.end());
    });
    std::vector<uint32_t> prefixes;
    EXPECT_EQ(ps::Subroutinizer::glyphSuffixArray(c.text, c.starts, c.alphabet, nullptr, nullptr, &prefixes),
              expected);
    ASSERT_EQ(prefixes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      uint32_t h = 0;
      if (k > 0)
        while (c.text[size_t(expected[k]) + h] == c.text[size_t(expected[k - 1]) + h]) ++h;
      EXPECT_EQ(prefixes[k], h) << "entry " << k;
    }
  }
}

TEST(Subroutinizer, GlyphSuffixArrayOfAWholeTextEqualsPlainSorting) {
  // Sorted at once, the sort notes each suffix's neighbour in the array as
  // it goes, and the common prefixes are read from those. Texts whose
  // shapes take each way through the sort: glyphs too short for a
  // leftmost S-type suffix, long runs of one symbol, symbols that are all
  // different, fragments found once next to each other (left out of the
  // names sorted again), many copies of a glyph and self-similar words
  // (which recurse deep), more values than symbols, and more than two
  // bytes hold (sorted as they are, not narrowed).
  struct Case {
    const char* name;
    int glyphs, length, alphabet, copyPercent;
    enum Shape { kRandom, kRun, kDistinct, kCopies, kFibonacci, kPeriodic } shape;
  };
  const Case cases[] = {
      {"one symbol and its end", 1, 1, 1, 0, Case::kRandom},
      {"two symbols and the end", 1, 2, 2, 0, Case::kRandom},
      {"short glyphs", 400, 3, 3, 0, Case::kRandom},
      {"runs of one symbol", 20, 300, 1, 0, Case::kRun},
      {"all symbols different", 20, 300, 0, 0, Case::kDistinct},
      {"copies of one glyph", 300, 40, 6, 0, Case::kCopies},
      {"fragments copied from before", 200, 60, 5, 90, Case::kRandom},
      {"large alphabet", 3000, 6, 20000, 30, Case::kRandom},
      {"more symbols than two bytes hold", 3000, 6, 70000, 30, Case::kRandom},
      {"Fibonacci words", 3, 1500, 2, 0, Case::kFibonacci},
      {"one period repeated", 2, 1200, 3, 0, Case::kPeriodic},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> text, starts, model, fibonacci{0}, previousWord{1};
    for (int k = 0; k < c.length; ++k) model.push_back(uint32_t(random() % uint32_t(std::max(c.alphabet, 1))));
    while (int(fibonacci.size()) < c.length + c.glyphs) {
      std::vector<uint32_t> next = fibonacci;
      next.insert(next.end(), previousWord.begin(), previousWord.end());
      previousWord = fibonacci;
      fibonacci = next;
    }
    uint32_t distinct = 0;
    for (int g = 0; g < c.glyphs; ++g) {
      starts.push_back(uint32_t(text.size()));
      const size_t start = text.size();
      for (int k = 0; k < c.length; ++k) {
        switch (c.shape) {
          case Case::kRun: text.push_back(uint32_t(g % 2)); break;
          case Case::kDistinct: text.push_back(distinct++); break;
          case Case::kCopies: text.push_back(model[size_t(k)]); break;
          case Case::kFibonacci: text.push_back(fibonacci[size_t(k + g)]); break;
          case Case::kPeriodic: text.push_back(uint32_t(k % 4 == 3 ? 2 : k % 2)); break;
          case Case::kRandom:
            if (start > 0 && int(random() % 100) < c.copyPercent) text.push_back(text[random() % start]);
            else text.push_back(uint32_t(random() % uint32_t(c.alphabet)));
            break;
        }
      }
    }
    const uint32_t symbols = c.shape == Case::kDistinct ? distinct : uint32_t(std::max(c.alphabet, 2));
    // Each glyph ends with a symbol of its own, put in after the glyphs
    // are made so that copies read the glyphs' own symbols only.
    std::vector<uint32_t> ended;
    for (size_t g = 0; g < starts.size(); ++g) {
      const size_t end = g + 1 < starts.size() ? starts[g + 1] : text.size();
      const uint32_t first = uint32_t(ended.size());
      ended.insert(ended.end(), text.begin() + long(starts[g]), text.begin() + long(end));
      ended.push_back(symbols + uint32_t(g));
      starts[g] = first;
    }
    const uint32_t alphabet = symbols + uint32_t(starts.size());
    std::vector<int32_t> expected(ended.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int32_t(i);
    std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      return std::lexicographical_compare(ended.begin() + a, ended.end(), ended.begin() + b, ended.end());
    });
    ku::setWorkerCount(1);
    std::vector<uint32_t> prefixes;
    unsigned groups = 0;
    const std::vector<int32_t> sorted =
        ps::Subroutinizer::glyphSuffixArray(ended, starts, alphabet, &groups, nullptr, &prefixes);
    ku::setWorkerCount(0);
    EXPECT_EQ(groups, 1u);
    EXPECT_TRUE(sorted == expected);
    EXPECT_TRUE(ps::Subroutinizer::suffixArray(ended, alphabet) == expected);
    ASSERT_EQ(prefixes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      uint32_t h = 0;
      if (k > 0)
        while (ended[size_t(expected[k]) + h] == ended[size_t(expected[k - 1]) + h]) ++h;
      ASSERT_EQ(prefixes[k], h) << "entry " << k;
    }
  }
}

TEST(Subroutinizer, SharedRunsBecomeSubroutinesAndExpandBack) {
  const std::vector<Bytes> source = sharingGlyphs(40);
  std::vector<Bytes> glyphs = source, subrs;
  ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
  EXPECT_FALSE(subrs.empty());
  EXPECT_LT(total(glyphs) + total(subrs) + 2 * subrs.size(), total(source));
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
  // endchar only ever ends a subroutine.
  for (const Bytes& s : subrs) EXPECT_EQ(std::count(s.begin(), s.end() - 1, uint8_t(14)), 0);
}

TEST(Subroutinizer, RepeatsNestedAsDeepAsAGlyphIsLongExpandBack) {
  // A glyph of one command repeated holds repeats of every length up to
  // nearly its own, each inside the next. An empty glyph first gives
  // endchar the smallest symbol, so that a shorter run of the command sorts
  // before a longer one: the walk for repeats then keeps all of them open
  // at once, about as many as the glyph has tokens. Alone, twice, and among
  // short glyphs (so that the longest glyph bounds the nesting, not the
  // number of glyphs).
  const Bytes empty = charstring({{{}, 14}});
  const auto repeated = [](int times) {
    std::vector<std::pair<std::vector<int>, int>> cmds;
    for (int k = 0; k < times; ++k) cmds.push_back({{5}, 6});
    cmds.push_back({{}, 14});
    return charstring(cmds);
  };
  std::vector<Bytes> shortGlyphs;
  for (int g = 0; g < 30; ++g) shortGlyphs.push_back(charstring({{{g, 7}, 21}, {{5}, 6}, {{5}, 6}, {{}, 14}}));
  const struct {
    const char* name;
    std::vector<Bytes> glyphs;
  } cases[] = {
      {"one long glyph", {empty, repeated(600)}},
      {"two equal long glyphs", {empty, repeated(400), repeated(400)}},
      {"a long glyph among short ones", [&] {
         std::vector<Bytes> glyphs = shortGlyphs;
         glyphs.insert(glyphs.begin(), empty);
         glyphs.insert(glyphs.begin() + 10, repeated(300));
         return glyphs;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> glyphs = c.glyphs, subrs;
    ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
    EXPECT_LT(total(glyphs) + total(subrs) + 2 * subrs.size(), total(c.glyphs));
    for (size_t g = 0; g < c.glyphs.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), c.glyphs[g]) << g;
  }
}

TEST(Subroutinizer, EndcharOperandsStayWithTheirEndchar) {
  // Glyphs sharing a long run that ends with a number; one glyph has that
  // number as endchar's operand instead, seen there before or after the
  // others (a two byte number, and one of more bytes). The operand is the
  // glyph's own, however the number is shared elsewhere: it stays before
  // the glyph's endchar.
  struct Case {
    int width;
    bool seenFirst;
  };
  for (const Case c : {Case{500, true}, Case{500, false}, Case{5000, true}, Case{5000, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << (c.seenFirst ? ", seen first" : ", seen last"));
    std::vector<std::pair<std::vector<int>, int>> run = {{{10, 20}, 21}};
    for (int k = 0; k < 5; ++k) run.push_back({{100 + k, 0, 50, 50, 0, 100}, 8});
    std::vector<Bytes> source;
    for (int g = 0; g < 12; ++g) {
      auto cmds = run;
      cmds.push_back({{c.width}, 6});
      cmds.push_back({{}, 14});
      source.push_back(charstring(cmds));
    }
    auto own = run;
    own.push_back({{c.width}, 14});
    source.insert(c.seenFirst ? source.begin() : source.end(), charstring(own));
    std::vector<Bytes> glyphs = source, subrs;
    ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
    const Bytes& withWidth = glyphs[c.seenFirst ? 0 : glyphs.size() - 1];
    const Bytes ending = charstring({{{c.width}, 14}});
    ASSERT_GT(withWidth.size(), ending.size());
    EXPECT_TRUE(std::equal(ending.begin(), ending.end(), withWidth.end() - long(ending.size())));
    EXPECT_LT(withWidth.size(), source[c.seenFirst ? 0 : source.size() - 1].size());
    for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
  }
}

TEST(Subroutinizer, EndcharOperandsLeaveNoSymbolBehind) {
  // The first glyph's endchar takes numbers seen before it and numbers
  // first seen there (one that takes the table of longer tokens, two byte
  // ones, one of them twice); the glyphs after it share runs of those new
  // numbers, in the order they first came. Had the operands left their new
  // numbers' symbols in the tables, each run would share its symbols with
  // the operands from the first one on, which then read as the same
  // fragment and expand to the run's numbers.
  struct Case {
    std::vector<int> endOperands, run;
  };
  const Case cases[] = {{{10, 300, 5000, 600}, {300, 5000, 600}},
                        {{20, 5000, 300, 5000}, {5000, 300}},
                        {{10, 20, 7000, -8000}, {7000, -8000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "operands " << testing::PrintToString(c.endOperands));
    std::vector<Bytes> source;
    source.push_back(charstring({{{10, 20}, 21}, {{7, 0, 50, 50, 0, 100}, 8}, {c.endOperands, 14}}));
    for (int g = 0; g < 12; ++g) {
      std::vector<std::pair<std::vector<int>, int>> cmds = {{{30 + g, 40}, 21}};
      for (int k = 0; k < 4; ++k) {
        std::vector<int> operands = c.run;
        for (int v = 0; operands.size() < 6; ++v) operands.push_back(60 + 17 * g + 4 * k + v);
        cmds.push_back({operands, 8});
      }
      cmds.push_back({{}, 14});
      source.push_back(charstring(cmds));
    }
    std::vector<Bytes> glyphs = source, subrs;
    ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
    for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
    const Bytes ending = charstring({{c.endOperands, 14}});
    ASSERT_GE(glyphs[0].size(), ending.size());
    EXPECT_TRUE(std::equal(ending.begin(), ending.end(), glyphs[0].end() - long(ending.size())));
  }
}

TEST(Subroutinizer, SharedStemsAndMasksMoveToo) {
  // Glyphs with the same stems and mask and paths of their own: the hint
  // section becomes a subroutine, the glyphs' masks still parse.
  std::vector<Bytes> source;
  for (int g = 0; g < 30; ++g)
    source.push_back(charstring({{{-40, 20, 100, 40, 300, 60}, 18},
                                 {{}, 19},
                                 {{10 + g, 20}, 21},
                                 {{100 + g, 0, 50, 50, 0, 100 + g}, 8},
                                 {{}, 19},
                                 {{300 + g * 7}, 6},
                                 {{}, 14}}));
  std::vector<Bytes> glyphs = source, subrs;
  ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
  const bool hintsMoved = std::any_of(subrs.begin(), subrs.end(), [](const Bytes& s) {
    return std::count(s.begin(), s.end(), uint8_t(18)) == 1 && std::count(s.begin(), s.end(), uint8_t(19)) == 1;
  });
  EXPECT_TRUE(hintsMoved);
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
}

TEST(Subroutinizer, SameBytesWhateverTheThreadCount) {
  std::vector<Bytes> one = sharingGlyphs(300), many = one, subrsOne, subrsMany;
  ps::Subroutinizer a, b;
  ku::setWorkerCount(1);
  ASSERT_TRUE(a.run(one, subrsOne));
  ku::setWorkerCount(5);
  const bool ranOnMany = b.run(many, subrsMany);
  ku::setWorkerCount(0);
  ASSERT_TRUE(ranOnMany);
  EXPECT_EQ(one, many);
  EXPECT_EQ(subrsOne, subrsMany);
}

namespace {

// Glyphs drawn at random from a small set of commands (`words` of them),
// so that repeats of every length overlap.
std::vector<Bytes> randomGlyphs(unsigned seed, int count, int words) {
  std::mt19937 random(seed);
  std::vector<std::pair<std::vector<int>, int>> vocabulary;
  for (int k = 0; k < words; ++k) {
    const int a = int(random() % 400) - 200, b = int(random() % 400) - 200;
    if (k % 3 == 0) vocabulary.push_back({{a, b}, 5});
    else if (k % 3 == 1) vocabulary.push_back({{a, b, a / 2, b / 2, 30, -a}, 8});
    else vocabulary.push_back({{a}, 6});
  }
  std::vector<Bytes> source;
  for (int g = 0; g < count; ++g) {
    std::vector<std::pair<std::vector<int>, int>> cmds = {{{int(random() % 50), 20, 100, 40}, 18},
                                                          {{int(random() % 900), 10}, 21}};
    const int length = 8 + int(random() % 10);
    for (int k = 0; k < length; ++k) {
      cmds.push_back(vocabulary[random() % vocabulary.size()]);
      if (random() % 16 == 0) cmds.push_back({{}, 19});
    }
    cmds.push_back({{}, 14});
    source.push_back(charstring(cmds));
  }
  return source;
}

// Glyphs holding ever longer prefixes of one run of curves: each prefix is
// worth a subroutine that calls the next shorter one, a chain deeper than
// the format allows.
std::vector<Bytes> prefixGlyphs() {
  std::vector<Bytes> source;
  for (int k = 2; k <= 16; ++k)
    for (int copy = 0; copy < 6; ++copy) {
      std::vector<std::pair<std::vector<int>, int>> cmds = {{{10, 20}, 21}};
      for (int c = 0; c < k; ++c) cmds.push_back({{100 + c, 200, 300 + c, 50, 60, 70}, 8});
      cmds.push_back({{1000 + k * 10 + copy}, 6});
      cmds.push_back({{}, 14});
      source.push_back(charstring(cmds));
    }
  return source;
}

}  // namespace

TEST(Subroutinizer, CoveringSpreadOverThreadsGivesTheSerialBytes) {
  // Some 360 000 tokens, enough that the common prefixes, the walk for
  // repeats, the covering rounds and the output are each handed to
  // several threads, in runs of positions, of glyphs and of bodies.
  const std::vector<Bytes> source = randomGlyphs(21, 6000, 24);
  std::vector<Bytes> one = source, many = source, localsOne, globalsOne, localsMany, globalsMany;
  ps::Subroutinizer serial, spread;
  ku::setWorkerCount(1);
  ASSERT_TRUE(serial.run(one, localsOne, globalsOne));
  ku::setWorkerCount(4);
  const bool ranOnMany = spread.run(many, localsMany, globalsMany);
  ku::setWorkerCount(0);
  ASSERT_TRUE(ranOnMany);
  EXPECT_EQ(serial.threadsUsed(), 1u);
  EXPECT_GT(spread.threadsUsed(), 1u);
  EXPECT_EQ(one, many);
  EXPECT_EQ(localsOne, localsMany);
  EXPECT_EQ(globalsOne, globalsMany);
  EXPECT_LT(total(one) + total(localsOne) + total(globalsOne), total(source) / 2);
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(one[g], localsOne, globalsOne), source[g]) << g;
}

TEST(Subroutinizer, GlyphsReadInRangesGiveTheSerialBytes) {
  // Text enough that the glyphs are read in ranges, each numbering its
  // symbols on its own before they are numbered again in order. Some
  // glyphs end with endchar operands, numbers first seen there among
  // them, and the glyphs after share runs of those numbers: their symbols
  // must come out as one reading gives them, or the repeats and the bytes
  // change. Numbers above 1131 take three bytes, the table of longer
  // tokens.
  std::vector<Bytes> source = randomGlyphs(61, 14000, 30);
  std::mt19937 random(7);
  for (size_t g = 40; g < source.size(); g += 97) {
    const int a = 2000 + int(g % 700), b = -3000 - int(g % 500);
    source[g] = charstring({{{10, 20}, 21}, {{7, 0, 50, 50, 0, 100}, 8}, {{int(g % 90), a, b, a}, 14}});
    for (size_t k = 1; k <= 3 && g + k < source.size(); ++k) {
      std::vector<std::pair<std::vector<int>, int>> cmds = {{{int(random() % 400), 40}, 21}};
      for (int c = 0; c < 3; ++c) cmds.push_back({{a, b, 30 + c, int(k), 9, 9}, 8});
      cmds.push_back({{1500 + int(random() % 3000)}, 6});
      cmds.push_back({{}, 14});
      source[g + k] = charstring(cmds);
    }
  }
  // Below ten runs of 65536 possible tokens the glyphs are read at once.
  ASSERT_GT(total(source) + source.size(), size_t{10} << 16);
  for (const bool globals : {false, true}) {
    SCOPED_TRACE(globals ? "with global subroutines" : "local only");
    std::vector<Bytes> one = source, many = source, localsOne, globalsOne, localsMany, globalsMany;
    ps::Subroutinizer serial, spread;
    ku::setWorkerCount(1);
    const bool ranOnOne = globals ? serial.run(one, localsOne, globalsOne) : serial.run(one, localsOne);
    ku::setWorkerCount(2);
    const bool ranOnMany = globals ? spread.run(many, localsMany, globalsMany) : spread.run(many, localsMany);
    ku::setWorkerCount(0);
    ASSERT_TRUE(ranOnOne);
    ASSERT_TRUE(ranOnMany);
    EXPECT_GT(spread.threadsUsed(), 1u);
    EXPECT_EQ(one, many);
    EXPECT_EQ(localsOne, localsMany);
    EXPECT_EQ(globalsOne, globalsMany);
    for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(many[g], localsMany, globalsMany), source[g]) << g;
  }
}

TEST(Subroutinizer, KeptCoveringsGiveTheBytesOfCoveringEverythingEachRound) {
  // Rounds that cover again only where a candidate changed (kept, dropped,
  // renumbered to a longer call, deeper) must end where covering everything
  // in every round ends. Vocabularies of a few words give long overlapping
  // repeats whose numbers and depths shift from round to round; the prefix
  // chain runs into the nesting limit.
  const struct {
    const char* name;
    std::vector<Bytes> glyphs;
    bool globals;
  } cases[] = {
      {"random, 5 words", randomGlyphs(5, 1500, 5), true},
      {"random, 9 words, local only", randomGlyphs(9, 1200, 9), false},
      {"random, 40 words", randomGlyphs(40, 2000, 40), true},
      {"prefix chain", prefixGlyphs(), false},
      {"shared run", sharingGlyphs(300), true},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> kept = c.glyphs, fresh = c.glyphs, keptLocals, keptGlobals, freshLocals, freshGlobals;
    ps::Subroutinizer reusing, covering;
    covering.setReuseCoverings(false);
    const bool ranKept = c.globals ? reusing.run(kept, keptLocals, keptGlobals) : reusing.run(kept, keptLocals);
    const bool ranFresh =
        c.globals ? covering.run(fresh, freshLocals, freshGlobals) : covering.run(fresh, freshLocals);
    ASSERT_TRUE(ranKept) << c.name;
    ASSERT_TRUE(ranFresh) << c.name;
    EXPECT_EQ(kept, fresh) << c.name;
    EXPECT_EQ(keptLocals, freshLocals) << c.name;
    EXPECT_EQ(keptGlobals, freshGlobals) << c.name;
    for (size_t g = 0; g < c.glyphs.size(); ++g)
      EXPECT_EQ(expand(kept[g], keptLocals, keptGlobals), c.glyphs[g]) << c.name << " glyph " << g;
  }
}

TEST(Subroutinizer, CapAndNothingWorthSharing) {
  // A cap of one subroutine keeps exactly one.
  std::vector<Bytes> glyphs = sharingGlyphs(40), subrs;
  ASSERT_TRUE(ps::Subroutinizer(1).run(glyphs, subrs));
  EXPECT_EQ(subrs.size(), 1u);

  // Nothing repeats: nothing changes.
  std::vector<Bytes> unique;
  for (int g = 0; g < 10; ++g) unique.push_back(charstring({{{g, g + 1}, 21}, {{g * 5 + 1}, 6}, {{}, 14}}));
  std::vector<Bytes> copy = unique;
  EXPECT_FALSE(ps::Subroutinizer().run(copy, subrs));
  EXPECT_EQ(copy, unique);

  // Bytes that are not a charstring: refused.
  std::vector<Bytes> broken{{28, 1}};
  EXPECT_FALSE(ps::Subroutinizer().run(broken, subrs));

  EXPECT_EQ(ps::Subroutinizer::bias(1239), 107);
  EXPECT_EQ(ps::Subroutinizer::bias(1240), 1131);
  EXPECT_EQ(ps::Subroutinizer::bias(33900), 32768);
}

TEST(Subroutinizer, SubroutinesCallShorterOnesWithinTheNestingLimit) {
  const std::vector<Bytes> source = prefixGlyphs();
  std::vector<Bytes> glyphs = source, subrs;
  ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
  const bool nested = std::any_of(subrs.begin(), subrs.end(), [](const Bytes& s) {
    return std::count(s.begin(), s.end(), uint8_t(10)) > 0;
  });
  EXPECT_TRUE(nested);
  // expand fails the test on a chain deeper than the limit.
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
  EXPECT_LT(total(glyphs) + total(subrs) + 2 * subrs.size(), total(source));
}

TEST(Subroutinizer, ManySubroutinesAreSpreadOverBothIndexes) {
  // 600 distinct fragments, each in four glyphs: more than one INDEX has
  // one-byte numbers for, so the global INDEX takes a share.
  std::vector<Bytes> source;
  for (int f = 0; f < 600; ++f)
    for (int copy = 0; copy < 4; ++copy)
      source.push_back(charstring({{{f, copy}, 21},
                                   {{f + 300, 200, 300, f + 50, 60, 70}, 8},
                                   {{f + 400, 210, 310, f + 60, 70, 80}, 8},
                                   {{}, 14}}));
  std::vector<Bytes> glyphs = source, locals, globals;
  ASSERT_TRUE(ps::Subroutinizer().run(glyphs, locals, globals));
  EXPECT_FALSE(locals.empty());
  EXPECT_FALSE(globals.empty());
  EXPECT_LE(locals.size() + globals.size(), 16384u);
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], locals, globals), source[g]) << g;

  // The same glyphs with local subroutines only come out larger.
  std::vector<Bytes> localOnly = source, only;
  ASSERT_TRUE(ps::Subroutinizer().run(localOnly, only));
  EXPECT_LT(total(glyphs) + total(locals) + total(globals), total(localOnly) + total(only));
}

namespace {

// Whether the last token of `body` before its return is a number, and
// whether its first token is one: a subroutine that starts or ends inside
// an operand list.
std::pair<bool, bool> numberAtStartAndEnd(const Bytes& body) {
  bool first = false, last = false;
  for (size_t i = 0; i < body.size();) {
    const uint8_t b = body[i];
    const bool number = b == 28 || b >= 32;
    if (i == 0) first = number;
    if (b == 11 && i + 1 == body.size()) break;
    last = number;
    i += b == 28 ? 3 : b >= 247 && b <= 254 ? 2 : b == 12 ? 2 : b == 19 ? 2 : 1;
  }
  return {first, last};
}

}  // namespace

TEST(Subroutinizer, SubroutinesStartAndEndInsideOperandLists) {
  // Each glyph's first and last operand lists have values of their own at
  // their ends; what lies between is shared, so the best subroutine starts
  // after the move's first operand and ends before the line's last.
  std::vector<Bytes> source;
  for (int g = 0; g < 40; ++g) {
    std::vector<std::pair<std::vector<int>, int>> cmds = {{{10 + g, 20}, 21}};
    for (int k = 0; k < 4; ++k) cmds.push_back({{100 + k, 200, 300, 50, 60, 70}, 8});
    cmds.push_back({{-200, 120, 330, -500 - g}, 5});
    cmds.push_back({{}, 14});
    source.push_back(charstring(cmds));
  }
  std::vector<Bytes> glyphs = source, subrs;
  ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs));
  const bool inside = std::any_of(subrs.begin(), subrs.end(), [](const Bytes& s) {
    const auto [first, last] = numberAtStartAndEnd(s);
    return first && last;
  });
  EXPECT_TRUE(inside);
  for (size_t g = 0; g < source.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs), source[g]) << g;
  EXPECT_LT(total(glyphs) + total(subrs) + 2 * subrs.size(), total(source));
}

namespace {

// Glyphs of `lead` own operands, then a shared run of `shared` operands,
// then a shared tail of commands.
Bytes leadAndTail(int g, int lead, int shared, int tailStart) {
  std::vector<std::pair<std::vector<int>, int>> cmds = {{{10 + g, 20}, 21}};
  std::vector<int> lines;
  for (int k = 0; k < lead; ++k) lines.push_back(g * 64 + k);
  for (int k = 0; k < shared; ++k) lines.push_back(tailStart + k);
  cmds.push_back({lines, 5});
  for (const auto& c : std::vector<std::pair<std::vector<int>, int>>{
           {{310}, 6}, {{-220}, 7}, {{-300, 40, 50, 60, 70, 80}, 8}, {{90, 91, 92, 93, 94, 95}, 8}, {{}, 14}})
    cmds.push_back(c);
  return charstring(cmds);
}

}  // namespace

TEST(Subroutinizer, CallsLeaveRoomOnTheStackForTheirNumbers) {
  struct Case {
    const char* what;
    std::vector<Bytes> glyphs;
  };
  std::vector<Case> cases(2);
  // One tail shared by every glyph: after a full stack of 48 operands in
  // half the glyphs (no call fits there) and after two in the others.
  cases[0].what = "full stack before a shared tail";
  for (int g = 0; g < 60; ++g) cases[0].glyphs.push_back(leadAndTail(g, g % 2 == 0 ? 44 : 0, g % 2 == 0 ? 4 : 2, 500));
  // A run of 20 operands and the tail, shared by glyphs that have nothing
  // before it (first in the font) and by glyphs with 28 operands of their
  // own before it; the tail alone also follows two operands elsewhere. A
  // subroutine of the run may not call the tail's subroutine: where the
  // 28 operands come first, the stack is full there.
  cases[1].what = "full stack only where some callers leave operands";
  for (int g = 0; g < 20; ++g) cases[1].glyphs.push_back(leadAndTail(g, 0, 20, 600));
  for (int g = 20; g < 40; ++g) cases[1].glyphs.push_back(leadAndTail(g, 28, 20, 600));
  for (int g = 40; g < 70; ++g) cases[1].glyphs.push_back(leadAndTail(g, 2, 0, 600));
  for (const Case& c : cases) {
    std::vector<Bytes> glyphs = c.glyphs, subrs, globals;
    ASSERT_TRUE(ps::Subroutinizer().run(glyphs, subrs, globals)) << c.what;
    // expand fails the test on a call without room for its number.
    for (size_t g = 0; g < glyphs.size(); ++g) EXPECT_EQ(expand(glyphs[g], subrs, globals), c.glyphs[g]) << c.what << g;
    EXPECT_LT(total(glyphs) + total(subrs) + total(globals), total(c.glyphs)) << c.what;
  }
}

}}  // namespace KESTREL_UNITY_ID

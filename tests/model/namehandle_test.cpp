#include "model/namehandle.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

using ku::NameHandle;

TEST(NameHandle, TextsComeBackAsTheyWereGiven) {
  const std::string longName(300, 'x');
  // Plain numbers, texts that only look like numbers (leading zeros, signs,
  // past the number range) and ordinary names.
  for (const std::string text : {"", "0", "1", "7", "42", "2147483647", "2147483648", "4294967296", "99999999999",
                                 "007", "00", "-1", "+1", " 1", "1 ", "1.5", "stem top", "é", longName.c_str()}) {
    SCOPED_TRACE(text);
    const NameHandle name(text);
    EXPECT_EQ(name.str(), text);
    EXPECT_EQ(name.empty(), text.empty());
    EXPECT_EQ(name, text);
    EXPECT_EQ(NameHandle(text + ""), name);
    ASSERT_TRUE(NameHandle::find(text).has_value());
    EXPECT_EQ(*NameHandle::find(text), name);
  }
  EXPECT_EQ(NameHandle::number(0).str(), "0");
  EXPECT_EQ(NameHandle::number(NameHandle::kMaxNumber), NameHandle("2147483647"));
  EXPECT_EQ(NameHandle::number(65535), "65535");
}

TEST(NameHandle, DifferentTextsStayApart) {
  // "007" is not the number 7, and an empty name equals only the empty text.
  EXPECT_NE(NameHandle("007"), NameHandle::number(7));
  EXPECT_NE(NameHandle("007"), "7");
  EXPECT_NE(NameHandle::number(7), "007");
  EXPECT_NE(NameHandle(), "7");
  EXPECT_NE(NameHandle("7"), "");
  EXPECT_NE(NameHandle("a"), NameHandle("b"));
  EXPECT_NE(NameHandle("2147483648"), NameHandle::number(0));
  // Comparing with a text no name holds stores nothing and is false.
  EXPECT_NE(NameHandle("held"), "never given to any name");
  EXPECT_FALSE(NameHandle::find("never given to any name either").has_value());
  EXPECT_TRUE(NameHandle::find("12").has_value());  // numbers need no storage
}

TEST(NameHandle, ThreadsShareOneTable) {
  // Threads name the same texts at once and read names made on other
  // threads: equal texts give equal handles everywhere.
  constexpr int kThreads = 6;
  constexpr int kNames = 400;
  std::vector<std::vector<NameHandle>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kNames; ++i) {
        const int n = t % 2 ? kNames - 1 - i : i;
        made[t].push_back(NameHandle("thread name " + std::to_string(n)));
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kNames; ++i) {
      const int n = t % 2 ? kNames - 1 - i : i;
      ASSERT_EQ(made[t][i], made[0][n]);
    }
  std::string seen;
  std::thread reader([&] { seen = made[3][5].str(); });
  reader.join();
  EXPECT_EQ(seen, "thread name " + std::to_string(kNames - 1 - 5));
}

}}  // namespace KESTREL_UNITY_ID

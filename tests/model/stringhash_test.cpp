#include "model/stringhash.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace KESTREL_UNITY_ID {

TEST(StringHash, KnownValues) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"", 5381},
      {"a", 177670},
      {"\xFF", 177572},  // the byte counts as -1
      {"hello world", 894552257},
      {"5F3A9C1B", -311382173},  // wraps past 32 bits
      {std::string("\x80\xFF\x7F caf\xC3\xA9"), 1235337593},
      {std::string("\0", 1), 177573},
  };
  for (const auto& [text, hash] : cases) EXPECT_EQ(stringHash(text), hash) << text;
}

}}  // namespace KESTREL_UNITY_ID

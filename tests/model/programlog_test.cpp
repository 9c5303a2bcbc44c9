#include "model/programlog.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>

#include "model/loggednames.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(ProgramLog, StartsOnStandardErrorAndCanBeRedirected) {
  EXPECT_EQ(programLog, &std::cerr);
  std::ostringstream log;
  std::ostream* saved = programLog;
  programLog = &log;
  *programLog << "Operation was cancelled by user" << std::endl;
  programLog = saved;
  EXPECT_EQ(log.str(), "Operation was cancelled by user\n");
}

// A log line shows the first names and ", ..." only where some were left
// out; the count keeps them all.
TEST(LoggedNames, ShowsTheFirstAndMarksTheRest) {
  const struct {
    int added;
    const char* text;
  } cases[] = {{0, ""}, {1, "g0"}, {3, "g0, g1, g2"}, {4, "g0, g1, g2, ..."}, {9, "g0, g1, g2, ..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    ku::LoggedNames names(3);
    for (int i = 0; i < c.added; ++i) names.add("g" + std::to_string(i));
    EXPECT_EQ(names.text(), c.text);
    EXPECT_EQ(names.count(), static_cast<std::size_t>(c.added));
    EXPECT_EQ(names.empty(), c.added == 0);
  }
}

}}  // namespace KESTREL_UNITY_ID

#include "model/programlog.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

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

}}  // namespace KESTREL_UNITY_ID

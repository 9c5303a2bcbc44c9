#pragma once

// What a test does when a font, tool or locale it compares with is missing.
// scripts/install-deps.sh --test installs every one of them, and ./test.sh,
// which runs that script first, sets KESTREL_REQUIRE_ORACLES=1: there a
// missing one means a broken install step, and the tests that need it fail
// instead of turning themselves off unseen. Elsewhere (a developer's own
// ctest run) they skip, naming what is missing.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

namespace testsupport {

inline bool oraclesRequired() {
  const char* required = std::getenv("KESTREL_REQUIRE_ORACLES");
  return required && std::string_view(required) == "1";
}

// For a case left out while the test goes on: a failure naming `what` where
// oracles are required, nothing elsewhere.
inline void noteMissing(const std::string& what) {
  if (oraclesRequired()) ADD_FAILURE() << what << " is missing (scripts/install-deps.sh --test installs it)";
}

// Sets `category` of the C locale to one with a decimal comma (the
// de_DE.UTF-8 that scripts/install-deps.sh --test makes, or another) and
// returns its name; null where none is installed.
inline const char* setDecimalCommaLocale(int category) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(category, name)) return name;
  return nullptr;
}

}  // namespace testsupport

// Ends the test for want of `what` (a font, tool or locale that
// scripts/install-deps.sh --test installs): a failure where oracles are
// required, a skip that names it elsewhere.
#define KESTREL_MISSING(what)                                                                  \
  do {                                                                                         \
    const std::string kestrelMissing_ = (what);                                                \
    if (testsupport::oraclesRequired())                                                        \
      FAIL() << kestrelMissing_ << " is missing (scripts/install-deps.sh --test installs it)"; \
    GTEST_SKIP() << kestrelMissing_ << " is not installed";                                    \
  } while (0)

// The same where `missing`, a description of what is missing, is not empty.
#define KESTREL_REQUIRE_ORACLES(missing)                                    \
  do {                                                                      \
    const std::string kestrelMissingText_ = (missing);                      \
    if (!kestrelMissingText_.empty()) KESTREL_MISSING(kestrelMissingText_); \
  } while (0)

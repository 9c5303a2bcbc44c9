#pragma once

// KESTREL_ASAN is 1 in a build with AddressSanitizer, else 0. gcc says so
// with __SANITIZE_ADDRESS__; clang 14 defines no such macro and answers only
// through __has_feature, so a check of the macro alone would run the
// release-only cases (whole CJK and emoji fonts) under clang's sanitizers.
#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ASAN 1
#endif
#endif
#ifndef KESTREL_ASAN
#define KESTREL_ASAN 0
#endif

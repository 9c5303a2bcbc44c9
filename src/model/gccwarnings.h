#pragma once

// GCC 12 at -O2 and above warns of a copy that cannot happen in standard
// library code it has inlined: a string literal put before a temporary
// std::string ("_" + std::to_string(n)), or a one-character literal assigned
// to a string, becomes a replace in which it sees 2^63 bytes copied onto
// themselves (-Wrestrict; GCC bug 105329 and its kin). The code is right;
// these macros turn that one warning off around such a statement, and do
// nothing for other compilers, which do not know its name.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTREL_PRAGMA(text) _Pragma(#text)
#define KESTREL_GCC_FALSE_POSITIVE_BEGIN(warning) \
  KESTREL_PRAGMA(GCC diagnostic push) KESTREL_PRAGMA(GCC diagnostic ignored warning)
#define KESTREL_GCC_FALSE_POSITIVE_END KESTREL_PRAGMA(GCC diagnostic pop)
#else
#define KESTREL_GCC_FALSE_POSITIVE_BEGIN(warning)
#define KESTREL_GCC_FALSE_POSITIVE_END
#endif

// A skip for the tests that cannot run in a sanitizer build (LYRPORT_SANITIZE):
// a deliberate fault the sanitizer reports first, host recursion deeper than
// its larger frames allow.
#pragma once

#include <gtest/gtest.h>

#ifdef LYRPORT_SANITIZED
inline constexpr bool kBuiltWithSanitizer = true;
#else
inline constexpr bool kBuiltWithSanitizer = false;
#endif

#define LYR_SKIP_UNDER_SANITIZER(why)                               \
    do {                                                            \
        if (kBuiltWithSanitizer)                                    \
            GTEST_SKIP() << "not run under a sanitizer: " << (why); \
    } while (0)

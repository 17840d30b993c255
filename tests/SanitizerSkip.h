// Skips for the tests that cannot run in a sanitizer build (LYRPORT_SANITIZE):
// a deliberate fault the sanitizer reports first, host recursion deeper than
// its larger frames allow, a count of host threads that its own thread changes.
#pragma once

#include <gtest/gtest.h>

#ifdef LYRPORT_SANITIZED
inline constexpr bool kBuiltWithSanitizer = true;
#else
inline constexpr bool kBuiltWithSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kBuiltWithThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kBuiltWithThreadSanitizer = true;
#else
inline constexpr bool kBuiltWithThreadSanitizer = false;
#endif
#else
inline constexpr bool kBuiltWithThreadSanitizer = false;
#endif

#define LYR_SKIP_UNDER_SANITIZER(why)                               \
    do {                                                            \
        if (kBuiltWithSanitizer)                                    \
            GTEST_SKIP() << "not run under a sanitizer: " << (why); \
    } while (0)

#define LYR_SKIP_UNDER_THREAD_SANITIZER(why)                               \
    do {                                                                   \
        if (kBuiltWithThreadSanitizer)                                     \
            GTEST_SKIP() << "not run under the thread sanitizer: " << (why); \
    } while (0)

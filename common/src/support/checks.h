#ifndef SUPPORT_CHECKS_H
#define SUPPORT_CHECKS_H

#include <cstdio>
#include <cstdlib>

// An assertion that stays on when NDEBUG is defined (release builds): the
// checks it guards keep a programming error from reading past a vector's end.
[[noreturn]] inline void assertionFailed(const char* cond, const char* file, int line, const char* func) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, cond);
    std::fflush(stderr);
    std::abort();
}

#define CHECKED_ASSERT(cond) ((cond) ? (void)0 : assertionFailed(#cond, __FILE__, __LINE__, __func__))

#endif

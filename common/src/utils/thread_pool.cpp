/*
 * Keeps one thread count for the process and builds the shared pool from it on first request; a
 * later count no longer resizes that pool.
 */
#include "utils/thread_pool.h"

#include <htslib/thread_pool.h>

namespace {

int threadCount = 1;
hts_tpool* sharedPool = nullptr;

}  // namespace

void futils::setThreads(int n) { threadCount = n < 1 ? 1 : n; }

int futils::threads() { return threadCount; }

bool futils::parseThreads(const char* text, int& n) {
    long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Tested at every digit, so v never passes 10249 and long input cannot overflow.
        if (v > kMaxThreads) return false;
    }
    // Refuses empty text, "4x" and "0", leaving n untouched.
    if (p == text || *p || v < 1) return false;
    n = (int)v;
    return true;
}

hts_tpool* futils::workerPool() {
    if (threadCount <= 1) return nullptr;
    if (!sharedPool) sharedPool = hts_tpool_init(threadCount);
    return sharedPool;
}

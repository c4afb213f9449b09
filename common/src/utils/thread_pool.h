#ifndef UTILS_THREAD_POOL_H
#define UTILS_THREAD_POOL_H

struct hts_tpool;

namespace futils {
// Threads in all for compressed input and output: 1 (the default) keeps every
// file in the calling thread; more gives BGZF inputs and outputs and BCF
// inputs one shared pool of worker threads. Set before the first file is
// opened; the bytes read or written are the same for every count.
void setThreads(int n);
int threads();

// Reads a --threads value: a whole number from 1 to kMaxThreads written in
// decimal digits only. False for anything else.
const int kMaxThreads = 1024;
bool parseThreads(const char* text, int& n);

// The worker threads that every BGZF file of the run shares; nullptr while
// one thread is asked for. Made on first use and kept to the end of the
// process, since a run that stops on a fault exits with files still attached
// to it.
hts_tpool* workerPool();

// Blocks each threaded file may have in flight. htslib's default (twice the
// threads) keeps the workers waking and waiting on every block when several
// files share the pool, as in quorvel's second pass; 64 blocks (a few MiB
// per file) cut its run time with two threads by a fifth.
const int kPoolQueue = 64;
}  // namespace futils

#endif

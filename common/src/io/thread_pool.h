#ifndef IO_THREAD_POOL_H
#define IO_THREAD_POOL_H

#include <memory>
#include <vector>

struct hts_tpool;

namespace futils {
// Threads in all for compressed input and output: 1 (the default) keeps every
// file in the calling thread; more gives BGZF inputs and outputs and BCF
// inputs one shared pool of worker threads. Set before the first file is
// opened; the bytes read or written are the same for every count.
void setThreads(int n);
int threads();

// The most threads a run may ask for.
const int kMaxThreads = 1024;

// The worker threads that every BGZF file of the run shares; nullptr while
// one thread is asked for. Made on first use and kept to the end of the
// process, since a run that stops on a fault exits with files still attached
// to it.
hts_tpool* workerPool();

// Blocks each threaded file may have in flight. htslib's default (twice the
// threads) keeps the workers waking and waiting on every block when several
// files share the pool, as in quorvel's second pass; 32 blocks (2 MiB per
// file) keep them busy, and the memory they take reaches its bound early in
// a run.
const int kPoolQueue = 32;

// Jobs run by the worker threads whose results come back in the order the
// jobs were given, in the calling thread: a writer formats blocks of lines
// in parallel and writes them in order. Without worker threads each job
// runs at once in the calling thread. At most inFlight jobs are given and
// not yet taken back.
class ordered_jobs {
public:
    struct job {
        virtual ~job() {}
        virtual void run() = 0;
    };

    explicit ordered_jobs(int inFlight);
    ~ordered_jobs();
    ordered_jobs(const ordered_jobs&) = delete;
    ordered_jobs& operator=(const ordered_jobs&) = delete;

    // True when inFlight jobs are out: take() one back before giving more.
    bool full() const;
    // Gives a job, to run in a worker thread (or at once without any).
    void give(job* j);
    // The oldest job not yet taken back, once it is done (waiting for it);
    // nullptr when none is out. The caller owns it.
    job* take();

private:
    struct state;
    state* s_;
};

// The jobs of one kind that were taken back, to be given again: their
// buffers keep their room, so that memory is not handed back and forth
// with the system block after block.
template <class Job>
class spare_jobs {
public:
    // A job taken back before, else a new one.
    Job* get() {
        if (spare_.empty()) return new Job;
        Job* j = spare_.back().release();
        spare_.pop_back();
        return j;
    }
    void put(std::unique_ptr<Job> j) { spare_.push_back(std::move(j)); }

private:
    std::vector<std::unique_ptr<Job>> spare_;
};
}  // namespace futils

#endif

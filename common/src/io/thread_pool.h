#ifndef IO_THREAD_POOL_H
#define IO_THREAD_POOL_H

struct hts_tpool;

namespace futils {
// The most threads a run may ask for.
const int kMaxThreads = 1024;

// The threads of one run for compressed input and output and for the
// writers' formatting: 1 keeps every file and every block in the calling
// thread; more gives BGZF inputs and outputs, BCF inputs and the writers'
// blocks one shared pool of worker threads. Made once per run and passed
// to what reads and writes; the bytes read or written are the same for
// every count.
class worker_threads {
public:
    explicit worker_threads(int count = 1);
    ~worker_threads();
    worker_threads(const worker_threads&) = delete;
    worker_threads& operator=(const worker_threads&) = delete;

    int count() const { return count_; }
    // The pool, nullptr for one thread. Made on first use.
    hts_tpool* pool() const;
    // Formatting jobs a writer keeps out at once: enough to keep every
    // worker busy while the calling thread writes.
    int jobsInFlight() const { return count_ > 1 ? 2 * count_ : 1; }

private:
    int count_;
    mutable hts_tpool* pool_ = nullptr;
};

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

    // threads: the pool the jobs run on (the calling thread for one).
    ordered_jobs(const worker_threads& threads, int inFlight);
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

}  // namespace futils

#endif

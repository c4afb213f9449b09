#include "io/thread_pool.h"

#include <htslib/thread_pool.h>
#include <malloc.h>

#include <deque>

futils::worker_threads::worker_threads(int count) : count_(count < 1 ? 1 : count) {
    // glibc gives every thread that allocates an arena of its own, and
    // blocks freed by another thread (htslib hands its buffers from thread
    // to thread) stay in it: the process then grows with the length of the
    // run instead of staying bounded. One arena keeps it flat; the threads
    // allocate little enough that they do not wait on it.
    if (count_ > 1) mallopt(M_ARENA_MAX, 1);
}

futils::worker_threads::~worker_threads() {
    if (pool_) hts_tpool_destroy(pool_);
}

hts_tpool* futils::worker_threads::pool() const {
    if (count_ <= 1) return nullptr;
    if (!pool_) pool_ = hts_tpool_init(count_);
    return pool_;
}

struct futils::ordered_jobs::state {
    hts_tpool* pool = nullptr;
    hts_tpool_process* q = nullptr;
    int limit = 1;
    int out = 0;                 // given to the worker threads, not taken back
    std::deque<job*> done;       // run in the calling thread, in order
};

namespace {

void* runJob(void* arg) {
    static_cast<futils::ordered_jobs::job*>(arg)->run();
    return arg;
}

}  // namespace

futils::ordered_jobs::ordered_jobs(const worker_threads& threads, int inFlight) : s_(new state) {
    s_->limit = inFlight < 1 ? 1 : inFlight;
    s_->pool = threads.pool();
    // Room for every job out, so that neither queue ever holds a worker up.
    if (s_->pool) s_->q = hts_tpool_process_init(s_->pool, 2 * s_->limit, 0);
}

futils::ordered_jobs::~ordered_jobs() {
    while (job* j = take()) delete j;
    if (s_->q) hts_tpool_process_destroy(s_->q);
    delete s_;
}

bool futils::ordered_jobs::full() const { return s_->out + (int)s_->done.size() >= s_->limit; }

void futils::ordered_jobs::give(job* j) {
    if (s_->q && hts_tpool_dispatch(s_->pool, s_->q, runJob, j) == 0) {
        s_->out++;
        return;
    }
    // Without worker threads, or if the pool refuses the job: it runs here,
    // after the jobs given before it.
    while (s_->out > 0) {
        hts_tpool_result* r = hts_tpool_next_result_wait(s_->q);
        if (!r) break;
        s_->done.push_back(static_cast<job*>(hts_tpool_result_data(r)));
        hts_tpool_delete_result(r, 0);
        s_->out--;
    }
    if (s_->q) {
        hts_tpool_process_destroy(s_->q);
        s_->q = nullptr;
    }
    j->run();
    s_->done.push_back(j);
}

futils::ordered_jobs::job* futils::ordered_jobs::take() {
    if (!s_->done.empty()) {
        job* j = s_->done.front();
        s_->done.pop_front();
        return j;
    }
    if (s_->q && s_->out > 0) {
        hts_tpool_result* r = hts_tpool_next_result_wait(s_->q);
        if (!r) return nullptr;
        job* j = static_cast<job*>(hts_tpool_result_data(r));
        hts_tpool_delete_result(r, 0);
        s_->out--;
        return j;
    }
    return nullptr;
}

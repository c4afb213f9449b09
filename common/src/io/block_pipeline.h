#ifndef IO_BLOCK_PIPELINE_H
#define IO_BLOCK_PIPELINE_H

#include <functional>
#include <memory>
#include <vector>

#include "io/thread_pool.h"
#include "support/fault.h"

namespace futils {

// The loop of every writer that formats on the worker threads: the calling
// thread fills blocks of lines, the worker threads format them, and the
// calling thread drains them, in the order they were given, into a sink
// (which writes them). Blocks taken back are kept and given again, so that
// their buffers keep their room instead of going back and forth with the
// system block after block.
//
// Block is an ordered_jobs::job (run() formats it, on any thread) with
// clear(), which empties it for the next lines and keeps its room.
template <class Block>
class block_pipeline {
public:
    // The sink takes each formatted block in order; its first fault stops
    // the pipeline: no later block is drained.
    typedef std::function<fault(Block&)> sink;

    block_pipeline(const worker_threads& threads, sink drain)
        : jobs_(threads, threads.jobsInFlight()), drain_(std::move(drain)) {}
    block_pipeline(const block_pipeline&) = delete;
    block_pipeline& operator=(const block_pipeline&) = delete;
    ~block_pipeline() { delete filling_; }

    // The block being filled: an empty one when none is.
    Block& current() {
        if (!filling_) filling_ = spare();
        return *filling_;
    }
    bool filling() const { return filling_ != nullptr; }

    // Hands the block being filled to the worker threads, first draining
    // the oldest blocks while as many are out as may be. The sink's first
    // fault, here and from every later call.
    fault give() {
        while (!failed_ && jobs_.full()) drain(jobs_.take());
        if (failed_) return failed_;
        jobs_.give(filling_);
        filling_ = nullptr;
        return fault();
    }

    // Gives the block being filled, if any, and drains every block out;
    // the sink's first fault.
    fault finish() {
        if (filling_ && !failed_) (void)give();
        while (!failed_)
            if (ordered_jobs::job* j = jobs_.take()) drain(j);
            else break;
        return failed_;
    }

private:
    ordered_jobs jobs_;
    sink drain_;
    Block* filling_ = nullptr;
    std::vector<std::unique_ptr<Block>> spare_;
    fault failed_;

    Block* spare() {
        if (spare_.empty()) return new Block;
        Block* b = spare_.back().release();
        spare_.pop_back();
        return b;
    }
    void drain(ordered_jobs::job* j) {
        std::unique_ptr<Block> b(static_cast<Block*>(j));
        failed_ = drain_(*b);
        b->clear();
        spare_.push_back(std::move(b));
    }
};

}  // namespace futils

#endif

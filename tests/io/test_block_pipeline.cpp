#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/block_pipeline.h"

namespace {

// A block of numbers that its job squares, on whatever thread.
struct square_block : futils::ordered_jobs::job {
    std::vector<long> values;
    void run() override {
        for (long& v : values) v *= v;
    }
    void clear() { values.clear(); }
};

// Fills blocks of `each` numbers from 0 to n - 1 and drains them into seen;
// the sink fails at the block that holds failAt. The fault of give() or
// finish(), and how many blocks the sink was given.
fault runBlocks(int threadCount, long n, std::size_t each, long failAt, std::vector<long>& seen, int& drained,
                std::size_t& reusedRoom) {
    const futils::worker_threads threads(threadCount);
    drained = 0;
    reusedRoom = 0;
    futils::block_pipeline<square_block> blocks(threads, [&](square_block& b) {
        drained++;
        for (long v : b.values) {
            if (failAt >= 0 && v == failAt * failAt) return fault("stopped at " + std::to_string(failAt));
            seen.push_back(v);
        }
        return fault();
    });
    for (long k = 0; k < n; k++) {
        square_block& b = blocks.current();
        // A block given again keeps its buffer.
        if (b.values.empty()) reusedRoom = std::max(reusedRoom, b.values.capacity());
        b.values.push_back(k);
        if (b.values.size() == each)
            if (fault f = blocks.give()) return f;
    }
    return blocks.finish();
}

}  // namespace

TEST(BlockPipeline, BlocksAreDrainedInTheOrderGivenWhateverTheThreads) {
    for (int t : {1, 2, 4}) {
        std::vector<long> seen;
        int drained;
        std::size_t room;
        // 1000 numbers in blocks of 7: the last block is part full.
        ASSERT_FALSE(runBlocks(t, 1000, 7, -1, seen, drained, room)) << t;
        ASSERT_EQ(seen.size(), 1000u);
        for (long k = 0; k < 1000; k++) ASSERT_EQ(seen[k], k * k) << t;
        EXPECT_EQ(drained, 143) << t;
        EXPECT_GE(room, 7u) << t;
    }
}

TEST(BlockPipeline, TheSinksFirstFaultStopsThePipeline) {
    for (int t : {1, 3}) {
        std::vector<long> seen;
        int drained;
        std::size_t room;
        const fault f = runBlocks(t, 1000, 10, 355, seen, drained, room);
        EXPECT_EQ(f.message, "stopped at 355") << t;
        // What came before the failing block, and no block after it.
        ASSERT_EQ(seen.size(), 355u) << t;
        EXPECT_EQ(seen.back(), 354L * 354) << t;
        EXPECT_EQ(drained, 36) << t;
    }
    // Nothing given: finish() has nothing to drain.
    const futils::worker_threads threads(2);
    int drained = 0;
    futils::block_pipeline<square_block> none(threads, [&](square_block&) {
        drained++;
        return fault();
    });
    EXPECT_FALSE(none.filling());
    EXPECT_FALSE(none.finish());
    EXPECT_EQ(drained, 0);
}

/*
 * Tests the spill file that the whole process shares: append hands out the offset from which read
 * returns the same bytes, also with several threads appending at once. The second test checks how
 * TMPDIR chooses its directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "io/spill_file.h"

TEST(SpillFile, WhatIsAppendedFromManyThreadsComesBackFromItsPlace) {
    // Sizes are compared as a difference, since earlier users in this process may have written
    // already.
    const std::int64_t before = spill::size();
    const int kThreads = 4, kPieces = 200;
    // Sized before the threads start, so each one touches just its own inner vector and needs no
    // lock.
    std::vector<std::vector<std::int64_t>> places(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++)
        workers.emplace_back([t, &places] {
            for (int k = 0; k < kPieces; k++) {
                // Pieces of different lengths, an empty one among them.
                const std::string piece(std::size_t(k % 50), (char)('a' + t));
                std::int64_t at = -1;
                // A fault ends this thread early; its short list is caught by the size check after
                // the join.
                if (spill::append(piece.data(), piece.size(), at)) return;
                places[t].push_back(at);
            }
        });
    for (std::thread& w : workers) w.join();
    std::int64_t bytes = 0;
    for (int t = 0; t < kThreads; t++) {
        ASSERT_EQ(places[t].size(), (std::size_t)kPieces);
        for (int k = 0; k < kPieces; k++) {
            std::string back(std::size_t(k % 50), '\0');
            ASSERT_FALSE(spill::read(places[t][k], &back[0], back.size()));
            EXPECT_EQ(back, std::string(std::size_t(k % 50), (char)('a' + t))) << t << " " << k;
            bytes += k % 50;
        }
    }
    // Lengths 0 to 49 add up to 1225, four rounds per thread make 4900, and four threads 19600.
    EXPECT_EQ(spill::size() - before, bytes);
    // A read past what was written is a fault, not bytes of nothing.
    char c;
    EXPECT_EQ(spill::read(spill::size(), &c, 1).message, spill::failure());
}

TEST(SpillFile, ItsDirectoryIsTmpdirElseTmp) {
    const char* old = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string kept = old ? old : "";
    setenv("TMPDIR", "/var/spill-here", 1);
    EXPECT_EQ(spill::directory(), "/var/spill-here");
    EXPECT_EQ(spill::failure(), "Cannot write temporary file in [/var/spill-here]");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(spill::directory(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(spill::directory(), "/tmp");
    if (old) setenv("TMPDIR", kept.c_str(), 1);
}

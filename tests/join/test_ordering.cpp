/*
 * Drives the whole joining run over small hand-made chunks: they are sorted by first site, each is
 * joined to its predecessor, and sites are then mapped to a chunk and a row in it. A fixture holds
 * the site list, the chunks and the captured output, so a test fills the chunks, calls assemble()
 * once and compares order, text and mapping. The last test calls the joining directly with
 * callbacks, to see how far it gets before a fault.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/ordering.h"
#include "join/site_list.h"
#include "run/join_run.h"
#include "../helpers/chunk_builder.h"

namespace {

// Owns the chunks put into C and deletes them at the end, so a pointer may stand there once and
// must not be freed elsewhere. The run reorders C in place, which is why order() reads the sorted
// result from it.
struct Joining {
    site_list sites;
    std::vector<chunk*> C;
    std::string printed;

    explicit Joining(int nsites) {
        const int chr = sites.chroms.find("20");
        // Positions follow from the index, so site 3 lies at 1030. unmapped() repeats this formula
        // and must change together with it.
        for (int l = 0; l < nsites; l++) EXPECT_FALSE(sites.add(chr, ".", 1000 + 10 * l, "A", "G"));
        sites.finish();
    }
    ~Joining() {
        for (chunk* c : C) delete c;
    }
    // The join as the programs run it, with what they print of it.
    void assemble() {
        ::testing::internal::CaptureStdout();
        const fault f = runJoin(C, sites, "different");
        // EXPECT rather than ASSERT: returning here would leave stdout captured for the tests that
        // follow.
        EXPECT_FALSE(f) << f.message;
        std::cout.flush();
        printed = ::testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (chunk* c : C) ids.push_back(c->file);
        return ids;
    }
};

std::string unmapped(int l) { return "Site " + std::to_string(l) + " with pos=" + std::to_string(1000 + 10 * l) + " is unmapped\n"; }

}  // namespace

TEST(Ordering, SortsJoinsAndMapsEveryChunk) {
    Joining run(600);
    // Given as c, a, b; their first sites are 400, 0 and 190.
    run.C = {makeChunk("c", range(400, 599)), makeChunk("a", range(0, 199)), makeChunk("b", range(190, 409))};
    run.assemble();
    EXPECT_EQ(run.order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(run.printed,
              "Sorting the 3 chunks of data\n"
              "Assembling [a] with [b]\n"
              "  * overlap=10\n  * prev chunk end = 194\n  * curr chunk beg = 195\n"
              "  * #switches=0 out of 1 possible\n"
              "Assembling [b] with [c]\n"
              "  * overlap=10\n  * prev chunk end = 404\n  * curr chunk beg = 405\n"
              "  * #switches=0 out of 1 possible\n"
              "Mapping sites to chunks\n"
              "Checking mapping sites to chunks\n");
    // Every site has exactly one supplier, and the supplier's row is its own.
    for (int l = 0; l < 600; l++) {
        // The overlap of a and b is 190 to 199, ten sites, so a supplies up to 194 and b starts at
        // 195, its row 5. Likewise b and c share 400 to 409 and part after 404.
        int expectedChunk = l <= 194 ? 0 : l <= 404 ? 1 : 2;
        // A failure must end the test here, since an unmapped site's -1 would index C on the next
        // line.
        ASSERT_EQ(run.sites.chunk_id(l), expectedChunk) << l;
        EXPECT_EQ(run.C[run.sites.chunk_id(l)]->rowSites[run.sites.chunk_idx(l)], l) << l;
    }
    EXPECT_EQ(run.sites.chunk_idx(194), 194);
    EXPECT_EQ(run.sites.chunk_idx(195), 5);
    EXPECT_EQ(run.sites.chunk_idx(405), 5);
}

TEST(Ordering, OverlapOfFourMapsTwoSitesToEachChunk) {
    Joining run(12);
    run.C = {makeChunk("b", range(4, 11)), makeChunk("a", range(0, 7))};
    run.assemble();
    // Overlap 4 to 7: sites 4 and 5 from a (rows 4, 5), 6 and 7 from b (rows 2, 3).
    const int chunkOf[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    const int rowOf[] = {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7};
    for (int l = 0; l < 12; l++) {
        EXPECT_EQ(run.sites.chunk_id(l), chunkOf[l]) << l;
        EXPECT_EQ(run.sites.chunk_idx(l), rowOf[l]) << l;
    }
}

TEST(Ordering, OneChunkAndUnmappedSites) {
    Joining run(10);
    // Site 6 is named by two rows: the later one wins.
    run.C = {makeChunk("only", {5, 6, 7, 6})};
    run.assemble();
    // A single chunk has no neighbour, so no "Assembling" line appears. Unmapped sites are printed
    // but are no fault, as assemble() expects none.
    EXPECT_EQ(run.printed, "Sorting the 1 chunks of data\nMapping sites to chunks\nChecking mapping sites to chunks\n" +
                               unmapped(0) + unmapped(1) + unmapped(2) + unmapped(3) + unmapped(4) + unmapped(8) +
                               unmapped(9));
    EXPECT_EQ(run.sites.chunk_idx(5), 0);
    EXPECT_EQ(run.sites.chunk_idx(6), 3);
    EXPECT_EQ(run.sites.chunk_idx(7), 2);
    for (int l : {5, 6, 7}) EXPECT_EQ(run.sites.chunk_id(l), 0);
    for (int l : {0, 1, 2, 3, 4, 8, 9}) {
        EXPECT_EQ(run.sites.chunk_id(l), -1);
        EXPECT_EQ(run.sites.chunk_idx(l), -1);
    }
}

TEST(Ordering, SwitchBitsChainAlongTheSortedChunks) {
    // One sample, heterozygous everywhere. Against a: b stored exchanged, c
    // stored like a. Each join compares with its neighbour, yet every bit
    // states the orientation against the first chunk.
    Joining run(9);
    // b disagrees with a at sites 3 and 4, so its bit is set. c disagrees with b at 6 and 7, but b
    // is itself exchanged, and the two cancel out to false.
    run.C = {makeChunk("c", range(6, 8), "01"), makeChunk("b", range(3, 7), "10"), makeChunk("a", range(0, 4), "01")};
    run.assemble();
    EXPECT_EQ(run.order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(run.C[0]->exchanged, std::vector<bool>{false});
    EXPECT_EQ(run.C[1]->exchanged, std::vector<bool>{true});
    EXPECT_EQ(run.C[2]->exchanged, std::vector<bool>{false});
}

TEST(Ordering, ALigationFaultStopsBeforeMapping) {
    Joining run(30);
    // Sorting puts a.hap first. It ends at site 10 and b.hap starts at 12, so they share no site
    // and the join fails with code 1.
    run.C = {makeChunk("b.hap", range(12, 29)), makeChunk("a.hap", range(0, 10))};
    std::vector<std::string> heard;
    join_steps steps;
    steps.joining = [&](const chunk& a, const chunk& b) { heard.push_back(a.file + " " + b.file); };
    steps.joined = [&](const junction&) {
        heard.push_back("joined");
        return fault();
    };
    const fault f = joinChunks(run.C, run.sites, steps, "different");
    EXPECT_EQ(f.message.substr(0, 55), "Chunk [b.hap] does not overlap chunk [a.hap], code 1: t");
    // The joining step is called before the two chunks are compared, the joined step only after
    // success, so just the first is heard.
    EXPECT_EQ(heard, std::vector<std::string>{"a.hap b.hap"});
    for (int l = 0; l < 30; l++) EXPECT_EQ(run.sites.chunk_id(l), -1) << l;
}

/*
 * Runs the whole join in one go and checks its progress output, its files and what is left after a
 * fault, then tests the summary helpers on their own. The fixture's two chunks of 12 sites share
 * 4, which gives the map's 20 sites: 12 + 12 - 4. When a chunk cannot be read, the output ends at
 * the line of that chunk and run returns the fault.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "run/join_run.h"
#include "run_fixture.h"

using WholeRun = RunFixture;

TEST_F(WholeRun, ReadsJoinsAndWritesInOrderTellingEachStep) {
    const ran r = run("o", {chunkB, chunkA});
    ASSERT_FALSE(r.failed) << r.failed.message;
    EXPECT_EQ(r.out.substr(0, r.out.find("Assembling")),
              "Reading site map in [" + map + "]\n  * #inds=3\n  * #sites=20\nReading haplotypes in [" + chunkB +
                  "]\t12\nReading haplotypes in [" + chunkA + "]\t12\nSorting the 2 chunks of data\n");
    EXPECT_NE(r.out.find("Mapping sites to chunks\nChecking mapping sites to chunks\nWriting samples in [" +
                         path("o.sample") + "]\nWriting haplotypes in [" + path("o.hap") + "]\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(get("o.sample"), "ID_1 ID_2 missing\n0 0 0\nS0 S0 0\nS1 S1 0\nS2 S2 0\n");
    const std::string hap = get("o.hap");
    EXPECT_EQ(std::count(hap.begin(), hap.end(), '\n'), 20);
}

TEST_F(WholeRun, AFaultIsReturnedAndNoOutputIsLeft) {
    // A line of no site of the map: its fault continues the reading line.
    const std::string bad = put("bad.hap", "20 x 150 A G 0 1 0 1 0 1\n");
    const ran r = run("o", {chunkA, bad});
    EXPECT_EQ(r.failed.message, "Not found = 150 A  G\n");
    EXPECT_TRUE(r.failed.asIs);
    // The 24 are the 23 characters of "Reading haplotypes in [" and the closing bracket. The line
    // stops there, without tab and count, so the fault can follow it.
    EXPECT_EQ(r.out.substr(r.out.size() - bad.size() - 24), "Reading haplotypes in [" + bad + "]");
    EXPECT_FALSE(exists("o.hap") || exists("o.sample"));
    // Chunks that do not overlap as neighbours must: the join's fault.
    const std::string far = put("far.hap", "20 rs19 2000 A G 0 1 0 1 0 1\n");
    // Compares the 7 characters of "Chunk [" and 7 of the path, leaving the rest of the message
    // open.
    EXPECT_EQ(run("o", {chunkA, far}).failed.message.substr(0, 14), "Chunk [" + far.substr(0, 7));
    EXPECT_FALSE(exists("o.hap") || exists("o.sample"));
}

TEST(UnsuppliedSites, AreToldByIndexOrByPosition) {
    site_list sites;
    for (int s = 0; s < 5; s++) EXPECT_FALSE(sites.add(sites.chroms.find("20"), ".", 10 * (s + 1), "A", "G"));
    sites.finish();
    // Sites 1 and 2 get a supplier, so 0, 3 and 4 (positions 10, 40 and 50) remain to be told.
    sites.setSupplier(1, 0, 0);
    sites.setSupplier(2, 0, 1);
    EXPECT_EQ(unsuppliedLines(sites, true),
              "Site 0 with pos=10 is unmapped\nSite 3 with pos=40 is unmapped\nSite 4 with pos=50 is unmapped\n");
    EXPECT_EQ(unsuppliedLines(sites, false),
              "Site with pos=10 is unmapped\nSite with pos=40 is unmapped\nSite with pos=50 is unmapped\n");
}

TEST(RunSummary, CountsEachExchangedSampleOnce) {
    const std::vector<bool> first = {false, false, false}, second = {true, false, true}, third = {true, true};
    // Four bits are set, but sample 0 is set in two vectors and counts once, which leaves samples
    // 0, 1 and 2.
    EXPECT_EQ(exchangedSampleCount({&first, &second, &third}), 3);
    EXPECT_EQ(exchangedSampleCount({&first}), 0);
    EXPECT_EQ(runSummary(1, 1, 0, 1), "Joined 1 site: 1 written, 0 not covered by any chunk; 0 junctions, 1 sample switched at a junction");
}

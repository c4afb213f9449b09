#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "write/junction_report.h"
#include "../helpers/chunk_builder.h"
#include "io/temporary_output.h"

namespace {

struct Fixture {
    site_list sites;
    std::unique_ptr<chunk> a{makeChunk("a.hap", {0})}, b{makeChunk("b.hap", {1})};
    Fixture() {
        for (int l = 0; l < 10; l++) EXPECT_FALSE(sites.add(sites.chroms.find("20"), "rs", 1000 + 100 * l, "A", "G"));
        sites.finish();
    }
    junction decided(std::vector<int> same, std::vector<int> exchanged, int exchangedSamples) {
        junction j;
        j.earlier = a.get();
        j.later = b.get();
        j.overlap = 5;
        j.firstSite = 2;
        j.lastSite = 6;
        j.earlierEnd = 4;
        j.laterBegin = 5;
        j.sameOrder = same;
        j.exchangedOrder = exchanged;
        j.exchangedSamples = exchangedSamples;
        return j;
    }
};

}  // namespace

TEST(JunctionReport, MarginsOverDecidedSamplesAndUndecidedOnes) {
    Fixture f;
    // Margins 1, 4, 2, 3 (half the score difference); two ties.
    junction decided = f.decided({0, 8, 6, 1, 3, 3, 0}, {2, 0, 2, 7, 3, 3, 0}, 2);
    decided.differingGenotypes = 7;  // of 7 samples x 5 sites
    const junction_summary s = summarize(decided, f.sites);
    EXPECT_EQ(s.earlier, "a.hap");
    EXPECT_EQ(s.later, "b.hap");
    EXPECT_EQ(s.firstPos, 1200);
    EXPECT_EQ(s.lastPos, 1600);
    EXPECT_EQ(s.earlierLastPos, 1400);
    EXPECT_EQ(s.samples, 7);
    EXPECT_EQ(s.undecided, 3);
    EXPECT_EQ(s.medianMargin, 2.5);
    EXPECT_EQ(s.minMargin, 1);
    // An odd count has its middle margin.
    EXPECT_EQ(summarize(f.decided({0, 8, 6}, {2, 0, 2}, 1), f.sites).medianMargin, 2);

    // The file: a line per junction, NA where no sample was decided, and the
    // counts summed; the genotypes that differ as a share of the sample-sites
    // (7 of 35, then none of 10: 7 of 45 in all).
    const std::string name = ::testing::TempDir() + "report_test.tsv";
    const junction_summary none = summarize(f.decided({2, 2}, {2, 2}, 0), f.sites);
    ASSERT_FALSE(writeJunctionReport(name, {s, none}));
    ASSERT_FALSE(temporary_output::commitAll());
    std::ifstream in(name);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::remove(name.c_str());
    EXPECT_EQ(text,
              "earlier_chunk\tlater_chunk\toverlap_sites\toverlap_first_pos\toverlap_last_pos\tearlier_last_pos\t"
              "samples\tswitched\tundecided\tmedian_margin\tmin_margin\tswitch_rate\tgenotype_discordance\n"
              "a.hap\tb.hap\t5\t1200\t1600\t1400\t7\t2\t3\t2.5\t1\t0.2857\t0.2000\n"
              "a.hap\tb.hap\t5\t1200\t1600\t1400\t2\t0\t2\tNA\tNA\t0.0000\t0.0000\n"
              "total\t.\t10\t.\t.\t.\t9\t2\t5\t.\t.\t0.2222\t0.1556\n");
}

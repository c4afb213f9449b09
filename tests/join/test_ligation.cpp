#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/ligation.h"
#include "../helpers/chunk_builder.h"

namespace {

struct Joined {
    std::unique_ptr<chunk> prev, curr;
    junction decided;
    std::string report;  // the lines a program prints of it
};

// Joins curr to prev.
Joined join(chunk* prev, chunk* curr) {
    Joined j{std::unique_ptr<chunk>(prev), std::unique_ptr<chunk>(curr), junction(), ""};
    const fault f = ligate(*j.prev, *j.curr, "different", j.decided);
    EXPECT_FALSE(f) << f.message;
    j.report = junctionLines(j.decided, site_list());
    return j;
}

// The fault of joining curr to prev.
std::string joinFault(chunk* prev, chunk* curr, const char* differWord = "different") {
    std::unique_ptr<chunk> p(prev), c(curr);
    junction j;
    return ligate(*p, *c, differWord, j).message;
}

std::string report(int overlap, int prevEnd, int currBeg, int switched, int samples) {
    return "  * overlap=" + std::to_string(overlap) + "\n  * prev chunk end = " + std::to_string(prevEnd) +
           "\n  * curr chunk beg = " + std::to_string(currBeg) + "\n  * #switches=" + std::to_string(switched) +
           " out of " + std::to_string(samples) + " possible\n";
}

// rowSites with the given rows replaced by -1.
std::vector<int> without(std::vector<int> sites, std::vector<int> givenUp) {
    for (int r : givenUp) sites[r] = -1;
    return sites;
}

}  // namespace

TEST(Ligation, EvenOverlapIsSplitInHalves) {
    // Overlap of sites 100 to 103: the earlier chunk keeps 100 and 101.
    Joined j = join(makeChunk("a", range(96, 103)), makeChunk("b", range(100, 107)));
    EXPECT_EQ(j.report, report(4, 101, 102, 0, 1));
    EXPECT_EQ(j.prev->rowSites, without(range(96, 103), {6, 7}));
    EXPECT_EQ(j.curr->rowSites, without(range(100, 107), {0, 1}));
}

TEST(Ligation, OddOverlapGivesTheMiddleSiteToTheEarlierChunk) {
    Joined j = join(makeChunk("a", range(90, 104)), makeChunk("b", range(100, 110)));
    EXPECT_EQ(j.report, report(5, 102, 103, 0, 1));
    EXPECT_EQ(j.prev->rowSites, without(range(90, 104), {13, 14}));
    EXPECT_EQ(j.curr->rowSites, without(range(100, 110), {0, 1, 2}));
}

TEST(Ligation, OneSiteOverlapStaysWithTheEarlierChunk) {
    Joined j = join(makeChunk("a", range(0, 9)), makeChunk("b", range(9, 12)));
    EXPECT_EQ(j.report, report(1, 9, 10, 0, 1));
    EXPECT_EQ(j.prev->rowSites, range(0, 9));
    EXPECT_EQ(j.curr->rowSites, without(range(9, 12), {0}));

    // A later chunk of that one row keeps nothing; its report shows -1.
    Joined k = join(makeChunk("a", range(0, 9)), makeChunk("b", {9}));
    EXPECT_EQ(k.report, report(1, 9, -1, 0, 1));
    EXPECT_EQ(k.prev->rowSites, range(0, 9));
    EXPECT_EQ(k.curr->rowSites, std::vector<int>{-1});
}

TEST(Ligation, AnAlreadyJoinedPredecessorOverlapsOnlyWithWhatItKeeps) {
    // The predecessor gave its first two rows to its own predecessor.
    chunk* prev = makeChunk("b", range(10, 20));
    prev->rowSites[0] = prev->rowSites[1] = -1;
    Joined j = join(prev, makeChunk("c", range(18, 25)));
    EXPECT_EQ(j.report, report(3, 19, 20, 0, 1));
    EXPECT_EQ(j.prev->rowSites, without(range(10, 20), {0, 1, 10}));
    EXPECT_EQ(j.curr->rowSites, without(range(18, 25), {0, 1}));
}

TEST(Ligation, SwitchBitsFollowTheWholeOverlapAndThePredecessorsBit) {
    // One sample per column pair; the overlap is the four sites 2 to 5.
    // prev rows for sites 0..5, curr rows for sites 2..7.
    struct Sample {
        const char* what;
        bool prevBit;
        std::string prev1, prev2, curr1, curr2;  // haplotypes over the overlap
        bool expected;
    } samples[] = {
        {"same order", false, "0101", "1010", "0101", "1010", false},
        {"exchanged", false, "0101", "1010", "1010", "0101", true},
        {"predecessor switched, same stored order", true, "0110", "1001", "0110", "1001", true},
        {"predecessor switched, exchanged", true, "0110", "1001", "1001", "0110", false},
        {"homozygous: a tie", false, "1100", "1100", "1100", "1100", false},
        {"scores equal: a tie", false, "1000", "0100", "1100", "0000", false},
        // Only the first site agrees with keeping the order; the whole
        // overlap decides, not the half that either chunk keeps.
        {"whole overlap counts", false, "0000", "1111", "0111", "1000", true},
        {"one error among agreements", false, "0011", "1100", "1011", "0100", false},
    };
    const int n = sizeof samples / sizeof samples[0];
    std::vector<std::string> prevRows(6, std::string(2 * n, '0')), currRows(6, std::string(2 * n, '0'));
    for (int i = 0; i < n; i++)
        for (int l = 0; l < 4; l++) {
            prevRows[l + 2][2 * i] = samples[i].prev1[l];
            prevRows[l + 2][2 * i + 1] = samples[i].prev2[l];
            currRows[l][2 * i] = samples[i].curr1[l];
            currRows[l][2 * i + 1] = samples[i].curr2[l];
        }
    // Sites outside the overlap must not count: make them disagree wildly.
    prevRows[0] = prevRows[1] = std::string(2 * n, '1');
    currRows[4] = currRows[5] = std::string(2 * n, '1');
    chunk* prev = makeChunk("a", range(0, 5), prevRows);
    for (int i = 0; i < n; i++) prev->exchanged[i] = samples[i].prevBit;
    Joined j = join(prev, makeChunk("b", range(2, 7), currRows));
    int switched = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(j.curr->exchanged[i], samples[i].expected) << samples[i].what;
        switched += samples[i].expected;
    }
    EXPECT_EQ(j.report, report(4, 3, 4, switched, n));
    // The predecessor's own bits are left alone.
    for (int i = 0; i < n; i++) EXPECT_EQ(j.prev->exchanged[i], samples[i].prevBit);
}

TEST(Ligation, CountsSwitchedSamplesOutOfAll) {
    // Three samples, the second stored the other way round in the later chunk.
    Joined j = join(makeChunk("a", range(0, 3), {"011001", "100101", "011010", "010101"}),
                    makeChunk("b", range(2, 5), {"010110", "011001", "101010", "000000"}));
    EXPECT_EQ(j.curr->exchanged, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(j.report, report(2, 2, 3, 1, 3));
    // What was decided: the overlap's sites, and each sample's two scores.
    EXPECT_EQ(j.decided.firstSite, 2);
    EXPECT_EQ(j.decided.lastSite, 3);
    EXPECT_EQ(j.decided.sameOrder, (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(j.decided.exchangedOrder, (std::vector<int>{4, 0, 4}));
}

TEST(Ligation, ChunksThatDoNotOverlapAreAFault) {
    // The defined texts, then what they mean in plain words.
    const std::string code1 = "Chunk [b.hap] does not overlap chunk [a.hap], code 1: the later chunk's first site is not "
                              "one that the earlier chunk supplies (a chunk between them missing, or chunks that share "
                              "no site)";
    const std::string code2 = "Chunk [b.hap] does not overlap chunk [a.hap], code 2: the earlier chunk's last site is not "
                              "among the later chunk's sites (a chunk that ends inside the other, or one that lacks a "
                              "site of the overlap)";
    // Starts before the predecessor.
    EXPECT_EQ(joinFault(makeChunk("a.hap", range(10, 20)), makeChunk("b.hap", range(5, 25))), code1);
    // Shares no site with it.
    EXPECT_EQ(joinFault(makeChunk("a.hap", range(10, 20)), makeChunk("b.hap", range(21, 25))), code1);
    // Starts inside the part the predecessor gave to its own predecessor.
    chunk* given = makeChunk("a.hap", range(10, 20));
    given->rowSites[0] = given->rowSites[1] = -1;
    EXPECT_EQ(joinFault(given, makeChunk("b.hap", range(11, 25))), code1);
    // Ends inside the predecessor.
    EXPECT_EQ(joinFault(makeChunk("a.hap", range(0, 9)), makeChunk("b.hap", range(5, 7))), code2);
    // Misses the predecessor's last site.
    EXPECT_EQ(joinFault(makeChunk("a.hap", range(0, 9)), makeChunk("b.hap", {5, 6, 7, 8, 10, 11})), code2);
    // A predecessor without rows.
    EXPECT_EQ(joinFault(makeChunk("a.hap", std::vector<int>{}), makeChunk("b.hap", range(0, 3))), code1);
}

TEST(Ligation, OverlapsOfDifferentSizesAreAFault) {
    // Site 8 is missing from the later chunk: 5 overlap rows against 4. The
    // message's word is the program's own.
    EXPECT_EQ(joinFault(makeChunk("a.hap", range(0, 9)), makeChunk("b.hap", {5, 6, 7, 9, 10})),
              "Overlaps are different between [b.hap] does not overlap chunk [a.hap] o1=5 o2=4: the two chunks hold "
              "different sites between the overlap's first and last site");
    EXPECT_EQ(joinFault(makeChunk("a.vcf", range(0, 9)), makeChunk("b.vcf", {5, 6, 7, 9, 10}), "differents"),
              "Overlaps are differents between [b.vcf] does not overlap chunk [a.vcf] o1=5 o2=4: the two chunks hold "
              "different sites between the overlap's first and last site");
}

TEST(Ligation, OverlapsOfOtherSitesAreAFaultAsWell) {
    // As many overlap rows, but site 7 in one and 8 in the other: compared
    // row by row, their alleles would be those of different sites.
    EXPECT_EQ(joinFault(makeChunk("a.hap", {0, 1, 5, 6, 7, 9}), makeChunk("b.hap", {5, 6, 8, 9, 10})),
              "Overlaps are different between [b.hap] does not overlap chunk [a.hap] o1=4 o2=4: the two chunks hold "
              "different sites between the overlap's first and last site");
}

TEST(Ligation, CountsTheOverlapGenotypesThatDiffer) {
    // Random rows for sample counts that end inside a word, at its end and
    // just past it; the count is checked against allele counts compared one
    // sample-site at a time, over the overlap only (rows 4 to 9 of the
    // earlier chunk, 0 to 5 of the later one), whatever the haplotype order.
    std::mt19937 random(7);
    for (int n : {1, 5, 31, 32, 33, 64, 70}) {
        auto rows = [&](int count) {
            std::vector<std::string> r(count, std::string(2 * n, '0'));
            for (std::string& row : r)
                for (char& b : row) b = random() % 3 == 0 ? '1' : '0';
            return r;
        };
        const std::vector<std::string> a = rows(10), b = rows(10);
        long long differ = 0;
        for (int r = 0; r < 6; r++)
            for (int i = 0; i < n; i++)
                differ += (a[4 + r][2 * i] + a[4 + r][2 * i + 1]) != (b[r][2 * i] + b[r][2 * i + 1]);
        Joined j = join(makeChunk("a", range(0, 9), a), makeChunk("b", range(4, 13), b));
        EXPECT_EQ(j.decided.differingGenotypes, differ) << n << " samples";
        EXPECT_DOUBLE_EQ(j.decided.genotypeDiscordance(), differ / (6.0 * n));
    }
    // Haplotypes exchanged are the same genotypes.
    Joined same =
        join(makeChunk("a", range(0, 1), std::vector<std::string>{"0110", "1101"}),
             makeChunk("b", range(0, 2), std::vector<std::string>{"1001", "1110", "0000"}));
    EXPECT_EQ(same.decided.differingGenotypes, 0);
    EXPECT_EQ(same.decided.genotypeDiscordance(), 0.0);
}

/*
 * Tests numeric helpers on small cases that can be followed by hand: the index of a greatest
 * value, a count of set bits, the cutting of a block list into overlapping runs, and the switch
 * error between two haplotype pairs. The cutting draws from one shared random generator, so its
 * tests seed it and compare its state to learn whether numbers were drawn. Runs are appended to
 * the output list, so a list used twice keeps the earlier runs unless it is cleared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/algorithms.h"
#include "support/random.h"

namespace {

typedef std::vector<int> block;
typedef std::vector<block> blocks;

// Block i starts with its own index, so block 3 is {3, 30}; the coverage test reads a run's place
// in the list from that first number.
blocks makeBlocks(int n) {
    blocks B;
    for (int i = 0; i < n; i++) B.push_back({i, 10 * i});
    return B;
}

std::vector<bool> bits(const std::string& s) {
    std::vector<bool> v;
    for (char c : s) v.push_back(c == '1');
    return v;
}

}  // namespace

// The result is an index: {2, 5, 5} gives 1, the first of the equal values. An empty list gives 0,
// so a result of 0 does not prove that there is an element.
TEST(Max, FirstGreatestIndex) {
    struct {
        std::vector<double> v;
        int want;
    } doubles[] = {
        {{2, 5, 5}, 1}, {{}, 0}, {{-2e300, -1.5e300}, 0}, {{-1, -3}, 0}, {{1, 7, 3, 7.5}, 3}, {{-3, -1}, 1},
    };
    for (auto& c : doubles) EXPECT_EQ(autils::max(c.v), c.want) << ::testing::PrintToString(c.v);

    struct {
        std::vector<int> v;
        int want;
    } ints[] = {
        {{2, 5, 5}, 1}, {{}, 0}, {{-2000000000, -1500000000}, 0}, {{-5, -1}, 1}, {{4, -999999999, 9}, 2},
    };
    for (auto& c : ints) EXPECT_EQ(autils::max(c.v), c.want) << ::testing::PrintToString(c.v);
}

TEST(Count, SetBits) {
    EXPECT_EQ(autils::count({}), 0);
    EXPECT_EQ(autils::count(bits("1011")), 3);
    std::vector<bool> every3(1000);
    for (std::size_t i = 0; i < every3.size(); i += 3) every3[i] = true;
    // Set at 0, 3 and so on to 999, which makes 999 / 3 + 1 = 334.
    EXPECT_EQ(autils::count(every3), 334);
}

TEST(Decompose, FourBlocksSplitOnceIntoTwoOverlappingRuns) {
    blocks B = makeBlocks(4);
    std::vector<blocks> BB;
    putils::initRandom(99);
    autils::decompose(2, B, BB);
    // Read before the generator is seeded again below; the same seed plus one draw must then lead
    // to the same state.
    std::int64_t after = putils::getSeed();
    ASSERT_EQ(BB.size(), 2u);
    EXPECT_EQ(BB[0], blocks(B.begin(), B.begin() + 3));
    EXPECT_EQ(BB[1], blocks(B.begin() + 1, B.end()));
    putils::initRandom(99);
    putils::getRandom();
    EXPECT_EQ(after, putils::getSeed()) << "exactly one number drawn";
}

TEST(Decompose, ShortListsStayWholeWithoutDrawing) {
    putils::initRandom(99);
    putils::getRandom();
    std::int64_t before = putils::getSeed();
    for (int n : {0, 1, 2, 3}) {
        blocks B = makeBlocks(n);
        std::vector<blocks> BB;
        autils::decompose(2, B, BB);
        // An empty list still yields one run, itself empty.
        ASSERT_EQ(BB.size(), 1u) << n;
        EXPECT_EQ(BB[0], B);
    }
    // Fewer than 2 * min blocks.
    blocks B = makeBlocks(9);
    std::vector<blocks> BB;
    autils::decompose(5, B, BB);
    EXPECT_EQ(BB, std::vector<blocks>({B}));
    // BB still holds the run from the call before, so the second B is the one appended here.
    // Doubling INT_MAX would overflow an int, yet the list must simply stay whole.
    autils::decompose(INT_MAX, B, BB);
    EXPECT_EQ(BB, std::vector<blocks>({B, B}));
    EXPECT_EQ(putils::getSeed(), before);
}

TEST(Decompose, RunsCoverTheListInOrderSharingTwoBlocks) {
    for (int min : {2, 3, 5}) {
        for (std::int64_t seed : {1, 2, 3, 4, 5}) {
            blocks B = makeBlocks(60);
            std::vector<blocks> BB;
            putils::initRandom(seed);
            autils::decompose(min, B, BB);
            ASSERT_GT(BB.size(), 1u);
            EXPECT_EQ(BB.front().front(), B.front());
            EXPECT_EQ(BB.back().back(), B.back());
            for (std::size_t r = 0; r < BB.size(); r++) {
                EXPECT_GE(BB[r].size(), std::size_t(min + 1)) << "min " << min << " run " << r;
                // Each run is a stretch of consecutive blocks of B.
                int first = BB[r].front()[0];
                for (std::size_t k = 0; k < BB[r].size(); k++) EXPECT_EQ(BB[r][k], B[first + k]);
                if (r + 1 < BB.size()) {
                    const blocks& a = BB[r];
                    const blocks& b = BB[r + 1];
                    // A run's last two blocks open the next: if one run is blocks 0 to 4, the next
                    // starts with 3 and 4.
                    EXPECT_EQ(b[0], a[a.size() - 2]) << "runs " << r << " and " << r + 1;
                    EXPECT_EQ(b[1], a[a.size() - 1]);
                }
            }
            // The same seed gives the same runs.
            std::vector<blocks> again;
            putils::initRandom(seed);
            autils::decompose(min, B, again);
            EXPECT_EQ(again, BB);
        }
    }
}

TEST(Decompose, MinBelowTwoCountsAsTwo) {
    blocks three = makeBlocks(3);
    blocks many = makeBlocks(25);
    putils::initRandom(11);
    std::vector<blocks> want;
    autils::decompose(2, many, want);
    for (int min : {1, 0, -1, INT_MIN}) {
        std::vector<blocks> BB;
        autils::decompose(min, three, BB);
        EXPECT_EQ(BB, std::vector<blocks>({three})) << "min " << min;
        // Without the clear, the run appended for three would stay in front of those for many.
        BB.clear();
        putils::initRandom(11);
        autils::decompose(min, many, BB);
        EXPECT_EQ(BB, want) << "min " << min;
    }
}

// A 1 in m12 means that the place takes part. The first such place where t1 and t2 differ sets the
// start phase and counts nothing; without one the result is -1. In the first case h1 0110 agrees
// with t1 0101 at places 0 and 1 and differs at 2, so one switch is counted and h1 is held against
// t2 1010 from there, agreeing at 3.
TEST(SwitchError, Cases) {
    struct {
        const char *t1, *t2, *m12, *h1, *h2;
        int want;
        const char* what;
    } cases[] = {
        {"0101", "1010", "1111", "0110", "1001", 1, "worked example"},
        {"0101", "1010", "1111", "1001", "0110", 1, "h1 and h2 exchanged: the start phase follows h2"},
        {"0101", "0101", "1111", "0110", "1001", -1, "truth homozygous everywhere"},
        {"0101", "1010", "0000", "0110", "1001", -1, "nothing masked"},
        {"", "", "", "", "", -1, "no sites"},
        {"0001", "0000", "1111", "1111", "0000", 0, "only the last site informative"},
        {"0101", "1010", "1011", "0001", "1110", 0, "unmasked site skipped"},
        {"0101", "1010", "1111", "0001", "1110", 2, "the same site masked"},
        {"0101", "1010", "1110", "0110", "1001", 1, "last site unmasked"},
        {"01", "11", "11", "00", "11", 1, "later masked sites count even where the truth is homozygous"},
        {"01", "11", "10", "00", "11", 0, "the same site unmasked"},
        {"00000", "11111", "11111", "01010", "10101", 4, "a switch at every site"},
        {"00", "11", "11", "01", "11", 1, "one error at most per site, however both estimates differ"},
        {"10101", "01010", "01111", "00000", "11111", 3, "first informative site masked out of place 0"},
    };
    for (auto& c : cases)
        EXPECT_EQ(autils::switch_error(bits(c.t1), bits(c.t2), bits(c.m12), bits(c.h1), bits(c.h2)), c.want) << c.what;
}

// The patterns are regular expressions, hence the escaped brackets. They quote the failing check,
// so renaming a parameter of switch_error breaks this test.
TEST(SwitchErrorDeathTest, LengthMismatchStopsInAnyBuildType) {
    std::vector<bool> four = bits("0101"), three = bits("010");
    // Checked in order: with h1 and t2 both short, h1's check fires.
    EXPECT_DEATH(autils::switch_error(four, three, four, three, four), "t1.size\\(\\) == h1.size\\(\\)");
    EXPECT_DEATH(autils::switch_error(four, four, four, four, three), "t1.size\\(\\) == h2.size\\(\\)");
    EXPECT_DEATH(autils::switch_error(four, three, four, four, four), "t1.size\\(\\) == t2.size\\(\\)");
    EXPECT_DEATH(autils::switch_error(four, four, three, four, four), "t1.size\\(\\) == m12.size\\(\\)");
}

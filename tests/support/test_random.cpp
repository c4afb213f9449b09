/*
 * Pins down the putils random generator and the small numeric helpers next to it. The generator
 * keeps one state for the whole process, and each draw moves it on, so a test that needs known
 * numbers calls initRandom first, and those that need the untouched start state run in a child
 * process. Draws are compared for exact equality, so even a change in rounding or in the number of
 * draws per call shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/random.h"

namespace {

const std::vector<double> kFirstFive = {0.9119770284332228, 0.06172722906886005, 0.3969884758801146,
                                        0.3516286599224567, 0.8228873167293553};
const std::int64_t kSeedAfterFive = 457263688;
const std::vector<int> kFirstTenOfTen = {9, 0, 3, 3, 8, 7, 0, 1, 5, 8};

std::vector<double> draws(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; i++) v.push_back(putils::getRandom());
    return v;
}

// Runs its statement in a freshly started copy of the test program, so that
// the generator is in its static start state whatever ran before.
class FreshProcess {
public:
    // The threadsafe style starts the program anew for the child instead of only forking, which
    // would copy a generator already used. The old style is saved before it is changed and
    // restored on destruction, so the object must outlive the EXPECT_EXIT.
    FreshProcess() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~FreshProcess() { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

// Exit status for the child: 0 when every draw matched, 1 otherwise (with the
// first mismatch on standard error).
[[noreturn]] void exitMatching(const std::vector<double>& got, const std::vector<double>& want) {
    // A list that is too short counts as a mismatch and prints as NAN; extra draws in got are
    // ignored.
    for (std::size_t i = 0; i < want.size(); i++)
        if (i >= got.size() || got[i] != want[i]) {
            std::fprintf(stderr, "draw %zu: got %.17g, want %.17g\n", i, i < got.size() ? got[i] : NAN, want[i]);
            std::exit(1);
        }
    std::exit(0);
}

}  // namespace

TEST(RandomGenerator, StartStateGivesTheKnownSequence) {
    FreshProcess fresh;
    EXPECT_EXIT(
        {
            if (putils::getSeed() != -123456789) {
                std::fprintf(stderr, "seed before any draw: %lld\n", (long long)putils::getSeed());
                std::exit(1);
            }
            std::vector<double> got = draws(5);
            if (putils::getSeed() != kSeedAfterFive) {
                std::fprintf(stderr, "seed after five draws: %lld\n", (long long)putils::getSeed());
                std::exit(1);
            }
            exitMatching(got, kFirstFive);
        },
        ::testing::ExitedWithCode(0), "");
}

// With no table filled yet, the first draw has to build one, and the result equals seed 1. Once a
// table exists the same call goes on from 5 instead, so this case needs the fresh process.
TEST(RandomGenerator, NegativeSeedBeforeAnyDrawStartsFromOne) {
    FreshProcess fresh;
    EXPECT_EXIT(
        {
            putils::initRandom(-5);
            std::vector<double> got = draws(5);
            putils::initRandom(1);
            exitMatching(got, draws(5));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RandomGenerator, InitRandomRestartsTheSequenceAtAnyTime) {
    // Moves the generator off its start state, so that a restart has something to undo.
    draws(3);
    putils::initRandom(123456789);
    EXPECT_EQ(putils::getSeed(), -123456789);
    std::vector<double> got = draws(5);
    for (std::size_t i = 0; i < kFirstFive.size(); i++) EXPECT_EQ(got[i], kFirstFive[i]) << "draw " << i;
    EXPECT_EQ(putils::getSeed(), kSeedAfterFive);

    putils::initRandom(123456789);
    std::vector<int> ints;
    for (int i = 0; i < 10; i++) ints.push_back(putils::getRandom(10));
    EXPECT_EQ(ints, kFirstTenOfTen);
}

TEST(RandomGenerator, SeedsZeroAndOneGiveTheSameSequence) {
    putils::initRandom(0);
    std::vector<double> zero = draws(40);
    putils::initRandom(1);
    EXPECT_EQ(draws(40), zero);
}

TEST(RandomGenerator, NegativeSeedGoesOnFromItsOppositeWithThePresentTable) {
    // Makes sure the table is filled; without it the next draw would build one and the seed would
    // not be 16807 * 5 = 84035.
    draws(1);
    putils::initRandom(-5);
    EXPECT_EQ(putils::getSeed(), 5);
    putils::getRandom();
    // One step of the base generator from 5, no refill of the table.
    EXPECT_EQ(putils::getSeed(), 16807 * 5);
}

TEST(RandomGenerator, HugeSeedsAreReducedAndStayInRange) {
    const std::int64_t m = 2147483647;
    putils::initRandom(5);
    std::vector<double> five = draws(20);
    putils::initRandom(m + 5);
    EXPECT_EQ(draws(20), five);
    putils::initRandom(3 * m + 5);
    EXPECT_EQ(draws(20), five);

    const std::int64_t big = 1000000000000;
    // The smallest 64-bit value has no positive opposite, and m and -m are multiples of the
    // modulus, where a plain remainder would be 0 and multiplying could never leave it.
    for (std::int64_t s : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                           -(m + 5), -big, big, m, -m}) {
        draws(1);  // a filled table, so that a negative seed goes on from -s
        putils::initRandom(s);
        for (double r : draws(2000)) {
            ASSERT_GE(r, 1.0 / 2147483647.0) << "seed " << s;
            // A top value below 1 keeps getRandom(n) below n: 7 * 0.99999988 is still cut to 6.
            ASSERT_LE(r, 0.99999988) << "seed " << s;
        }
    }
}

TEST(RandomGenerator, GetRandomOfNCoversZeroToNMinusOne) {
    putils::initRandom(42);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 2000; i++) {
        int k = putils::getRandom(7);
        // ASSERT leaves the test at once, so a bad k never indexes seen.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
        seen[k]++;
    }
    // An even spread gives about 286 each, and the fixed seed makes the counts repeatable.
    for (int k = 0; k < 7; k++) EXPECT_GT(seen[k], 200) << k;

    std::int64_t before = putils::getSeed();
    EXPECT_EQ(putils::getRandom(0), 0);
    EXPECT_NE(putils::getSeed(), before) << "getRandom(0) still draws one number";
    EXPECT_EQ(putils::getRandom(1), 0);
}

TEST(Normalise, DividesBySumUnlessTheSumIsZero) {
    std::vector<double> zero = {0.0, 0.0};
    putils::normalise(zero);
    EXPECT_EQ(zero, std::vector<double>({0.0, 0.0}));

    std::vector<double> v = {1.0, 3.0};
    putils::normalise(v);
    EXPECT_EQ(v, std::vector<double>({0.25, 0.75}));

    // The sum decides, not the elements: 2 - 2 is 0, so nothing is divided.
    std::vector<double> cancel = {2.0, -2.0};
    putils::normalise(cancel);
    EXPECT_EQ(cancel, std::vector<double>({2.0, -2.0}));

    // A NaN sum is not equal to zero, so the division takes place and 1.0 becomes NaN too.
    std::vector<double> nan = {1.0, NAN};
    putils::normalise(nan);
    EXPECT_TRUE(std::isnan(nan[0]));
}

TEST(Sample, FollowsTheWeights) {
    putils::initRandom(7);
    std::vector<double> w = {0.0, 1.0};
    // The caller passes the sum of the weights. A draw is above 0, so a leading zero weight is
    // never chosen.
    for (int i = 0; i < 200; i++) ASSERT_EQ(putils::sample(w, 1.0), 1);

    std::vector<double> w3 = {1.0, 2.0, 1.0};
    std::vector<int> n(3, 0);
    for (int i = 0; i < 8000; i++) n[putils::sample(w3, 4.0)]++;
    EXPECT_NEAR(n[0] / 8000.0, 0.25, 0.03);
    EXPECT_NEAR(n[1] / 8000.0, 0.50, 0.03);
    EXPECT_NEAR(n[2] / 8000.0, 0.25, 0.03);
}

TEST(Sample, DrawEqualToARunningTotalGoesToTheNextIndex) {
    // The first draw after this seed is kFirstFive[0], so u is known exactly.
    std::vector<double> at = {kFirstFive[0], 1.0};
    putils::initRandom(123456789);
    EXPECT_EQ(putils::sample(at, 1.0), 1);

    std::vector<double> above = {std::nextafter(kFirstFive[0], 1.0), 1.0};
    putils::initRandom(123456789);
    EXPECT_EQ(putils::sample(above, 1.0), 0);
}

TEST(Sample, SingleAndEmptyListsStillDrawOneNumber) {
    std::vector<double> one = {0.3};
    std::vector<double> none;
    putils::initRandom(123456789);
    EXPECT_EQ(putils::sample(one, 0.3), 0);
    EXPECT_EQ(putils::sample(none, 1.0), -1);
    // Two numbers drawn: the third draw of the sequence comes next.
    EXPECT_EQ(putils::getRandom(), kFirstFive[2]);
}

TEST(Median, SortsInPlaceAndTakesTheUpperMiddle) {
    std::vector<double> even = {3.0, 1.0, 2.0, 4.0};
    // Index n / 2 of the sorted list, with no averaging: 4 / 2 = 2 holds 3.0. The caller's vector
    // loses its order.
    EXPECT_EQ(putils::median(even), 3.0);
    EXPECT_EQ(even, std::vector<double>({1.0, 2.0, 3.0, 4.0}));

    std::vector<double> odd = {5.0, -1.0, 2.0};
    EXPECT_EQ(putils::median(odd), 2.0);

    std::vector<double> empty;
    EXPECT_TRUE(std::isnan(putils::median(empty)));
}

TEST(Median, NotANumberSortsLast) {
    // Long enough for the library sort's unguarded insertion pass.
    std::vector<double> v;
    // The 13 multiples of 3 up to 39 become NaN, leaving 27 numbers. Plain < is no valid sort
    // order with NaN present, so median has to rank NaN explicitly.
    for (int i = 40; i > 0; i--) v.push_back(i % 3 == 0 ? NAN : double(i));
    putils::median(v);
    std::size_t numbers = 0;
    while (numbers < v.size() && !std::isnan(v[numbers])) numbers++;
    EXPECT_EQ(numbers, 27u);
    for (std::size_t i = 1; i < numbers; i++) EXPECT_LT(v[i - 1], v[i]);
    for (std::size_t i = numbers; i < v.size(); i++) EXPECT_TRUE(std::isnan(v[i]));
}

TEST(Mean, SumOverCount) {
    std::vector<double> v = {1.0, 2.0, 3.0, 6.0};
    EXPECT_EQ(putils::mean(v), 3.0);
    std::vector<double> empty;
    EXPECT_TRUE(std::isnan(putils::mean(empty)));
}

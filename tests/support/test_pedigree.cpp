/*
 * Checks the duo and trio functions of autils against tables indexed by dosage, the sum of a
 * person's two alleles (0, 1 or 2). kPairs expands each dosage into its allele orders, so one
 * table cell can cover several calls. The solvers return -1 where the check tables do, 1 when they
 * rewrite the alleles in place and 0 otherwise, so their tests compare the arrays as well as the
 * return value.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "support/pedigree.h"

namespace {

// The ordered allele pairs of each dosage, so that every allele combination
// of a dosage combination is tried.
const std::vector<std::pair<int, int>> kPairs[3] = {{{0, 0}}, {{0, 1}, {1, 0}}, {{1, 1}}};

// Expected results by dosage: row = parent (or father, mother), column = child.
const int kDuoCheck[3][3] = {{0, 0, -1}, {1, 0, 1}, {-1, 0, 0}};
// Indexed by father, mother, then child. A possible cell holds the number of heterozygous parents,
// except that three heterozygotes give 0: [1][1][0] is 2, [0][1][0] is 1, [1][1][1] is 0.
const int kTrioCheck[3][3][3] = {
    {{0, -1, -1}, {1, 1, -1}, {-1, 0, -1}},
    {{1, 1, -1}, {2, 0, 2}, {-1, 1, 1}},
    {{-1, 0, -1}, {-1, 1, 1}, {-1, -1, 0}},
};

typedef std::array<int, 4> duo;   // parent a1, a2, child a1, a2
typedef std::array<int, 6> trio;  // father a1, a2, mother a1, a2, child a1, a2

// Solved rows: dosages to the alleles written afterwards.
const std::map<std::pair<int, int>, duo> kDuoFSolved = {
    {{0, 1}, {0, 0, 0, 1}}, {{1, 0}, {0, 1, 0, 0}}, {{1, 2}, {1, 0, 1, 1}}, {{2, 1}, {1, 1, 1, 0}}};
// The F table puts the shared allele first in both parent and child, this one puts it second. With
// parent dosage 1 and child dosage 0 the parent becomes 0,1 there and 1,0 here.
const std::map<std::pair<int, int>, duo> kDuoMSolved = {
    {{0, 1}, {0, 0, 1, 0}}, {{1, 0}, {1, 0, 0, 0}}, {{1, 2}, {0, 1, 1, 1}}, {{2, 1}, {1, 1, 0, 1}}};
// The child's first allele equals the father's first, and its second equals the mother's second.
// For {1, 1, 2} that orders the father 1,0 and the mother 0,1.
const std::map<std::array<int, 3>, trio> kTrioSolved = {
    {{0, 1, 0}, {0, 0, 1, 0, 0, 0}}, {{0, 1, 1}, {0, 0, 0, 1, 0, 1}}, {{0, 2, 1}, {0, 0, 1, 1, 0, 1}},
    {{1, 0, 0}, {0, 1, 0, 0, 0, 0}}, {{1, 0, 1}, {1, 0, 0, 0, 1, 0}}, {{1, 1, 0}, {0, 1, 1, 0, 0, 0}},
    {{1, 1, 2}, {1, 0, 0, 1, 1, 1}}, {{1, 2, 1}, {0, 1, 1, 1, 0, 1}}, {{1, 2, 2}, {1, 0, 1, 1, 1, 1}},
    {{2, 0, 1}, {1, 1, 0, 0, 1, 0}}, {{2, 1, 1}, {1, 1, 1, 0, 1, 0}}, {{2, 1, 2}, {1, 1, 0, 1, 1, 1}},
};

}  // namespace

TEST(CheckDuo, EveryAlleleCombination) {
    for (int gp = 0; gp < 3; gp++)
        for (int gc = 0; gc < 3; gc++)
            for (auto p : kPairs[gp])
                for (auto c : kPairs[gc])
                    EXPECT_EQ(autils::checkDuo(p.first, p.second, c.first, c.second), kDuoCheck[gp][gc])
                        << "parent " << p.first << p.second << " child " << c.first << c.second;
}

// Each allele is tested, not just the sum: 2 and 0 add up to a valid dosage 2, which with child
// dosage 0 would otherwise give -1.
TEST(CheckDuo, AnyArgumentOutsideZeroOneGivesZero) {
    EXPECT_EQ(autils::checkDuo(2, 0, 0, 0), 0);
    EXPECT_EQ(autils::checkDuo(0, 0, 2, 0), 0);  // dosage 2 as a child would be ruled out
    EXPECT_EQ(autils::checkDuo(1, 1, -1, 0), 0);
    EXPECT_EQ(autils::checkDuo(0, 1, 1, 2), 0);
}

TEST(CheckTrio, EveryAlleleCombination) {
    for (int gf = 0; gf < 3; gf++)
        for (int gm = 0; gm < 3; gm++)
            for (int gc = 0; gc < 3; gc++)
                for (auto f : kPairs[gf])
                    for (auto m : kPairs[gm])
                        for (auto c : kPairs[gc])
                            EXPECT_EQ(autils::checkTrio(f.first, f.second, m.first, m.second, c.first, c.second),
                                      kTrioCheck[gf][gm][gc])
                                << "father " << f.first << f.second << " mother " << m.first << m.second << " child "
                                << c.first << c.second;
}

TEST(CheckTrio, AnyArgumentOutsideZeroOneGivesZero) {
    for (int k = 0; k < 6; k++) {
        trio a = {0, 0, 1, 1, 1, 1};  // ruled out as it stands
        a[k] = -1;
        EXPECT_EQ(autils::checkTrio(a[0], a[1], a[2], a[3], a[4], a[5]), 0) << "argument " << k;
        a[k] = 2;
        EXPECT_EQ(autils::checkTrio(a[0], a[1], a[2], a[3], a[4], a[5]), 0) << "argument " << k;
    }
}

TEST(SolveDuo, EveryAlleleCombinationOfBothSolvers) {
    for (int gp = 0; gp < 3; gp++)
        for (int gc = 0; gc < 3; gc++)
            for (auto p : kPairs[gp])
                for (auto c : kPairs[gc]) {
                    // The solver result is not the check result: parent 0 with child 1 is 0 in
                    // kDuoCheck but 1 here, because the child's alleles get an order.
                    int want = kDuoCheck[gp][gc] == -1 ? -1 : kDuoFSolved.count({gp, gc}) ? 1 : 0;
                    duo in = {p.first, p.second, c.first, c.second};

                    duo f = in;
                    EXPECT_EQ(autils::solveDuoF(f[0], f[1], f[2], f[3]), want) << gp << gc;
                    // at() is reached only when want is 1, so a missing key cannot throw;
                    // otherwise the alleles must come back unchanged.
                    EXPECT_EQ(f, want == 1 ? kDuoFSolved.at({gp, gc}) : in) << gp << gc;

                    duo m = in;
                    EXPECT_EQ(autils::solveDuoM(m[0], m[1], m[2], m[3]), want) << gp << gc;
                    EXPECT_EQ(m, want == 1 ? kDuoMSolved.at({gp, gc}) : in) << gp << gc;
                }
}

TEST(SolveTrio, EveryAlleleCombination) {
    // Counted once per dosage combination, outside the allele loops. Of 27 combinations, 12 are
    // solved and 12 ruled out; the other three, 0 0 0, 1 1 1 and 2 2 2, give 0.
    int solved = 0, ruledOut = 0;
    for (int gf = 0; gf < 3; gf++)
        for (int gm = 0; gm < 3; gm++)
            for (int gc = 0; gc < 3; gc++) {
                bool isSolved = kTrioSolved.count({gf, gm, gc}) > 0;
                int want = kTrioCheck[gf][gm][gc] == -1 ? -1 : isSolved ? 1 : 0;
                solved += want == 1;
                ruledOut += want == -1;
                for (auto f : kPairs[gf])
                    for (auto m : kPairs[gm])
                        for (auto c : kPairs[gc]) {
                            trio in = {f.first, f.second, m.first, m.second, c.first, c.second};
                            trio a = in;
                            EXPECT_EQ(autils::solveTrio(a[0], a[1], a[2], a[3], a[4], a[5]), want)
                                << gf << gm << gc;
                            EXPECT_EQ(a, want == 1 ? kTrioSolved.at({gf, gm, gc}) : in) << gf << gm << gc;
                        }
            }
    EXPECT_EQ(solved, 12);
    EXPECT_EQ(ruledOut, 12);
}

TEST(Solvers, ReadOnlyTheSums) {
    // 2 and -1 make a heterozygote.
    trio t = {2, -1, 0, 0, 0, 0};
    // The father's 2 + -1 = 1 selects the row {1, 0, 0}, and the odd values are overwritten with 0
    // and 1. checkTrio would answer 0 to such alleles.
    EXPECT_EQ(autils::solveTrio(t[0], t[1], t[2], t[3], t[4], t[5]), 1);
    EXPECT_EQ(t, (trio{0, 1, 0, 0, 0, 0}));

    duo d = {0, 0, 3, -2};
    EXPECT_EQ(autils::solveDuoF(d[0], d[1], d[2], d[3]), 1);
    EXPECT_EQ(d, (duo{0, 0, 0, 1}));

    // Sums outside 0 to 2 leave everything alone.
    for (trio in : {trio{1, 2, 0, 0, 0, 0}, trio{0, 0, -1, 0, 0, 0}, trio{0, 0, 0, 0, 2, 1}, trio{1, 1, 1, 1, 5, -2}}) {
        trio a = in;
        EXPECT_EQ(autils::solveTrio(a[0], a[1], a[2], a[3], a[4], a[5]), 0);
        EXPECT_EQ(a, in);
    }
    // The sums out of range are 3 for the parent, 3 for the child and -1 for the parent.
    for (duo in : {duo{1, 2, 0, 0}, duo{0, 0, 2, 1}, duo{-1, 0, 0, 1}}) {
        duo f = in, m = in;
        EXPECT_EQ(autils::solveDuoF(f[0], f[1], f[2], f[3]), 0);
        EXPECT_EQ(autils::solveDuoM(m[0], m[1], m[2], m[3]), 0);
        EXPECT_EQ(f, in);
        EXPECT_EQ(m, in);
    }
}

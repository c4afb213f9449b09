#include <gtest/gtest.h>

#include <vector>

#include "support/measures.h"

using Bits = std::vector<bool>;

TEST(Hamming, CountsDifferingPositions) {
    EXPECT_EQ(hamming(Bits{1, 0, 1, 0}, Bits{1, 0, 0, 1}), 2);
    EXPECT_EQ(hamming(Bits{}, Bits{}), 0);
    EXPECT_EQ(hamming(Bits{1, 1, 0}, Bits{1, 1, 0}), 0);
    EXPECT_EQ(hamming(Bits{1, 1, 1, 1, 1}, Bits{0, 0, 0, 0, 0}), 5);
    Bits a(1000), b(1000);
    for (int l = 0; l < 1000; l++) {
        a[l] = l % 3 == 0;
        b[l] = l % 5 == 0;
    }
    // Differ where exactly one of "multiple of 3" and "multiple of 5" holds:
    // 334 + 200 - 2 * 67.
    EXPECT_EQ(hamming(a, b), 400);
}

TEST(Discordance, ComparesGenotypesNotHaplotypes) {
    struct Case {
        Bits h11, h12, h21, h22;
        int expected;
    } cases[] = {
        {{1, 0}, {0, 1}, {0, 1}, {1, 0}, 0},  // both heterozygous at both sites
        {{1}, {1}, {1}, {0}, 1},              // 2 against 1
        {{0}, {0}, {1}, {1}, 1},              // 0 against 2
        {{0, 1, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, 2},  // 0 2 1 against 0 1 2
        {{}, {}, {}, {}, 0},
        // Only the length of h11 counts; the other vectors may be longer.
        {{1}, {0}, {0, 1, 1}, {1, 1, 1}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(discordance(c.h11, c.h12, c.h21, c.h22), c.expected);
}

TEST(HammingDeathTest, UnequalLengthsStopTheProcess) {
    EXPECT_DEATH(hamming(Bits{1, 0}, Bits{1}), "h1.size\\(\\) == h2.size\\(\\)");
}

/*
 * Counts the sites where haplotypes, or pairs of them, differ.
 */
#include "support/measures.h"

#include "support/checks.h"

int hamming(const std::vector<bool>& h1, const std::vector<bool>& h2) {
    CHECKED_ASSERT(h1.size() == h2.size());
    int d = 0;
    for (std::size_t l = 0; l < h1.size(); l++) d += h1[l] != h2[l];
    return d;
}

int discordance(const std::vector<bool>& h11, const std::vector<bool>& h12, const std::vector<bool>& h21,
                const std::vector<bool>& h22) {
    int d = 0;
    // The sums ignore phase: 0 and 1 against 1 and 0 is 1 on both sides.
    for (std::size_t l = 0; l < h11.size(); l++) d += (h11[l] + h12[l]) != (h21[l] + h22[l]);
    return d;
}

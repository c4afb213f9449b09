#ifndef SUPPORT_MEASURES_H
#define SUPPORT_MEASURES_H

#include <vector>

// Number of sites at which two haplotypes of equal length differ.
int hamming(const std::vector<bool>& h1, const std::vector<bool>& h2);

// Number of sites at which the genotypes (allele counts) of the pairs
// (h11, h12) and (h21, h22) differ. All four at least as long as h11.
int discordance(const std::vector<bool>& h11, const std::vector<bool>& h12, const std::vector<bool>& h21,
                const std::vector<bool>& h22);

#endif

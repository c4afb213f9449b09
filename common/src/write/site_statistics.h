#ifndef WRITE_SITE_STATISTICS_H
#define WRITE_SITE_STATISTICS_H

#include <cstddef>
#include <cstdint>

#include "io/vcf_values.h"

// Per-site values that the VCF writer adds to a record, computed from what
// the record holds for all of its samples.

// The ALT dosage of a genotype probability triple: P(het) + 2 P(hom ALT).
// A GP value is a probability: from 0 to 1, within the rounding of a text
// written with six decimals ("1.000001"), "-0" being 0.
const double kProbabilitySlack = 1e-6;
inline bool isProbability(double x) { return x >= -kProbabilitySlack && x <= 1 + kProbabilitySlack; }

inline float altDosage(const float* p) { return (float)((double)p[1] + 2.0 * p[2]); }

// Allele frequency and IMPUTE info of one site from each sample's
// probabilities (hom REF, het, hom ALT), as written.
class dosage_summary {
public:
    void add(const float* p) {
        const double e = (double)p[1] + 2.0 * p[2], f = (double)p[1] + 4.0 * p[2];
        sumE_ += e;
        sumSpread_ += f - e * e;
        n_++;
    }
    std::size_t samples() const { return n_; }
    // Mean dosage / 2 (theta); 0 without samples.
    double alleleFrequency() const { return n_ ? sumE_ / (2.0 * n_) : 0.0; }
    // 1 - sum(f - e^2) / (2 N theta (1 - theta)), with e = P(het) + 2 P(hom
    // ALT) and f = P(het) + 4 P(hom ALT); 1 where theta is 0 or 1 (no
    // spread to explain: every sample certain of the same allele), and held
    // to [0, 1], which probabilities that do not sum to one can leave.
    double info() const;

private:
    double sumE_ = 0, sumSpread_ = 0;
    std::size_t n_ = 0;
};

// The dosage values of one site: AF and INFO of its dosage_summary.
struct site_dosages {
    float af = 0, info = 1;
};
// Writes the DS of each of the n samples whose triples gp holds to ds, and
// returns the site's values over the samples that have a triple: a sample
// whose triple is absent (absentValue) gets a missing DS.
site_dosages siteDosages(const float* gp, std::size_t n, float* ds);

// ALT alleles among the first 2N bits of a site's alleles (bit 2i and 2i+1
// sample i's two, 1 the ALT allele).
long long altAlleleCount(const std::uint64_t* alleles, std::size_t samples);

#endif

#include "write/site_statistics.h"

#include "support/bit_count.h"

double dosage_summary::info() const {
    const double theta = alleleFrequency();
    if (n_ == 0 || theta <= 0.0 || theta >= 1.0) return 1.0;
    const double v = 1.0 - sumSpread_ / (2.0 * n_ * theta * (1.0 - theta));
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

site_dosages siteDosages(const float* gp, std::size_t n, float* ds) {
    dosage_summary summary;
    for (std::size_t i = 0; i < n; i++) {
        // A sample without GP has no DS, and no part in the site's values.
        if (absentValue(gp[3 * i])) {
            ds[i] = missingValue();
            continue;
        }
        ds[i] = altDosage(gp + 3 * i);
        summary.add(gp + 3 * i);
    }
    site_dosages d;
    d.af = (float)summary.alleleFrequency();
    d.info = (float)summary.info();
    return d;
}

long long altAlleleCount(const std::uint64_t* alleles, std::size_t samples) {
    const std::size_t bits = 2 * samples, full = bits / 64;
    long long n = 0;
    for (std::size_t w = 0; w < full; w++) n += popcount64(alleles[w]);
    // The last word's bits past the samples are not theirs.
    if (bits % 64) n += popcount64(alleles[full] & ((1ULL << (bits % 64)) - 1));
    return n;
}

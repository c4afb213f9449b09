#include "write/site_statistics.h"

double dosage_summary::info() const {
    const double theta = alleleFrequency();
    if (n_ == 0 || theta <= 0.0 || theta >= 1.0) return 1.0;
    const double v = 1.0 - sumSpread_ / (2.0 * n_ * theta * (1.0 - theta));
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

site_dosages siteDosages(const float* gp, std::size_t n, float* ds) {
    dosage_summary summary;
    for (std::size_t i = 0; i < n; i++) {
        ds[i] = altDosage(gp + 3 * i);
        summary.add(gp + 3 * i);
    }
    site_dosages d;
    d.af = (float)summary.alleleFrequency();
    d.info = (float)summary.info();
    return d;
}

namespace {

// Set bits of a word, without relying on a popcount instruction.
inline unsigned bitCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (unsigned)((x * 0x0101010101010101ULL) >> 56);
}

}  // namespace

long long altAlleleCount(const std::uint64_t* alleles, std::size_t samples) {
    const std::size_t bits = 2 * samples, full = bits / 64;
    long long n = 0;
    for (std::size_t w = 0; w < full; w++) n += bitCount(alleles[w]);
    // The last word's bits past the samples are not theirs.
    if (bits % 64) n += bitCount(alleles[full] & ((1ULL << (bits % 64)) - 1));
    return n;
}

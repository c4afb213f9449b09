#include <gtest/gtest.h>

#include <random>
#include <string>

#include "io/vcf_fields.h"

namespace {

// Sample fields of chunk lines (GT:GP or GT:DS:GP): the usual form, and
// near misses of it in each place the quick reading looks at.
std::string randomField(std::mt19937& rng) {
    static const char* const gts[] = {"0|0", "1|0", "0/1", ".", "0|0|1", "", "0\t1", "0|0:", ":0|0"};
    static const char* const values[] = {"1.000", "0.997", "0.000", "9.999", "1.00", "10.000", "1.0000", "1",
                                         ".998", "1.", "1.0a0", "-0.10", "", "1.9.9", "0.5\t"};
    static const char* const seps[] = {",", ",", ",", ",,", ";", ":"};
    static const char* const ends[] = {"\t", "\t", ",", ":", ":0.5", ".", "7", "", "\t\t"};
    std::string f = gts[rng() % 9];
    // A dosage between the genotype and the probabilities, at times.
    if (rng() % 3 == 0) f += std::string(rng() % 8 ? ":" : "::") + values[rng() % 15];
    if (rng() % 4) f += rng() % 8 ? ":" : "::";
    for (int i = 0; i < 3; i++) {
        f += rng() % 3 ? values[rng() % 3] : values[rng() % 15];
        if (i < 2) f += rng() % 4 ? "," : seps[rng() % 6];
    }
    f += ends[rng() % 9];
    // What follows the field: more fields, or the end of the line.
    if (rng() % 4) f += "0|1:0.000,1.000,0.000\t1|1:0.000,0.000,1.000";
    return f;
}

}  // namespace

TEST(GenotypeFields, QuickReadingAgreesWithThePlainOne) {
    std::mt19937 rng(17);
    int quick = 0;
    for (int n = 0; n < 300000; n++) {
        const std::string field = randomField(rng);
        const char* const e = field.data() + field.size();
        for (int k : {0, 1, 2}) {
            const char* plainP = field.data();
            const char* quickP = field.data();
            unsigned long long pm[3] = {}, qm[3] = {};
            int pf[3] = {}, qf[3] = {};
            const bool plain = plainTriple(plainP, e, k, pm, pf);
            if (!commonTriple(quickP, e, k, qm, qf)) {
                EXPECT_EQ(quickP, field.data()) << field;
                continue;
            }
            quick++;
            ASSERT_TRUE(plain) << "k=" << k << " [" << field << "]";
            EXPECT_EQ(quickP, plainP) << "k=" << k << " [" << field << "]";
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(qm[i], pm[i]) << "k=" << k << " value " << i << " [" << field << "]";
                EXPECT_EQ(qf[i], pf[i]) << "k=" << k << " value " << i << " [" << field << "]";
            }
        }
    }
#ifdef __SSE2__
    // The usual form was met often enough to have been checked.
    EXPECT_GT(quick, 1000);
#endif
}

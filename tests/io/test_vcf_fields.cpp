#include <gtest/gtest.h>

#include <cstring>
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
            const bool plain = vcf_fields::plainTriple(plainP, e, k, pm, pf);
            if (!vcf_fields::commonTriple(quickP, e, k, qm, qf)) {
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

TEST(VcfFields, FormatKeysAreFoundWholeAndInPlace) {
    struct {
        const char* format;
        const char* key;
        int place;
    } cases[] = {
        {"GT:GP", "GP", 1},       {"GT:GP", "GT", 0},     {"GT:DS:GP", "GP", 2}, {"GT::GP", "GP", 1},
        {"GT:GPX", "GP", -1},     {"GT:XGP", "GP", -1},   {"GT:G", "GP", -1},    {"GP", "GP", 0},
        {"", "GL", -1},           {"GL:GL", "GL", 0},     {":GL", "GL", 0},      {"GT:PL:GL", "GL", 2},
        {"GT:HDS:AP1", "AP1", 2}, {"GT:AP", "AP1", -1},
    };
    for (const auto& c : cases) {
        const std::string f = c.format;
        const char *b = f.data(), *e = b + f.size();
        EXPECT_EQ(vcf_fields::formatIndex(b, e, c.key, std::strlen(c.key)), c.place) << c.format << " " << c.key;
        EXPECT_EQ(vcf_fields::formatHasKey(b, e, c.key), c.place >= 0) << c.format << " " << c.key;
    }
    // The field ends where it is told to, not at its text's end.
    const std::string line = "GT:DS\tGP";
    EXPECT_FALSE(vcf_fields::formatHasKey(line.data(), line.data() + 5, "GP"));
    EXPECT_EQ(vcf_fields::formatIndex(sutils::spanOf(line.substr(0, 5)), "DS"), 1);
}

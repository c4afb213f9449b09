#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "write/site_statistics.h"

namespace {

struct Triple {
    float p[3];
};

}  // namespace

TEST(DosageSummary, FrequencyAndInfoOnATableOfSites) {
    // Expected values worked out by hand from the written probabilities.
    struct Case {
        const char* what;
        std::vector<Triple> samples;
        double af, info;
    };
    const Case cases[] = {
        {"all certain hom REF: theta 0", {{{1, 0, 0}}, {{1, 0, 0}}}, 0.0, 1.0},
        {"all certain hom ALT: theta 1", {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}}, 1.0, 1.0},
        {"certain calls of both alleles", {{{0, 1, 0}}, {{0, 0, 1}}, {{1, 0, 0}}}, 0.5, 1.0},
        // Haploid samples count with the triples written for them: a
        // certain call is a homozygote of two alleles.
        {"haploid certain calls beside a diploid", {{{0, 0, 1}}, {{1, 0, 0}}, {{0, 1, 0}}}, 0.5, 1.0},
        {"one uncertain sample", {{{0.2f, 0.5f, 0.3f}}}, 0.55, 1 - 0.49 / 0.495},
        {"an uncertain sample beside a certain one", {{{0, 1, 0}}, {{0.00901f, 0.09009f, 0.9009f}}},
         2.89189 / 4, 0.8571495},
        // 0.333 each, as written for a missing likelihood, is taken as it
        // stands: e = 0.999.
        {"a uniform triple", {{{0.333f, 0.333f, 0.333f}}, {{0, 0, 1}}, {{1, 0, 0}}}, 2.999 / 6, 0.5553340},
        // Every sample 0.5 hom REF, 0.5 hom ALT: 1 - 3 / 1.5 = -1.
        {"spread wider than the frequency allows: held at 0", {{{0.5f, 0, 0.5f}}, {{0.5f, 0, 0.5f}}, {{0.5f, 0, 0.5f}}},
         0.5, 0.0},
        // Five-decimal values that sum to more than one: 1.00003.
        {"probabilities summing past one: held at 1", {{{0, 0.00001f, 1}}, {{1, 0, 0}}}, 2.00001 / 4, 1.0},
    };
    for (const Case& c : cases) {
        dosage_summary d;
        for (const Triple& t : c.samples) d.add(t.p);
        EXPECT_EQ(d.samples(), c.samples.size()) << c.what;
        EXPECT_NEAR(d.alleleFrequency(), c.af, 1e-6) << c.what;
        EXPECT_NEAR(d.info(), c.info, 1e-6) << c.what;
        // The same through the values of a VCF record.
        std::vector<float> gp, ds(c.samples.size(), -1);
        for (const Triple& t : c.samples) gp.insert(gp.end(), t.p, t.p + 3);
        const site_dosages record = siteDosages(gp.data(), c.samples.size(), ds.data());
        EXPECT_EQ(record.af, (float)d.alleleFrequency()) << c.what;
        EXPECT_EQ(record.info, (float)d.info()) << c.what;
        for (std::size_t i = 0; i < ds.size(); i++) EXPECT_EQ(ds[i], altDosage(c.samples[i].p)) << c.what;
    }
    // No samples: nothing to average, and no spread.
    dosage_summary none;
    EXPECT_EQ(none.alleleFrequency(), 0.0);
    EXPECT_EQ(none.info(), 1.0);
}

TEST(DosageSummary, AltDosageOfTheWrittenTriple) {
    const float uncertain[3] = {0.2f, 0.5f, 0.3f}, uniform[3] = {0.333f, 0.333f, 0.333f}, alt[3] = {0, 0, 1};
    EXPECT_FLOAT_EQ(altDosage(uncertain), 1.1f);
    EXPECT_FLOAT_EQ(altDosage(uniform), 0.999f);
    EXPECT_EQ(altDosage(alt), 2.0f);
}

TEST(AltAlleleCount, CountsOnlyTheSamplesBits) {
    // 33 samples take 66 bits: the second word's bits past the second are
    // not alleles, whatever they hold.
    const std::uint64_t two[2] = {0xF0F0F0F0F0F0F0F1ULL, ~0ULL};
    EXPECT_EQ(altAlleleCount(two, 33), 33 + 2);
    EXPECT_EQ(altAlleleCount(two, 32), 33);
    const std::uint64_t one[1] = {0b1011};
    EXPECT_EQ(altAlleleCount(one, 2), 3);
    EXPECT_EQ(altAlleleCount(one, 1), 2);
    EXPECT_EQ(altAlleleCount(one, 0), 0);
}

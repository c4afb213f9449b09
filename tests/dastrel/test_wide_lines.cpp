#include <string>
#include <vector>

#include "dastrel_fixture.h"
#include "io/streams.h"
#include "io/temporary_output.h"

namespace {

// A study of 50,000 samples: every chunk line has 100,005 fields. The alleles
// follow a pattern that differs from sample to sample, so a field read into
// the wrong bit, or a row cut short, shows in the output.
const int kSamples = 50000;

int allele(int site, int j) { return ((j * 7 + site * 3) / 5 + j / 64) % 2; }

}  // namespace

TEST_F(Dastrel, LinesOfOneHundredThousandFieldsAreReadAndWrittenWhole) {
    std::string map = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int i = 0; i < kSamples; i++) map += "\tS" + std::to_string(i);
    map += "\n";
    std::string chunkText;
    const char* alleles[3][2] = {{"A", "C"}, {"G", "T"}, {"C", "A"}};
    for (int s = 0; s < 3; s++) {
        const std::string pos = std::to_string(100 * (s + 1));
        map += "20\t" + pos + "\trs" + pos + "\t" + alleles[s][0] + "\t" + alleles[s][1] + "\t.\tPASS\t.\tGT";
        for (int i = 0; i < kSamples; i++) map += "\t0|1";
        map += "\n";
        chunkText += "20 rs" + pos + " " + pos + " " + alleles[s][0] + " " + alleles[s][1];
        for (int j = 0; j < 2 * kSamples; j++) chunkText += allele(s, j) ? " 1" : " 0";
        chunkText += "\n";
    }
    const std::string mapFile = put("map.vcf", map), chunkFile = put("c.hap", chunkText);

    dastrel_program P;
    program_run D{P, mapFile, threads};
    printed([&] {
        EXPECT_FALSE(D.readSites());
        EXPECT_FALSE(D.readChunks({chunkFile}));
        EXPECT_FALSE(D.join());
        EXPECT_FALSE(writeHaplotypes(P, D, path("o.hap.gz"), path("o.sample")));
    });
    ASSERT_FALSE(temporary_output::commitAll());
    ASSERT_EQ(D.samples.size(), (std::size_t)kSamples);
    EXPECT_EQ(D.samples.back(), "S" + std::to_string(kSamples - 1));

    // One chunk: no switch, so every sample's two alleles are exchanged.
    ifile hap(path("o.hap.gz"));
    std::string line;
    for (int s = 0; s < 3; s++) {
        ASSERT_TRUE(std::getline(hap, line)) << s;
        const std::string pos = std::to_string(100 * (s + 1));
        std::string want = "20 rs" + pos + " " + pos + " " + alleles[s][0] + " " + alleles[s][1];
        for (int i = 0; i < kSamples; i++) {
            want += allele(s, 2 * i + 1) ? " 1" : " 0";
            want += allele(s, 2 * i) ? " 1" : " 0";
        }
        // Not EXPECT_EQ: a failure would print two lines of 200,000 characters.
        EXPECT_TRUE(line == want) << "site " << s << ", line of " << line.size() << " characters";
    }
    EXPECT_FALSE(std::getline(hap, line));
    EXPECT_FALSE(hap.damaged());

    ifile sample(path("o.sample"));
    std::string last;
    int lines = 0;
    for (; std::getline(sample, line); lines++) last = line;
    EXPECT_EQ(lines, kSamples + 2);
    EXPECT_EQ(last, "S49999 S49999 0");
}

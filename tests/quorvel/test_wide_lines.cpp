#include <string>
#include <vector>

#include "quorvel_fixture.h"
#include "io/temporary_output.h"

namespace {

// A study of 50,000 samples, so that VCF lines have 50,009 fields and the
// genotype lines 150,005; per sample the genotype and the posteriors vary,
// so an entry taken from the wrong column shows.
const int kSamples = 50000;

int first(int site, int i) { return (i * 5 + site) % 3 == 0; }
int second(int site, int i) { return (i / 3 + site) % 2; }
// Sample i reaches the threshold on a genotype when i % 4 < 3; the genotype
// is i % 4 (0, 1 or 2), else it is read from the likelihoods.
std::string posteriors(int i) {
    switch (i % 4) {
        case 0: return "1,0,0";
        case 1: return "0,1,0";
        case 2: return "0,0,1";
        default: return "0.4,0.3,0.3";
    }
}

}  // namespace

TEST_F(Quorvel, LinesOfFiftyThousandSamplesAreReadAndWrittenWhole) {
    std::string header = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int i = 0; i < kSamples; i++) header += "\tS" + std::to_string(i);
    std::string like = header + "\n", chunk = header + "\n";
    for (int s = 0; s < 2; s++) {
        const std::string head = "20\t" + std::to_string(100 * (s + 1)) + "\trs" + std::to_string(s) + "\tA\tC\t.\tPASS\t.\t";
        like += head + "GT:GL";
        chunk += head + "GT:GP";
        for (int i = 0; i < kSamples; i++) {
            like += "\t0/1:0,0,0";
            chunk += std::string("\t") + char('0' + first(s, i)) + "|" + char('0' + second(s, i)) + ":" + posteriors(i);
        }
        like += "\n";
        chunk += "\n";
    }
    put("like.vcf", like);
    {
        ofile f(path("c.vcf.gz"));
        f << chunk;
    }
    ASSERT_FALSE(temporary_output::commitAll());

    quorvel_test_run D(path("like.vcf"), 0.995, threads);
    printed([&] {
        EXPECT_FALSE(D.readLikelihoods());
        EXPECT_FALSE(D.readChunk(path("c.vcf.gz")));
        EXPECT_FALSE(D.join());
        EXPECT_FALSE(D.writeHaplotypes(path("out")));
        EXPECT_FALSE(D.writeGenotypes(path("out")));
    });
    ASSERT_FALSE(temporary_output::commitAll());
    ASSERT_EQ(D.samples.size(), (std::size_t)kSamples);

    std::vector<std::string> hap = lines("out.hap.gz"), gen = lines("out.gen.gz");
    ASSERT_EQ(hap.size(), 2u);
    ASSERT_EQ(gen.size(), 2u);
    for (int s = 0; s < 2; s++) {
        const std::string head = "20 rs" + std::to_string(s) + " " + std::to_string(100 * (s + 1)) + " A C";
        std::string wantHap = head, wantGen = head;
        for (int i = 0; i < kSamples; i++) {
            wantHap += std::string(" ") + char('0' + first(s, i)) + " " + char('0' + second(s, i));
            static const char* fixed[] = {" 1 0 0", " 0 1 0", " 0 0 1"};
            wantGen += i % 4 < 3 ? fixed[i % 4] : " 0.33333 0.33333 0.33333";
        }
        // Not EXPECT_EQ: a failure would print lines of 100,000 characters.
        EXPECT_TRUE(hap[s] == wantHap) << "site " << s;
        EXPECT_TRUE(gen[s] == wantGen) << "site " << s;
    }
    EXPECT_EQ(lines("out.gen.sample").size(), (std::size_t)kSamples + 2);
}

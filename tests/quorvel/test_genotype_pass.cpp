#include <string>
#include <vector>

#include "quorvel_fixture.h"
#include "io/temporary_output.h"

namespace {

// One site (20 rs1 100 A G) and one sample S1: the likelihoods line and the
// chunk line are given by their FORMAT and sample columns.
class GenotypeWriter : public Quorvel {
protected:
    // Reads both files, joins and maps, and returns what was printed by the
    // genotype writer.
    std::string run(quorvel_test_run& D, bool haploid, const std::string& prefix) {
        printed([&] {
            EXPECT_FALSE(D.readLikelihoods());
            D.pass.haploid[0] = haploid;
            EXPECT_FALSE(D.readChunk(path("c.vcf")));
            EXPECT_FALSE(D.join());
        });
        const std::string out = printed([&] { EXPECT_FALSE(D.writeGenotypes(path(prefix))); });
        EXPECT_FALSE(temporary_output::commitAll());
        return out;
    }
    void files(const std::string& likeLine, const std::string& chunkLine) {
        const std::string header = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1";
        put("like.vcf", vcf({"##fileformat=VCFv4.2", header, likeLine}));
        put("c.vcf", vcf({header, chunkLine}));
    }
};

using GenotypeWriterDeathTest = GenotypeWriter;

}  // namespace

TEST_F(GenotypeWriter, CertainCallFromThePosteriorsOrProbabilitiesFromTheLikelihoods) {
    struct Case {
        double threshold;
        bool haploid;
        std::string like, chunk;  // FORMAT and sample column of each line
        std::string entry;
        bool fixed;
    } cases[] = {
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:0.001,0.998,0.001", " 0 1 0", true},
        {0.995, true, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:0.001,0.998,0.001", " 0.08333 0.83333 0.08333", false},
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 1|1:0.003,0.002,0.995", " 0 0 1", true},
        {0.995, true, "GT:GL 0/1:-1,0,-1", "GT:GP 0|0:0.995,0.002,0.003", " 1 0 0", true},
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|0:0.994,0.006,0", " 0.08333 0.83333 0.08333", false},
        // The highest genotype that reaches the threshold wins; a haploid
        // sample only skips the heterozygote.
        {0.3, false, "GT:GL 0/1:0,0,0", "GT:GP 0|1:0.4,0.35,0.25", " 0 1 0", true},
        {0.3, true, "GT:GL 0/1:0,0,0", "GT:GP 0|1:0.4,0.35,0.25", " 1 0 0", true},
        {0.3, false, "GT:GL 0/1:0,0,0", "GT:GP 0|1:0.35,0.1,0.55", " 0 0 1", true},
        // Missing likelihoods: the whole field ".", GL "." or GL absent.
        {0.995, false, "GT:GL .", "GT:GP 0|1:0.6,0.3,0.1", " 0.333 0.333 0.333", false},
        {0.995, false, "GT:GL .:.", "GT:GP 0|1:0.6,0.3,0.1", " 0.333 0.333 0.333", false},
        {0.995, false, "GT:GL 0/1:.", "GT:GP 0|1:0.6,0.3,0.1", " 0.333 0.333 0.333", false},
        {0.995, false, "GT:GL 0/1", "GT:GP 0|1:0.6,0.3,0.1", " 0.333 0.333 0.333", false},
        {0.995, false, "GT:GL .:0,0,0", "GT:GP 0|1:0.6,0.3,0.1", " 0.33333 0.33333 0.33333", false},
        // Likelihoods out of log10 scale, normalised.
        {0.995, false, "GT:GL 0/0:-0.30103,-0.60206,-0.60206", "GT:GP 0|1:0,0.5,0.5", " 0.50000 0.25000 0.25000",
         false},
        {0.995, false, "GT:GL 0/0:0,-1,-2", "GT:GP 0|1:0,0.5,0.5", " 0.90090 0.09009 0.00901", false},
        {0.995, false, "GT:GL 0/0:-1e0,+0,-1E0", "GT:GP 0|1:0,0.5,0.5", " 0.08333 0.83333 0.08333", false},
        {0.995, false, "GT:GL 0/0:-400,0,-400", "GT:GP 0|1:0,0.5,0.5", " 0.00000 1.00000 0.00000", false},
        // Where every 10^GL rounds to 0, or one overflows, the ratios of the
        // values themselves: never nan.
        {0.995, false, "GT:GL 0/0:-1000,-1001,-1002", "GT:GP 0|1:0,0.5,0.5", " 0.90090 0.09009 0.00901", false},
        {0.995, false, "GT:GL 0/0:-400,-400.30103,-1e300", "GT:GP 0|1:0,0.5,0.5", " 0.66667 0.33333 0.00000",
         false},
        {0.995, false, "GT:GL 0/0:400,400,0", "GT:GP 0|1:0,0.5,0.5", " 0.50000 0.50000 0.00000", false},
        // GL and GP found by their place among the FORMAT keys.
        {0.995, false, "GL:GT:GL -1,-1,0:1/1:0,0,0", "GT:DS:GP 0|1:1:0,1,0", " 0 1 0", true},
        {0.995, false, "GL:GT:GL -1,-1,0:1/1:0,0,0", "GT:DS:GP 0|1:1:0,0.9,0.1", " 0.08333 0.08333 0.83333", false},
        // Posteriors: "." or absent never reach the threshold, not even 0;
        // "." among three values reads as 0.
        {0.0, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:.", " 0.08333 0.83333 0.08333", false},
        {0.0, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1", " 0.08333 0.83333 0.08333", false},
        {0.0, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:.,.,.", " 0 0 1", true},
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:1.0e0,0,0", " 1 0 0", true},
        // Probabilities within the rounding of six decimals; "-0" is 0.
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:1.000001,0,-0.000001", " 1 0 0", true},
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0|1:-0,0.000,1.000", " 0 0 1", true},
        // Two posteriors, a haploid call's: the two homozygotes, never the
        // heterozygote, not even with a threshold of 0.
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 1:0.002,0.998", " 0 0 1", true},
        {0.995, true, "GT:GL 0/1:-1,0,-1", "GT:GP 0:0.996,0.004", " 1 0 0", true},
        {0.995, false, "GT:GL 0/1:-1,0,-1", "GT:GP 1:0.5,0.5", " 0.08333 0.83333 0.08333", false},
        {0.3, false, "GT:GL 0/1:-1,0,-1", "GT:GP 1:0.4,0.6", " 0 0 1", true},
        {0.0, false, "GT:GL 0/1:-1,0,-1", "GT:GP 0:0,0", " 0 0 1", true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(k) + ": " + c.like + " / " + c.chunk);
        files("20 100 rs1 A G . PASS . " + c.like, "20 100 rs1 A G . PASS . " + c.chunk);
        const std::string prefix = "o" + std::to_string(k++);
        quorvel_test_run D(path("like.vcf"), c.threshold, threads);
        const std::string out = run(D, c.haploid, prefix);
        EXPECT_EQ(lines(prefix + ".gen.gz"), std::vector<std::string>{"20 rs1 100 A G" + c.entry});
        EXPECT_EQ(lines(prefix + ".gen.sample"), (std::vector<std::string>{"ID_1 ID_2 missing", "0 0 0", "S1 S1 0"}));
        EXPECT_EQ(out, "Writing samples in [" + path(prefix + ".gen.sample") + "]\nWriting genotypes in [" +
                           path(prefix + ".gen.gz") + "]\n" +
                           (c.fixed ? "\r  * #fixd = 1 (100.00%)\n  * #miss = 0 (0.00%)\n"
                                    : "\r  * #fixd = 0 (0.00%)\n  * #miss = 1 (100.00%)\n"));
    }
}

TEST_F(GenotypeWriterDeathTest, ALineItCannotReadNamesFileSiteAndWhatIsWrongAndRemovesTheGenotypeFiles) {
    const std::string like = path("like.vcf"), chunk = path("c.vcf");
    const std::string changed = ": was the file changed while the run read it?";
    const std::string goodLike = "20 100 rs1 A G . PASS . GT:GL 0/1:0,0,0";
    const std::string goodChunk = "20 100 rs1 A G . PASS . GT:GP 0|1:0,1,0";
    const std::string likeSite = "Likelihoods VCF [" + like + "]: its line of the site at position 100 ";
    const std::string chunkSite = "Chunk [" + chunk + "]: its line of the site at position 100 ";
    // The first reading takes the good lines; the genotype pass then meets
    // these (a file changed in between, or values only it reads).
    struct Case {
        std::string likeLine, chunkLine, message;
    } cases[] = {
        {"20 100 rs1 A G . PASS . GT:DS 0/1:1", goodChunk, likeSite + "has no GL field in FORMAT [GT:DS]" + changed},
        {goodLike, "20 100 rs1 A G . PASS . GT:DS 0|1:1", chunkSite + "has no GP field in FORMAT [GT:DS]" + changed},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0,1,0 0|0:1,0,0",
         chunkSite + "has 11 fields, that of the likelihoods VCF [" + like + "] 10" + changed},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:0,0,0 0/1:0,0,0", "20 100 rs1 A G . PASS . GT:GP 0|1:0,1,0 0|0:1,0,0",
         likeSite + "has 2 sample columns, 1 expected" + changed},
        // A position that is no number (the line found by the digits it
        // begins with).
        {goodLike, "20 100x rs1 A G . PASS . GT:GP 0|1:0,1,0",
         chunkSite + "names POS, REF and ALT as [100x A G], the likelihoods VCF [" + like + "] as [100 A G]" + changed},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.9", chunkSite + "has a GP of 1 values, [0.9]: 3 expected (2 for a haploid call)"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.9,abc", chunkSite + "has a GP value that is not a number, [abc] in [0.9,abc]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:a,b,c", chunkSite + "has a GP value that is not a number, [a] in [a,b,c]"},
        // Values that are no probabilities, the quick readings' forms too.
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:inf,0,0",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [inf] in [inf,0,0]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:-0.5,0.5,1",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [-0.5] in [-0.5,0.5,1]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,1.5,0",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [1.5] in [0.1,1.5,0]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.000,0.000,1.001\t",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [1.001] in [0.000,0.000,1.001]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:1e308,0,0",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [1e308] in [1e308,0,0]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:1.0000011,0,0",
         chunkSite + "has a GP value that is not a probability from 0 to 1, [1.0000011] in [1.0000011,0,0]"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:nan,0,0",
         chunkSite + "has a GP value that is not a number, [nan] in [nan,0,0]"},
        // Five values, and two for a call that is not haploid.
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.001,0.998,0.001,0.000,0.000\t",
         chunkSite + "has a GP of 5 values, [0.001,0.998,0.001,0.000,0.000]: 3 expected (2 for a haploid call)"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1,0",
         chunkSite + "has a GP of 4 values, [0.1,0.8,0.1,0]: 3 expected (2 for a haploid call)"},
        {goodLike, "20 100 rs1 A G . PASS . GT:GP 0|1:0.2,0.8",
         chunkSite + "has a GP of 2 values, [0.2,0.8]: 3 expected (2 for a haploid call)"},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:0,0", "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1",
         likeSite + "has a GL of 2 values, [0,0]: 3 expected"},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:-1,0x1,-1", "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1",
         likeSite + "has a GL value that is not a number, [0x1] in [-1,0x1,-1]"},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:inf,0,-1", "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1",
         likeSite + "has a GL value that is not a finite number, [inf] in [inf,0,-1]"},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:0,-inf,-1", "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1",
         likeSite + "has a GL value that is not a finite number, [-inf] in [0,-inf,-1]"},
        {"20 100 rs1 A G . PASS . GT:GL 0/1:0,-1,-2,-3", "20 100 rs1 A G . PASS . GT:GP 0|1:0.1,0.8,0.1",
         likeSite + "has a GL of 4 values, [0,-1,-2,-3]: 3 expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        files(goodLike, goodChunk);
        quorvel_test_run D(like, 0.995, threads);
        printed([&] {
            EXPECT_FALSE(D.readLikelihoods());
            EXPECT_FALSE(D.readChunk(chunk));
            EXPECT_FALSE(D.join());
        });
        files(c.likeLine, c.chunkLine);
        EXPECT_EXIT(
            {
                stdoutToStderr();
                endOnFault(D.writeGenotypes(path("o")));
            },
            ::testing::ExitedWithCode(1),
            ::testing::Matcher<const std::string&>("Writing samples in [" + path("o.gen.sample") + "]\nWriting genotypes in [" +
                             path("o.gen.gz") + "]\n" + c.message + "\n"));
        // The sample file, complete, goes with the rest.
        EXPECT_FALSE(exists("o.gen.gz"));
        EXPECT_FALSE(exists("o.gen.sample"));
    }
}

TEST_F(GenotypeWriter, TheVcfKeepsTheChunksPosteriorsAndDosageAndComputesAMissingDosage) {
    // The chunk's sample column, and the VCF's FORMAT and sample column for
    // it, whatever the threshold: GP as the chunk has it, its own DS kept,
    // DS from GP where it has none.
    struct Case {
        std::string chunk, written;
    } cases[] = {
        {"GT:GP 0|1:0.001,0.998,0.001", "GT:GP:DS\t0|1:0.001,0.998,0.001:1"},
        {"GT:GP 0|1:0.1,0.6,0.3", "GT:GP:DS\t0|1:0.1,0.6,0.3:1.2"},
        {"GT:DS:GP 1|1:1.9:0,0.1,0.9", "GT:DS:GP\t1|1:1.9:0,0.1,0.9"},
        // A haploid call stays one; its dosage from the two homozygotes.
        {"GT:GP 1:0.002,0.998", "GT:GP:DS\t1:0.002,0.998:1.996"},
        // A GP missing in any form leaves DS missing.
        {"GT:GP 0|1:.", "GT:GP:DS\t0|1:.:."},
        {"GT:GP 0|1", "GT:GP:DS\t0|1:.:."},
        {"GT:GP 0|1:.,.,.", "GT:GP:DS\t0|1:.,.,.:."},
        {"GT:GP 0|1:0.5,.,0.5", "GT:GP:DS\t0|1:0.5,.,0.5:."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        files("20 100 rs1 A G . PASS . GT:GL 0/1:-1,0,-1", "20 100 rs1 A G . PASS . " + c.chunk);
        const std::string prefix = "v" + std::to_string(k++);
        quorvel_test_run D(path("like.vcf"), 0.5, threads);
        printed([&] {
            EXPECT_FALSE(D.readLikelihoods());
            EXPECT_FALSE(D.readChunk(path("c.vcf")));
            EXPECT_FALSE(D.join());
        });
        printed([&] { EXPECT_FALSE(D.writeVcf(path(prefix + ".vcf"))); });
        ASSERT_FALSE(temporary_output::commitAll());
        const std::vector<std::string> v = lines(prefix + ".vcf");
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back().substr(v.back().find("\tGT") + 1), c.written);
    }
}

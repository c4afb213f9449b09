
/*
 * Feeds small VCF files and name lists to the readers of the likelihoods file and of the haploid
 * samples, then checks both the printed progress text and the state left in the run object. Kept
 * sites are copied into plain records, so a whole catalogue compares in one expectation. Where the
 * haploid list is tested, the likelihoods are read first, since its lines are matched against the
 * sample names found there. Faulty input runs in a child process that must end with status 1 and
 * exactly the expected text.
 */
#include <memory>
#include <string>
#include <vector>

#include "quorvel_fixture.h"

namespace {


// A plain copy of one catalogue entry. The run keeps its sites behind index-based accessors, so
// expected values are easier to write and compare in this form.
struct Site {
    std::string chr;  // as the outputs write it
    std::string id;
    int pos;
    std::string a0, a1;
};

// Walks the catalogue by index, so the order of the result is the catalogue's own and a comparison
// also checks that sites were not sorted. The chromosome is held as a code per site and turned
// back into text through chroms.
std::vector<Site> sites(const quorvel_test_run& D) {
    std::vector<Site> v;
    for (int s = 0; s < D.sites.size(); s++)
        v.push_back({D.sites.chroms.text(D.sites.chr(s)), D.sites.id(s), D.sites.pos(s), D.sites.a0(s), D.sites.a1(s)});
    return v;
}

// Compares all five fields. Comparing two vectors of sites calls this for each pair of elements,
// so a field left out here would no longer be tested.
bool operator==(const Site& a, const Site& b) {
    return a.chr == b.chr && a.id == b.id && a.pos == b.pos && a.a0 == b.a0 && a.a1 == b.a1;
}

// Lets GoogleTest print a site readably when an expectation fails, instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const Site& s) {
    return o << s.chr << " " << s.id << " " << s.pos << " " << s.a0 << " " << s.a1;
}

using LikelihoodsReader = Quorvel;
using LikelihoodsReaderDeathTest = Quorvel;

}  // namespace

// Of twelve non-empty lines after the header, five are dropped: ALT "C,G", ".", "0", ",,," and
// "T,G". The last of these has POS "abc", which does no harm because the line is no site.
// Positions run 300, 200, 250, 100, so a reader that sorted or demanded order would fail.
TEST_F(LikelihoodsReader, KeepsBiallelicSitesInFileOrderAndTheHeaderSamples) {
    const std::string like = put("like.vcf", vcf({
                                                     "##fileformat=VCFv4.2",
                                                     "#chrom lower case is meta-information S9",
                                                     "#CHROMOSOME POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2",
                                                     "20 300 rs3 A G . PASS . GT:GL 0/1:0,0,0 0/0:0,0,0",
                                                     "20 310 rs31 A C,G . PASS . GT:GL . .",
                                                     "20 320 rs32 A . . PASS . GT:GL . .",
                                                     "20 330 rs33 A 0 . PASS . GT:GL . .",
                                                     "20 340 rs34 A ,,, . PASS . GT:GL . .",
                                                     "20 200 rs2 T <DEL> . PASS . GT:GL . .",
                                                     "20 250 rsX C * . PASS . GT:GL . .",
                                                     "20 100 rs1 A G . PASS . GL . .",
                                                     "20 100 rs1b A G . PASS . GT:GL . .",
                                                     "20 100 rs1c A T, . PASS . DS:GL . 0,0,0",
                                                     "",
                                                     "20 abc rs0 A T,G . PASS . GL . .",
                                                     "20 00400 rs4 A T . PASS . GL . .",
                                                 }));
    quorvel_test_run D(like, 0.995, threads);
    const std::string out = printed([&] { EXPECT_FALSE(D.readLikelihoods()); });

    // Two samples, although a line starting with "#chrom" ends in S9: the header is recognised by
    // upper-case "#CHROM", and "#CHROMOSOME" passes too.
    EXPECT_EQ(out, "Reading Likelihoods Map in [" + like + "]\n  * #inds = 2\n\r  * #sites = 7\n");
    EXPECT_EQ(D.siteFile, like);
    EXPECT_EQ(D.samples, (std::vector<std::string>{"S1", "S2"}));
    // The haploid flags are sized here, one per sample and all false, before any haploid list is
    // read.
    EXPECT_EQ(D.pass.haploid, std::vector<bool>(2, false));
    // POS read as the number its digits spell, only on site lines. An ALT
    // of "T," is one allele and is kept as written.
    const std::vector<Site> want = {
        {"20", "rs3", 300, "A", "G"}, {"20", "rs2", 200, "T", "<DEL>"}, {"20", "rsX", 250, "C", "*"},
        {"20", "rs1", 100, "A", "G"}, {"20", "rs1b", 100, "A", "G"},       {"20", "rs1c", 100, "A", "T,"},
        {"20", "rs4", 400, "A", "T"},
    };
    EXPECT_EQ(sites(D), want);
    // A chunk_id of -1 means that no chunk has been mapped to the site yet.
    for (int i = 0; i < D.sites.size(); i++) {
        EXPECT_EQ(D.sites.chunk_id(i), -1);
    }
    // rs1 and rs1b share position 100 and alleles A/G. Both stay in the catalogue, but a lookup
    // returns the first of them.
    EXPECT_EQ(D.sites.id(D.sites.find(100, sutils::spanOf("A"), sutils::spanOf("G"))), "rs1");
    EXPECT_EQ(D.chunks.size(), 0u);
}

// The file has 2499 data lines, so the counter shows 1000 and 2000 and is then overwritten, by a
// carriage return, with the final number of sites.
TEST_F(LikelihoodsReader, CounterShowsEveryThousandLinesRead) {
    // No column follows FORMAT, so there are 0 samples and data lines that end after GL have the
    // right number of columns.
    std::string text = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n";
    // Odd positions get one ALT allele and are sites; even ones get "C,G" and are dropped. That
    // leaves 1, 3, ..., 2499, which is 1250 sites. The cut into two gzip members below, at
    // character 777, falls inside the line of position 34, so a line must be joined across
    // members.
    for (int l = 1; l < 2500; l++)
        text += "20\t" + std::to_string(l) + "\t.\tA\t" + (l % 2 ? "C" : "C,G") + "\t.\t.\t.\tGL\n";
    // Two gzip members, as block-compressed files are built.
    const std::string like = put("like.vcf.gz", gzipOf(text.substr(0, 777)) + gzipOf(text.substr(777)));
    quorvel_test_run D(like, 0.995, threads);
    const std::string out = printed([&] { EXPECT_FALSE(D.readLikelihoods()); });
    EXPECT_EQ(out, "Reading Likelihoods Map in [" + like + "]\n  * #inds = 0\n\r1000\r2000\r  * #sites = 1250\n");
    ASSERT_EQ(D.sites.size(), 1250);
    EXPECT_EQ(D.sites.pos(0), 1);
    EXPECT_EQ(D.sites.pos(1249), 2499);
}

TEST_F(LikelihoodsReader, HaploidListFlagsTheFirstSampleOfEachMatchingLine) {
    // A header alone is enough, as the list is matched with sample names. S2 stands twice, at
    // indexes 1 and 3, to show which of the two gets the flag.
    const std::string like = put("like.vcf", vcf({"#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2 S3 S2"}));
    struct Case {
        std::string name, text;
        std::vector<bool> males;
        int count;
    } cases[] = {
        {"h1.txt", "S2\nS9\n", {false, true, false, false}, 1},
        // Lines are counted, not samples; only the first S2 can be flagged.
        {"h2.txt", "S2\nS2\n", {false, true, false, false}, 2},
        {"h3.txt", "S3\nS1", {true, false, true, false}, 2},
        // Names are taken whole: a carriage return or a blank is part of them.
        {"h4.txt", "S1\r\nS3 \n s2\ns1\n", {false, false, false, false}, 0},
        {"h5.txt", "", {false, false, false, false}, 0},
        {"h6.txt.gz", gzipOf("S3\n"), {false, false, true, false}, 1},
        {"h7.txt.gz", "", {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        // A new run for each list, so that flags set by an earlier case cannot hide a missing one.
        quorvel_test_run D(like, 0.995, threads);
        printed([&] { EXPECT_FALSE(D.readLikelihoods()); });
        const std::string list = put(c.name, c.text);
        ::testing::internal::CaptureStderr();
        // Standard output and standard error are captured apart: the count of males belongs on
        // standard error, and nothing may appear on the other.
        const std::string out = printed([&] { EXPECT_FALSE(D.readHaploidSamples(list)); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "") << c.name;
        // The count is of list lines that match a sample, so h2.txt gives 2 with one flag set,
        // while the unknown S9 in h1.txt adds nothing.
        EXPECT_EQ(err, "  * #males=" + std::to_string(c.count) + "\n") << c.name;
        EXPECT_EQ(D.pass.haploid, c.males) << c.name;
        EXPECT_EQ(D.samples.size(), 4u);
    }
}

TEST_F(LikelihoodsReaderDeathTest, ASiteLineWithoutGlOrAColumnPerSampleEndsTheRun) {
    // What the genotype pass reads from every site line is checked while
    // the file is first read; lines that are no sites need none of it.
    struct Case {
        const char* line;
        std::string fault;  // after "Likelihoods VCF [FILE] line 5: "
    } cases[] = {
        {"20 200 r2 A G . PASS . GT:PL 0/0:0,10,20 0/1:5,0,5", "no GL field in FORMAT [GT:PL]"},
        {"20 200 r2 A G . PASS . GT:GLX 0/0:0,0,0 0/0:0,0,0", "no GL field in FORMAT [GT:GLX]"},
        {"20 200 r2 A G . PASS .", "no FORMAT column (8 fields): GL is needed for every sample"},
        {"20 200 r2 A G", "no FORMAT column (5 fields): GL is needed for every sample"},
        {"20 200 r2 A G . PASS . GL 0,0,0", "1 sample columns, 2 expected: its header names 2 samples"},
        {"20 200 r2 A G . PASS . GL 0,0,0 0,0,0 0,0,0", "3 sample columns, 2 expected: its header names 2 samples"},
        {"20 200 r2 A G . PASS . GL", "0 sample columns, 2 expected: its header names 2 samples"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string like = put("like" + std::to_string(k++) + ".vcf",
                                     vcf({"##fileformat=VCFv4.2", "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2",
                                          "20 100 r1 A G . PASS . GT:GL 0/0:0,0,0 0/0:0,0,0",
                                          "20 150 r15 A C,G . PASS . GT", c.line}));
        // EXPECT_EXIT matches standard error alone, so standard output is sent there first to have
        // the progress text checked as well. No "#sites" line is expected, because the run ends
        // before the reading is complete.
        EXPECT_EXIT(
            {
                stdoutToStderr();
                endOnFault(quorvel_test_run(like, 0.995, threads).readLikelihoods());
            },
            ::testing::ExitedWithCode(1),
            Exactly("Reading Likelihoods Map in [" + like + "]\n  * #inds = 2\nLikelihoods VCF [" + like +
                    "] line 5: " + c.fault + "\n"))
            << c.line;
    }
}

TEST_F(LikelihoodsReaderDeathTest, ASiteOfASecondChromosomeEndsTheRun) {
    // Only sites count: the multi-allelic and ALT "." lines of chrX do not.
    // Lines are counted from the file's first, header included.
    const std::string like = put("like.vcf", vcf({
                                                     "##fileformat=VCFv4.2",
                                                     "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1",
                                                     "chrX 50 r0 A C,G . PASS . GL 0,0,0",
                                                     "chr20 100 r1 A G . PASS . GL 0,0,0",
                                                     "chrX 150 r15 A . . PASS . GL 0,0,0",
                                                     "chr20 200 r2 A G . PASS . GL 0,0,0",
                                                     "chrX 3 r3 A G . PASS . GL 0,0,0",
                                                     "chr20 300 r4 A G . PASS . GL 0,0,0",
                                                 }));
    // The message gives the line of the first site of each chromosome: 4 for chr20, not 6, and 7
    // for chrX, not 3 or 5. The reader must therefore remember where its first site stood.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            endOnFault(quorvel_test_run(like, 0.995, threads).readLikelihoods());
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading Likelihoods Map in [" + like + "]\n  * #inds = 1\nLikelihoods file [" + like +
                "] holds more than one chromosome ([chr20] at line 4, [chrX] at line 7): join one chromosome per "
                "run\n"));
}

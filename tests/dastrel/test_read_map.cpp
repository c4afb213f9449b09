/*
 * Feeds small hand-written site maps to the reader and checks what it prints and the samples and
 * sites it leaves in a program_run. Tests of accepted maps call readSiteMap within printed, which
 * returns the captured text, and expect a false result, meaning no fault. Tests of refused maps go
 * through D.readSites in a death-test child, where endOnFault ends the process with code 1 and the
 * whole output is compared. Both suite names are aliases of one fixture, Dastrel.
 */
#include <string>
#include <vector>

#include "dastrel_fixture.h"
#include "io/streams.h"
#include "io/temporary_output.h"

using SiteMap = Dastrel;
using SiteMapDeathTest = Dastrel;

namespace {

struct Expected {
    const char* chr;  // as the outputs write it
    const char* id;
    int pos;
    const char* a0;
    const char* a1;
};

// The size check is an ASSERT so that the loop cannot index past the shorter list; a failure
// leaves this helper only, and the calling test goes on.
void expectSites(const program_run& D, const std::vector<Expected>& sites) {
    ASSERT_EQ(D.sites.size(), (int)sites.size());
    for (int k = 0; k < (int)sites.size(); k++) {
        EXPECT_EQ(D.sites.chroms.text(D.sites.chr(k)), sites[k].chr) << k;
        EXPECT_EQ(D.sites.id(k), sites[k].id) << k;
        EXPECT_EQ(D.sites.pos(k), sites[k].pos) << k;
        EXPECT_EQ(D.sites.a0(k), sites[k].a0) << k;
        EXPECT_EQ(D.sites.a1(k), sites[k].a1) << k;
        // A supplier of -1 means that no chunk row is tied to the site yet, the state in which
        // reading the map alone must leave it.
        EXPECT_EQ(D.sites.chunk_id(k), -1);
        EXPECT_EQ(D.sites.chunk_idx(k), -1);
    }
}

}  // namespace

TEST_F(SiteMap, KeepsBiallelicSitesAndHeaderSamples) {
    dastrel_program P;
    program_run D{P, "", threads};
    std::string out = printed([&] { EXPECT_FALSE(readSiteMap(D, siteMap)); });
    EXPECT_EQ(out, "Reading site map in [" + siteMap + "]\n  * #inds=2\n  * #sites=5\n");
    EXPECT_EQ(D.samples, (std::vector<std::string>{"S1", "S2"}));
    // Multi-allelic, ".", "0" and empty ALT lines give no site and leave no
    // gap in idx; POS is read as strtol reads it.
    expectSites(D, {{"20", "rs9", 900, "A", "G"},
                    {"20", "rs10a", 1000, "C", "T"},
                    {"20", "rs10b", 1000, "C", "G"},
                    {"20", "rs10c", 1000, "T", "C"},
                    {"20", ".", 1100, "G", "A"}});
    // Sites at one position are all kept, in file order.
    std::vector<int> order;
    // Returning false makes firstAt go on to the next site at 1000, so order gathers them all;
    // returning true would stop the walk. rs9 at 900 is site 0, hence 1, 2 and 3 for rs10a, rs10b
    // and rs10c.
    D.sites.firstAt(1000, [&](int s) {
        order.push_back(s);
        return false;
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(D.sites.find(900, sutils::spanOf("A"), sutils::spanOf("G")), 0);
}

TEST_F(SiteMap, CompressedMapReadsTheSame) {
    std::ifstream in(siteMap);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char* name : {"map.vcf.gz", "map.vcf.bz2"}) {
        {
            // This block ends f's life before commitAll, and only after the commit is the map
            // opened by its name.
            ofile f(path(name));
            f << text;
        }
        ASSERT_FALSE(temporary_output::commitAll());
        dastrel_program P;
    program_run D{P, "", threads};
        printed([&] { EXPECT_FALSE(readSiteMap(D, path(name))); });
        EXPECT_EQ(D.samples.size(), 2u) << name;
        EXPECT_EQ(D.sites.size(), 5) << name;
    }
}

TEST_F(SiteMap, EveryHeaderLineAddsItsSamples) {
    // 0100 must read as decimal 100, not octal 64, and 2147483647 is the largest position a 32-bit
    // int holds.
    put("two.vcf",
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\tB\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tC\n"
        "#CHR\tonly\n"
        "1\t5\tr1\tA\tG\n"
        "1\t0100\tr2\tA\tG\n"
        "1\t2147483647\tr3\tA\tG\n");
    dastrel_program P;
    program_run D{P, "", threads};
    std::string out = printed([&] { EXPECT_FALSE(readSiteMap(D, path("two.vcf"))); });
    // The two #CHROM lines add the names after their nine fixed columns. The two-field #CHR line
    // adds none but still prints the running total, which gives 2, 3, 3.
    EXPECT_EQ(out, "Reading site map in [" + path("two.vcf") + "]\n  * #inds=2\n  * #inds=3\n  * #inds=3\n  * #sites=3\n");
    EXPECT_EQ(D.samples, (std::vector<std::string>{"A", "B", "C"}));
    // Leading zeros spell the same number.
    expectSites(D, {{"1", "r1", 5, "A", "G"}, {"1", "r2", 100, "A", "G"}, {"1", "r3", 2147483647, "A", "G"}});
    EXPECT_EQ(D.sites.chroms.size(), 1);
}

TEST_F(SiteMap, WithoutHeaderThereAreNoSamples) {
    put("bare.vcf", "##meta\n20\t100\trs1\tA\tG\n");
    dastrel_program P;
    program_run D{P, "", threads};
    std::string out = printed([&] { EXPECT_FALSE(readSiteMap(D, path("bare.vcf"))); });
    EXPECT_EQ(out, "Reading site map in [" + path("bare.vcf") + "]\n  * #sites=1\n");
    EXPECT_TRUE(D.samples.empty());
}

TEST_F(SiteMapDeathTest, UnreadableOrMalformedMapEndsTheRun) {
    const std::string missing = path("missing.vcf");
    // EXPECT_EXIT matches the child's stderr alone, so stdout is sent there too; otherwise the
    // progress line would escape the comparison.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            dastrel_program P;
            program_run D(P, missing, threads);
            endOnFault(D.readSites());
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading site map in [" + missing + "]\nCannot open file [" + missing + "]\n"));
    // Line numbers count every line, the header and the skipped ones too.
    const std::string bad = put("bad.vcf",
                                "##meta\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                                "20\t100\trs1\tA\tG\n\n20\t200\trs2\tC\n20\t300\trs3\tA\tG\n");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            dastrel_program P;
            program_run D(P, bad, threads);
            endOnFault(D.readSites());
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading site map in [" + bad + "]\n  * #inds=1\nMalformed line 5 in [" + bad +
                "]: 4 fields, at least 5 expected\n"));
    const std::string one = put("one.vcf", "20\n");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            dastrel_program P;
            program_run D(P, one, threads);
            endOnFault(D.readSites());
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading site map in [" + one + "]\nMalformed line 1 in [" + one + "]: 1 fields, at least 5 expected\n"));
}

TEST_F(SiteMapDeathTest, ASiteOfASecondChromosomeEndsTheRun) {
    // Only sites count: the multi-allelic and ALT "." lines of chr2 do not.
    // Lines are counted from the file's first, header included.
    const std::string two = put("two.vcf",
                                "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                                "chr2\t50\tr0\tA\tC,G\n"
                                "chr1\t100\tr1\tA\tG\n"
                                "chr2\t150\tr15\tA\t.\n"
                                "chr1\t200\tr2\tA\tG\n"
                                "chr2\t3\tr3\tA\tG\n"
                                "chr1\t300\tr4\tA\tG\n");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            dastrel_program P;
            program_run D(P, two, threads);
            endOnFault(D.readSites());
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading site map in [" + two + "]\n  * #inds=1\nSite map [" + two +
                "] holds more than one chromosome ([chr1] at line 4, [chr2] at line 7): join one chromosome per "
                "run\n"));
}

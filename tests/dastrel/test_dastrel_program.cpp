/*
 * Tests both ends of a run: reading the site map into D.sites and D.samples, and writing the
 * joined haplotypes with their sample file. The reading tests compare the stored sites and the
 * exact printed text. The writing tests skip the reading and fill a run by hand, with samples,
 * chunks of bits and the chunk row that supplies each site, then compare the files byte for byte.
 * Written files are read back only after commitAll(). Faults that end a run are tried in child
 * processes.
 */
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dastrel_fixture.h"
#include "io/streams.h"
#include "io/temporary_output.h"

using SiteMap = Dastrel;
using SiteMapDeathTest = Dastrel;
using Writer = Dastrel;
using WriterDeathTest = Dastrel;

namespace {

// One row of the site table as a test expects it; the rows stand in the order of the site indices,
// so row k is compared with site k.
struct Expected {
    const char* chr;  // as the outputs write it
    const char* id;
    int pos;
    const char* a0;
    const char* a1;
};

void expectSites(const program_run& D, const std::vector<Expected>& sites) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loop
    // from indexing past the shorter of the two tables.
    ASSERT_EQ(D.sites.size(), (int)sites.size());
    for (int k = 0; k < (int)sites.size(); k++) {
        EXPECT_EQ(D.sites.chroms.text(D.sites.chr(k)), sites[k].chr) << k;
        EXPECT_EQ(D.sites.id(k), sites[k].id) << k;
        EXPECT_EQ(D.sites.pos(k), sites[k].pos) << k;
        EXPECT_EQ(D.sites.a0(k), sites[k].a0) << k;
        EXPECT_EQ(D.sites.a1(k), sites[k].a1) << k;
        // Reading the map gives a site no supplier: chunk and row stay at -1 until a chunk
        // provides the site.
        EXPECT_EQ(D.sites.chunk_id(k), -1);
        EXPECT_EQ(D.sites.chunk_idx(k), -1);
    }
}

}  // namespace

TEST_F(SiteMap, KeepsBiallelicSitesAndHeaderSamples) {
    dastrel_program P;
    // The empty file name is only a placeholder here, since readSiteMap() sets D.siteFile before
    // it reads.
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
    // Returning false asks for the next site at the position, so the callback sees all three at
    // 1000; the indices start at 1 because rs9 at 900 is site 0.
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
            // The inner block ends the stream's life before commitAll(), so the compressed file is
            // complete and has its final name when the map is read from it.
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
    // Each header line prints the running total, not its own count: 2, then 2 + 1 = 3, then 3
    // again, because the short "#CHR" line has no sample columns to add.
    EXPECT_EQ(out, "Reading site map in [" + path("two.vcf") + "]\n  * #inds=2\n  * #inds=3\n  * #inds=3\n  * #sites=3\n");
    // The largest position used here, 2147483647, is the highest value a 32-bit int holds, so r3
    // checks the upper end of the range.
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
    // The "##meta" line is no header line: it adds no samples and prints no "#inds" count.
    EXPECT_EQ(out, "Reading site map in [" + path("bare.vcf") + "]\n  * #sites=1\n");
    EXPECT_TRUE(D.samples.empty());
}

TEST_F(SiteMapDeathTest, UnreadableOrMalformedMapEndsTheRun) {
    const std::string missing = path("missing.vcf");
    // EXPECT_EXIT compares only what the child writes to stderr, so stdout is sent there first;
    // that way the progress lines and the fault message are checked together and in order.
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

namespace {

// A run's data built by hand: sites with their supplying chunk rows.
struct Built {
    // The order of the members matters: D is built from P and threads, so both have to be declared
    // before it.
    const futils::worker_threads threads;
    dastrel_program P;
    program_run D{P, "", threads};
    // The samples written in stored order, by name.
    void scaffold(const std::set<std::string>& names) {
        // One flag per sample, in the order of D.samples, so the samples have to be set before
        // this is called. A name that is no sample, such as "nobody", leaves no trace.
        D.storedOrder.clear();
        for (const std::string& s : D.samples) D.storedOrder.push_back(names.count(s) > 0);
    }
    // sites: chr, id, pos, a0, a1 and the (chunk, row) that supplies them.
    void addSite(const char* chr, const char* id, int pos, const char* a0, const char* a1, int c, int r) {
        EXPECT_FALSE(D.sites.add(D.sites.chroms.find(chr), id, pos, a0, a1));
        // The site just added is the last one, so its index is the new size less one.
        const int s = D.sites.size() - 1;
        // A negative chunk number leaves the site without a supplier, as it is after reading a map
        // that no chunk covers.
        if (c >= 0) D.sites.setSupplier(s, c, r);
    }
    // A chunk of rows given as '0'/'1' text and its exchanged flags.
    void addChunk(const std::vector<std::string>& rows, const std::vector<bool>& switches) {
        chunk* c = new chunk((int)switches.size(), "c.hap");
        // Each sample takes two bits, for its first and second haplotype, so the number of flags
        // in switches fixes the width; it has to be set before the first row is pushed.
        c->memoryRows.setWidth(2 * (int)switches.size());
        for (std::size_t r = 0; r < rows.size(); r++) {
            // The row's own number is only a filler for the site index. Which site a row supplies
            // is set by addSite(), and the two need not agree.
            c->rowSites.push_back((int)r);
            c->memoryRows.push();
            // Only the ones are set, which relies on a newly pushed row being all zeros.
            for (std::size_t b = 0; b < rows[r].size(); b++)
                if (rows[r][b] == '1') c->memoryRows.set(r, (int)b);
        }
        c->exchanged = switches;
        D.chunks.push_back(c);
    }
};

}  // namespace

TEST_F(Writer, AlleleOrderFollowsSwitchBitAndScaffold) {
    // The four samples cover the four cases for chunk 0: S1 is switched, S2 switched and
    // scaffolded, S3 neither, S4 scaffolded only. So rs1 gives 0 1, 0 1, 1 0, 0 1; S2 shows that
    // the two flags do not cancel each other.
    Built b;
    b.D.samples = {"S1", "S2", "S3", "S4"};
    b.scaffold({"S2", "S4", "nobody"});
    // Every sample stores 0 then 1. Chunk 0: S1 and S2 switched; chunk 1:
    // none switched.
    b.addChunk({"01010101"}, {true, true, false, false});
    // In the second row both haplotypes of a sample are alike, so rs3 reads the same in either
    // order. The first row, used by rs4, shows that with no switches S1 is exchanged and only S2
    // and S4 keep the stored order.
    b.addChunk({"01010101", "11001100"}, {false, false, false, false});
    b.addSite("20", "rs1", 1000, "A", "G", 0, 0);
    b.addSite("0", ".", 1100, "C", "T", -1, -1);  // supplied by no chunk: not written
    b.addSite("chrX", "rs3", 1200, "AT", "A", 1, 1);
    b.addSite("20", "rs4", 1300, "G", "C", 1, 0);
    std::string out = printed([&] { EXPECT_FALSE(writeHaplotypes(b.P, b.D, path("o.hap"), path("o.sample"))); });
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(out, "Writing samples in [" + path("o.sample") + "]\nWriting haplotypes in [" + path("o.hap") + "]\n");
    EXPECT_EQ(get("o.sample"), "ID_1 ID_2 missing\n0 0 0\nS1 S1 0\nS2 S2 0\nS3 S3 0\nS4 S4 0\n");
    // Switched or scaffolded: stored order; neither: exchanged.
    EXPECT_EQ(get("o.hap"),
              "20 rs1 1000 A G 0 1 0 1 1 0 0 1\n"
              "chrX rs3 1200 AT A 1 1 0 0 1 1 0 0\n"
              "20 rs4 1300 G C 1 0 0 1 1 0 0 1\n");
}

TEST_F(Writer, NoSamples) {
    Built b;
    // A chunk without samples still has its row, of width zero, and the site it supplies is still
    // written: the line ends right after the alleles, with no trailing space.
    b.addChunk({""}, {});
    b.addSite("1", "rs1", 5, "A", "G", 0, 0);
    printed([&] { EXPECT_FALSE(writeHaplotypes(b.P, b.D, path("o.hap.gz"), path("o.sample"))); });
    ASSERT_FALSE(temporary_output::commitAll());
    EXPECT_EQ(get("o.sample"), "ID_1 ID_2 missing\n0 0 0\n");
    ifile back(path("o.hap.gz"));
    std::string line, all;
    while (std::getline(back, line)) all += line + "\n";
    EXPECT_EQ(all, "1 rs1 5 A G\n");
}

TEST_F(Writer, ManySamplesAndSites) {
    // 45 samples (rows of two words) and enough sites that the file is
    // written in several blocks; the expected text is built bit by bit.
    const int n = 45, sites = 12000;
    // A fixed seed gives the same bits and switches on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    Built b;
    for (int i = 0; i < n; i++) b.D.samples.push_back("sample" + std::to_string(i));
    std::set<std::string> scaffolded;
    for (int i = 0; i < n; i += 3) scaffolded.insert(b.D.samples[i]);
    b.scaffold(scaffolded);
    std::vector<std::vector<std::string>> rows(2, std::vector<std::string>(sites / 2));
    std::vector<std::vector<bool>> switches(2, std::vector<bool>(n));
    for (int c = 0; c < 2; c++) {
        for (std::string& r : rows[c])
            for (int k = 0; k < 2 * n; k++) r += char('0' + rng() % 2);
        for (int i = 0; i < n; i++) switches[c][i] = rng() % 2;
        b.addChunk(rows[c], switches[c]);
    }
    std::string expected;
    for (int l = 0; l < sites; l++) {
        // The sites take their rows from the two chunks in turn: site 7 comes from chunk 1, row 3.
        // The writer therefore has to change chunk, and with it the switch flags, at every line.
        int c = l % 2, r = l / 2;
        b.addSite("20", ("rs" + std::to_string(l)).c_str(), 100 + l, "A", "G", c, r);
        expected += "20 rs" + std::to_string(l) + " " + std::to_string(100 + l) + " A G";
        for (int i = 0; i < n; i++) {
            char first = rows[c][r][2 * i], second = rows[c][r][2 * i + 1];
            // The test i % 3 == 0 has to match the step of the loop that filled scaffolded above.
            bool stored = switches[c][i] || i % 3 == 0;
            expected += std::string(" ") + (stored ? first : second) + " " + (stored ? second : first);
        }
        expected += "\n";
    }
    // Guards the size the test depends on: 90 haplotypes at two characters each make 180 per line,
    // or 2160000 over 12000 lines, already above 2 MiB (2097152) without the site columns.
    ASSERT_GT(expected.size(), 2u << 20);
    printed([&] { EXPECT_FALSE(writeHaplotypes(b.P, b.D, path("o.hap"), path("o.sample"))); });
    ASSERT_FALSE(temporary_output::commitAll());
    ifile back(path("o.hap"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), expected);
}

TEST_F(WriterDeathTest, AnOutputThatCannotBeWrittenEndsTheRun) {
    const std::string nodir = path("nodir/o.sample");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Built b;
            endOnFault(writeHaplotypes(b.P, b.D, path("o.hap"), nodir));
        },
        ::testing::ExitedWithCode(1), Exactly("Writing samples in [" + nodir + "]\nCannot write file [" + nodir + "]\n"));
    // The sample file is written first, so its failure ends the run before the haplotype file gets
    // its name.
    EXPECT_FALSE(std::filesystem::exists(path("o.hap")));
}

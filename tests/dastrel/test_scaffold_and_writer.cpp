/*
 * Tests the scaffold list reader and the haplotype writer. The writer tests use neither the input
 * readers nor the join: Built fills a program_run with samples, flags, chunks and sites by hand,
 * and writeHaplotypes turns them into a haplotype file and a sample file. The outputs are read
 * back only after temporary_output::commitAll has succeeded. What is checked above all is the
 * order of each sample's two alleles, which depends on the supplying chunk's exchanged flag and on
 * storedOrder.
 */
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dastrel_fixture.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "scaffold.h"

using Scaffold = Dastrel;
using ScaffoldDeathTest = Dastrel;
using Writer = Dastrel;
using WriterDeathTest = Dastrel;

TEST_F(Scaffold, EveryDistinctLineIsAnEntryAsItStands) {
    const std::string p = put("scaffold.txt", "S1\nS1\nS9\n\nS2 \nS2\r\n");
    const std::vector<std::string> samples = {"S1", "S2", "S2 ", "S2\r", "", "S3", "S1"};
    std::vector<char> storedOrder;
    std::string out = printed([&] { EXPECT_FALSE(readScaffold(p, samples, storedOrder)); });
    EXPECT_EQ(out, "Reading scaffolded samples in [" + p + "]\n  * #scaff=5\n");
    // Names are compared byte for byte: plain "S2" stays 0 because the list has it only with a
    // trailing space or carriage return, the empty name is matched by the empty line, and both S1
    // entries are flagged.
    EXPECT_EQ(storedOrder, (std::vector<char>{1, 0, 1, 1, 1, 0, 1}));
}

TEST_F(ScaffoldDeathTest, AMissingListEndsTheRun) {
    const std::string p = path("none.txt");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            std::vector<char> storedOrder;
            endOnFault(readScaffold(p, {"S1"}, storedOrder));
        },
        ::testing::ExitedWithCode(1), Exactly("Reading scaffolded samples in [" + p + "]\nCannot open file [" + p + "]\n"));
}

namespace {

// A run's data built by hand: sites with their supplying chunk rows.
struct Built {
    // Members are initialised in the order declared, so threads and P must stay above D, whose
    // constructor takes both.
    const futils::worker_threads threads;
    dastrel_program P;
    program_run D{P, "", threads};
    // The samples written in stored order, by name.
    void scaffold(const std::set<std::string>& names) {
        // The flags run parallel to D.samples, so the samples must be filled in first; a name that
        // no sample bears has no effect.
        D.storedOrder.clear();
        for (const std::string& s : D.samples) D.storedOrder.push_back(names.count(s) > 0);
    }
    // sites: chr, id, pos, a0, a1 and the (chunk, row) that supplies them.
    void addSite(const char* chr, const char* id, int pos, const char* a0, const char* a1, int c, int r) {
        EXPECT_FALSE(D.sites.add(D.sites.chroms.find(chr), id, pos, a0, a1));
        // The site just added is the last one. A negative c leaves it without a supplier.
        const int s = D.sites.size() - 1;
        if (c >= 0) D.sites.setSupplier(s, c, r);
    }
    // A chunk of rows given as '0'/'1' text and its exchanged flags.
    void addChunk(const std::vector<std::string>& rows, const std::vector<bool>& switches) {
        chunk* c = new chunk((int)switches.size(), "c.hap");
        // Each sample takes two bits, so the number of switches fixes the row width, and a row's
        // text must not be longer than that.
        c->memoryRows.setWidth(2 * (int)switches.size());
        for (std::size_t r = 0; r < rows.size(); r++) {
            // Row r is simply noted as site r, which need not be the site it supplies: below, row
            // 1 of chunk 1 supplies site 2.
            c->rowSites.push_back((int)r);
            c->memoryRows.push();
            for (std::size_t b = 0; b < rows[r].size(); b++)
                if (rows[r][b] == '1') c->memoryRows.set(r, (int)b);
        }
        c->exchanged = switches;
        D.chunks.push_back(c);
    }
};

}  // namespace

TEST_F(Writer, AlleleOrderFollowsSwitchBitAndScaffold) {
    Built b;
    b.D.samples = {"S1", "S2", "S3", "S4"};
    b.scaffold({"S2", "S4", "nobody"});
    // Every sample stores 0 then 1. Chunk 0: S1 and S2 switched; chunk 1:
    // none switched.
    b.addChunk({"01010101"}, {true, true, false, false});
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
    // One row of width zero: the site is still written, and its line ends after the alleles.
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
    // The fixed seed gives the same bits on each run, so a failure can be repeated.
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
        // Neighbouring sites come from different chunks, so the switches in force change from line
        // to line: site 5 is row 2 of chunk 1.
        int c = l % 2, r = l / 2;
        b.addSite("20", ("rs" + std::to_string(l)).c_str(), 100 + l, "A", "G", c, r);
        expected += "20 rs" + std::to_string(l) + " " + std::to_string(100 + l) + " A G";
        for (int i = 0; i < n; i++) {
            char first = rows[c][r][2 * i], second = rows[c][r][2 * i + 1];
            bool stored = switches[c][i] || i % 3 == 0;
            expected += std::string(" ") + (stored ? first : second) + " " + (stored ? second : first);
        }
        expected += "\n";
    }
    // Guards the premise of several blocks: the text must exceed 2,097,152 characters. The alleles
    // alone take 180 characters a line, 2,160,000 in all.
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
    // The sample file is opened first, so its failure must end the run with no haplotype file left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path("o.hap")));
}

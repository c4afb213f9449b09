/*
 * Writes small VCF files into a scratch folder and reads them back into site lists, either whole
 * with readSiteVcf() or by stretches of positions with a site_window. The whole reading is tried
 * with and without checks of the sample columns, as for a likelihoods file and a site map. The
 * window is opened first, which reads the header, and then covers stretches in rising order,
 * noting where in the file its sites lie. The remaining tests feed odd bytes, positions and line
 * numbers and compare the exact fault message, so line counts in the texts matter.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "io/thread_pool.h"
#include "join/site_vcf.h"

namespace fs = std::filesystem;

namespace {

class SiteVcf : public ::testing::Test {
protected:
    std::string dir;
    const futils::worker_threads threads{1};
    void SetUp() override {
        // An array and not a pointer to the literal, because mkdtemp() writes the chosen name over
        // the X's.
        char t[] = "/tmp/site_vcf.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The file name, written with the header and lines (written as BGZF
    // for a name ending in ".gz").
    std::string vcf(const std::string& name, const std::vector<std::string>& lines,
                    const std::string& samples = "\tS1\tS2") {
        std::string text = "##fileformat=VCFv4.2\n##contig=<ID=20,length=1000000>\n";
        text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" + samples + "\n";
        for (const std::string& l : lines) text += l + "\n";
        const std::string path = dir + "/" + name;
        ofile out;
        EXPECT_FALSE(out.open(path));
        out << text;
        // The file is closed and then committed before its path is returned, so that a reader
        // finds it complete under its final name.
        EXPECT_FALSE(out.close());
        EXPECT_FALSE(temporary_output::commitAll());
        return path;
    }
};

// The ID is made from the position, so rs200 names the site at 200 in the expected lists. The
// default samples match the two names of the default header.
std::string site(int pos, const std::string& alt = "G", const std::string& format = "GT:GL",
                 const std::string& samples = "\t0/1:0,0,0\t0/0:0,0,0") {
    return "20\t" + std::to_string(pos) + "\trs" + std::to_string(pos) + "\tA\t" + alt + "\t.\tPASS\t.\t" + format +
           samples;
}

std::string listed(const site_list& sites) {
    std::string s;
    for (int k = 0; k < sites.size(); k++) s += " " + sites.id(k) + ":" + sites.a0(k) + ">" + sites.a1(k);
    return s;
}

}  // namespace

TEST_F(SiteVcf, KeepsTheBiallelicSiteLinesAndTellsTheHeader) {
    for (const char* name : {"sites.vcf", "sites.vcf.gz"}) {
        // Of six lines three are kept: two ALT alleles, "." and "0" are not biallelic sites,
        // whereas the symbolic <DEL> is.
        const std::string file = vcf(name, {site(100), site(200, "G,T"), site(300, "."), site(400, "0"),
                                            site(500, "<DEL>"), site(600, "C")});
        site_list sites;
        site_vcf out;
        int headers = 0;
        long lines = 0;
        // The callbacks show the progress of the reading: samplesRead is called once, with the
        // names already filled in, and lineRead last reports 9, the three header lines and six
        // site lines, skipped ones included.
        site_vcf_steps steps;
        steps.samplesRead = [&](const site_vcf& v) {
            headers++;
            EXPECT_EQ(v.samples, (std::vector<std::string>{"S1", "S2"}));
        };
        steps.lineRead = [&](long l) { lines = l; };
        ASSERT_FALSE(readSiteVcf(file, "Site map", sites, out, threads, steps)) << name;
        EXPECT_EQ(listed(sites), " rs100:A>G rs500:A><DEL> rs600:A>C") << name;
        EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "S2"}));
        EXPECT_EQ(out.contigs, (std::vector<std::string>{"##contig=<ID=20,length=1000000>"}));
        EXPECT_EQ(headers, 1);
        EXPECT_EQ(lines, 9);
        // Indices count the kept sites, so the sixth site line has index 2.
        EXPECT_EQ(sites.find(600, sutils::spanOf("A"), sutils::spanOf("C")), 2);
    }
}

TEST_F(SiteVcf, RefusesWhatNoLaterPassCouldRead) {
    // Giving a FORMAT key turns on the checks of FORMAT and of the number of sample columns; the
    // name is what their messages begin with.
    const site_vcf_checks gl{"Likelihoods VCF", "GL"};
    struct {
        const char* name;
        std::vector<std::string> lines;
        site_vcf_checks checks;
        std::string message;  // after the file's path
    } cases[] = {
        {"chroms.vcf", {site(100), "21\t5\trs\tA\tG\t.\t.\t.\tGT\t0/0\t0/0"}, {},
         "Site map [F] holds more than one chromosome ([20] at line 4, [21] at line 5): join one chromosome per run"},
        {"short.vcf", {site(100), "20\t200\trs"}, {}, "Malformed line 5 in [F]: 3 fields, at least 5 expected"},
        {"nogl.vcf", {site(100), site(200, "G", "GT:PL")}, gl,
         "Likelihoods VCF [F] line 5: no GL field in FORMAT [GT:PL]"},
        {"columns.vcf", {site(100, "G", "GT:GL", "\t0/1:0,0,0")}, gl,
         "Likelihoods VCF [F] line 4: 1 sample columns, 2 expected: its header names 2 samples"},
    };
    for (const auto& c : cases) {
        const std::string file = vcf(c.name, c.lines);
        // A fresh list for each case, since the sites read before a fault could otherwise mix with
        // the next file, and a list is for one chromosome.
        site_list sites;
        site_vcf out;
        std::string want = c.message;
        // The folder's name differs from run to run, so the path is put in here. Each message
        // holds [F] once, and only the first is replaced.
        want.replace(want.find("[F]"), 3, "[" + file + "]");
        EXPECT_EQ(readSiteVcf(file, "Site map", sites, out, threads, {}, c.checks).message, want) << c.name;
    }
    // Without checks, the columns are not looked at.
    site_list sites;
    site_vcf out;
    EXPECT_FALSE(readSiteVcf(vcf("free.vcf", {site(100, "G", "GT:PL", "\t0/1")}), "Site map", sites, out, threads));
    EXPECT_EQ(readSiteVcf(dir + "/missing.vcf", "Site map", sites, out, threads).message,
              "Cannot open file [" + dir + "/missing.vcf]");
}

TEST_F(SiteVcf, AWindowAddsTheSitesOfItsStretchesWithTheirPlaces) {
    for (const char* name : {"w.vcf", "w.vcf.gz"}) {
        std::vector<std::string> lines;
        // Ten sites 100 apart, where the one at 500 has two ALT alleles and must not become a
        // site.
        for (int p = 100; p <= 1000; p += 100) lines.push_back(site(p, p == 500 ? "G,T" : "G"));
        const std::string file = vcf(name, lines);
        site_list sites;
        site_window window(file, "Site map", sites, threads);
        site_vcf out;
        // The header is read here, so open() comes before the first cover().
        ASSERT_FALSE(window.open(out)) << name;
        EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "S2"}));
        ASSERT_FALSE(window.cover(200, 300));
        // Both ends of a stretch belong to it: 200 and 300 came from the first, 700 comes from
        // this one. The site at 400 lies between the stretches and is left out, and 500 is passed
        // over as no biallelic site.
        ASSERT_FALSE(window.cover(450, 700));
        EXPECT_EQ(listed(sites), " rs200:A>G rs300:A>G rs600:A>G rs700:A>G") << name;
        // Each site's line is found again at its place; the place after it
        // is where the next line starts.
        for (int s = 0; s < sites.size(); s++) {
            // A new reader for each site, so that seek() is tried from a freshly opened file,
            // plain and BGZF alike.
            line_reader in;
            ASSERT_FALSE(in.open(file));
            std::string line;
            ASSERT_FALSE(in.seek(window.start(s))) << name << " " << s;
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, site(sites.pos(s))) << name;
            // The next line of the file, not the next site of the list: after rs300 it is the line
            // at 400, which no stretch covered.
            ASSERT_FALSE(in.seek(window.after(s)));
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, site(sites.pos(s) + 100, sites.pos(s) + 100 == 500 ? "G,T" : "G")) << name;
        }
    }
}

namespace {

// Site VCFs and the line reader under them, on files of a scratch folder.
class SiteVcfValues : public ::testing::Test {
protected:
    fs::path dir;
    const futils::worker_threads threads;

    void SetUp() override {
        std::string t = (fs::path(::testing::TempDir()) / "site_vcf.XXXXXX").string();
        // mkdtemp() changes the string's own characters; the length stays the same, so t holds the
        // final path afterwards.
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string put(const std::string& name, const std::string& bytes) const {
        const std::string p = (dir / name).string();
        // Binary mode keeps carriage returns and NUL bytes as given. The stream is a temporary
        // that closes at the end of the statement, so the file is complete when the path is
        // returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Reads the file as the likelihoods VCF is read (with its line checks)
    // or as the site map (without).
    fault read(const std::string& file, site_list& sites, site_vcf& out, bool likelihoods = false) const {
        site_vcf_checks checks;
        // Two names are in play: checks.name is for faults of the sample columns, while the word
        // passed to readSiteVcf() begins the messages about positions.
        if (likelihoods) {
            checks.name = "Likelihoods VCF";
            checks.formatKey = "GL";
        }
        return readSiteVcf(file, likelihoods ? "Likelihoods file" : "Site map", sites, out, threads, site_vcf_steps(),
                           checks);
    }
};

const std::string kHeader = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n";

}  // namespace

TEST_F(SiteVcfValues, APositionIsAWholeNumberFrom1To2To31Minus1) {
    // The first value is 2 to the power of 32 plus 100 and would pass for position 100 if cut to
    // 32 bits; the second is one above the largest position. "12abc" and "1e3" start with digits,
    // so reading must not stop at the first other character.
    const std::string refused[] = {"4294967396", "2147483648", "12abc", "1e3", "0", "-5", "+5", "0x10", "99999999999999999999"};
    for (bool likelihoods : {false, true}) {
        for (const std::string& pos : refused) {
            // Line 4, after a good site; a line that is no site (two ALT
            // alleles) needs no position.
            const std::string file =
                put("r.vcf", kHeader + "20\t100\trs1\tA\tG\t.\t.\t.\tGL\t0,0,0\n20\t" + pos +
                                 "\trs2\tA\tC,G\t.\t.\t.\tGL\t0,0,0\n20\t" + pos + "\trs3\tA\tG\t.\t.\t.\tGL\t0,0,0\n");
            site_list sites;
            site_vcf out;
            EXPECT_EQ(read(file, sites, out, likelihoods).message,
                      std::string(likelihoods ? "Likelihoods file [" : "Site map [") + file + "] line 5: position [" +
                          pos + "] is not a whole number from 1 to 2147483647")
                << pos;
        }
        // Leading zeros spell the number; the largest position is kept.
        const std::string file = put("z.vcf", kHeader + "20\t0100\trs1\tA\tG\t.\t.\t.\tGL\t0,0,0\n20\t2147483647\trs2\tA\tG\t.\t.\t.\tGL\t0,0,0\n");
        site_list sites;
        site_vcf out;
        ASSERT_FALSE(read(file, sites, out, likelihoods));
        ASSERT_EQ(sites.size(), 2);
        // A leading zero does not mean octal, which would make this 64.
        EXPECT_EQ(sites.pos(0), 100);
        EXPECT_EQ(sites.pos(1), 2147483647);
    }
}

TEST_F(SiteVcfValues, TheCarriageReturnOfACrlfHeaderIsNoPartOfANameOrContig) {
    // The carriage return follows the last field of a line, so the contig line and the last sample
    // name, IND0020, are where it could stick. In the site line it follows the last likelihood,
    // and the checked reading must accept that too.
    const std::string file =
        put("crlf.vcf", "##fileformat=VCFv4.2\r\n##contig=<ID=20,length=64444167>\r\n"
                        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tIND0020\r\n"
                        "20\t100\trs1\tA\tG\t.\t.\t.\tGL\t0,0,0\t0,0,0\r\n");
    for (bool likelihoods : {false, true}) {
        site_list sites;
        site_vcf out;
        ASSERT_FALSE(read(file, sites, out, likelihoods));
        EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "IND0020"}));
        EXPECT_EQ(out.contigs, std::vector<std::string>{"##contig=<ID=20,length=64444167>"});
        EXPECT_EQ(sites.size(), 1);
    }
    // The plan's reading alike.
    site_list sites;
    site_window window(file, "Site map", sites, threads);
    site_vcf out;
    ASSERT_FALSE(window.open(out));
    EXPECT_EQ(out.samples, (std::vector<std::string>{"S1", "IND0020"}));
    EXPECT_EQ(out.contigs, std::vector<std::string>{"##contig=<ID=20,length=64444167>"});
}

TEST_F(SiteVcfValues, ThePlansReadingRefusesThePositionsOfSitesAlone) {
    const std::string file = put("w.vcf", kHeader + "20\t100\trs1\tA\tG\n20\tx\trs2\tA\tC,G\n20\t300\trs3\tA\tG\n"
                                                   "20\t3e2\trs4\tA\tG\n");
    site_list sites;
    site_window window(file, "Site map", sites, threads);
    site_vcf out;
    ASSERT_FALSE(window.open(out));
    ASSERT_FALSE(window.cover(100, 100));
    EXPECT_EQ(window.cover(200, 400).message,
              "Site map [" + file + "] line 6: position [3e2] is not a whole number from 1 to 2147483647");
}

TEST_F(SiteVcfValues, ALineWithANulByteEndsTheReadingNamingItsLine) {
    // The NUL is built from a count and a character: written as "\0" before the 6 it would be read
    // as one octal escape, and a plain literal would end at it.
    const std::string nul = "\trs" + std::string(1, '\0') + "6\t";
    const std::string text = kHeader + "20\t100\trs1\tA\tG\t.\t.\t.\tGL\t0,0,0\n20\t200" + nul + "A\tG\t.\t.\t.\tGL\t0,0,0\n";
    const std::string file = put("nul.vcf", text);
    for (bool likelihoods : {false, true}) {
        site_list sites;
        site_vcf out;
        EXPECT_EQ(read(file, sites, out, likelihoods).message,
                  "Malformed line 4 in [" + file +
                      "]: it holds a NUL byte, which no text file does: is it a binary file, or damaged?");
    }
    // In a sample name too; the reader stays at its end once stopped.
    const std::string named = put("name.vcf", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS" +
                                                   std::string(1, '\0') + "1\n20\t100\trs1\tA\tG\n");
    line_reader in;
    ASSERT_FALSE(in.open(named));
    std::string line;
    EXPECT_FALSE(in.next(line));
    // Asking again must not go on to the good line behind the damaged one. next() only says that
    // there is no line; number() stays 0 because none was handed out, and end() gives the reason.
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.number(), 0);
    EXPECT_EQ(in.end().message, "Malformed line 1 in [" + named +
                                    "]: it holds a NUL byte, which no text file does: is it a binary file, or damaged?");
}

TEST_F(SiteVcfValues, ALineNumberBeyondAnyFileIsNotSoughtTo) {
    // A plan or receipt that names such a line is no plan of this file;
    // counting on from it would overflow.
    const std::string file = put("s.vcf", kHeader + "20\t100\trs1\tA\tG\n");
    // The second value is the largest a 64-bit long holds, so adding even one to it would
    // overflow.
    for (long line : {(long)1 << 62, 9223372036854775807L}) {
        line_reader in;
        ASSERT_FALSE(in.open(file));
        line_place at;
        at.line = line;
        // Tried first with the line number alone, then with an offset as well, since either way of
        // finding the place must end in a fault.
        EXPECT_FALSE(in.seek(at).message.empty()) << line;
        at.offset = 0;
        EXPECT_FALSE(in.seek(at).message.empty()) << line;
    }
}

/*
 * Writes small VCF files into a scratch folder and checks what the readers make of odd values in
 * them: positions out of range, CRLF line ends, NUL bytes and line numbers that no file reaches.
 * Some tests go through read, which calls readSiteVcf in either of its two roles; others drive
 * site_window or line_reader directly. A fault tests true when something failed, so ASSERT_FALSE
 * around a call means that it must succeed. Line numbers in the expected messages count from 1 and
 * include the header lines.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "io/thread_pool.h"
#include "join/site_vcf.h"

namespace fs = std::filesystem;

namespace {

// Site VCFs and the line reader under them, on files of a scratch folder.
class SiteVcfValues : public ::testing::Test {
protected:
    fs::path dir;
    const futils::worker_threads threads;

    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string of
        // our own.
        std::string t = (fs::path(::testing::TempDir()) / "site_vcf.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        // Set only once the folder exists: TearDown runs even after a failed SetUp and deletes
        // whatever dir names.
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string put(const std::string& name, const std::string& bytes) const {
        const std::string p = (dir / name).string();
        // Binary mode keeps CRLF and NUL bytes as given, and the temporary stream is closed at the
        // end of the statement, so the file is complete before a test opens it.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Reads the file as the likelihoods VCF is read (with its line checks)
    // or as the site map (without).
    fault read(const std::string& file, site_list& sites, site_vcf& out, bool likelihoods = false) const {
        // Left as built for the site map; the likelihoods role adds its name and the FORMAT key
        // GL.
        site_vcf_checks checks;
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
    // The first value is 2^32 + 100, which would pass for position 100 if it were cut to 32 bits;
    // the second is one above the largest int. Others begin with digits that a lenient parser
    // would accept, as 12 in 12abc or 1 in 1e3.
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
        // Read as decimal: as an octal number 0100 would be 64.
        EXPECT_EQ(sites.pos(0), 100);
        EXPECT_EQ(sites.pos(1), 2147483647);
    }
}

// Each line ends in CRLF, so a carriage return left in place would show up in the last sample
// name, IND0020, and at the end of the contig line, which is kept whole.
TEST_F(SiteVcfValues, TheCarriageReturnOfACrlfHeaderIsNoPartOfANameOrContig) {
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
    // site_window reads the header in open, apart from readSiteVcf, so the same expectations are
    // checked again on it.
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
    // The window is read in steps: covering 100 alone must succeed although a bad position lies
    // further on, and the fault comes with the later range.
    ASSERT_FALSE(window.cover(100, 100));
    EXPECT_EQ(window.cover(200, 400).message,
              "Site map [" + file + "] line 6: position [3e2] is not a whole number from 1 to 2147483647");
}

TEST_F(SiteVcfValues, ALineWithANulByteEndsTheReadingNamingItsLine) {
    // The NUL is added as a counted string because a literal would end at it when made into a
    // std::string, and \0 followed by the 6 would be read as one octal escape.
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
    // The first line already holds the NUL, so no line is ever handed out: next is false both
    // times, number stays 0, and the reason is found in end.
    EXPECT_FALSE(in.next(line));
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.number(), 0);
    EXPECT_EQ(in.end().message, "Malformed line 1 in [" + named +
                                    "]: it holds a NUL byte, which no text file does: is it a binary file, or damaged?");
}

TEST_F(SiteVcfValues, ALineNumberBeyondAnyFileIsNotSoughtTo) {
    // A plan or receipt that names such a line is no plan of this file;
    // counting on from it would overflow.
    const std::string file = put("s.vcf", kHeader + "20\t100\trs1\tA\tG\n");
    // 2^62 and the largest 64-bit signed value; adding one to the latter already overflows.
    for (long line : {(long)1 << 62, 9223372036854775807L}) {
        line_reader in;
        ASSERT_FALSE(in.open(file));
        line_place at;
        at.line = line;
        EXPECT_FALSE(in.seek(at).message.empty()) << line;
        // Sought again with an offset set, since a place can carry one beside its line number; the
        // start of the file does not make the line number any more believable.
        at.offset = 0;
        EXPECT_FALSE(in.seek(at).message.empty()) << line;
    }
}

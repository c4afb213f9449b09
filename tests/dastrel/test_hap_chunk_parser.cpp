/*
 * Reads small haplotype chunks against the fixture's site map and checks which site each line was
 * matched to and which bits were stored. SetUp() reads the map first, since a chunk line is
 * matched by position and alleles to the sites in D and its width follows from the samples there.
 * read() then adds one chunk to D.chunks and bits() shows a row of the last one. Lines that do not
 * fit are tried in child processes, where the whole message is compared.
 */
#include <random>
#include <string>
#include <vector>

#include "dastrel_fixture.h"

namespace {

class ChunkReader : public Dastrel {
protected:
    dastrel_program P;
    // The fixture's siteMap and threads belong to the base class and so are ready before this is
    // built; P has to stay declared above D.
    program_run D{P, siteMap, threads};

    void SetUp() override {
        // The base has to make the scratch directory first, because put() and path() need it.
        Dastrel::SetUp();
        printed([&] { EXPECT_FALSE(D.readSites()); });
    }

    // Reads one chunk file of the given text; returns what was printed.
    std::string read(const std::string& text, bool flip = false, const std::string& name = "c.hap") {
        // The flag is kept on P, so every call sets it anew; a later read() without it goes back
        // to direct matches only.
        P.flip = flip;
        const std::string p = put(name, text);
        std::string out = printed([&] { EXPECT_FALSE(D.readChunks({p})); });
        // The reader leaves the mapping in spill storage.
        for (chunk* c : D.chunks) EXPECT_FALSE(c->loadMapping());
        return out;
    }

    std::string bits(std::size_t row) const {
        // Each read() appends a chunk, so after a second call the rows of the first can no longer
        // be seen through here.
        const chunk* c = D.chunks.back();
        std::string s;
        for (int b = 0; b < c->memoryRows.width(); b++) s += c->bit(row, b) ? '1' : '0';
        return s;
    }
};

using ChunkReaderDeathTest = ChunkReader;

}  // namespace

TEST_F(ChunkReader, MatchesEachLineToItsSiteByPositionAndAlleles) {
    std::string out = read(
        "20 rs1 1000 C T 0 1 1 1\n"
        "chr9 whatever 1000 C G 1 0 0 0\n"
        "20 x 900 A G 1 1 0 0\n"
        "20 x 1000 T C 0 0 1 0\n"
        "20 x 1100 G A 0 1 0 1\n");
    EXPECT_EQ(out, "Reading haplotypes in [" + path("c.hap") + "]\t5\n");
    ASSERT_EQ(D.chunks.size(), 1u);
    const chunk* c = D.chunks[0];
    EXPECT_EQ(c->file, path("c.hap"));
    // Rows stay in file order, whatever the positions.
    EXPECT_EQ(c->rowSites, (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(c->exchanged, std::vector<bool>(2, false));
    EXPECT_EQ(bits(0), "0111");
    EXPECT_EQ(bits(1), "1000");
    EXPECT_EQ(bits(2), "1100");
    EXPECT_EQ(bits(3), "0010");
    EXPECT_EQ(bits(4), "0101");
}

TEST_F(ChunkReader, FlipAcceptsSwappedAllelesAndInvertsTheirBits) {
    read(
        "20 x 900 G A 0 1 1 1\n"    // rs9 A/G, swapped
        "20 x 1000 G C 1 0 0 0\n"   // rs10b C/G, swapped
        "20 x 1000 C T 0 1 1 0\n"   // rs10a, direct
        "20 x 1000 T C 0 1 1 0\n",  // rs10a swapped, found before rs10c direct
        true);
    const chunk* c = D.chunks[0];
    // The last line, 1000 T C, fits rs10a swapped and rs10c directly. The first site in map order
    // wins, even over a direct match, so two rows lead to site 1.
    EXPECT_EQ(c->rowSites, (std::vector<int>{0, 2, 1, 1}));
    EXPECT_EQ(bits(0), "1000");
    EXPECT_EQ(bits(1), "0111");
    EXPECT_EQ(bits(2), "0110");
    // The bits follow the kind of match, not the line: 0 1 1 0 is kept for the direct C T above
    // but becomes 1001 here, where the alleles are swapped.
    EXPECT_EQ(bits(3), "1001");
}

TEST_F(ChunkReader, ACarriageReturnIsNoPartOfTheLastAllele) {
    // CRLF lines; with a swapped match the same fields give the other bits.
    read("20 x 1000 C T 0 0 1 1\r\n20 x 1000 C T 1 0 0 1\n");
    EXPECT_EQ(bits(0), "0011");
    EXPECT_EQ(bits(1), "1001");
    read("20 x 1000 T C 0 0 1 1\r\n", true, "f.hap");
    EXPECT_EQ(D.chunks.back()->rowSites, std::vector<int>{1});
    // The match with rs10a is swapped, so 0 0 1 1 is stored as 1100; the last 1 is inverted like
    // the others although a carriage return follows it.
    EXPECT_EQ(bits(0), "1100");
}

TEST_F(ChunkReader, APositionWithLeadingZerosIsTheNumberItSpells) {
    read("20 x 0001000 C T 0 1 1 1\n20 x 01100 G A 1 1 1 0\n");
    EXPECT_EQ(D.chunks[0]->rowSites, (std::vector<int>{1, 4}));
}

TEST_F(ChunkReader, RunsOfSpacesSeparateLikeOne) {
    // Blanks before the first field and after the last make no empty fields: the line still counts
    // as the nine that two samples need.
    read("  20   x 1000    C T 0  1 1     1  \n");
    EXPECT_EQ(D.chunks[0]->rowSites, std::vector<int>{1});
    EXPECT_EQ(bits(0), "0111");
}

TEST_F(ChunkReader, WideRowsKeepEverySampleBit) {
    // 40 samples: 80 bits, more than one word per row.
    dastrel_program WP;
    // A run of its own is needed, because D already holds the two samples of the fixture's map and
    // a further header would only add to them.
    program_run W{WP, "", threads};
    std::string map = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int i = 0; i < 40; i++) map += "\tS" + std::to_string(i);
    map += "\n20\t10\tr1\tA\tG\n20\t20\tr2\tC\tT\n";
    const std::string mapFile = put("wide.vcf", map);
    std::mt19937 rng(7);
    std::string row1, row2, hap;
    for (int b = 0; b < 80; b++) {
        row1 += char('0' + rng() % 2);
        row2 += char('0' + rng() % 2);
    }
    auto line = [](const std::string& head, const std::string& row) {
        std::string l = head;
        for (char ch : row) l += std::string(" ") + ch;
        return l + "\n";
    };
    // The first line matches r1 directly; the second gives r2's C/T as T C, so with flip on its
    // bits have to come back inverted, across the word boundary too.
    hap = line("20 x 10 A G", row1) + line("20 x 20 T C", row2);
    const std::string hapFile = put("wide.hap", hap);
    WP.flip = true;
    printed([&] {
        EXPECT_FALSE(readSiteMap(W, mapFile));
        EXPECT_FALSE(W.readChunks({hapFile}));
    });
    const chunk* c = W.chunks[0];
    std::string got1, got2, inverted2;
    for (int b = 0; b < 80; b++) {
        got1 += c->bit(0, b) ? '1' : '0';
        got2 += c->bit(1, b) ? '1' : '0';
        inverted2 += row2[b] == '1' ? '0' : '1';
    }
    EXPECT_EQ(got1, row1);
    EXPECT_EQ(got2, inverted2);
    EXPECT_EQ(c->exchanged.size(), 40u);
}

TEST_F(ChunkReaderDeathTest, LinesThatDoNotFitEndTheRun) {
    // Two samples make 5 + 2 * 2 = 9 fields. A longer line gets the remark about samples only
    // where its extra fields fill whole pairs: 11 fields are (11 - 5) / 2 = 3 samples, while 10
    // are no whole number. The position 4294968296 is 2^32 + 1000 and would wrap to 1000, a site
    // that exists, if it were cut to 32 bits.
    const std::string kNotAllele = " is not 0 or 1: a haplotype file holds 0 (REF) or 1 (ALT) for every haplotype\n";
    struct Case {
        std::string text;
        bool flip;
        std::string tail;  // what follows "Reading haplotypes in [NAME]"; @ stands for NAME
    } cases[] = {
        // A site not in the map: the message continues the open line.
        {"20 x 1000 C T 0 1 1 1\n20 x 900 G A 0 1 1 1\n", false, "Not found = 900 G  A\n"},
        {"20 x 1000 A G 0 0 0 0\n", true, "Not found = 1000 A  G\n"},
        {"20 x 1234 C T 0 0 0 0\n", true, "Not found = 1234 C  T\n"},
        // The other faults are lines of their own.
        {"20\tx\t1000\tC\tT\t0\t1\t1\t1\n", false, "\nMalformed line 1 in [@]: 1 fields, 9 expected\n"},
        {"20 x 1000 C T 0 1 1 1\n20 x 900 A G 0 1 1 1\n20 x 1000 C T 0 1 1 1 0\n", false,
         "\nMalformed line 3 in [@]: 10 fields, 9 expected\n"},
        {"20 x 1000 C T 0 1 1\n", false, "\nMalformed line 1 in [@]: 8 fields, 9 expected\n"},
        {"20 x 1000 C T 0 1 1 1\n\n", false, "\nMalformed line 2 in [@]: 0 fields, 9 expected\n"},
        // A chunk of more samples than the site map says so.
        {"20 x 1000 C T 0 1 1 1 0 0\n", false,
         "\nMalformed line 1 in [@]: 11 fields, 9 expected: the line holds 3 samples, the site map [" +
             std::string(TEST_DATA_DIR) + "/dastrel/site_map.vcf] has 2\n"},
        // Every allele is 0 or 1, in the usual layout and any other.
        {"20 x 1000 C T 2 0 1 1\n", false, "\nChunk [@] line 1: allele [2] of sample [S1] (field 6, haplotype 1)" + kNotAllele},
        {"20 x 1000 C T 0 1 1 1\n20 x 1000 C T 0 1 . 1\n", false,
         "\nChunk [@] line 2: allele [.] of sample [S2] (field 8, haplotype 1)" + kNotAllele},
        {"20 x 1000 C T 0 1 1 ?\n", true, "\nChunk [@] line 1: allele [?] of sample [S2] (field 9, haplotype 2)" + kNotAllele},
        {"20 x 1000 C T 0  01 1 1\n", false, "\nChunk [@] line 1: allele [01] of sample [S1] (field 7, haplotype 2)" + kNotAllele},
        // A position is a whole number from 1 to 2^31 - 1 and nothing else,
        // never the number its text wraps to or begins with.
        {"20 x 4294968296 C T 0 1 1 1\n", false,
         "\nChunk [@] line 1: position [4294968296] is not a whole number from 1 to 2147483647\n"},
        {"20 x 1000 C T 0 1 1 1\n20 x 2147483648 C T 0 1 1 1\n", false,
         "\nChunk [@] line 2: position [2147483648] is not a whole number from 1 to 2147483647\n"},
        {"20 x 1000abc C T 0 1 1 1\n", false, "\nChunk [@] line 1: position [1000abc] is not a whole number from 1 to 2147483647\n"},
        {"20 x 1e3 C T 0 1 1 1\n", false, "\nChunk [@] line 1: position [1e3] is not a whole number from 1 to 2147483647\n"},
        {"20 x 0 C T 0 1 1 1\n", false, "\nChunk [@] line 1: position [0] is not a whole number from 1 to 2147483647\n"},
        {"20 x -1000 C T 0 1 1 1\n", false, "\nChunk [@] line 1: position [-1000] is not a whole number from 1 to 2147483647\n"},
        {"20 x +1000 C T 0 1 1 1\n", false, "\nChunk [@] line 1: position [+1000] is not a whole number from 1 to 2147483647\n"},
        // A NUL byte is no text: refused wherever it stands, so that it
        // reaches no output.
        {"20 x 1000 C T 0 1 1 1\n20 x" + std::string(1, '\0') + "y 1000 C T 0 1 1 1\n", false,
         "\nMalformed line 2 in [@]: it holds a NUL byte, which no text file does: is it a binary file, or damaged?\n"},
        {"", false, "\nChunk [@] has no sites\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string p = put("c" + std::to_string(k++) + ".hap", c.text);
        std::string tail = c.tail;
        // The loop runs until no '@' is left, so the path put in its place must not contain one
        // itself.
        for (std::size_t at; (at = tail.find('@')) != std::string::npos;) tail.replace(at, 1, p);
        // The chunk is read into the child's copy of D, so D.chunks stays empty here and no case
        // can affect the next.
        EXPECT_EXIT(
            {
                stdoutToStderr();
                P.flip = c.flip;
                endOnFault(D.readChunks({p}));
            },
            ::testing::ExitedWithCode(1), Exactly("Reading haplotypes in [" + p + "]" + tail))
            << c.text;
    }
}

TEST_F(ChunkReaderDeathTest, AChunkThatCannotBeReadEndsTheRun) {
    std::filesystem::create_directories(path("dir.hap"));
    // A directory exists but cannot be read as a file; it has to give the same message as a
    // missing file, not be taken for a chunk without sites.
    for (const std::string& p : {path("missing.hap"), path("dir.hap"), path("missing.hap.gz")})
        EXPECT_EXIT(
            {
                stdoutToStderr();
                endOnFault(D.readChunks({p}));
            },
            ::testing::ExitedWithCode(1), Exactly("Reading haplotypes in [" + p + "]\nCannot open file [" + p + "]\n"));
    // The length is given because the text holds zero bytes: built from the pointer alone, the
    // string would end after three bytes. The file opens, so the fault is reported as damage and
    // not as a failure to open.
    const std::string cut = put("cut.hap.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    EXPECT_EXIT(
        {
            stdoutToStderr();
            endOnFault(D.readChunks({cut}));
        },
        ::testing::ExitedWithCode(1),
        Exactly("Reading haplotypes in [" + cut + "]\nDamaged compressed file [" + cut + "]\n"));
}

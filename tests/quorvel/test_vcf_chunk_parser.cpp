/*
 * Checks what the chunk parser accepts and how it names what it refuses. Good lines become rows of
 * two bits per sample plus a list of catalogue indexes. Some tests go through readChunk, which
 * adds the chunk to the run; others call parseChunk, which returns either a chunk or a message and
 * leaves adding it to the caller. In both cases the mapping is loaded back before it or the rows
 * are examined. The last test follows a wide row from the file to the written haplotypes.
 */
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "quorvel_fixture.h"
#include "io/temporary_output.h"

namespace {


// Builds on a run whose catalogue is already read. The expected mappings count on its indexes: 0
// for 100 A/G, 1 for 200 C/T, 2 for 300 G/A and 3 for 300 G/C.
class ChunkReader : public CataloguedRun {
protected:
    // Writes the rows to a file, reads it as a chunk and returns the printed text. Calls that
    // report a fault return something that tests true, hence EXPECT_FALSE for success. The loop
    // covers earlier chunks too, so loading a mapping again must succeed.
    std::string read(const std::string& name, const std::vector<std::string>& rows) {
        const std::string p = put(name, vcf(rows));
        std::string out = printed([&] { EXPECT_FALSE(D->readChunk(p)); });
        // The reader leaves the mapping in spill storage.
        for (chunk* c : D->chunks) EXPECT_FALSE(c->loadMapping());
        return out;
    }

    // Row r of the last chunk read, one character per bit.
    std::string bits(std::size_t r) const {
        // Takes the last chunk in the list, so a test that parses a chunk by itself has to append
        // it before calling this. Sample i has characters 2i and 2i+1.
        const chunk* c = D->chunks.back();
        std::string s;
        for (int b = 0; b < c->memoryRows.width(); b++) s += c->bit(r, b) ? '1' : '0';
        return s;
    }
};

}  // namespace

// Site lines come in catalogue order here, as the parser demands, with lines that are no sites and
// an empty line between them. Those lines must take neither a row nor a place in the mapping.
TEST_F(ChunkReader, RowsInSiteOrderWithTheAllelesOfEachSampleColumn) {
    const std::string out = read("a.vcf", {
                                              "##fileformat=VCFv4.2",
                                              kHeader,
                                              "20 100 rs1 A G . PASS . GT:GP 1|1 1/1 1|0 1|0:0.01,0.97,0.02",
                                              "20 200 rs2 C T . PASS . GT:GP 0|1 1|1 0|0 1|0",
                                              // Not biallelic: no row, and not looked up.
                                              "20 250 rs25 A C,T . PASS . GT:GP 1|2 0|0 0|0 0|0",
                                              "20 260 rs26 A . . PASS . GT:GP 0|0 0|0 0|0 0|0",
                                              "",
                                              "20 300 rs3 G A . PASS . GT:GP 0|1 1|0 1/1 0/0",
                                              "20 300 rs4 G C . PASS . GT:GP 0|0:1,0,0 0|1:0,1,0 1|0 0|1",
                                          });
    // Four sites are counted although six data lines are present; first and last are the positions
    // of the first and last row.
    EXPECT_EQ(out, "Reading Posteriors Map in [" + path("a.vcf") + "]\t[#sites = 4, first=100, last =300]\n");
    ASSERT_EQ(D->chunks.size(), 1u);
    const chunk* c = D->chunks[0];
    EXPECT_EQ(c->file, path("a.vcf"));
    EXPECT_EQ(c->rowSites, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c->exchanged, std::vector<bool>(4, false));
    EXPECT_EQ(c->rowCount(), 4u);
    EXPECT_EQ(c->memoryRows.width(), 8);
    // The two alleles of each sample's GT, phased or homozygous.
    EXPECT_EQ(bits(0), "11111010");
    // Traced by sample: 0|1, 1|1, 0|0 and 1|0 give 01, 11, 00 and 10.
    EXPECT_EQ(bits(1), "01110010");
    EXPECT_EQ(bits(2), "01101100");
    EXPECT_EQ(bits(3), "00011001");
    // Nothing is mapped before the ordering step.
    for (int s = 0; s < D->sites.size(); s++) EXPECT_EQ(D->sites.chunk_id(s), -1);
}

// The order demanded of sites holds within one chunk. Between chunks there is none at this stage:
// the one at 300 is read before the one at 100 and keeps its place.
TEST_F(ChunkReader, ChunksAreListedInReadingOrder) {
    read("b.vcf", {kHeader, "20 300 rs4 G C . PASS . GT:GP 0|0 0|0 0|0 0|0"});
    read("a.vcf", {kHeader, "20 100 rs1 A G . PASS . GT:GP 0|1 0|0 0|0 0|0", "20 200 rs2 C T . PASS . GT:GP 1|1 0|0 0|0 1|1"});
    ASSERT_EQ(D->chunks.size(), 2u);
    EXPECT_EQ(D->chunks[0]->file, path("b.vcf"));
    EXPECT_EQ(D->chunks[0]->rowSites, std::vector<int>{3});
    EXPECT_EQ(D->chunks[1]->file, path("a.vcf"));
    EXPECT_EQ(D->chunks[1]->rowSites, (std::vector<int>{0, 1}));
    // Row 1 of a.vcf, the chunk read last: 1|1 0|0 0|0 1|1.
    EXPECT_EQ(bits(1), "11000011");
}

// Three kinds of refusal are kept apart: a heterozygote with "/", whose phase is unknown, a
// genotype with a missing allele, and anything that is not one or two alleles 0 and 1. A
// homozygote passes with "/" because both haplotypes carry the same allele. A missing allele
// decides before a wrong one, so ".|2" is reported as missing.
TEST_F(ChunkReader, EachGenotypeIsTwoPhasedAllelesAHomozygoteOrAHaploidCall) {
    const std::string phasingOutput = "join the phased output of the phasing program";
    const std::string notPhased = "is not phased: " + phasingOutput;
    const std::string missing = "is missing: " + phasingOutput + ", which has every genotype called";
    const std::string notBiallelic =
        "is not a biallelic phased genotype: begin each sample column with GT, alleles 0 and 1 as a|b (one allele "
        "for a haploid call)";
    // A case fills either alleles, or gt and fault; an empty fault marks a column that must be
    // read.
    struct Case {
        std::string column;
        std::string alleles;  // the sample's two bits, when the column is read
        std::string gt;       // else the GT that the fault names
        std::string fault;
    } cases[] = {
        {"0|1", "01", "", ""},
        {"1|0:0.01,0.97,0.02", "10", "", ""},
        {"0/0", "00", "", ""},
        {"1/1:0,0,1", "11", "", ""},
        // A haploid call: its allele on both haplotypes.
        {"1", "11", "", ""},
        {"0", "00", "", ""},
        {"1:0.1,0.9", "11", "", ""},
        {"0:0.9,0.1", "00", "", ""},
        {"0/1", "", "0/1", notPhased},
        {"1/0:0.01,0.97,0.02", "", "1/0", notPhased},
        {".|.", "", ".|.", missing},
        {"./.:0.3,0.4,0.3", "", "./.", missing},
        {".|1", "", ".|1", missing},
        {"0/.", "", "0/.", missing},
        {".|2", "", ".|2", missing},
        {".", "", ".", missing},
        {".:0.5,0.5", "", ".", missing},
        {"2|0", "", "2|0", notBiallelic},
        {"0|2:0,1,0", "", "0|2", notBiallelic},
        {"2", "", "2", notBiallelic},
        {"0|1|1", "", "0|1|1", notBiallelic},
        {"01|1", "", "01|1", notBiallelic},
        {"0|1x:0,1,0", "", "0|1x", notBiallelic},
        {"0-1", "", "0-1", notBiallelic},
        {"0|", "", "0|", notBiallelic},
        {"", "", "", notBiallelic},
        {":0|1", "", "", notBiallelic},
        {"0.1,0.8,0.1:0|1", "", "0.1,0.8,0.1", notBiallelic},
    };
    // Each column stands once in the middle of the line (sample S2, a tab
    // after it) and once at its end (S4), the other samples holding 0|0,
    // 1|0, 1|1 and 0|1.
    const std::string others[] = {"0|0", "1|0", "1|1", "0|1"};
    // The bits of the neighbouring samples, in the same order as their genotypes above. Checking
    // them too shows that an unusual column does not shift those next to it.
    const std::string otherBits[] = {"00", "10", "11", "01"};
    int k = 0;
    for (const Case& c : cases) {
        // Zero-based, so 1 is S2 and 3 is S4. The end of the line is tested apart because no tab
        // closes the last column.
        for (int sample : {1, 3}) {
            SCOPED_TRACE("[" + c.column + "] as sample " + std::to_string(sample + 1));
            std::string line = "20 100 rs1 A G . PASS . GT:GP", bitsWanted;
            // For the haploid "1" as S2 the line holds 0|0, 1, 1/1 in phased form and 0|1, and the
            // row wanted is 00 11 11 01; as S4 the row is 00 10 11 11.
            for (int j = 0; j < 4; j++) {
                line += " " + (j == sample ? c.column : others[j]);
                bitsWanted += j == sample ? c.alleles : otherBits[j];
            }
            const std::string file = put("g" + std::to_string(k++) + ".vcf", vcf({kHeader, line}));
            const std::atomic<bool> cancel{false};
            chunk_reading r = D->parseChunk(file, cancel);
            if (c.fault.empty()) {
                // An assertion, not an expectation, because a refused line leaves r.c empty and
                // the next statement goes through it.
                ASSERT_EQ(r.failed.message, "");
                ASSERT_FALSE(r.c->loadMapping());
                // The list holds plain pointers and bits() reads its last entry. Releasing the
                // chunk keeps r from deleting it at the end of this pass while the list still
                // points to it.
                D->chunks.push_back(r.c.release());
                EXPECT_EQ(bits(0), bitsWanted);
            } else {
                EXPECT_EQ(r.failed.message, "Chunk [" + file + "] line 2: genotype [" + c.gt + "] of sample [S" +
                                       std::to_string(sample + 1) + "] " + c.fault);
                // A refused line leaves no half-filled chunk behind.
                EXPECT_FALSE(r.c);
            }
        }
    }
    // The carriage return that ends a CRLF line is not part of the last GT.
    const std::string crlf = put("crlf.vcf", vcf({kHeader, "20 100 rs1 A G . PASS . GT:GP 0|0 1 1/1 0|1\r",
                                                 "20 200 rs2 C T . PASS . GT:GP 0|0 0|1 1/1 0\r"}));
    printed([&] { EXPECT_FALSE(D->readChunk(crlf)); });
    ASSERT_FALSE(D->chunks.back()->loadMapping());
    EXPECT_EQ(bits(0), "00111101");
    // The last column is a haploid 0 followed by the carriage return. It must give 00, not be
    // taken for a genotype of two characters.
    EXPECT_EQ(bits(1), "00011100");
    const std::atomic<bool> cancel{false};
    // The fault must print [0/1] as well, without the carriage return inside the brackets.
    const std::string unphased = put("crlf2.vcf", vcf({kHeader, "20 100 rs1 A G . PASS . GT:GP 0|0 1 1/1 0/1\r"}));
    EXPECT_EQ(D->parseChunk(unphased, cancel).failed.message,
              "Chunk [" + unphased + "] line 2: genotype [0/1] of sample [S4] " + notPhased);
}

TEST_F(ChunkReader, ACrlfHeaderAndLeadingZerosNameTheLikelihoodsSamplesAndSites) {
    // The likelihoods VCF has LF lines: the chunk's CRLF header still names
    // the same four samples, and 0200 is its site at 200.
    std::string header = vcf({kHeader});
    // Puts the carriage return just before the final newline of the header line. Left on the name,
    // it would turn S4 into a sample that the likelihoods file does not have.
    header.insert(header.size() - 1, "\r");
    const std::string file = put("h.vcf", header + vcf({"20 0200 rs2 C T . PASS . GT:GP 0|1 0|0 1|1 0|0\r"}));
    const std::atomic<bool> cancel{false};
    chunk_reading r = D->parseChunk(file, cancel);
    ASSERT_EQ(r.failed.message, "");
    ASSERT_FALSE(r.c->loadMapping());
    D->chunks.push_back(r.c.release());
    // Index 1 is the site at 200: the digits 0200 are read as decimal, where an octal reading
    // would give 128.
    EXPECT_EQ(D->chunks.back()->rowSites, std::vector<int>{1});
    EXPECT_EQ(bits(0), "01001100");
}

// Two messages are told apart. With chr20 against 20 the names may mean the same chromosome, so
// renaming is suggested; 21 against 20 cannot be that, and the advice is to join one chromosome
// per run.
TEST_F(ChunkReader, ASiteOfAnotherChromosomeIsAFaultOfTheChunk) {
    // Only sites count: the multi-allelic line of chr20 is passed over.
    const std::string file = put("x.vcf", vcf({"##fileformat=VCFv4.2", kHeader,
                                               "20 100 rs1 A G . PASS . GT:GP 0|1 0|0 0|0 0|0",
                                               "chr20 250 rs25 A C,T . PASS . GT:GP 0|0 0|0 0|0 0|0",
                                               "chr20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0"}));
    const std::atomic<bool> cancel{false};
    chunk_reading r = D->parseChunk(file, cancel);
    EXPECT_EQ(r.failed.message, "Chunk [" + file +
                           "] line 5: chromosome [chr20] is not the chromosome of the likelihoods file [20]: the same "
                           "chromosome named otherwise? Name it alike in both files (bcftools annotate --rename-chrs)");
    EXPECT_FALSE(r.c);
    // Position 200 with C/T is in the catalogue, so the chromosome is the one thing wrong with
    // this line.
    const std::string other = put("y.vcf", vcf({"##fileformat=VCFv4.2", kHeader, "21 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0"}));
    EXPECT_EQ(D->parseChunk(other, cancel).failed.message,
              "Chunk [" + other + "] line 3: chromosome [21] is not the chromosome of the likelihoods file [20]: join "
                                  "one chromosome per run");
}

TEST_F(ChunkReader, SiteLinesThatTheGenotypePassCouldNotReadAreFaultsOfTheChunk) {
    // What the genotype pass reads from every site line is checked while the
    // chunk is first read; lines that are no sites need none of it.
    struct Case {
        const char* line;
        // The @ stands in for a path that is known only when the test runs.
        std::string fault;  // after "Chunk [FILE] line 4: " or "Malformed line 4 in [FILE]: "; @: the likelihoods VCF
    } cases[] = {
        {"20 300 rs3 G A . PASS . GT 0|1 0|0 0|0 0|0", "no GP field in FORMAT [GT]: GP is needed for every sample"},
        {"20 300 rs3 G A . PASS . GT:DS:GPX 0|1 0|0 0|0 0|0",
         "no GP field in FORMAT [GT:DS:GPX]: GP is needed for every sample"},
        {"20 300 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0 0|0",
         "14 fields, 13 expected: the likelihoods VCF [@] has 4 samples"},
        {"20 100 rs1 A G . PASS . GT:GP 0|1 0|0 0|0 0|0",
         "the site at position 100 comes before that of an earlier line (position 200) in the likelihoods VCF [@]: "
         "sort the chunk as the likelihoods VCF is sorted"},
        // The genotypes are read from the start of each column: FORMAT
        // must say that GT stands there.
        {"20 300 rs3 G A . PASS . XX:GP 0|1 0|0 0|0 0|0",
         "FORMAT [XX:GP] does not begin with GT: begin each sample column with GT, alleles 0 and 1 as a|b (one allele "
         "for a haploid call)"},
        {"20 300 rs3 G A . PASS . GP:GT 0|1 0|0 0|0 0|0",
         "FORMAT [GP:GT] does not begin with GT: begin each sample column with GT, alleles 0 and 1 as a|b (one allele "
         "for a haploid call)"},
        // A position is the number its digits spell, no other: not the one
        // it wraps to (4294967596 to 300) or begins with.
        {"20 4294967596 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0",
         "position [4294967596] is not a whole number from 1 to 2147483647"},
        {"20 300x rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0", "position [300x] is not a whole number from 1 to 2147483647"},
        {"20 3e2 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0", "position [3e2] is not a whole number from 1 to 2147483647"},
        {"20 -300 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0", "position [-300] is not a whole number from 1 to 2147483647"},
    };
    const std::atomic<bool> cancel{false};
    int k = 0;
    for (const Case& c : cases) {
        const std::string file = put("g" + std::to_string(k++) + ".vcf",
                                     vcf({kHeader, "20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0",
                                          "20 250 rs25 A C,T . PASS . GT 0|0 0|0 0|0 0|0", c.line}));
        std::string fault = c.fault;
        // Done before the message is composed, and for the first @ alone, as no case has more than
        // one.
        if (fault.find('@') != std::string::npos) fault.replace(fault.find('@'), 1, D->siteFile);
        // A fault that begins with a digit is the count of fields, which is reported in the
        // "Malformed line" form; the rest name the chunk first. The cast is needed because isdigit
        // is undefined for negative char values.
        const std::string want = std::isdigit((unsigned char)fault[0]) ? "Malformed line 4 in [" + file + "]: " + fault
                                                                       : "Chunk [" + file + "] line 4: " + fault;
        EXPECT_EQ(D->parseChunk(file, cancel).failed.message, want) << c.line;
    }
}

// Samples 32 and 64 begin the second and third word, at bits 64 and 128, and the third word is
// filled with 12 bits only. An error in stepping between words or in the unfilled end would show
// here and not with four samples.
TEST_F(Quorvel, RowsOfManySamplesSpanSeveralWords) {
    // 70 samples: 140 bits a row, over three 64-bit words.
    const int n = 70;
    // The pattern repeats after 14 bits, so the three words start at bits 0, 8 and 2 of it and
    // differ from one another.
    const char* genotypes[] = {"0|0", "0|1", "1|0", "1|1", "1|1", "0|1", "1|0"};
    std::string header = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT", likeLine = "20 100 rs1 A G . PASS . GL",
                chunkLine = "20 100 rs1 A G . PASS . GT:GP", want = "20 rs1 100 A G", wantBits;
    for (int k = 0; k < n; k++) {
        const std::string g = genotypes[k % 7];
        header += " S" + std::to_string(k);
        likeLine += " 0,0,0";
        chunkLine += " " + g;
        // From "0|1" the output line gets " 0 1" and the row "01". The haplotype line puts the
        // site's name before its position, unlike the VCF.
        want += std::string(" ") + g[0] + " " + g[2];
        wantBits += std::string(1, g[0]) + g[2];
    }
    quorvel_test_run D(put("like.vcf", vcf({header, likeLine})), 0.995, threads);
    const std::string c = put("c.vcf", vcf({header, chunkLine}));
    // Each step relies on the one before: sites to look rows up in, a chunk to join, and the
    // joined map to write from.
    printed([&] {
        EXPECT_FALSE(D.readLikelihoods());
        EXPECT_FALSE(D.readChunk(c));
        EXPECT_FALSE(D.join());
        EXPECT_FALSE(D.writeHaplotypes(path("o")));
    });
    // The output has to be committed before o.hap.gz is read back under its final name; if that
    // fails, the comparison below would mean nothing.
    ASSERT_FALSE(temporary_output::commitAll());
    std::string bits;
    // Reads the row after the output is written, so it also shows that writing left the alleles of
    // the chunk as they were read.
    for (int b = 0; b < 2 * n; b++) bits += D.chunks[0]->bit(0, b) ? '1' : '0';
    EXPECT_EQ(bits, wantBits);
    EXPECT_EQ(lines("o.hap.gz"), std::vector<std::string>{want});
}

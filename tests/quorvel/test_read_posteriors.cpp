/*
 * Checks how a chunk VCF turns into rows of allele bits, two per sample, and into a list that ties
 * each row to a site of the catalogue. The fixture first reads a likelihoods file of four sites;
 * each test then reads chunks against it, brings their mapping back into memory and spells out
 * rows as text. Chunks are appended to one list, and the row helper looks at the last of them. The
 * final test goes all the way to the written haplotypes.
 */
#include <atomic>
#include <string>
#include <vector>

#include "quorvel_fixture.h"

namespace {

// Shared by the likelihoods file and the chunks, so that both name the same samples in the same
// order.
const char* kHeader = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2 S3 S4";

// Catalogue: 100 A/G, 200 C/T, 300 G/A and 300 G/C, samples S1 to S4.
class ChunkReader : public Quorvel {
protected:
    // Held by pointer because its constructor needs the path of a file that exists only once SetUp
    // has written it.
    std::unique_ptr<data> D;

    // Leaves a catalogue with indexes 0 for 100 A/G, 1 for 200 C/T, 2 for 300 G/A and 3 for 300
    // G/C; the expected mappings below use these numbers. Reading it must come before any chunk,
    // whose rows are looked up in it.
    void SetUp() override {
        Quorvel::SetUp();
        const std::string like = put("like.vcf", vcf({
                                                     kHeader,
                                                     "20 100 rs1 A G . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 200 rs2 C T . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 300 rs3 G A . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 300 rs4 G C . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                 }));
        D.reset(new data(like, 0.995));
        printed([&] { D->readLikelihoodsMap(); });
    }

    // Returns what the reader printed. The mapping is loaded afterwards for all chunks so far,
    // since the tests look at mappingS directly.
    std::string read(const std::string& name, const std::vector<std::string>& rows) {
        const std::string p = put(name, vcf(rows));
        std::string out = printed([&] { D->readPosteriorsMapAndHap(p); });
        // The reader leaves the mapping in temporary storage.
        for (chunk* c : D->C) EXPECT_TRUE(c->loadMapping());
        return out;
    }

    // Row r of the last chunk read, one character per bit.
    std::string bits(std::size_t r) const {
        // Bits 2i and 2i+1 belong to sample i, so with four samples a row reads as four pairs.
        const chunk* c = D->C.back();
        std::string s;
        for (int b = 0; b < c->H.width(); b++) s += c->bit(r, b) ? '1' : '0';
        return s;
    }
};

}  // namespace

TEST_F(ChunkReader, RowsInFileOrderWithTheAllelesOfEachSampleColumn) {
    const std::string out = read("a.vcf", {
                                              "##fileformat=VCFv4.2",
                                              kHeader,
                                              "20 300 rs3 G A . PASS . GT:GP 0|1 1|0 1/1 0/0",
                                              // Not biallelic: no row, and not looked up.
                                              "20 250 rs25 A C,T . PASS . GT:GP 1|2 0|0 0|0 0|0",
                                              "20 260 rs26 A . . PASS . GT:GP 0|0 0|0 0|0 0|0",
                                              "",
                                              "20 100 rs1 A G . PASS . GT:GP .|. ./. 2|0 1|0:0.01,0.97,0.02",
                                              "20 300 rs4 G C . PASS . GT:GP 0|0:1,0,0 0|1:0,1,0 x|0 0|2",
                                              "20 200 rs2 C T . PASS . GT:GP 0|1 1|1 0|0 1|0 extra columns",
                                          });
    // First and last are the positions of the first and last row in file order, here 300 and 200,
    // not the smallest and largest.
    EXPECT_EQ(out, "Reading Posteriors Map in [" + path("a.vcf") + "]\t[#sites = 4, first=300, last =200]\n");
    ASSERT_EQ(D->C.size(), 1u);
    const chunk* c = D->C[0];
    EXPECT_EQ(c->id, path("a.vcf"));
    // The two sites at 300 differ in ALT alone, and the alleles send row 0 to index 2 and row 2 to
    // index 3.
    EXPECT_EQ(c->mappingS, (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(c->switches, std::vector<bool>(4, false));
    EXPECT_EQ(c->rows(), 4u);
    EXPECT_EQ(c->H.width(), 8);
    // First and third character of each sample field; anything but "0" is
    // the alternative allele.
    EXPECT_EQ(bits(0), "01101100");
    // Traced by sample: ".|." gives 11, "./." gives 11, "2|0" gives 10 and "1|0" gives 10.
    EXPECT_EQ(bits(1), "11111010");
    EXPECT_EQ(bits(2), "00011001");
    // The two columns beyond the fourth sample leave no trace in the row.
    EXPECT_EQ(bits(3), "01110010");
    // Nothing is mapped before the ordering step.
    for (int s = 0; s < D->M.size(); s++) EXPECT_EQ(D->M.chunk_id(s), -1);
}

// The chunk at position 300 is read first and stays first, so reading does not sort chunks by
// position.
TEST_F(ChunkReader, ChunksAreListedInReadingOrder) {
    read("b.vcf", {kHeader, "20 300 rs4 G C . PASS . GT 0|0 0|0 0|0 0|0"});
    read("a.vcf", {kHeader, "20 100 rs1 A G . PASS . GT 0|1 0|0 0|0 0|0", "20 200 rs2 C T . PASS . GT 1|1 0|0 0|0 1|1"});
    ASSERT_EQ(D->C.size(), 2u);
    EXPECT_EQ(D->C[0]->id, path("b.vcf"));
    EXPECT_EQ(D->C[0]->mappingS, std::vector<int>{3});
    EXPECT_EQ(D->C[1]->id, path("a.vcf"));
    EXPECT_EQ(D->C[1]->mappingS, (std::vector<int>{0, 1}));
    EXPECT_EQ(bits(1), "11000011");
}

TEST_F(ChunkReader, ASiteOfAnotherChromosomeIsAFaultOfTheChunk) {
    // Only sites count: the multi-allelic line of chr20 is passed over.
    const std::string file = put("x.vcf", vcf({"##fileformat=VCFv4.2", kHeader,
                                               "20 100 rs1 A G . PASS . GT 0|1 0|0 0|0 0|0",
                                               "chr20 250 rs25 A C,T . PASS . GT 0|0 0|0 0|0 0|0",
                                               "chr20 200 rs2 C T . PASS . GT 0|1 0|0 0|0 0|0"}));
    const std::atomic<bool> cancel{false};
    // The parser hands its fault back instead of ending the run, so no child process is needed
    // here.
    chunk_reading r = D->parsePosteriors(file, cancel);
    EXPECT_EQ(r.fault, "Chunk [" + file +
                           "] line 5: chromosome [chr20] is not the chromosome of the likelihoods file [20]: join "
                           "one chromosome per run");
    EXPECT_FALSE(r.c);
}

TEST_F(Quorvel, RowsOfManySamplesSpanSeveralWords) {
    // 70 samples: 140 bits a row, over three 64-bit words.
    const int n = 70;
    // Seven genotypes make a pattern of 14 bits, which does not divide 64. The words start at
    // different points of it, so swapped or repeated words would show.
    const char* genotypes[] = {"0|0", "0|1", "1|0", "1|1", "1|1", "0|1", "1|0"};
    std::string header = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT", likeLine = "20 100 rs1 A G . PASS . GL",
                chunkLine = "20 100 rs1 A G . PASS . GT", want = "20 rs1 100 A G", wantBits;
    for (int k = 0; k < n; k++) {
        const std::string g = genotypes[k % 7];
        header += " S" + std::to_string(k);
        likeLine += " 0,0,0";
        chunkLine += " " + g;
        // The same two characters go into both expectations: "1|0" becomes " 1 0" in the haplotype
        // file and "10" in the row. Starting from a std::string matters, as adding two chars would
        // add their codes.
        want += std::string(" ") + g[0] + " " + g[2];
        wantBits += std::string(1, g[0]) + g[2];
    }
    data D(put("like.vcf", vcf({header, likeLine})), 0.995);
    const std::string c = put("c.vcf", vcf({header, chunkLine}));
    // The order is fixed: catalogue, chunk, assembly, output, each step using what the one before
    // it left.
    printed([&] {
        D.readLikelihoodsMap();
        D.readPosteriorsMapAndHap(c);
        D.assembleMap();
        D.writeHaplotypes(path("o"));
    });
    std::string bits;
    for (int b = 0; b < 2 * n; b++) bits += D.C[0]->bit(0, b) ? '1' : '0';
    EXPECT_EQ(bits, wantBits);
    EXPECT_EQ(lines("o.hap.gz"), std::vector<std::string>{want});
}

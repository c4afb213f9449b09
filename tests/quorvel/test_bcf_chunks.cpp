/*
 * Writes small chunks as VCF text, has htslib copy them to BCF, and reads each copy twice: once as
 * records and once through a wrapper that makes the reader take it as text. In BcfChunk, make
 * produces the pair of files, read flattens a chunk_reading into plain strings and numbers, and
 * bothWays demands that the two readings be equal, fault message included. The rows are matched
 * against the sites and samples that CataloguedRun loads before each test, so they must fit those
 * unless the misfit is what is tested. The last test sets up its own run, as it needs more
 * samples.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "bcf_copy.h"
#include "quorvel_fixture.h"

// A BCF chunk is read as records: its rows, summary and faults must be
// those that its VCF text gives, line numbers included.

namespace {

// BCF refers to contigs and FORMAT keys by their number in the header, so whatever a row uses has
// to be declared here, even the contigs 21 and chr20 and the key XX that serve only to be refused.
// The descriptions are single words because vcf() turns each blank into a tab.
const std::vector<std::string> kMeta = {
    "##fileformat=VCFv4.2",
    "##contig=<ID=20>",
    "##contig=<ID=21>",
    "##contig=<ID=chr20>",
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
    "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Posteriors\">",
    "##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">",
    "##FORMAT=<ID=XX,Number=1,Type=Integer,Description=\"Other\">",
};

// The parser of the program taking every file as text: a BCF chunk then
// reads as the VCF text that htslib formats from its records.
class as_text : public chunk_line_parser {
public:
    // Takes over the parser and forwards only the members below; for anything else the behaviour
    // of chunk_line_parser itself applies, not that of the wrapped parser.
    explicit as_text(std::unique_ptr<chunk_line_parser> p) : p_(std::move(p)) {}
    parsed_line parse(const std::string& line, long lineNo, bitrows::word* row) override {
        return p_->parse(line, lineNo, row);
    }
    fault finish() override { return p_->finish(); }
    std::string summary(const chunk& c) const override { return p_->summary(c); }
    long long position(const std::string& line) const override { return p_->position(line); }

private:
    std::unique_ptr<chunk_line_parser> p_;
};

// What a reading gave: its fault, or its summary, row sites and rows (one
// character per bit).
struct reading {
    // With a fault set, the other members stay empty, so two failed readings are equal exactly
    // when their messages are.
    std::string fault, summary;
    std::vector<int> sites;
    std::vector<std::string> rows;
    bool operator==(const reading& o) const {
        return fault == o.fault && summary == o.summary && sites == o.sites && rows == o.rows;
    }
};

// Lets a failed EXPECT_EQ print readable text.
std::ostream& operator<<(std::ostream& os, const reading& r) {
    os << "fault [" << r.fault << "] summary [" << r.summary << "] rows";
    for (const std::string& row : r.rows) os << " " << row;
    return os;
}

class BcfChunk : public CataloguedRun {
protected:
    // The chunk as VCF text NAME.vcf (meta lines, then rows), and its copy
    // NAME.bcf (uncompressed: NAME.u.bcf).
    std::string make(const std::string& name, const std::vector<std::string>& rows, bool compressed = true) {
        std::vector<std::string> all = kMeta;
        all.insert(all.end(), rows.begin(), rows.end());
        const std::string text = put(name + ".vcf", vcf(all));
        const std::string bcf = path(name + (compressed ? ".bcf" : ".u.bcf"));
        // A failed copy is reported here but does not stop the test; the faults that follow from
        // it then come from reading the file.
        EXPECT_TRUE(writeBcfCopy(text, bcf, compressed)) << name;
        return bcf;
    }

    reading read(const std::string& file, bool asText = false, const futils::worker_threads* pool = nullptr) {
        std::unique_ptr<chunk_line_parser> parser = vcfChunkParser(*D, file, true);
        // The wrapper is built first and takes the parser out of the pointer, which is then set to
        // the wrapper.
        if (asText) parser.reset(new as_text(std::move(parser)));
        const std::atomic<bool> cancel{false};
        chunk_reading r = readChunkFile(file, (int)D->samples.size(), *parser, cancel, nullptr, pool);
        reading out;
        out.fault = r.failed.message;
        if (r.failed) {
            // A failed reading must not hand over a chunk as well, not even a partial one.
            EXPECT_FALSE(r.c);
            return out;
        }
        out.summary = r.summary;
        // The mapping is loaded before rowSites and the bits are looked at; a fault in loading it
        // fails the test.
        EXPECT_FALSE(r.c->loadMapping());
        out.sites = r.c->rowSites;
        for (std::size_t row = 0; row < r.c->rowCount(); row++) {
            std::string bits;
            // Each sample has two neighbouring bits, one per haplotype, in the order of the sample
            // columns.
            for (int b = 0; b < r.c->memoryRows.width(); b++) bits += r.c->bit(row, b) ? '1' : '0';
            out.rows.push_back(bits);
        }
        return out;
    }

    // The BCF read as records and as text: the same reading.
    reading bothWays(const std::string& bcf) {
        // The full messages are compared, so a line number that differs between the two ways is
        // caught even where a test looks only for part of the message.
        const reading records = read(bcf), text = read(bcf, true);
        EXPECT_EQ(records, text) << bcf;
        return records;
    }

    std::string vcfOf(const std::string& bcf) const {
        // Undoes the naming in make: a.bcf gives a.vcf, and b.u.bcf first loses .bcf, then .u, and
        // gives b.vcf.
        std::string v = bcf.substr(0, bcf.size() - 4);
        if (v.size() > 2 && v.compare(v.size() - 2, 2, ".u") == 0) v.resize(v.size() - 2);
        return v + ".vcf";
    }
};

}  // namespace

TEST_F(BcfChunk, RecordsGiveTheRowsOfTheText) {
    const std::vector<std::string> rows = {
        kHeader,
        "20 100 rs1 A G . PASS . GT:GP 1|1 1/1 1|0 1|0:0.01,0.97,0.02",
        // Haploid calls beside diploid ones, in one record.
        "20 200 rs2 C T . PASS . GT:GP 0|1 1 0 1|0",
        // Not sites: no row, not looked up.
        "20 250 rs25 A C,T . PASS . GT:GP 1|2 0|0 0|0 0|0",
        "20 260 rs26 A . . PASS . GT:GP 0|0 0|0 0|0 0|0",
        "20 300 rs3 G A . PASS . GT:DS:GP 0|1:1 1|0:1 1/1:2 0/0:0",
        "20 300 rs4 G C . PASS . GT:GP 0|0:1,0,0 0|1:0,1,0 1|0 0|1",
    };
    for (bool compressed : {true, false}) {
        const std::string bcf = make(compressed ? "a" : "b", rows, compressed);
        const reading records = bothWays(bcf);
        ASSERT_EQ(records.fault, "");
        // Six rows go in and four count: those at 250 and 260 have two ALT alleles and none. The
        // two sites at 300 share a position and are told apart by their alleles.
        EXPECT_EQ(records.summary, "\t[#sites = 4, first=100, last =300]\n");
        EXPECT_EQ(records.sites, (std::vector<int>{0, 1, 2, 3}));
        // The VCF that the copy was made from must agree as well, not just the text that htslib
        // formats from the BCF.
        EXPECT_EQ(records, read(vcfOf(bcf)));
        // 0|1 gives 01, the haploid 1 gives 11, the haploid 0 gives 00 and 1|0 gives 10: a haploid
        // allele fills both bits of its sample.
        EXPECT_EQ(records.rows[1], "01110010");
        // Decompressed by worker threads, the same.
        const futils::worker_threads pool(3);
        EXPECT_EQ(read(bcf, false, &pool), records);
    }
}

TEST_F(BcfChunk, GenotypesAreReadAndRefusedAsTheirText) {
    // A genotype is accepted when its alleles are 0 or 1 and it is phased, homozygous or haploid;
    // an unphased heterozygote, a missing allele, a higher allele or a third one is refused. BCF
    // stores an allele as twice its number plus two, with the lowest bit for phasing: 10 becomes
    // 22 and fits int8, 200 becomes 402 and needs int16, and 70000 after a bar becomes 140003 and
    // needs int32.
    struct Case {
        std::string column;
        std::string shown;  // the genotype that a fault names; empty: read
    } cases[] = {
        {"0|1", ""},     {"1|0", ""},    {"0/0", ""},      {"1/1", ""},     {"1", ""},         {"0", ""},
        {"0/1", "0/1"},  {"1/0", "1/0"}, {"./.", "./."},   {".|.", ".|."},  {".|1", ".|1"},    {"0/.", "0/."},
        {".", "."},      {"2|0", "2|0"}, {"2", "2"},       {".|2", ".|2"},  {"0|1|1", "0|1|1"}, {"1|.|0", "1|.|0"},
        // Alleles of more than one digit, stored as int8, int16 and int32.
        {"10|.", "10|."}, {"200|0", "200|0"}, {"0|70000", "0|70000"},
    };
    // All diploid, so a haploid column is padded in the record, and a column of three alleles
    // makes these the padded ones.
    const std::string others[] = {"0|0", "1|0", "1|1", "0|1"};
    int k = 0;
    for (const Case& c : cases) {
        // An inner sample and the last one, so that both a wrong stride and a wrong end of the row
        // would show.
        for (int sample : {1, 3}) {
            SCOPED_TRACE("[" + c.column + "] as sample " + std::to_string(sample + 1));
            // FORMAT must name GP for the line to be accepted, but the columns may leave the
            // trailing field out.
            std::string line = "20 100 rs1 A G . PASS . GT:GP";
            for (int j = 0; j < 4; j++) line += " " + (j == sample ? c.column : others[j]);
            const std::string bcf = make("g" + std::to_string(k++), {kHeader, line});
            const reading records = bothWays(bcf);
            if (c.shown.empty()) {
                EXPECT_EQ(records.fault, "");
                EXPECT_EQ(records, read(vcfOf(bcf)));
            } else {
                EXPECT_NE(records.fault.find("] line " + std::to_string(kMeta.size() + 3) + ": genotype [" +
                                             c.shown + "] of sample [S" + std::to_string(sample + 1) + "] "),
                          std::string::npos)
                    << records.fault;
            }
        }
    }
}

// The first three cases fail on the sample columns. Most later ones put a good site first, so the
// fault has to be found on a later record; the out-of-order case needs that site at 200 to have
// something to come before. The G/T site at 300 shares its position and first allele with
// catalogued sites, yet is not found.
TEST_F(BcfChunk, HeaderAndSiteFaultsAreTheTextsFaults) {
    const std::string good = "20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0";
    struct Case {
        std::vector<std::string> rows;
        std::string fault;  // a part of the fault
    } cases[] = {
        {{"#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S3 S2 S4", good}, "Sample inconsistency like=S2 post=S3"},
        {{"#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2 S3", "20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0"},
         "3 sample columns, 4 expected"},
        {{"#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2 S3 S4 S5",
          "20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0 0|0"},
         "5 sample columns, 4 expected"},
        {{kHeader, good, "20 300 rs3 G A . PASS . XX:GP 1 0 0 0"}, "FORMAT [XX:GP] does not begin with GT"},
        {{kHeader, good, "20 300 rs3 G A . PASS . DS:GT:GP 1:0|1 0:0|0 0:0|0 0:0|0"},
         "FORMAT [DS:GT:GP] does not begin with GT"},
        {{kHeader, good, "20 300 rs3 G A . PASS . GT:DS 0|1 0|0 0|0 0|0"}, "no GP field in FORMAT [GT:DS]"},
        {{kHeader, good, "20 300 rs3 G A . PASS . GT 0|1 0|0 0|0 0|0"}, "no GP field in FORMAT [GT]"},
        {{kHeader, good, "chr20 300 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0"}, "chromosome [chr20] is not"},
        {{kHeader, good, "21 300 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0"}, "chromosome [21] is not"},
        {{kHeader, good, "20 300 rs3 G T . PASS . GT:GP 0|1 0|0 0|0 0|0"}, "Site unfound in likelihoods file! pos = 300"},
        {{kHeader, good, "20 100 rs1 A G . PASS . GT:GP 0|1 0|0 0|0 0|0"},
         "the site at position 100 comes before that of an earlier line (position 200)"},
        {{kHeader}, "has no sites"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const reading records = bothWays(make("h" + std::to_string(k++), c.rows));
        EXPECT_NE(records.fault.find(c.fault), std::string::npos) << records.fault;
    }
}

TEST_F(BcfChunk, DamagedAndCutShortFilesAreFaultsOfTheFile) {
    const std::string bcf = make("d", {kHeader, "20 100 rs1 A G . PASS . GT:GP 0|1 0|0 0|0 0|0",
                                       "20 200 rs2 C T . PASS . GT:GP 0|1 0|0 0|0 0|0",
                                       "20 300 rs3 G A . PASS . GT:GP 0|1 0|0 0|0 0|0",
                                       "20 300 rs4 G C . PASS . GT:GP 0|1 0|0 0|0 0|0"});
    std::string bytes;
    {
        std::ifstream in(bcf, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Keeps the cuts below, of up to 60 bytes from the end, well inside the file.
    ASSERT_GT(bytes.size(), 150u);
    // Without the end-of-file block (its 28 bytes), and cut in a block.
    const std::string noEnd = put("noend.bcf", bytes.substr(0, bytes.size() - 28));
    // Removes the 28-byte end block and 32 bytes of the block before it.
    const std::string cut = put("cut.bcf", bytes.substr(0, bytes.size() - 60));
    const std::string cutShort = "]: it ends without the end-of-file block: cut short?";
    EXPECT_EQ(bothWays(noEnd).fault, "Damaged compressed file [" + noEnd + cutShort);
    EXPECT_EQ(bothWays(cut).fault, "Damaged compressed file [" + cut + cutShort);
    // A changed byte in the compressed records, the file's end whole.
    std::string changed = bytes;
    // This byte lies 32 bytes before the end block, ahead of the checksum and length that close a
    // BGZF block. XOR with a value other than zero is sure to change it, and since the end block
    // is intact, the message must not speak of a file cut short.
    changed[changed.size() - 60] ^= 0x55;
    const std::string damaged = put("damaged.bcf", changed);
    EXPECT_EQ(bothWays(damaged).fault, "Damaged compressed file [" + damaged + "]");
}

TEST_F(Quorvel, BcfRecordsOfManySamplesSpanSeveralWords) {
    // 70 samples: 140 bits a row, over three 64-bit words.
    const int n = 70;
    const char* genotypes[] = {"0|0", "0|1", "1|0", "1|1", "1", "0/0", "1/1", "0"};
    std::string header = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT", likeLine = "20 100 rs1 A G . PASS . GL",
                likeLine2 = "20 200 rs2 C T . PASS . GL";
    std::vector<std::string> chunk = kMeta;
    // Holds the place of the column line, whose sample names are gathered in the loop below.
    chunk.push_back("");
    chunk.push_back("20 100 rs1 A G . PASS . GT:GP");
    chunk.push_back("20 200 rs2 C T . PASS . GT:GP");
    for (int k = 0; k < n; k++) {
        header += " S" + std::to_string(k);
        likeLine += " 0,0,0";
        likeLine2 += " 0,0,0";
        chunk[chunk.size() - 2] += std::string(" ") + genotypes[k % 8];
        // Steps of three through eight genotypes still visit all of them, in another order, so the
        // two rows differ.
        chunk[chunk.size() - 1] += std::string(" ") + genotypes[(k * 3) % 8];
    }
    chunk[kMeta.size()] = header;
    quorvel_test_run D(put("like.vcf", vcf({header, likeLine, likeLine2})), 0.995, threads);
    printed([&] { EXPECT_FALSE(D.readLikelihoods()); });
    const std::string text = put("c.vcf", vcf(chunk)), bcf = path("c.bcf");
    ASSERT_TRUE(writeBcfCopy(text, bcf));
    // Row bits from the text first, then from the BCF.
    std::vector<std::string> rows[2];
    int k = 0;
    for (const std::string& file : {text, bcf}) {
        const std::atomic<bool> cancel{false};
        chunk_reading r = D.parseChunk(file, cancel);
        ASSERT_EQ(r.failed.message, "");
        ASSERT_FALSE(r.c->loadMapping());
        for (std::size_t row = 0; row < 2; row++) {
            std::string bits;
            for (int b = 0; b < 2 * n; b++) bits += r.c->bit(row, b) ? '1' : '0';
            rows[k].push_back(bits);
        }
        k++;
    }
    EXPECT_EQ(rows[1], rows[0]);
    // The eight genotypes in turn: 00, 01, 10, 11, 11 for the haploid 1, 00, 11, and 00 for the
    // haploid 0. This ties the result to known bits, where the comparison above would also pass if
    // both readings were wrong alike.
    EXPECT_EQ(rows[0][0].substr(0, 16), "0001101111001100");
}

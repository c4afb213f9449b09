/*
 * Checks how readChunkFile feeds a parser: as lines of text, or as BCF records when the parser
 * says it reads them. The fixture writes a small VCF of one sample and three sites, converts it to
 * BCF through htslib, and removes both afterwards. A read of either goes through a parser that
 * notes what it is handed and answers a data line with the next site's index, so two reads can be
 * compared entry by entry.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include "join/chunk_reading.h"

namespace {

// Tells what it was given: each text line with its number, each record
// with the line number it was given and its position. Every data line or
// record is a row of the next site.
class recording_parser : public chunk_line_parser {
public:
    explicit recording_parser(bool records) : records_(records) {}
    std::vector<std::string> seen;

    parsed_line parse(const std::string& line, long lineNo, bitrows::word* row) override {
        // Keeps the line up to its second tab, which for a data line is its chromosome and
        // position. A line without tabs is kept whole: the inner find gives npos, npos + 1 wraps
        // to 0, and the outer find gives npos again.
        seen.push_back(std::to_string(lineNo) + " " + line.substr(0, line.find('\t', line.find('\t') + 1)));
        if (line.empty() || line[0] == '#') return kNoRow;
        row[0] = 1;
        return site_++;
    }
    bool readsRecords() const override { return records_; }
    parsed_line parseRecord(const bcf_hdr_t* hdr, bcf1_t* rec, long lineNo, bitrows::word* row) override {
        // htslib counts positions from 0 and VCF text from 1, so a stored 99 is noted as 100 and
        // the entry equals that of parse() but for its ending.
        seen.push_back(std::to_string(lineNo) + " " + bcf_hdr_id2name(hdr, rec->rid) + "\t" +
                       std::to_string(rec->pos + 1) + " (record)");
        row[0] = 1;
        return site_++;
    }
    std::string summary(const chunk&) const override { return ""; }
    long long position(const std::string&) const override { return -1; }

private:
    bool records_;
    int site_ = 0;
};

class ChunkReading : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string text, bcf;

    void SetUp() override {
        hts_set_log_level(HTS_LOG_OFF);
        std::string t = (std::filesystem::path(::testing::TempDir()) / "chunkreading.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
        text = (dir / "c.vcf").string();
        bcf = (dir / "c.bcf").string();
        std::ofstream(text) << "##fileformat=VCFv4.2\n##contig=<ID=20>\n"
                               "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                               "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                               "20\t100\t.\tA\tG\t.\t.\t.\tGT\t0|1\n"
                               "20\t200\t.\tA\tG\t.\t.\t.\tGT\t1|1\n"
                               "20\t300\t.\tA\tG\t.\t.\t.\tGT\t0|0\n";
        htsFile* in = hts_open(text.c_str(), "r");
        htsFile* out = hts_open(bcf.c_str(), "wb");
        ASSERT_TRUE(in && out);
        bcf_hdr_t* hdr = bcf_hdr_read(in);
        bcf1_t* rec = bcf_init();
        ASSERT_TRUE(hdr && rec);
        EXPECT_EQ(bcf_hdr_write(out, hdr), 0);
        while (bcf_read(in, hdr, rec) == 0) EXPECT_EQ(bcf_write(out, hdr, rec), 0);
        bcf_destroy(rec);
        bcf_hdr_destroy(hdr);
        hts_close(in);
        // Closing writes out what is still buffered, so its result is checked too.
        EXPECT_EQ(hts_close(out), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> read(const std::string& file, bool records, const chunk_lines* lines = nullptr) {
        recording_parser parser(records);
        const std::atomic<bool> cancel{false};
        chunk_reading r = readChunkFile(file, 1, parser, cancel, lines);
        EXPECT_EQ(r.failed.message, "");
        if (r.c) {
            // The mapping may be in spill storage, so it is loaded before rowSites is looked at.
            EXPECT_FALSE(r.c->loadMapping());
            EXPECT_EQ(r.c->rowSites, (std::vector<int>{0, 1, 2}));
        }
        return parser.seen;
    }
};

}  // namespace

TEST_F(ChunkReading, AWholeBcfGoesToAParserOfRecordsAsRecordsNumberedAsItsTextLines) {
    const std::vector<std::string> asText = read(bcf, false);
    const std::vector<std::string> asRecords = read(bcf, true);
    // The header as text, then the records numbered as the text's lines.
    ASSERT_EQ(asText.size(), asRecords.size());
    ASSERT_GT(asText.size(), 4u);
    // The last three entries are the data lines. The header's length is taken from the read, not
    // fixed at the four lines written above, since htslib adds one for the PASS filter. The size
    // check before this keeps the subtraction from wrapping.
    const std::size_t headerLines = asText.size() - 3;
    for (std::size_t k = 0; k < asText.size(); k++) {
        const std::string want = k < headerLines ? asText[k] : asText[k] + " (record)";
        EXPECT_EQ(asRecords[k], want);
    }
    EXPECT_EQ(asRecords.back(), std::to_string(headerLines + 3) + " 20\t300 (record)");
    // VCF text, and a split run's lines of a BCF, go to parse() as text.
    for (const std::string& line : read(text, true)) EXPECT_EQ(line.find("(record)"), std::string::npos) << line;
    chunk_lines lines;
    EXPECT_EQ(read(bcf, true, &lines), asText);
}

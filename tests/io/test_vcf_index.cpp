#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include "io/vcf_index.h"

namespace fs = std::filesystem;

namespace {

struct record {
    int rid;
    int pos;     // 1-based
    int length;  // of REF
};

class VcfIndex : public ::testing::Test {
protected:
    std::string dir;
    bcf_hdr_t* hdr = nullptr;
    std::string header;  // its text

    void SetUp() override {
        char t[] = "/tmp/vcf_index.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        hdr = bcf_hdr_init("w");
        ASSERT_EQ(bcf_hdr_append(hdr, "##contig=<ID=chr20,length=5000000>"), 0);
        ASSERT_EQ(bcf_hdr_append(hdr, "##contig=<ID=chr21,length=5000000>"), 0);
        ASSERT_EQ(bcf_hdr_sync(hdr), 0);
        kstring_t text = KS_INITIALIZE;
        ASSERT_EQ(bcf_hdr_format(hdr, 0, &text), 0);
        header.assign(text.s, text.l);
        ks_free(&text);
    }
    void TearDown() override {
        bcf_hdr_destroy(hdr);
        fs::remove_all(dir);
    }

    // A BGZF VCF of the header and records, in blocks of 1000 bytes of text
    // (records cross blocks), less its last textDropped bytes, and its index
    // saved by vcf_index from the records' lengths: whether save() did.
    bool indexed(const std::string& file, const std::vector<record>& records, std::size_t textDropped = 0) {
        std::string text = header;
        vcf_index index(false);
        for (const record& r : records) {
            const std::string l = std::string(r.rid == 0 ? "chr20" : "chr21") + "\t" + std::to_string(r.pos) +
                                  "\t.\t" + std::string((std::size_t)r.length, 'A') + "\tC\t.\t.\t.\n";
            text += l;
            EXPECT_TRUE(index.add(r.rid, r.pos - 1, r.pos - 1 + r.length, l.size()));
        }
        text.resize(text.size() - textDropped);
        BGZF* out = bgzf_open(file.c_str(), "w");
        for (std::size_t at = 0; at < text.size(); at += 1000) {
            const std::string piece = text.substr(at, 1000);
            EXPECT_EQ(bgzf_write(out, piece.data(), piece.size()), (ssize_t)piece.size());
            EXPECT_EQ(bgzf_flush(out), 0);
        }
        EXPECT_EQ(bgzf_close(out), 0);
        const int fd = ::open(file.c_str(), O_RDONLY);
        const bool saved = index.save(fd, hdr, (file + ".csi").c_str());
        ::close(fd);
        return saved;
    }
};

// The positions of the records in region, through the index.
std::vector<int> positionsIn(const std::string& file, const char* region) {
    std::vector<int> found;
    htsFile* fp = hts_open(file.c_str(), "r");
    tbx_t* tbx = tbx_index_load2(file.c_str(), (file + ".csi").c_str());
    hts_itr_t* itr = tbx ? tbx_itr_querys(tbx, region) : nullptr;
    kstring_t line = KS_INITIALIZE;
    while (itr && tbx_itr_next(fp, tbx, itr, &line) >= 0) found.push_back(std::atoi(std::strchr(line.s, '\t') + 1));
    if (!itr) found.push_back(-1);
    ks_free(&line);
    if (itr) hts_itr_destroy(itr);
    if (tbx) tbx_destroy(tbx);
    if (fp) hts_close(fp);
    return found;
}

}  // namespace

TEST_F(VcfIndex, QueriesFindEveryRecordThatOverlapsThem) {
    // Records of two contigs, many more than are held in memory before the
    // spill storage takes them, and a long deletion that reaches over
    // later records.
    std::vector<record> records;
    for (int k = 0; k < 40000; k++) records.push_back({0, 1000 + 50 * k, k == 100 ? 30000 : 1});
    for (int k = 0; k < 100; k++) records.push_back({1, 7 + 10 * k, 1});
    const std::string file = dir + "/x.vcf.gz";
    ASSERT_TRUE(indexed(file, records));
    EXPECT_EQ(positionsIn(file, "chr20:1000-1100"), (std::vector<int>{1000, 1050, 1100}));
    // The deletion starts at 6000 and covers 6000-35999.
    EXPECT_EQ(positionsIn(file, "chr20:30000-30040"), (std::vector<int>{6000, 30000}));
    EXPECT_EQ(positionsIn(file, "chr20:36000-36040"), (std::vector<int>{36000}));
    EXPECT_EQ(positionsIn(file, "chr20:2000000-2000049"), (std::vector<int>{2000000}));
    EXPECT_EQ(positionsIn(file, "chr20").size(), 40000u);
    EXPECT_EQ(positionsIn(file, "chr21:1-30"), (std::vector<int>{7, 17, 27}));
    EXPECT_EQ(positionsIn(file, "chr21:5000-6000"), std::vector<int>{});
}

TEST_F(VcfIndex, AFileThatIsNotWhatWasWrittenGetsNoIndex) {
    const std::vector<record> records = {{0, 100, 1}, {0, 200, 1}};
    // Less text than the records that were added.
    EXPECT_FALSE(indexed(dir + "/short.vcf.gz", records, header.size() + 5));
    // Not BGZF at all.
    const std::string plain = dir + "/plain.vcf";
    FILE* f = std::fopen(plain.c_str(), "w");
    std::fputs("not compressed\n", f);
    std::fclose(f);
    vcf_index index(false);
    EXPECT_TRUE(index.add(0, 99, 100, 10));
    const int fd = ::open(plain.c_str(), O_RDONLY);
    EXPECT_FALSE(index.save(fd, hdr, (plain + ".csi").c_str()));
    ::close(fd);
    EXPECT_FALSE(index.save(-1, hdr, (plain + ".csi").c_str()));
}

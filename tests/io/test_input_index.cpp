#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "io/input_index.h"
#include "io/line_reader.h"

namespace fs = std::filesystem;

namespace {

// A BGZF VCF of one site every 1000 positions from 1000, each line in a
// block of its own, and its tabix index.
std::string indexedVcf(const fs::path& dir, int sites) {
    const std::string file = (dir / "s.vcf.gz").string();
    BGZF* out = bgzf_open(file.c_str(), "w");
    const std::string head = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n";
    bool ok = bgzf_write(out, head.data(), head.size()) >= 0;
    for (int s = 1; s <= sites; s++) {
        const std::string line = "20\t" + std::to_string(1000 * s) + "\trs" + std::to_string(s) + "\tA\tC\t.\t.\t.\n";
        ok = ok && bgzf_flush(out) == 0 && bgzf_write(out, line.data(), line.size()) >= 0;
    }
    ok = bgzf_close(out) == 0 && ok;
    return ok && tbx_index_build(file.c_str(), 0, &tbx_conf_vcf) == 0 ? file : std::string();
}

}  // namespace

TEST(InputIndex, FindsWhereAPositionStartsAndGivesUpAnIndexOlderThanItsFile) {
    std::string t = (fs::path(::testing::TempDir()) / "input_index.XXXXXX").string();
    ASSERT_NE(mkdtemp(&t[0]), nullptr);
    const std::string file = indexedVcf(t, 200);
    ASSERT_FALSE(file.empty());

    // Read on from the offset, the first line at or after the position is
    // one of the file's lines, from its start.
    for (long long pos : {1000LL, 57500LL, 200000LL}) {
        const std::int64_t offset = indexedOffset(file, "20", pos);
        ASSERT_GE(offset, 0) << pos;
        line_reader in;
        ASSERT_FALSE(in.open(file));
        line_place at;
        at.offset = offset;
        ASSERT_FALSE(in.seek(at));
        std::string line;
        long long first = -1;
        while (in.next(line)) {
            const long long p = std::atoll(line.c_str() + 3);
            ASSERT_EQ(line.compare(0, 3, "20\t"), 0) << line;
            if (p >= pos) {
                first = p;
                break;
            }
        }
        EXPECT_EQ(first, (pos + 999) / 1000 * 1000) << pos;
    }
    EXPECT_EQ(indexedOffset(file, "21", 1000), -1);
    EXPECT_EQ(indexedOffset(file, "20", 300000), -1);

    // The file changed after its index was made.
    struct timeval later[2];
    gettimeofday(&later[0], nullptr);
    later[0].tv_sec += 60;
    later[1] = later[0];
    ASSERT_EQ(utimes(file.c_str(), later), 0);
    EXPECT_EQ(indexedOffset(file, "20", 57500), -1);
    fs::remove_all(t);
}

/*
 * Exercises the raw byte side of ofile: writing from memory, copying a range from a descriptor,
 * and what a failure does to every step after it. An output goes through openBytes, its writes and
 * close, and has its own name once temporary_output::commitAll has run. Each test works in a fresh
 * directory that the fixture makes and removes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/streams.h"
#include "io/temporary_output.h"

namespace fs = std::filesystem;

namespace {

class OfileBytes : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the template has to be a writable array.
        char t[] = "/tmp/ofile_bytes.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
};

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(OfileBytes, BytesWrittenAndCopiedArriveAsTheyAre) {
    const std::string source = dir + "/source";
    std::string all;
    // 251 is prime, so the pattern repeats every 251 bytes and not at a power of two; a copy
    // shifted by a whole block would show.
    for (int k = 0; k < 300000; k++) all += (char)(k * 7 % 251);
    std::ofstream(source, std::ios::binary) << all;
    const int from = ::open(source.c_str(), O_RDONLY);
    ASSERT_GE(from, 0);
    ofile out;
    ASSERT_FALSE(out.openBytes(dir + "/out.gz"));
    // No compressor, whatever the name.
    ASSERT_FALSE(out.writeBytes(std::string("head\0", 5)));
    ASSERT_FALSE(out.copyBytes(from, 1000, 250000));
    ASSERT_FALSE(out.copyBytes(from, 0, 0));
    ASSERT_FALSE(out.writeBytes("tail", 4));
    EXPECT_EQ(out.bytesWritten(), 5u + 250000u + 4u);
    std::int64_t modified = 0;
    ASSERT_FALSE(out.lastWriteTime(modified));
    EXPECT_GT(modified, 0);
    // Under its temporary name until the run's outputs take their names.
    EXPECT_FALSE(fs::exists(dir + "/out.gz"));
    ASSERT_FALSE(out.close());
    ASSERT_FALSE(temporary_output::commitAll());
    ::close(from);
    EXPECT_EQ(bytesOf(dir + "/out.gz"), std::string("head\0", 5) + all.substr(1000, 250000) + "tail");
}

TEST_F(OfileBytes, AFailedWriteIsReturnedAndTheFileNeverTakesItsName) {
    // A full device: the write's own fault, then every later one's.
    ofile full;
    fs::create_symlink("/dev/full", dir + "/full");
    ASSERT_FALSE(full.openBytes(dir + "/full"));
    const std::string refused = "Cannot write file [" + dir + "/full]";
    EXPECT_EQ(full.writeBytes("x", 1).message, refused);
    EXPECT_EQ(full.writeBytes("y", 1).message, refused);
    EXPECT_EQ(full.close().message, refused);
    // A copy from what cannot be read.
    ofile out;
    ASSERT_FALSE(out.openBytes(dir + "/o"));
    // The descriptor -1 makes the read side fail, yet the fault names the output, not the source.
    EXPECT_EQ(out.copyBytes(-1, 0, 10).message, "Cannot write file [" + dir + "/o]");
    EXPECT_EQ(out.close().message, "Cannot write file [" + dir + "/o]");
    EXPECT_EQ(ofile().openBytes(dir + "/nodir/o").message, "Cannot write file [" + dir + "/nodir/o]");
    // Failed outputs do not fail the commit; they are left without their names.
    EXPECT_FALSE(temporary_output::commitAll());
    EXPECT_FALSE(fs::exists(dir + "/o"));
}

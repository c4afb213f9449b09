/*
 * Tests a binary form for bit vectors and two helpers that look for and create plain files. The
 * form is a 4-byte count, least significant byte first, then the bits packed eight to a byte from
 * the lowest bit up. Forms can follow one another in a stream, so a read must take exactly its own
 * bytes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "support/file_helpers.h"

namespace {

std::vector<bool> bits(const std::string& s) {
    std::vector<bool> v;
    for (char c : s) v.push_back(c == '1');
    return v;
}

// Takes a list because a string built from a literal would end at its first zero byte, and the
// counts contain zeros.
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

std::string binary(const std::vector<bool>& v) {
    std::ostringstream out;
    futils::bool2binary(v, out);
    return out.str();
}

using FileHelpers = scratch_dir;

}  // namespace

// 10110000 sets bits 0, 2 and 3 of the first byte: 1 + 4 + 8 = 0x0D. The ninth bit starts a new
// byte, 0x01.
TEST(BinaryBits, ByteLayout) {
    EXPECT_EQ(binary(bits("101100001")), bytes({0x09, 0x00, 0x00, 0x00, 0x0D, 0x01}));
    EXPECT_EQ(binary({}), bytes({0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(binary(bits("0000000111111110")), bytes({0x10, 0x00, 0x00, 0x00, 0x80, 0x7F}));
    // The count's higher bytes, least significant first.
    std::vector<bool> big(70000);
    // 70000 is 0x11170, stored as 70 11 01 00, and fills 8750 bytes. Place 69999 is bit 7 of the
    // last one, hence 0x80.
    big[69999] = true;
    std::string out = binary(big);
    ASSERT_EQ(out.size(), 4u + 8750u);
    EXPECT_EQ(out.substr(0, 4), bytes({0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ(static_cast<unsigned char>(out.back()), 0x80);
    EXPECT_EQ(out.find_first_not_of('\0', 4), out.size() - 1);
}

TEST(BinaryBits, RoundTripOfFormsInARow) {
    std::vector<std::vector<bool>> in;
    for (std::size_t n : {0, 1, 7, 8, 9, 63, 64, 65, 140001}) {
        std::vector<bool> v(n);
        for (std::size_t i = 0; i < n; i++) v[i] = (i * 7 + i / 3) % 5 < 2;
        in.push_back(v);
    }
    std::stringstream s;
    for (auto& v : in) futils::bool2binary(v, s);
    for (auto& v : in) {
        // Starts with three set bits, so a read that failed to resize or overwrite the vector
        // would show.
        std::vector<bool> back = bits("111");
        ASSERT_TRUE(futils::binary2bool(back, s));
        EXPECT_EQ(back, v);
    }
    std::vector<bool> last = bits("1");
    EXPECT_FALSE(futils::binary2bool(last, s)) << "nothing left to read";
    EXPECT_EQ(last, bits("1"));
}

TEST(BinaryBits, ReadFailures) {
    struct {
        std::string in;
        bool ok;
        std::vector<bool> want;
        const char* what;
    } cases[] = {
        {bytes({0x09, 0x00, 0x00, 0x00, 0x0D, 0x01}), true, bits("101100001"), "complete"},
        {bytes({0x09, 0x00, 0x00, 0x00, 0x0D}), false, bits("101100000"), "last byte missing"},
        {bytes({0x09, 0x00, 0x00, 0x00}), false, bits("000000000"), "no bits at all"},
        {bytes({0x09, 0x00, 0x00}), false, bits("11"), "short count: V untouched"},
        {"", false, bits("11"), "empty stream: V untouched"},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01}), false, bits("11"), "count -1: V untouched"},
        {bytes({0x00, 0x00, 0x00, 0x80}), false, bits("11"), "most negative count: V untouched"},
        {bytes({0x00, 0x00, 0x00, 0x00}), true, {}, "count 0"},
    };
    for (auto& c : cases) {
        std::istringstream s(c.in);
        // V starts as 11 and stays so on a bad or short count. Once the count is read V takes that
        // size, and places whose byte is missing are false, such as the ninth in the second case.
        std::vector<bool> V = bits("11");
        EXPECT_EQ(futils::binary2bool(V, s), c.ok) << c.what;
        EXPECT_EQ(V, c.want) << c.what;
    }
}

TEST_F(FileHelpers, IsFile) {
    std::string f = path("present.txt");
    std::ofstream(f) << "x";
    EXPECT_TRUE(futils::isFile(f));
    EXPECT_FALSE(futils::isFile(path("absent.txt")));
    EXPECT_FALSE(futils::isFile(dir));
    EXPECT_FALSE(futils::isFile(""));
}

TEST_F(FileHelpers, CreateFile) {
    std::string f = path("new.txt");
    EXPECT_TRUE(futils::createFile(f));
    EXPECT_TRUE(futils::isFile(f));
    EXPECT_EQ(fileBytes(f), "");

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // createFile empties it.
    std::ofstream(f) << "some text";
    EXPECT_TRUE(futils::createFile(f));
    EXPECT_EQ(fileBytes(f), "");

    EXPECT_FALSE(futils::createFile(path("no/such/dir.txt")));
    EXPECT_FALSE(futils::createFile(dir));
}

TEST_F(FileHelpers, BinaryFormThroughAFile) {
    std::string f = path("bits.bin");
    {
        // The block closes the file, and so flushes it, before it is read back.
        std::ofstream out(f, std::ios::binary);
        futils::bool2binary(bits("101100001"), out);
        futils::bool2binary(bits("01"), out);
    }
    EXPECT_EQ(fileBytes(f), bytes({0x09, 0x00, 0x00, 0x00, 0x0D, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02}));
    std::ifstream in(f, std::ios::binary);
    std::vector<bool> a, b;
    EXPECT_TRUE(futils::binary2bool(a, in));
    EXPECT_TRUE(futils::binary2bool(b, in));
    EXPECT_EQ(a, bits("101100001"));
    EXPECT_EQ(b, bits("01"));
}

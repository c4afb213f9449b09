/*
 * Checks that a file and the same bytes in memory give one digest, that a single changed bit gives
 * another, and that an unopenable file comes back as a fault.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "io/content_digest.h"

namespace {

std::string written(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + name;
    // The temporary stream dies with this statement, which flushes the bytes before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(ContentDigest, FileAndBytesAgreeAndTellOneChangedByte) {
    std::string big(3 << 20, 'a');  // more than one read
    big[123456] = 'b';
    std::string fromFile;
    ASSERT_FALSE(digest::ofFile(written("digest_big", big), fromFile));
    EXPECT_EQ(fromFile, digest::ofText(big));
    EXPECT_EQ(fromFile.size(), 32u);
    EXPECT_EQ(fromFile.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string changed = big;
    // Flips the lowest bit, turning 'a' (0x61) into 0x60, in the third of the three mebibytes.
    changed[3000000] ^= 1;
    EXPECT_NE(digest::ofText(changed), fromFile);
    // Known value of no bytes, so that a stored digest stays readable by
    // later builds.
    EXPECT_EQ(digest::ofText(""), "99aa06d3014798d86001c324468d497f");
}

TEST(ContentDigest, MissingFileIsAFault) {
    std::string out = "unchanged";
    const fault f = digest::ofFile(::testing::TempDir() + "no_such_digest_file", out);
    EXPECT_NE(f.message.find("Cannot open file ["), std::string::npos);
}

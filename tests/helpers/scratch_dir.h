#ifndef TESTS_HELPERS_SCRATCH_DIR_H
#define TESTS_HELPERS_SCRATCH_DIR_H

// A fresh directory for each test of a fixture, removed with all it holds
// after the test, and the bytes of a file the test wrote there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class scratch_dir : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string t = (std::filesystem::path(::testing::TempDir()) / "scratch.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

inline std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#endif

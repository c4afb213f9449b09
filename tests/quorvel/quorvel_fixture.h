#ifndef TESTS_QUORVEL_FIXTURE_H
#define TESTS_QUORVEL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/test_output.h"
#include "data/data.h"
#include "io/thread_pool.h"
#include "run/messages.h"
#include "io/streams.h"

// A scratch directory per test, with helpers to write VCF text into it.
class Quorvel : public ::testing::Test {
protected:
    // One thread: every file read and written in the test's own thread.
    const futils::worker_threads threads;
    std::filesystem::path dir;

    void SetUp() override {
        std::string t = (std::filesystem::path(::testing::TempDir()) / "quorvel.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // The lines of a file, decompressed by its extension.
    std::vector<std::string> lines(const std::string& name) const {
        ifile f(path(name));
        std::vector<std::string> v;
        std::string l;
        while (std::getline(f, l)) v.push_back(l);
        return v;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
};

// VCF text from lines whose fields are separated by single blanks: each
// blank becomes a tab and each line gets its newline.
inline std::string vcf(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) {
        for (char c : r) text += c == ' ' ? '\t' : c;
        text += '\n';
    }
    return text;
}

#endif

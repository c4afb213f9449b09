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

#include "../helpers/test_output.h"
#include "haploid.h"
#include "io/streams.h"
#include "io/thread_pool.h"
#include "quorvel_program.h"
#include "run/messages.h"
#include "run/program_run.h"
#include "vcf_chunk_parser.h"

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

// quorvel's program and its run over a likelihoods VCF, taken step by step
// as a whole run takes them; each step returns its fault.
struct quorvel_test_run : quorvel_program, program_run {
    quorvel_test_run(const std::string& likelihoods, double threshold, const futils::worker_threads& threads)
        : program_run(*this, likelihoods, threads) {
        pass.threshold = threshold;
    }
    // The likelihoods VCF, and every sample's haploid flag false.
    fault readLikelihoods() {
        if (fault f = readSites()) return f;
        return readOwnInputs(*this);
    }
    fault readHaploidSamples(const std::string& file) { return ::readHaploidSamples(file, samples, pass.haploid); }
    fault readChunk(const std::string& file) { return readChunks({file}); }
    // One chunk VCF read through the program's parser, printing nothing.
    chunk_reading parseChunk(const std::string& file, const std::atomic<bool>& cancel) const {
        return readChunkFile(file, (int)samples.size(), *vcfChunkParser(*this, file, true), cancel);
    }
    fault writeHaplotypes(const std::string& output) {
        prefix = output;
        return writeHaplotypeOutputs(output + ".hap.sample", output + ".hap.gz", samples, joined(), threads);
    }
    fault writeGenotypes(const std::string& output) { return ::writeGenotypes(*this, pass, output); }
    fault writeVcf(const std::string& file) { return ::writeRecordOutputs(*this, file, {}, bgen_output(nullptr, 8, {})); }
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

// A run whose likelihoods VCF catalogues 100 A/G, 200 C/T, 300 G/A and
// 300 G/C, samples S1 to S4, read before each test.
class CataloguedRun : public Quorvel {
protected:
    static constexpr const char* kHeader = "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT S1 S2 S3 S4";
    std::unique_ptr<quorvel_test_run> D;

    void SetUp() override {
        Quorvel::SetUp();
        const std::string like = put("like.vcf", vcf({
                                                     kHeader,
                                                     "20 100 rs1 A G . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 200 rs2 C T . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 300 rs3 G A . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                     "20 300 rs4 G C . PASS . GL 0,0,0 0,0,0 0,0,0 0,0,0",
                                                 }));
        D.reset(new quorvel_test_run(like, 0.995, threads));
        printed([&] { EXPECT_FALSE(D->readLikelihoods()); });
    }
};

#endif

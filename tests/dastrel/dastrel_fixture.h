#ifndef TESTS_DASTREL_FIXTURE_H
#define TESTS_DASTREL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "../helpers/test_output.h"
#include "dastrel_program.h"
#include "io/thread_pool.h"
#include "run/messages.h"
#include "run/program_run.h"

// A scratch directory per test, and the site map fixture: samples S1 and S2,
// five sites (rs9 at 900; rs10a C/T, rs10b C/G and rs10c T/C at 1000; "." at
// 1100) among lines that give no site.
class Dastrel : public ::testing::Test {
protected:
    // One thread: every file read and written in the test's own thread.
    const futils::worker_threads threads;
    std::filesystem::path dir;
    const std::string siteMap = std::string(TEST_DATA_DIR) + "/dastrel/site_map.vcf";

    void SetUp() override {
        std::string t = (std::filesystem::path(::testing::TempDir()) / "dastrel.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // The run's site map read from file, as a whole run reads it.
    static fault readSiteMap(program_run& D, const std::string& file) {
        D.siteFile = file;
        return D.readSites();
    }
    // dastrel's haplotype file and its sample file of D's joined result.
    static fault writeHaplotypes(dastrel_program& P, program_run& D, const std::string& hap, const std::string& sample) {
        P.hapFile = hap;
        P.sampleFile = sample;
        return P.writeOutputs(D, run_outputs());
    }
    std::string get(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

#endif

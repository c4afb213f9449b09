#ifndef TESTS_RUN_FIXTURE_H
#define TESTS_RUN_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../helpers/test_output.h"
#include "dastrel_program.h"
#include "io/thread_pool.h"
#include "io/unfinished_outputs.h"
#include "run/pipeline.h"
#include "run/program_run.h"

// A scratch directory per test, and a small dastrel run in it: a site map
// of 20 sites (positions 100, 200, ...) and 3 samples, and two haplotype
// chunks of sites 0 to 11 and 8 to 19 that agree over their overlap, the
// second with sample 2's haplotypes exchanged.
class RunFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string map, chunkA, chunkB;

    void SetUp() override {
        std::string t = (std::filesystem::path(::testing::TempDir()) / "run.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
        std::string text = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS0\tS1\tS2\n";
        for (int s = 0; s < 20; s++) text += "20\t" + std::to_string(100 * (s + 1)) + "\trs" + std::to_string(s) + "\tA\tG\n";
        map = put("map.vcf", text);
        std::mt19937 rng(5);
        std::vector<std::string> haps(20);
        for (std::string& h : haps)
            for (int b = 0; b < 6; b++) h += char('0' + rng() % 2);
        // Sample 2 heterozygous over the overlap: its exchange shows there.
        for (int s = 8; s < 12; s++) haps[s][4] = '0', haps[s][5] = '1';
        auto line = [&](int s, bool exchangeLast) {
            std::string h = haps[s];
            if (exchangeLast) std::swap(h[4], h[5]);
            std::string l = "20 rs" + std::to_string(s) + " " + std::to_string(100 * (s + 1)) + " A G";
            for (char c : h) l += std::string(" ") + c;
            return l + "\n";
        };
        std::string a, b;
        for (int s = 0; s < 12; s++) a += line(s, false);
        for (int s = 8; s < 20; s++) b += line(s, true);
        chunkA = put("a.hap", a);
        chunkB = put("b.hap", b);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string put(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string get(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // What one run prints on standard output and standard error, and its fault.
    struct ran {
        std::string out, err;
        fault failed;
    };
    // dastrel run with the haplotype file OUT.hap and its sample file, whole
    // (plan empty) or one step of a split run (part: that part; join: the
    // join; neither: the plan).
    ran run(const std::string& out, const std::vector<std::string>& chunks, const std::string& plan = "",
            std::optional<int> part = std::nullopt, bool join = false,
            const std::vector<std::string>& arguments = {"--vcf", "map.vcf"}) const {
        dastrel_program P;
        P.hapFile = path(out + ".hap");
        P.sampleFile = path(out + ".sample");
        run_outputs outputs;
        outputs.texts = {P.hapFile};
        outputs.sampleFiles = {P.sampleFile};
        run_request request;
        request.chunkFiles = chunks;
        request.plan = plan;
        request.part = part;
        request.joinParts = join;
        request.arguments = arguments;
        const futils::worker_threads threads;
        program_run D(P, map, threads);
        ran r;
        ::testing::internal::CaptureStderr();
        r.out = printed([&] { r.failed = runProgram(P, D, request, outputs); });
        r.err = ::testing::internal::GetCapturedStderr();
        // What a program's fault path does after telling the fault.
        if (r.failed) unfinished::removeAll();
        return r;
    }
};

#endif

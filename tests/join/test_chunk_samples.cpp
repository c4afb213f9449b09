/*
 * Checks the path from a chunk's name to the verdict on its samples: finding the sample file
 * beside it, reading the names out of that file, and comparing them with the site map's. The first
 * tests take these steps one at a time, and the last runs them together through checkChunkSamples.
 * Failures come back as fault values whose message is compared in full in nearly all cases, so a
 * change of wording in the code under test shows up here. The tests work in a temporary folder
 * made anew for each of them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "join/chunk_samples.h"
#include "../helpers/test_output.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> names;

// The names the site map is taken to hold, in its order; the sample files are measured against it.
const names kMap = {"S1", "S2", "S3"};

class ChunkSamples : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string t = (fs::path(::testing::TempDir()) / "chunk_samples.XXXXXX").string();
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Makes missing parent folders, so a name such as sub/c.sample works, and replaces a file
    // already there. The stream is a temporary that closes at the end of its statement, so the
    // bytes are written before the path is returned.
    std::string put(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A sample file of the names, as bcftools and these programs write it.
    std::string sampleFile(const std::string& name, const names& samples) const {
        std::string text = "ID_1 ID_2 missing\n0 0 0\n";
        for (const std::string& s : samples) text += s + " " + s + " 0\n";
        return put(name, text);
    }
};

}  // namespace

TEST_F(ChunkSamples, ReadsTheIndividualIdOfEveryLayoutWritten) {
    // All of these hold the same three individuals, so one expected list serves them. The plink
    // case tells the two ID columns apart: taking the first would give F1, F1, 0. The last case
    // also has a line that starts with a blank and a final line without a newline.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"bcftools", "ID_1 ID_2 missing\n0 0 0\nS1 S1 0\nS2 S2 0\nS3 S3 0\n"},
        // plink: the family ID first, the individual's (the VCF name) second.
        {"plink", "ID_1 ID_2 missing\n0 0 0\nF1 S1 0\nF1 S2 0\n0 S3 0\n"},
        // bcftools --sex, QCTOOL: more columns, each with its type.
        {"more columns", "ID_1 ID_2 missing sex\n0 0 0 D\nS1 S1 0 1\nS2 S2 0 2\nS3 S3 0 NA\n"},
        {"tabs, runs of blanks, CRLF", "ID_1\tID_2\tmissing\r\n0\t0\t0\r\nS1\tS1\t0\r\nS2  S2 \t0\r\n S3 S3 0"},
    };
    for (const auto& f : files) {
        names got;
        EXPECT_FALSE(readSampleFile(put("s.sample", f.second), got)) << f.first;
        EXPECT_EQ(got, kMap) << f.first;
    }
    names got;
    const std::string text = "ID_1 ID_2 missing\n0 0 0\nS1 S1 0\nS2 S2 0\nS3 S3 0\n";
    EXPECT_FALSE(readSampleFile(put("s.sample.gz", gzipOf(text)), got));
    EXPECT_EQ(got, kMap);
    // No sample: a site map without samples has the same.
    EXPECT_FALSE(readSampleFile(put("none.sample", "ID_1 ID_2 missing\n0 0 0\n"), got));
    // got still held the three names of the read before, so this also shows that a read replaces
    // the list and does not add to it.
    EXPECT_TRUE(got.empty());
}

TEST_F(ChunkSamples, RefusesWhatIsNoSampleFileNamingFileAndLine) {
    const std::string F = path("s.sample");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Malformed sample file [" + F + "]: it is empty: the header line ID_1 ID_2 missing and the type line 0 0 0 expected"},
        {"ID_1 ID_2 missing\n", "Malformed sample file [" + F + "]: it ends after its header line: the header line ID_1 ID_2 missing and the type line 0 0 0 expected"},
        // A list of names, one per line, as --scaffold takes.
        {"S1\nS2\n", "Malformed sample file [" + F + "] line 1: [S1] is not the header line ID_1 ID_2 missing"},
        {"ID_2 ID_1 missing\n0 0 0\n", "Malformed sample file [" + F + "] line 1: [ID_2 ID_1 missing] is not the header line ID_1 ID_2 missing"},
        {"ID_1 ID_2 missing\nS1 S1 0\n", "Malformed sample file [" + F + "] line 2: [S1 S1 0] is not the type line 0 0 0 of its 3 columns"},
        {"ID_1 ID_2 missing sex\n0 0 0\n", "Malformed sample file [" + F + "] line 2: [0 0 0] is not the type line 0 0 0 of its 4 columns"},
        {"ID_1 ID_2 missing\n0 0 0\nS1 S1 0\nS2 S2\n", "Malformed sample file [" + F + "] line 4: 2 fields, 3 expected (one per column of its header line)"},
        {"ID_1 ID_2 missing\n0 0 0\nS1 S1 0\n\nS2 S2 0\n", "Malformed sample file [" + F + "] line 4: 0 fields, 3 expected (one per column of its header line)"},
        // A haplotype file given in its place: shown cut short.
        {"20 rs1 100 A G 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1\n",
         "Malformed sample file [" + F + "] line 1: [20 rs1 100 A G 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0...] is not the header line ID_1 ID_2 missing"},
    };
    for (const auto& c : cases) {
        names got;
        put("s.sample", c.first);
        EXPECT_EQ(readSampleFile(F, got).message, c.second) << c.first;
    }
    names got;
    EXPECT_EQ(readSampleFile(path("missing.sample"), got).message, "Cannot open file [" + path("missing.sample") + "]");
    const std::string gz = gzipOf("ID_1 ID_2 missing\n0 0 0\nS1 S1 0\n");
    // A gzip member ends in an 8-byte trailer, so dropping 6 bytes leaves the compressed text
    // whole but its closing check incomplete. The damage must be reported even though all names
    // could be unpacked.
    put("cut.sample.gz", gz.substr(0, gz.size() - 6));
    // rfind with position 0 can match at the start alone, so this compares the beginning of the
    // message and leaves the detail after it open.
    EXPECT_EQ(readSampleFile(path("cut.sample.gz"), got).message.rfind("Damaged compressed file [" + path("cut.sample.gz") + "]", 0), 0u);
}

TEST_F(ChunkSamples, FindsTheSampleFileBesideAChunkAsTheToolsNameIt) {
    struct beside {
        std::string chunk;
        names present;       // files made in the folder
        std::string found;   // empty: none
    };
    // The compression ending and then .hap or .haps are taken off before the sample endings are
    // tried, in the chunk's own folder. With both c.samples and c.sample present the former wins.
    // A chunk named just .hap has no name left and finds nothing.
    const std::vector<beside> cases = {
        {"c.hap.gz", {"c.samples", "c.sample"}, "c.samples"},  // bcftools convert --hapsample c
        {"c.hap.gz", {"c.sample"}, "c.sample"},
        {"c.haps", {"c.sample"}, "c.sample"},                  // the phasing programs
        {"c.haps.bz2", {"c.samples"}, "c.samples"},
        {"c.hap.bgz", {"c.sample"}, "c.sample"},
        {"c.hap", {"c.hap.sample", "c.gen.sample"}, "c.hap.sample"},  // quorvel --output c
        {"c.hap.gz", {"d.sample", "c.hap.gz.sample"}, ""},
        {"c.txt", {"c.sample", "c.samples", "c.txt.sample"}, ""},  // not named as a haplotype file
        {"c.hap.gz", {}, ""},
        {"sub/c.hap.gz", {"c.sample", "sub/c.sample"}, "sub/c.sample"},
        {".hap", {".sample", ".samples"}, ""},
    };
    for (const beside& b : cases) {
        // Files of an earlier case would be found again: c.samples of the first would win over the
        // c.sample expected by the second.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& f : b.present) put(f, "");
        // The chunk itself is not created and the sample files are empty, so the answer rests on
        // names and on which files exist.
        EXPECT_EQ(sampleFileBeside(path(b.chunk)), b.found.empty() ? "" : path(b.found)) << b.chunk;
    }
}

TEST_F(ChunkSamples, NamesTheFirstDifferenceInNameOrderOrNumber) {
    const std::string rule = ": the chunk's columns must hold the site map's samples in its order";
    const std::string head = "Chunk [c.hap.gz]: its sample file [c.samples] ";
    // A difference in number is reported ahead of one in name. The first differing sample is added
    // just when it lies within the shorter list: S1, S3 differs from the map at sample 2, while
    // S1, S2 agrees as far as it goes. Names are compared with their case, so s3 is not S3.
    const std::vector<std::pair<names, std::string>> cases = {
        {{"S1", "S2", "S3"}, ""},
        {{"S1", "S3", "S2"}, head + "names sample 2 [S3], the site map [map.vcf] names [S2] there" + rule},
        {{"S1", "S2", "s3"}, head + "names sample 3 [s3], the site map [map.vcf] names [S3] there" + rule},
        {{"S1", "S2"}, head + "names 2 samples, the site map [map.vcf] 3" + rule},
        {{"S1", "S2", "S3", "S4"}, head + "names 4 samples, the site map [map.vcf] 3" + rule},
        {{"S1", "S3"}, head + "names 2 samples, the site map [map.vcf] 3 (they differ first at sample 2, [S3] against [S2])" + rule},
        {{}, head + "names 0 samples, the site map [map.vcf] 3" + rule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareSamples("c.hap.gz", "c.samples", c.first, kMap, "map.vcf").message, c.second);
    // An empty chunk name stands for a file given for all chunks, which changes the wording of the
    // message.
    EXPECT_EQ(compareSamples("", "all.sample", {"S2", "S1", "S3"}, kMap, "map.vcf").message,
              "The sample file [all.sample] of --chunk-samples names sample 1 [S2], the site map [map.vcf] names [S1] "
              "there: every chunk's columns must hold the site map's samples in its order");
    EXPECT_FALSE(compareSamples("c.hap", "c.sample", {}, {}, "map.vcf"));
}

TEST_F(ChunkSamples, ChecksEachChunkWithASampleFileOrTheOneGiven) {
    // The chunks are empty files, as this check needs their names and not their contents.
    const std::string a = put("a.hap.gz", ""), b = put("b.hap.gz", ""), c = put("c.hap", "");
    sampleFile("a.samples", kMap);
    sampleFile("b.sample", {"S1", "S3", "S2"});  // c has none: trusted
    std::vector<std::pair<std::string, std::string>> read;
    // Notes which sample file is read and for which chunk, to show what was consulted and in what
    // order.
    auto reading = [&](const std::string& file, const std::string& chunk) { read.push_back({file, chunk}); };

    EXPECT_FALSE(checkChunkSamples({a, c}, "", kMap, "map.vcf", reading));
    // Chunk c has no sample file, so it passes without a call.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{path("a.samples"), a}}));

    read.clear();
    EXPECT_EQ(checkChunkSamples({c, a, b}, "", kMap, "map.vcf", reading).message,
              "Chunk [" + b + "]: its sample file [" + path("b.sample") +
                  "] names sample 2 [S3], the site map [map.vcf] names [S2] there: the chunk's columns must hold the "
                  "site map's samples in its order");
    // The entry for b is there although b is refused, so the callback runs before the comparison's
    // result is returned.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{path("a.samples"), a}, {path("b.sample"), b}}));

    // A file given for every chunk stands in for those beside them, b's too.
    read.clear();
    const std::string all = sampleFile("all.sample", kMap);
    EXPECT_FALSE(checkChunkSamples({a, b, c}, all, kMap, "map.vcf", reading));
    // The common file is read once, not per chunk, and is announced with an empty chunk name.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{all, ""}}));
    EXPECT_EQ(checkChunkSamples({a, b, c}, all, {"S1", "S2"}, "map.vcf").message,
              "The sample file [" + all + "] of --chunk-samples names 3 samples, the site map [map.vcf] 2: every "
              "chunk's columns must hold the site map's samples in its order");

    // A sample file that is found but cannot be read properly is a failure; it is not treated like
    // a chunk without one.
    put("a.samples", "S1\n");
    EXPECT_EQ(checkChunkSamples({a}, "", kMap, "map.vcf").message,
              "Malformed sample file [" + path("a.samples") + "] line 1: [S1] is not the header line ID_1 ID_2 missing");
}

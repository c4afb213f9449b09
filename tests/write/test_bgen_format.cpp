#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../tools/bgen_reader.h"
#include "write/bgen_format.h"
#include "write/bgen_index.h"
#include "io/temporary_output.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += (char)v;
    return s;
}

std::uint32_t maxValue(int bits) { return (std::uint32_t)((std::uint64_t(1) << bits) - 1); }

// Packs one site and reads it back with the test reader.
bgen_reader::probabilities unpacked(const std::string& packed) {
    bgen_reader::probabilities p;
    std::string error;
    EXPECT_TRUE(bgen_reader::parseProbabilities((const unsigned char*)packed.data(), packed.size(), p, error)) << error;
    return p;
}

bgen_reader::probabilities unphased(const std::vector<float>& gp, int bits) {
    std::string packed;
    EXPECT_EQ(bgen::packUnphased(gp.data(), gp.size() / 3, bits, packed).message, "");
    return unpacked(packed);
}

// The format's rounding worked out independently: in long double, entries
// ordered by a sort. Empty when the triple comes too close to a tie or to
// a whole number for the writer's double arithmetic to be held to it.
std::vector<std::uint32_t> expectedRounding(float a, float b, float c, int bits) {
    const long double max = maxValue(bits), sum = (long double)a + b + c;
    long double x[3] = {a * max / sum, b * max / sum, c * max / sum}, r[3];
    std::uint64_t v[3], floors = 0;
    for (int k = 0; k < 3; k++) {
        v[k] = (std::uint64_t)std::floor(x[k]);
        r[k] = x[k] - v[k];
        floors += v[k];
        if (r[k] != 0 && (r[k] < 1e-5L || r[k] > 1 - 1e-5L)) return {};
    }
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            if (r[i] != r[j] && std::fabs(r[i] - r[j]) < 1e-5L) return {};
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int i, int j) { return r[i] > r[j]; });
    for (std::uint64_t k = 0; k < (std::uint64_t)max - floors; k++) v[order[k]]++;
    return {(std::uint32_t)v[0], (std::uint32_t)v[1], (std::uint32_t)v[2]};
}

}  // namespace

TEST(BgenRounding, TableOfCases) {
    const float third = 1.0f / 3;
    struct Case {
        int bits;
        float p[3];
        std::uint32_t expected[3];
        const char* why;
    } cases[] = {
        {8, {third, third, third}, {85, 85, 85}, "uniform stays uniform, not a certain heterozygote"},
        {8, {0.333f, 0.333f, 0.333f}, {85, 85, 85}, "divided by its sum first"},
        {8, {0.33333f, 0.33333f, 0.33334f}, {85, 85, 85}, "two units short, to the two largest fractions"},
        {8, {2, 1, 1}, {127, 64, 64}, "sum other than 1"},
        {8, {1, 0, 0}, {255, 0, 0}, "certain"},
        {8, {0, 1, 0}, {0, 255, 0}, "certain"},
        {8, {0, 0, 1}, {0, 0, 255}, "certain"},
        {1, {1, 0, 0}, {1, 0, 0}, "certain at 1 bit"},
        {1, {0, 1, 0}, {0, 1, 0}, "certain at 1 bit"},
        {1, {0, 0, 1}, {0, 0, 1}, "certain at 1 bit"},
        {16, {1, 0, 0}, {65535, 0, 0}, "certain at 16 bits"},
        {16, {0, 0, 1}, {0, 0, 65535}, "certain at 16 bits"},
        {32, {0, 1, 0}, {0, 4294967295u, 0}, "certain at 32 bits"},
        {32, {1, 0, 0}, {4294967295u, 0, 0}, "certain at 32 bits"},
        {8, {0.5f, 0.5f, 0}, {128, 127, 0}, "tie: the earlier genotype"},
        {8, {0, 0.5f, 0.5f}, {0, 128, 127}, "tie: the earlier genotype"},
        {8, {0.5f, 0, 0.5f}, {128, 0, 127}, "tie: the earlier genotype"},
        {1, {third, third, third}, {1, 0, 0}, "three-way tie at 1 bit"},
        {1, {0, 0.5f, 0.5f}, {0, 1, 0}, "tie at 1 bit"},
        {1, {0.2f, 0.3f, 0.5f}, {0, 0, 1}, "largest fraction at 1 bit"},
        {1, {0.4f, 0.35f, 0.25f}, {1, 0, 0}, "largest fraction at 1 bit"},
        {8, {0.9f, 0.05f, 0.05f}, {229, 13, 13}, "229.5 loses to 12.75 twice"},
        {8, {0.999f, 0.001f, 0}, {255, 0, 0}, "near-certain"},
        {8, {0.002f, 0.997f, 0.001f}, {1, 254, 0}, "0.51 beats 0.255 and 0.235"},
        {16, {0.25f, 0.25f, 0.5f}, {16384, 16384, 32767}, "16 bits"},
        {32, {0.5f, 0.25f, 0.25f}, {2147483647u, 1073741824u, 1073741824u}, "32 bits"},
    };
    for (const Case& c : cases) {
        const bgen_reader::probabilities p = unphased({c.p[0], c.p[1], c.p[2]}, c.bits);
        ASSERT_EQ(p.values.size(), 2u);
        EXPECT_FALSE(p.missing(0));
        EXPECT_EQ(p.values[0], c.expected[0]) << c.why << " at " << c.bits << " bits";
        EXPECT_EQ(p.values[1], c.expected[1]) << c.why << " at " << c.bits << " bits";
        // The unstored last value is what the sum leaves.
        EXPECT_EQ(p.max() - p.values[0] - p.values[1], c.expected[2]) << c.why << " at " << c.bits << " bits";
    }
}

// Triples of every kind at every width against the independent rounding;
// at 8 bits twice over, the second time from the per-thread cache, with
// more distinct triples than the cache holds.
TEST(BgenRounding, AgreesWithIndependentRounding) {
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> gp;
    for (int i = 0; i < 6000; i++) {
        float t[3] = {u(rng), u(rng), u(rng)};
        switch (i % 5) {
            case 0: t[i % 3] = 0; break;                    // a zero entry
            case 1: t[0] = std::round(t[0] * 1e5f) / 1e5f;  // decimals as a text file has them
                    t[1] = std::round(t[1] * (1 - t[0]) * 1e5f) / 1e5f;
                    t[2] = std::max(0.0f, 1 - t[0] - t[1]);
                    break;
            case 2: t[1] *= 1e-6f; t[2] *= 1e-6f; break;    // near-certain
            default: break;
        }
        gp.insert(gp.end(), t, t + 3);
    }
    const std::size_t samples = gp.size() / 3;
    std::size_t compared = 0;
    for (int bits : {1, 2, 3, 5, 7, 8, 9, 12, 16, 20, 24, 31, 32}) {
        const bgen_reader::probabilities p = unphased(gp, bits);
        ASSERT_EQ(p.values.size(), 2 * samples);
        for (std::size_t i = 0; i < samples; i++) {
            ASSERT_FALSE(p.missing(i));
            const std::vector<std::uint32_t> e = expectedRounding(gp[3 * i], gp[3 * i + 1], gp[3 * i + 2], bits);
            if (e.empty()) continue;
            compared++;
            ASSERT_EQ(p.values[2 * i], e[0]) << "sample " << i << " at " << bits << " bits";
            ASSERT_EQ(p.values[2 * i + 1], e[1]) << "sample " << i << " at " << bits << " bits";
        }
    }
    EXPECT_GT(compared, 13 * samples * 9 / 10);
    std::string first, again;
    ASSERT_EQ(bgen::packUnphased(gp.data(), samples, 8, first).message, "");
    ASSERT_EQ(bgen::packUnphased(gp.data(), samples, 8, again).message, "");
    EXPECT_EQ(first, again);
}

TEST(BgenRounding, TriplesWithoutProbabilitiesAreMissing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> bad = {
        {0, 0, 0}, {nan, 0.5f, 0.5f}, {0.5f, 0.5f, nan}, {-0.1f, 0.6f, 0.5f}, {0.6f, -0.1f, 0.5f},
        {0.6f, 0.5f, -0.1f}, {inf, 0, 0}, {0.5f, inf, 0},
    };
    for (int bits : {8, 5}) {
        for (const std::vector<float>& t : bad) {
            // Between two ordinary samples, which must not be touched.
            std::vector<float> gp = {0, 1, 0};
            gp.insert(gp.end(), t.begin(), t.end());
            gp.insert(gp.end(), {1, 0, 0});
            const bgen_reader::probabilities p = unphased(gp, bits);
            ASSERT_EQ(p.samples, 3u);
            EXPECT_EQ(p.ploidy[1], 0x82) << t[0] << " " << t[1] << " " << t[2];
            EXPECT_EQ(p.values[2], 0u);
            EXPECT_EQ(p.values[3], 0u);
            EXPECT_EQ(p.ploidy[0], 2);
            EXPECT_EQ(p.ploidy[2], 2);
            EXPECT_EQ(p.values[1], maxValue(bits));
            EXPECT_EQ(p.values[4], maxValue(bits));
        }
    }
}

TEST(BgenPacking, ProbabilityDataBytes) {
    // Unphased, 8 bits: N, K, ploidy 2 to 2, ploidy bytes (the second sample
    // missing), phased flag, B, then the two stored values of each sample.
    const std::vector<float> gp = {1, 0, 0, 0, 0, 0};
    std::string packed;
    ASSERT_EQ(bgen::packUnphased(gp.data(), 2, 8, packed).message, "");
    EXPECT_EQ(packed, bytes({2, 0, 0, 0, 2, 0, 2, 2, 2, 0x82, 0, 8, 0xFF, 0, 0, 0}));

    // Odd widths fill the bit stream from the low bit of each byte, the
    // last byte padded with zeros. 3 bits: 7, 0, 0, 7 is 111 000 000 111.
    const std::vector<float> certain = {1, 0, 0, 0, 1, 0};
    ASSERT_EQ(bgen::packUnphased(certain.data(), 2, 3, packed).message, "");
    EXPECT_EQ(packed.substr(12), bytes({0x07, 0x0E}));

    // Phased, 5 bits: haplotypes REF ALT, ALT REF, ALT ALT are 31 0 0 31 0 0,
    // bits 0-4 and 15-19 set in 30 bits.
    const std::uint64_t alleles[1] = {0b110110};
    ASSERT_EQ(bgen::packPhased(alleles, 3, 5, packed).message, "");
    EXPECT_EQ(packed, bytes({3, 0, 0, 0, 2, 0, 2, 2, 2, 2, 2, 1, 5, 0x1F, 0x80, 0x0F, 0x00}));
}

// Haploid calls (males on chromosome X) store one value each: ploidy 1 to 2
// in the header, each sample's own ploidy byte.
TEST(BgenPacking, MixedPloidyBytes) {
    const std::uint8_t ploidy[3] = {1, 2, 1};
    // Unphased, 8 bits: a haploid P(REF) 0.25 of 0.25, 0.75; a diploid hom
    // ALT; a haploid pair that is no probabilities, missing.
    const std::vector<float> gp = {0.25f, 0.75f, 0, 0, 0, 1, -1, 2, 0};
    std::string packed;
    ASSERT_EQ(bgen::packUnphased(gp.data(), ploidy, 3, 8, packed).message, "");
    EXPECT_EQ(packed, bytes({3, 0, 0, 0, 2, 0, 1, 2, 1, 2, 0x81, 0, 8, 64, 0, 0, 0}));
    // Phased: the haploid's first haplotype alone, ALT; the diploid REF ALT;
    // the last haploid REF.
    const std::uint64_t alleles[1] = {0b001011};
    ASSERT_EQ(bgen::packPhased(alleles, ploidy, 3, 8, packed).message, "");
    EXPECT_EQ(packed, bytes({3, 0, 0, 0, 2, 0, 1, 2, 1, 2, 1, 1, 8, 0, 0xFF, 0, 0xFF}));
}

// Every haplotype's REF probability is exactly 2^B - 1 or 0, across word
// boundaries and sample counts that leave a partial byte of alleles.
TEST(BgenPacking, PhasedValues) {
    std::mt19937_64 rng(7);
    for (std::size_t samples : {1, 4, 7, 32, 33, 70}) {
        std::vector<std::uint64_t> alleles((2 * samples + 63) / 64);
        for (std::uint64_t& w : alleles) w = rng();
        for (int bits : {1, 3, 8, 16, 31, 32}) {
            std::string packed;
            ASSERT_EQ(bgen::packPhased(alleles.data(), samples, bits, packed).message, "");
            const bgen_reader::probabilities p = unpacked(packed);
            ASSERT_TRUE(p.phased);
            ASSERT_EQ(p.values.size(), 2 * samples);
            for (std::size_t h = 0; h < 2 * samples; h++) {
                const bool alt = (alleles[h / 64] >> (h % 64)) & 1;
                ASSERT_EQ(p.values[h], alt ? 0u : maxValue(bits))
                    << samples << " samples, " << bits << " bits, haplotype " << h;
            }
            EXPECT_TRUE(std::all_of(p.ploidy.begin(), p.ploidy.end(), [](std::uint8_t b) { return b == 2; }));
        }
    }
}

TEST(BgenLayout, FileStartBytes) {
    std::string start;
    ASSERT_EQ(bgen::encodeFileStart({"S1", "ab3"}, 7, start).message, "");
    // Offset 37 (header 20 + sample block 17), LH 20, M 7, N 2, magic,
    // flags, LSI 17, N again, then each ID with its 16-bit length.
    EXPECT_EQ(start, bytes({37, 0, 0, 0, 20, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'b', 'g', 'e', 'n', 0x09, 0, 0, 0x80,
                            17, 0, 0, 0, 2, 0, 0, 0, 2, 0, 'S', '1', 3, 0, 'a', 'b', '3'}));
    ASSERT_EQ(bgen::encodeFileStart({"S1", "ab3"}, 0x01020304, start).message, "");
    EXPECT_EQ(start.substr(8, 4), bytes({4, 3, 2, 1}));

    ASSERT_EQ(bgen::encodeFileStart({}, 0, start).message, "");
    EXPECT_EQ(start, bytes({28, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'b', 'g', 'e', 'n', 0x09, 0, 0, 0x80,
                            8, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BgenLayout, VariantBlockBytes) {
    bgen::probability_block block;
    const std::vector<float> gp = {0.25f, 0.5f, 0.25f};
    ASSERT_EQ(bgen::packUnphased(gp.data(), 1, 8, block.packed).message, "");
    ASSERT_EQ(bgen::compress(block).message, "");
    std::string out = "before";
    const std::string chrom = "20", id = "rs1", ref = "G", alt = "CT";
    ASSERT_EQ(bgen::appendVariant({chrom, 100004, id, ref, alt}, block, out).message, "");
    const std::uint32_t c = (std::uint32_t)block.compressed.size() + 4, d = (std::uint32_t)block.packed.size();
    // IDs, chromosome, position 100004, two alleles of 32-bit lengths, C, D.
    EXPECT_EQ(out, "before" +
                       bytes({3, 0, 'r', 's', '1', 3, 0, 'r', 's', '1', 2, 0, '2', '0', 0xA4, 0x86, 0x01, 0, 2, 0,
                              1, 0, 0, 0, 'G', 2, 0, 0, 0, 'C', 'T', (int)(c & 0xFF), (int)(c >> 8), 0, 0, (int)d, 0, 0,
                              0}) +
                       block.compressed);
    // The compressed data is zlib's, and holds the packed data.
    std::string back(d, '\0');
    uLongf size = d;
    ASSERT_EQ(uncompress((Bytef*)&back[0], &size, (const Bytef*)block.compressed.data(), block.compressed.size()),
              Z_OK);
    EXPECT_EQ(back, block.packed);
}

TEST(BgenLayout, FaultsAreReturned) {
    std::string out;
    EXPECT_NE(bgen::encodeFileStart({"S1", std::string(65536, 'x')}, 0, out).message, "");
    EXPECT_EQ(bgen::encodeFileStart({"S1", std::string(65535, 'x')}, 0, out).message, "");

    const std::vector<float> gp = {1, 0, 0};
    const std::uint64_t alleles[1] = {0};
    for (int bits : {0, 33, -1}) {
        EXPECT_NE(bgen::packUnphased(gp.data(), 1, bits, out).message, "") << bits;
        EXPECT_NE(bgen::packPhased(alleles, 1, bits, out).message, "") << bits;
    }

    bgen::probability_block block;
    ASSERT_EQ(bgen::packUnphased(gp.data(), 1, 8, block.packed).message, "");
    ASSERT_EQ(bgen::compress(block).message, "");
    const std::string chrom = "20", ref = "A", alt = "C", longText(65536, 'x');
    out = "kept";
    EXPECT_NE(bgen::appendVariant({chrom, 1, longText, ref, alt}, block, out).message, "");
    EXPECT_NE(bgen::appendVariant({longText, 1, ref, ref, alt}, block, out).message, "");
    EXPECT_EQ(out, "kept");
}

namespace {

// A small file written as a writer would: the file start, then the blocks
// in order (each one's offset and size noted).
class BgenFile : public ::testing::Test {
protected:
    struct site {
        std::string chromosome;
        std::uint32_t position;
        std::string id, ref, alt;
        bool phased;
        int bits;
        std::vector<float> gp;               // unphased
        std::vector<std::uint64_t> alleles;  // phased
        std::uint64_t offset = 0, size = 0;
    };
    std::string dir;
    std::vector<std::string> samples;
    std::vector<site> sites;

    void SetUp() override {
        char tmpl[] = "/tmp/bgen_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (int i = 1; i <= 60; i++) samples.push_back("SAMPLE_" + std::to_string(1000 + i));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(0, 1);
        auto triples = [&] {
            std::vector<float> gp;
            for (std::size_t i = 0; i < samples.size(); i++)
                if (i % 3 == 0) {
                    gp.insert(gp.end(), {0, 0, 0});
                    gp[gp.size() - 3 + i % 9 / 3] = 1;
                } else {
                    gp.insert(gp.end(), {u(rng), u(rng), u(rng)});
                }
            return gp;
        };
        auto haplotypes = [&] {
            std::vector<std::uint64_t> alleles((2 * samples.size() + 63) / 64);
            for (std::uint64_t& w : alleles) w = ((std::uint64_t)rng() << 32) | rng();
            return alleles;
        };
        sites = {
            {"20", 100, "rs100", "A", "G", false, 8, triples(), {}},
            {"20", 200, ".", "AT", "A", true, 8, {}, haplotypes()},
            {"20", 300, "rs300", "C", "T", false, 16, triples(), {}},
            {"20", 300, "rs301", "C", "GAT", true, 3, {}, haplotypes()},
        };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name) {
        std::string file;
        EXPECT_EQ(bgen::encodeFileStart(samples, (std::uint32_t)sites.size(), file).message, "");
        bgen::probability_block block;
        for (site& s : sites) {
            if (s.phased) EXPECT_EQ(bgen::packPhased(s.alleles.data(), samples.size(), s.bits, block.packed).message, "");
            else EXPECT_EQ(bgen::packUnphased(s.gp.data(), samples.size(), s.bits, block.packed).message, "");
            EXPECT_EQ(bgen::compress(block).message, "");
            s.offset = file.size();
            EXPECT_EQ(bgen::appendVariant({s.chromosome, s.position, s.id, s.ref, s.alt}, block, file).message, "");
            s.size = file.size() - s.offset;
        }
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << file;
        return path;
    }
};

}  // namespace

// What the reader finds in the file: the header, the samples, and each
// site where it was written, with its identity and its values (unphased
// within the rounding of their width, phased exactly the alleles).
TEST_F(BgenFile, ReadsBack) {
    const std::string path = write("small.bgen");
    bgen_reader::file f;
    std::string error;
    ASSERT_TRUE(bgen_reader::read(path, f, error)) << error;
    EXPECT_EQ(f.flags, bgen::kFlags);
    EXPECT_EQ(f.magic, "bgen");
    EXPECT_EQ(f.headerLength, 20u);
    EXPECT_EQ(f.samples, samples);
    ASSERT_EQ(f.variants.size(), sites.size());
    for (std::size_t k = 0; k < sites.size(); k++) {
        const site& s = sites[k];
        const bgen_reader::variant& v = f.variants[k];
        EXPECT_EQ(v.offset, s.offset);
        EXPECT_EQ(v.size, s.size);
        EXPECT_EQ(v.id, s.id);
        EXPECT_EQ(v.rsid, s.id);
        EXPECT_EQ(v.chromosome, s.chromosome);
        EXPECT_EQ(v.position, s.position);
        EXPECT_EQ(v.alleles, (std::vector<std::string>{s.ref, s.alt}));
        EXPECT_EQ(v.data.phased, s.phased);
        EXPECT_EQ(v.data.bits, s.bits);
        const double max = maxValue(s.bits);
        for (std::size_t i = 0; i < samples.size(); i++) {
            if (s.phased) {
                for (int h = 0; h < 2; h++) {
                    const std::size_t b = 2 * i + h;
                    EXPECT_EQ(v.data.values[b], (s.alleles[b / 64] >> (b % 64)) & 1 ? 0u : maxValue(s.bits));
                }
                continue;
            }
            const float* p = &s.gp[3 * i];
            const double sum = (double)p[0] + p[1] + p[2];
            EXPECT_NEAR(v.data.values[2 * i] / max, p[0] / sum, 1 / max) << "site " << k << " sample " << i;
            EXPECT_NEAR(v.data.values[2 * i + 1] / max, p[1] / sum, 1 / max) << "site " << k << " sample " << i;
        }
    }
}

namespace {

// Runs a query and returns its rows, each column as text (blobs as bytes).
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(st); c++) {
            const void* data = sqlite3_column_blob(st, c);
            rows.back().emplace_back(data ? (const char*)data : "", (std::size_t)sqlite3_column_bytes(st, c));
        }
    }
    sqlite3_finalize(st);
    return rows;
}

}  // namespace

// The index of the small file: bgenix's tables and key, one row per block
// with the offset and size of exactly that block, the file described as
// readers check it, and a position query finding its sites.
TEST_F(BgenFile, IndexPointsAtEachBlock) {
    const std::string path = write("small.bgen");
    const std::string indexPath = path + ".bgi";
    std::ofstream(indexPath) << "an old file that is no database";
    const std::time_t before = std::time(nullptr);
    // Written as the BGEN writer writes it: into a new temporary file,
    // reached through its descriptor, then given its name.
    temporary_output made;
    const int fd = made.begin(indexPath);
    ASSERT_GE(fd, 0);
    bgen_index index;
    ASSERT_EQ(index.open(temporary_output::descriptorPath(fd, made.path())).message, "");
    for (const site& s : sites)
        ASSERT_EQ(index.add(s.chromosome, s.position, s.id, s.ref, s.alt, s.offset, s.size).message, "");
    std::ifstream in(path, std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(contents.size(), 1000u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // All the bytes are given: the index keeps the first 1000.
    ASSERT_EQ(index.finish("small.bgen", contents.size(), st.st_mtime, contents).message, "");
    const std::time_t after = std::time(nullptr);
    close(fd);
    made.ready(true);
    ASSERT_FALSE(temporary_output::commitAll());

    bgen_reader::file f;
    std::string error;
    ASSERT_TRUE(bgen_reader::read(path, f, error)) << error;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(indexPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto rows = query(db, "SELECT chromosome, position, rsid, number_of_alleles, allele1, allele2, "
                                "file_start_position, size_in_bytes FROM Variant ORDER BY file_start_position");
    ASSERT_EQ(rows.size(), sites.size());
    for (std::size_t k = 0; k < sites.size(); k++) {
        const site& s = sites[k];
        EXPECT_EQ(rows[k], (std::vector<std::string>{s.chromosome, std::to_string(s.position), s.id, "2", s.ref, s.alt,
                                                     std::to_string(f.variants[k].offset),
                                                     std::to_string(f.variants[k].size)}));
    }
    // Back to back from the first block to the end of the file.
    EXPECT_EQ(f.variants.front().offset, f.offset + 4ull);
    EXPECT_EQ(f.variants.back().offset + f.variants.back().size, contents.size());

    const auto metadata = query(db, "SELECT filename, file_size, last_write_time, first_1000_bytes, "
                                    "index_creation_time FROM Metadata");
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0][0], "small.bgen");
    EXPECT_EQ(metadata[0][1], std::to_string(contents.size()));
    EXPECT_EQ(metadata[0][2], std::to_string(st.st_mtime));
    EXPECT_EQ(metadata[0][3], contents.substr(0, 1000));
    EXPECT_GE(std::stoll(metadata[0][4]), (long long)before);
    EXPECT_LE(std::stoll(metadata[0][4]), (long long)after);

    // Columns, nullability and key order as bgenix has them; no rowid. (The
    // key of a table without rowid is never NULL, allele2 included.)
    EXPECT_EQ(query(db, "SELECT name, \"notnull\", pk FROM pragma_table_info('Variant')"),
              (std::vector<std::vector<std::string>>{{"chromosome", "1", "1"},
                                                     {"position", "1", "2"},
                                                     {"rsid", "1", "3"},
                                                     {"number_of_alleles", "1", "0"},
                                                     {"allele1", "1", "4"},
                                                     {"allele2", "1", "5"},
                                                     {"file_start_position", "1", "6"},
                                                     {"size_in_bytes", "1", "0"}}));
    EXPECT_EQ(query(db, "SELECT name FROM pragma_table_info('Metadata')"),
              (std::vector<std::vector<std::string>>{
                  {"filename"}, {"file_size"}, {"last_write_time"}, {"first_1000_bytes"}, {"index_creation_time"}}));
    sqlite3_stmt* rowid = nullptr;
    EXPECT_NE(sqlite3_prepare_v2(db, "SELECT rowid FROM Variant", -1, &rowid, nullptr), SQLITE_OK);
    sqlite3_finalize(rowid);

    EXPECT_EQ(query(db, "SELECT rsid FROM Variant WHERE chromosome = '20' AND position BETWEEN 250 AND 350 "
                        "ORDER BY rsid"),
              (std::vector<std::vector<std::string>>{{"rs300"}, {"rs301"}}));
    sqlite3_close(db);
}

TEST_F(BgenFile, IndexFaultsAreReturned) {
    bgen_index index;
    EXPECT_NE(index.open(dir + "/missing/small.bgen.bgi").message, "");
    EXPECT_NE(index.add("20", 1, "rs1", "A", "C", 0, 10).message, "");

    ASSERT_EQ(index.open(dir + "/small.bgen.bgi").message, "");
    ASSERT_EQ(index.add("20", 1, "rs1", "A", "C", 0, 10).message, "");
    ASSERT_EQ(index.finish("small.bgen", 10, 0, "0123456789").message, "");
    EXPECT_NE(index.add("20", 2, "rs2", "A", "C", 10, 10).message, "");
    EXPECT_NE(index.finish("small.bgen", 10, 0, "0123456789").message, "");

    // An index given up takes no more rows.
    ASSERT_EQ(index.open(dir + "/given_up.bgen.bgi").message, "");
    ASSERT_EQ(index.add("20", 1, "rs1", "A", "C", 0, 10).message, "");
    index.abandon();
    EXPECT_NE(index.add("20", 2, "rs2", "A", "C", 10, 10).message, "");
    EXPECT_NE(index.finish("given_up.bgen", 10, 0, "0123456789").message, "");
}

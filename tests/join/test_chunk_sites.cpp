#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/chunk_sites.h"
#include "join/record_ownership.h"
#include "join/site_list.h"

namespace {

struct site_text {
    const char* chrom;
    int pos;
    const char* id;
    const char* a0;
    const char* a1;
};

// A chunk as a reader of a run without a site VCF leaves it: its own sites,
// one row each, mapped to them; the mapping in spill storage when stored.
std::unique_ptr<chunk> chunkOf(const char* file, const std::vector<site_text>& own, bool stored = true) {
    std::unique_ptr<chunk> c(new chunk(1, file));
    c->ownSites.reset(new site_list);
    for (const site_text& s : own) {
        EXPECT_FALSE(c->ownSites->add(c->ownSites->chroms.find(s.chrom), s.id, s.pos, s.a0, s.a1));
        c->rowSites.push_back((int)c->rowSites.size());
    }
    c->ownSites->finish();
    if (stored) {
        EXPECT_FALSE(c->storeMapping());
    }
    return c;
}

std::vector<int> mapping(chunk& c) {
    EXPECT_FALSE(c.loadMapping());
    return c.rowSites;
}

std::string listed(const site_list& sites) {
    std::string out;
    for (int s = 0; s < sites.size(); s++)
        out += std::to_string(sites.pos(s)) + ":" + sites.a0(s) + ">" + sites.a1(s) + ":" + sites.id(s) + " ";
    return out;
}

TEST(ChunkSites, MergedByPositionEachSiteOnceWithItsFirstId) {
    // Given later chunk first; sites at one position with other alleles
    // are apart, a site of both chunks is listed once.
    std::unique_ptr<chunk> later = chunkOf("b", {{"20", 300, "b300", "A", "G"},
                                                 {"20", 300, "b300t", "A", "T"},
                                                 {"20", 400, "b400", "C", "T"},
                                                 {"20", 900, "b900", "G", "A"}});
    std::unique_ptr<chunk> earlier = chunkOf("a", {{"20", 100, "a100", "A", "G"},
                                                   {"20", 300, "a300", "A", "G"},
                                                   {"20", 400, "a400", "C", "T"}},
                                             false);
    site_list sites;
    ASSERT_FALSE(mergeChunkSites({later.get(), earlier.get()}, sites));
    EXPECT_EQ(listed(sites), "100:A>G:a100 300:A>G:a300 300:A>T:b300t 400:C>T:a400 900:G>A:b900 ");
    EXPECT_EQ(mapping(*earlier), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(mapping(*later), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(later->firstSite(), 1);
    EXPECT_FALSE(later->ownSites);
    EXPECT_EQ(sites.find(300, sutils::spanOf(std::string("A")), sutils::spanOf(std::string("T"))), 2);
}

TEST(ChunkSites, RefusesWhatNoOneListCanHold) {
    struct {
        std::vector<site_text> a, b;
        const char* fault;
    } cases[] = {
        {{{"20", 100, ".", "A", "G"}}, {{"21", 200, ".", "A", "G"}},
         "Chunk [b] holds chromosome [21], chunk [a] chromosome [20]: join one chromosome per run"},
        {{{"20", 100, ".", "A", "G"}, {"20", 100, ".", "A", "T"}},
         {{"20", 100, ".", "A", "T"}, {"20", 100, ".", "A", "G"}},
         "Chunk [b] holds the sites at position 100 in another order than an earlier chunk does: sort both chunks "
         "alike (bcftools sort)"},
    };
    for (const auto& k : cases) {
        std::unique_ptr<chunk> a = chunkOf("a", k.a), b = chunkOf("b", k.b);
        site_list sites;
        const fault f = mergeChunkSites({a.get(), b.get()}, sites);
        EXPECT_EQ(f.message, k.fault);
    }
}

TEST(ChunkSites, OtherRecordsGoToTheChunkWhoseStretchHoldsThem) {
    // Sites 0-3 at 100..400; chunk a supplies 100, 200; b 300, 400.
    site_list sites;
    const int chr = sites.chroms.find("20");
    for (int p : {100, 200, 300, 400}) ASSERT_FALSE(sites.add(chr, ".", p, "A", "G"));
    sites.finish();
    chunk a(1, "a"), b(1, "b"), idle(1, "idle");
    sites.setSupplier(0, 0, 0);
    sites.setSupplier(1, 0, 1);
    sites.setSupplier(2, 2, 0);
    sites.setSupplier(3, 2, 1);
    // Records of more than two alleles: the overlap's at 250 in both chunks,
    // 300 where b begins, and one before a's first site and after b's last.
    a.otherPositions = {50, 250, 300};
    b.otherPositions = {250, 300, 500};
    idle.otherPositions = {250};
    const std::vector<chunk*> chunks = {&a, &idle, &b};
    const std::vector<position_stretch> st = ownedStretches(chunks, sites);
    EXPECT_TRUE(st[0].holds(50) && st[0].holds(250) && !st[0].holds(300));
    EXPECT_TRUE(!st[1].holds(250) && !st[1].holds(300));
    EXPECT_TRUE(st[2].holds(300) && st[2].holds(1 << 30) && !st[2].holds(250));
    EXPECT_EQ(suppliedOtherRecords(chunks, sites), 4);  // a: 50, 250; b: 300, 500
}

}  // namespace

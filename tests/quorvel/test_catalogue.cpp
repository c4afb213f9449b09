#include <gtest/gtest.h>

#include "join/site_list.h"
#include "support/string_utils.h"

using sutils::spanOf;

namespace {

// Adds a site to sites; its index.
int added(site_list& sites, int chr, const std::string& id, int pos, const std::string& a0, const std::string& a1) {
    EXPECT_FALSE(sites.add(chr, id, pos, a0, a1));
    return sites.size() - 1;
}

}  // namespace

TEST(Catalogue, FindsASiteByPositionAndExactAlleles) {
    site_list sites;
    const int chr = sites.chroms.find("20");
    const int ag = added(sites, chr, "ag", 1000, "A", "G");
    const int at = added(sites, chr, "at", 1000, "A", "T");
    const int first = added(sites, chr, "first", 2000, "C", "T");
    added(sites, chr, "second", 2000, "C", "T");
    const int del = added(sites, chr, "del", 500, "ACGT", "A");
    sites.finish();

    ASSERT_EQ(sites.size(), 5);
    EXPECT_EQ(sites.find(1000, spanOf("A"), spanOf("G")), ag);
    EXPECT_EQ(sites.find(1000, spanOf("A"), spanOf("T")), at);
    EXPECT_EQ(sites.find(500, spanOf("ACGT"), spanOf("A")), del);
    // Two sites with the same position and alleles: the first one always.
    EXPECT_EQ(sites.find(2000, spanOf("C"), spanOf("T")), first);

    struct Miss {
        int pos;
        const char *a0, *a1;
    } misses[] = {
        {1500, "A", "G"},   // no site at the position
        {1000, "a", "g"},   // case counts
        {1000, "G", "A"},   // swapped alleles
        {1000, "A", "C"},   // other alternative allele
        {500, "ACG", "A"},  // a prefix is not the allele
        {0, "A", "G"},
    };
    for (const Miss& m : misses)
        EXPECT_EQ(sites.find(m.pos, spanOf(m.a0), spanOf(m.a1)), -1) << m.pos << " " << m.a0 << " " << m.a1;
}

TEST(Catalogue, NewSitesAreUnmapped) {
    site_list sites;
    const int s = added(sites, sites.chroms.find("20"), "rs1", 100, "A", "G");
    EXPECT_EQ(sites.chroms.text(sites.chr(s)), "20");
    EXPECT_EQ(sites.id(s), "rs1");
    EXPECT_EQ(sites.pos(s), 100);
    EXPECT_EQ(sites.a0(s), "A");
    EXPECT_EQ(sites.a1(s), "G");
    EXPECT_EQ(sites.chunk_id(s), -1);
    EXPECT_EQ(sites.chunk_idx(s), -1);
}

#include <gtest/gtest.h>

#include "join/site_list.h"
#include "support/string_utils.h"

using sutils::spanOf;

TEST(Catalogue, FindsASiteByPositionAndExactAlleles) {
    site_list sites;
    const int chr = sites.chroms.find("20");
    const int ag = sites.add(chr, "ag", 1000, "A", "G");
    const int at = sites.add(chr, "at", 1000, "A", "T");
    const int first = sites.add(chr, "first", 2000, "C", "T");
    sites.add(chr, "second", 2000, "C", "T");
    const int del = sites.add(chr, "del", 500, "ACGT", "A");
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
    const int s = sites.add(sites.chroms.find("20"), "rs1", 100, "A", "G");
    EXPECT_EQ(sites.chroms.text(sites.chr(s)), "20");
    EXPECT_EQ(sites.id(s), "rs1");
    EXPECT_EQ(sites.pos(s), 100);
    EXPECT_EQ(sites.a0(s), "A");
    EXPECT_EQ(sites.a1(s), "G");
    EXPECT_EQ(sites.chunk_id(s), -1);
    EXPECT_EQ(sites.chunk_idx(s), -1);
}

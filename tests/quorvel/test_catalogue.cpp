#include <gtest/gtest.h>

#include "data/data.h"

using sutils::spanOf;

TEST(Catalogue, FindsASiteByPositionAndExactAlleles) {
    snp_set M;
    const int chr = M.chroms.find("20");
    const int ag = M.add(chr, "ag", 1000, "A", "G");
    const int at = M.add(chr, "at", 1000, "A", "T");
    const int first = M.add(chr, "first", 2000, "C", "T");
    M.add(chr, "second", 2000, "C", "T");
    const int del = M.add(chr, "del", 500, "ACGT", "A");
    M.finish();

    ASSERT_EQ(M.size(), 5);
    EXPECT_EQ(M.find(1000, spanOf("A"), spanOf("G")), ag);
    EXPECT_EQ(M.find(1000, spanOf("A"), spanOf("T")), at);
    EXPECT_EQ(M.find(500, spanOf("ACGT"), spanOf("A")), del);
    // Two sites with the same position and alleles: the first one always.
    EXPECT_EQ(M.find(2000, spanOf("C"), spanOf("T")), first);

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
        EXPECT_EQ(M.find(m.pos, spanOf(m.a0), spanOf(m.a1)), -1) << m.pos << " " << m.a0 << " " << m.a1;
}

TEST(Catalogue, NewSitesAreUnmapped) {
    snp_set M;
    const int s = M.add(M.chroms.find("20"), "rs1", 100, "A", "G");
    EXPECT_EQ(M.chroms.text(M.chr(s)), "20");
    EXPECT_EQ(M.id(s), "rs1");
    EXPECT_EQ(M.pos(s), 100);
    EXPECT_EQ(M.a0(s), "A");
    EXPECT_EQ(M.a1(s), "G");
    EXPECT_EQ(M.chunk_id(s), -1);
    EXPECT_EQ(M.chunk_idx(s), -1);
}

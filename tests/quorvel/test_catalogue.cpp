#include <gtest/gtest.h>

#include "data/data.h"

namespace {

// Sites as the likelihoods reader adds them: idx is the size before push.
snp* add(snp_set& M, int pos, const char* a0, const char* a1, const char* id) {
    snp* s = new snp(20, id, pos, a0, a1, M.size());
    M.push(s);
    return s;
}

}  // namespace

TEST(Catalogue, FindsASiteByPositionAndExactAlleles) {
    snp_set M;
    snp* ag = add(M, 1000, "A", "G", "ag");
    snp* at = add(M, 1000, "A", "T", "at");
    snp* first = add(M, 2000, "C", "T", "first");
    snp* second = add(M, 2000, "C", "T", "second");
    snp* del = add(M, 500, "ACGT", "A", "del");

    ASSERT_EQ(M.size(), 5);
    for (int i = 0; i < M.size(); i++) EXPECT_EQ(M.vec_snp[i]->idx, i);
    EXPECT_EQ(M.map_snp.size(), 5u);

    EXPECT_EQ(M.get(1000, "A", "G"), ag);
    EXPECT_EQ(M.get(1000, "A", "T"), at);
    EXPECT_EQ(M.get(500, "ACGT", "A"), del);
    // Two sites with the same position and alleles: the first one always.
    EXPECT_EQ(M.get(2000, "C", "T"), first);
    EXPECT_NE(M.get(2000, "C", "T"), second);

    struct Miss {
        int pos;
        const char *a0, *a1;
    } misses[] = {
        {1500, "A", "G"},  // no site at the position
        {1000, "a", "g"},  // case counts
        {1000, "G", "A"},  // swapped alleles
        {1000, "A", "C"},  // other alternative allele
        {500, "ACG", "A"},  // a prefix is not the allele
        {0, "A", "G"},
    };
    for (const Miss& m : misses) EXPECT_EQ(M.get(m.pos, m.a0, m.a1), nullptr) << m.pos << " " << m.a0 << " " << m.a1;
}

TEST(Catalogue, NewSitesAreUnmapped) {
    snp s(20, "rs1", 100, "A", "G", 7);
    EXPECT_EQ(s.chr, 20);
    EXPECT_EQ(s.id, "rs1");
    EXPECT_EQ(s.pos, 100);
    EXPECT_EQ(s.a0, "A");
    EXPECT_EQ(s.a1, "G");
    EXPECT_EQ(s.idx, 7);
    EXPECT_EQ(s.chunk_id, -1);
    EXPECT_EQ(s.chunk_idx, -1);
}

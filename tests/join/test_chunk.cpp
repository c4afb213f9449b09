#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../helpers/chunk_builder.h"
#include "join/chunk.h"

TEST(ChunkRecord, StartsEmptyWithSwitchBitsOnlyInTheCountForm) {
    chunk counted(4, "a.hap"), named("b.vcf.gz");
    EXPECT_EQ(counted.file, "a.hap");
    EXPECT_EQ(counted.exchanged, std::vector<bool>(4, false));
    EXPECT_TRUE(counted.rowSites.empty());
    EXPECT_TRUE(counted.memoryRows.empty());
    EXPECT_EQ(named.file, "b.vcf.gz");
    EXPECT_TRUE(named.exchanged.empty());

    // Rows of 2n bits; more than one word per row once n passes 32.
    std::vector<std::string> rows = {std::string(70, '0'), std::string(70, '1')};
    rows[0][0] = rows[0][63] = rows[0][64] = rows[0][69] = '1';
    chunk* c = makeChunk("c", {7, 3}, rows);
    EXPECT_EQ(c->rowCount(), 2u);
    EXPECT_EQ(c->exchanged.size(), 35u);
    for (int b = 0; b < 70; b++) {
        EXPECT_EQ(c->bit(0, b), rows[0][b] == '1') << b;
        EXPECT_TRUE(c->bit(1, b)) << b;
    }
    delete c;
}

TEST(ChunkOrder, ByFirstSiteIndex) {
    chunk* early = makeChunk("z.hap", {10, 11});
    chunk* late = makeChunk("a.hap", {250, 251});
    chunk* sameAsEarly = makeChunk("m.hap", {10, 12});
    less_than_chunk before;
    EXPECT_TRUE(before(early, late));
    EXPECT_FALSE(before(late, early));
    EXPECT_FALSE(before(early, sameAsEarly));
    EXPECT_FALSE(before(sameAsEarly, early));
    delete early;
    delete late;
    delete sameAsEarly;
}

TEST(ChunkRows, RowsSpanningSeveralStoredBlocksComeBackExactly) {
    std::vector<std::string> rows;
    for (int r = 0; r < 20; r++) {
        std::string row;
        for (int b = 0; b < 130; b++) row += char('0' + ((r * 7 + b * 3) % 5 == 0));
        rows.push_back(row);
    }
    chunk* c = new chunk(65, "c");
    c->spillBytes = 3 * 16;  // three rows of 130 bits per block
    c->memoryRows.setWidth(130);
    for (std::size_t r = 0; r < rows.size(); r++) {
        c->memoryRows.push();
        for (int b = 0; b < 130; b++)
            if (rows[r][b] == '1') c->memoryRows.set(c->memoryRows.size() - 1, b);
        c->rowSites.push_back((int)r);
        ASSERT_FALSE(c->spillIfFull());
        EXPECT_LT(c->memoryRows.size(), 3u);  // never more than a block in memory
    }
    EXPECT_EQ(c->rowCount(), 20u);
    // Every run of rows, across block boundaries and the rows still in memory.
    for (std::size_t first = 0; first < 20; first++)
        for (std::size_t count = 1; first + count <= 20; count += 3) {
            std::vector<bitrows::word> out(count * c->wordsPerRow());
            ASSERT_FALSE(c->loadRows(first, count, out.data()));
            for (std::size_t k = 0; k < count; k++)
                for (int b = 0; b < 130; b++)
                    ASSERT_EQ((out[k * 3 + b / 64] >> (b % 64)) & 1, (bitrows::word)(rows[first + k][b] == '1'))
                        << first << " " << count << " " << k << " " << b;
        }
    ASSERT_FALSE(c->spill());
    EXPECT_TRUE(c->memoryRows.empty());
    std::vector<bitrows::word> all(20 * 3);
    ASSERT_FALSE(c->loadRows(0, 20, all.data()));
    EXPECT_EQ((all[19 * 3] >> 0) & 1, (bitrows::word)(rows[19][0] == '1'));
    delete c;
}

TEST(ChunkRows, ARowGivenBackIsClearWhenPushedAgain) {
    // A reader pushes a row for every line and gives it back for a line that
    // holds none; the next row must not keep what was written into it.
    bitrows rows(70);
    rows.push();
    bitrows::word* r = rows.push();
    r[0] = r[1] = ~bitrows::word(0);
    rows.pop();
    EXPECT_EQ(rows.size(), 1u);
    const bitrows::word* again = rows.push();
    EXPECT_EQ(again[0], 0u);
    EXPECT_EQ(again[1], 0u);
}

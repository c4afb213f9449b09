/*
 * Tests the data behind a joined result, from the table of chromosome names and the site list up
 * to the output writers. Sites are added, the list is finished, and only then are they looked up
 * or given a supplying chunk and row. Chunk rows are bit rows that can sit in memory or in
 * temporary storage, and the tests demand the same bits from both. A joined result then walks the
 * supplied sites, swaps a sample's two alleles where its chunk asks for it, and feeds the writers.
 * Functions that can fail return a fault that tests as false on success, hence the many
 * ASSERT_FALSE checks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "write/haplotype_file.h"
#include "join/joined.h"
#include "join/site_list.h"
#include "write/vcf_file.h"
#include "chunk_builder.h"
#include "io/streams.h"
#include "io/temporary_output.h"

TEST(Chromosomes, NamesOfDigitsReadAsIntegersOthersStayAsWritten) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The wrapped value is the number modulo 2^32: 99999999999 - 23 * 4294967296 = 1215752191. A
    // sign, a leading space or a trailing letter is enough to keep a name as text.
    const Case cases[] = {
        {"20", "20"},
        {"020", "20"},
        {"0", "0"},
        {"99999999999", "1215752191"},  // wraps as the integer reading always did
        {"chr20", "chr20"},
        {"X", "X"},
        {"chrX", "chrX"},
        {"MT", "MT"},
        {"chrUn_KI270302v1", "chrUn_KI270302v1"},
        {"HLA-A*01:01:01:01", "HLA-A*01:01:01:01"},
        {"+20", "+20"},
        {"-3", "-3"},
        {"20x", "20x"},
        {" 20", " 20"},
    };
    chromosomes chroms;
    for (const Case& c : cases) {
        const int h = chroms.find(c.name);
        EXPECT_EQ(chroms.name(h), c.name);
        EXPECT_EQ(chroms.text(h), c.text) << c.name;
    }
    // "20" and "020" give the same text but count as two entries, since the table is keyed by the
    // name as written.
    EXPECT_EQ(chroms.size(), (int)(sizeof cases / sizeof cases[0]));
}

TEST(Chromosomes, EachNameIsHeldOnce) {
    chromosomes chroms;
    const int a = chroms.find("chr20"), b = chroms.find("chr21");
    EXPECT_NE(a, b);
    // Looking up a known name must neither add an entry nor renumber the earlier ones.
    for (const char* n : {"chr20", "chr21", "chr21", "chr20"}) chroms.find(n);
    EXPECT_EQ(chroms.find("chr20"), a);
    EXPECT_EQ(chroms.find("chr21"), b);
    EXPECT_EQ(chroms.size(), 2);
}

TEST(SiteList, KeepsEverySiteFieldAndFindsSitesByPositionAndAlleles) {
    site_list sites;
    const std::string longAllele(40, 'A');
    struct Site {
        const char* chr;
        std::string id;
        int pos;
        // Alleles are std::string rather than const char* so that the one with a NUL byte keeps
        // all three of its characters.
        std::string a0, a1;
    };
    // Positions out of order, two sites at one position, alleles short and
    // long, and a NUL byte in an allele.
    const std::vector<Site> list = {
        {"chr2", "rs1", 300, "A", "G"},          {"chr2", ".", 100, "AT", "A"},
        {"chr2", "rs3", 300, "A", "T"},          {"chrX", "rs4", 50, longAllele, "A"},
        {"chrX", "", 60, "ACGTACG", "<DEL>"},    {"chrX", "rs6", 70, std::string("C\0G", 3), "T"},
    };
    for (const Site& x : list) ASSERT_FALSE(sites.add(sites.chroms.find(x.chr), x.id, x.pos, x.a0, x.a1));
    // Lookups come after finish(), once the last site has been added.
    sites.finish();
    ASSERT_EQ(sites.size(), 6);
    site_list::id_reader ids(sites);
    for (int s = 0; s < sites.size(); s++) {
        EXPECT_EQ(sites.chroms.name(sites.chr(s)), list[s].chr);
        EXPECT_EQ(ids.id(s), list[s].id);
        EXPECT_EQ(sites.pos(s), list[s].pos);
        EXPECT_EQ(sites.a0(s), list[s].a0);
        EXPECT_EQ(sites.a1(s), list[s].a1);
        // Until setSupplier is called for a site, both its chunk and its row read -1.
        EXPECT_EQ(sites.chunk_id(s), -1);
        EXPECT_EQ(sites.chunk_idx(s), -1);
        // Sites 0 and 2 share position 300 and first allele A, so only the second allele, G or T,
        // tells them apart.
        EXPECT_EQ(sites.find(list[s].pos, sutils::spanOf(list[s].a0), sutils::spanOf(list[s].a1)), s);
    }
    std::string both;
    sites.appendAlleles(both, 1);
    EXPECT_EQ(both, "AT A");
    // Exact text: case, swapped alleles, prefixes and other positions miss.
    const Site misses[] = {{"", "", 300, "a", "G"},  {"", "", 300, "G", "A"},     {"", "", 300, "A", "C"},
                           {"", "", 50, longAllele.substr(1), "A"}, {"", "", 60, "ACGTAC", "<DEL>"},
                           {"", "", 301, "A", "G"}};
    for (const Site& m : misses) EXPECT_EQ(sites.find(m.pos, sutils::spanOf(m.a0), sutils::spanOf(m.a1)), -1);
    // All sites at a position, in reading order.
    std::vector<int> at300;
    // Returning false from the callback asks for the next site at the position, which is how both
    // 0 and 2 are collected.
    sites.firstAt(300, [&](int s) {
        at300.push_back(s);
        return false;
    });
    EXPECT_EQ(at300, (std::vector<int>{0, 2}));
}

TEST(SiteList, PositionsAndAllelesOfEveryKindComeBackFromTheCompactForm) {
    // Groups of close positions, of positions far apart, negative ones, and
    // a group left unfinished; SNPs of A, C, G, T and every other kind of
    // allele.
    site_list sites;
    const int chr = sites.chroms.find("1");
    std::vector<int> pos;
    for (int s = 0; s < 300; s++) pos.push_back(1000 + 3 * s);
    for (int s = 0; s < 300; s++) pos.push_back(100000 + 1000 * s);
    // Runs from -2147483647 to -2147483647 + 299 * 7000000 = -54483647, so every value stays
    // negative and the int arithmetic cannot overflow.
    for (int s = 0; s < 300; s++) pos.push_back(-2147483647 + s * 7000000);
    for (int s = 0; s < 100; s++) pos.push_back(5);
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"A", "G"}, {"T", "C"}, {"C", "C"}, {"a", "g"}, {"N", "A"}, {"A", "*"}, {"AT", "A"}, {"ACGTT", "<DEL>"}, {"G", ""}};
    for (std::size_t s = 0; s < pos.size(); s++) {
        // Site s takes pair s % 9, so simple SNPs and other alleles alternate within each group of
        // positions; the checks below rebuild the pair the same way.
        const auto& k = kinds[s % kinds.size()];
        ASSERT_FALSE(sites.add(chr, ".", pos[s], k.first, k.second));
    }
    sites.finish();
    for (int s = 0; s < sites.size(); s++) {
        const auto& k = kinds[s % kinds.size()];
        ASSERT_EQ(sites.pos(s), pos[s]) << s;
        ASSERT_EQ(sites.a0(s), k.first) << s;
        ASSERT_EQ(sites.a1(s), k.second) << s;
        const int found = sites.find(pos[s], sutils::spanOf(k.first), sutils::spanOf(k.second));
        // The index found need not be s: sites 900 and 909 both lie at position 5 with alleles A
        // and G, and either one is a right answer.
        ASSERT_GE(found, 0) << s;
        EXPECT_EQ(sites.pos(found), pos[s]);
        EXPECT_TRUE(sites.allelesAre(s, sutils::spanOf(k.first), sutils::spanOf(k.second)));
        // A SNP never matches another kind of the same letters.
        EXPECT_FALSE(sites.allelesAre(s, sutils::spanOf(k.first + "A"), sutils::spanOf(k.second)));
    }
}

TEST(SiteList, IdsOfManySitesComeBackFromTemporaryStorage) {
    // About three blocks of IDs.
    site_list sites;
    const int chr = sites.chroms.find("1");
    const int n = 250000;
    for (int s = 0; s < n; s++) ASSERT_FALSE(sites.add(chr, "rs" + std::to_string(s) + "_x", s, "A", "G"));
    sites.finish();
    site_list::id_reader ids(sites);
    // The reader is stepped forward through the sites in rising order, 997 at a time, so it
    // crosses from block to block.
    for (int s = 0; s < n; s += 997) ASSERT_EQ(ids.id(s), "rs" + std::to_string(s) + "_x");
    EXPECT_EQ(ids.id(n - 1), "rs" + std::to_string(n - 1) + "_x");
    // Going back starts the block again.
    EXPECT_EQ(ids.id(5), "rs5_x");
    // The list can also return a single ID without a reader.
    EXPECT_EQ(sites.id(123456), "rs123456_x");
}

TEST(ChunkRows, RowsSpanningSeveralStoredBlocksComeBackExactly) {
    std::vector<std::string> rows;
    for (int r = 0; r < 20; r++) {
        std::string row;
        // Bit b is set where b % 5 equals r % 5: row 0 has bits 0, 5, 10 and so on, row 1 has 1,
        // 6, 11. Neighbouring rows therefore differ, and a read that is off by one row shows up.
        for (int b = 0; b < 130; b++) row += char('0' + ((r * 7 + b * 3) % 5 == 0));
        rows.push_back(row);
    }
    chunk* c = new chunk(65, "c");
    c->spillBytes = 3 * 16;  // three rows of 130 bits per block
    // The width is set before the first push. A row of 130 bits takes three 64-bit words, the last
    // holding only bits 128 and 129.
    c->memoryRows.setWidth(130);
    for (std::size_t r = 0; r < rows.size(); r++) {
        c->memoryRows.push();
        for (int b = 0; b < 130; b++)
            if (rows[r][b] == '1') c->memoryRows.set(c->memoryRows.size() - 1, b);
        // Each pushed row gets its entry in rowSites before the chunk may move its rows to
        // storage.
        c->rowSites.push_back((int)r);
        ASSERT_FALSE(c->spillIfFull());
        EXPECT_LT(c->memoryRows.size(), 3u);  // never more than a block in memory
    }
    // The count covers stored rows as well as those in memory, of which at most two can be left
    // here.
    EXPECT_EQ(c->rowCount(), 20u);
    // Every run of rows, across block boundaries and the rows still in memory.
    for (std::size_t first = 0; first < 20; first++)
        for (std::size_t count = 1; first + count <= 20; count += 3) {
            // Rows are packed one after another, so row k starts at word 3 * k. Bits count from
            // the lowest: bit 129 is word 2, bit 1.
            std::vector<bitrows::word> out(count * c->wordsPerRow());
            ASSERT_FALSE(c->loadRows(first, count, out.data()));
            for (std::size_t k = 0; k < count; k++)
                for (int b = 0; b < 130; b++)
                    ASSERT_EQ((out[k * 3 + b / 64] >> (b % 64)) & 1, (bitrows::word)(rows[first + k][b] == '1'))
                        << first << " " << count << " " << k << " " << b;
        }
    // Unlike spillIfFull(), this moves out whatever is left, even a partly filled block, so the
    // next load reads from storage alone.
    ASSERT_FALSE(c->spill());
    EXPECT_TRUE(c->memoryRows.empty());
    std::vector<bitrows::word> all(20 * 3);
    ASSERT_FALSE(c->loadRows(0, 20, all.data()));
    EXPECT_EQ((all[19 * 3] >> 0) & 1, (bitrows::word)(rows[19][0] == '1'));
    delete c;
}

namespace {

// Two chunks of two samples over four sites, mapped as the ordering step
// leaves them: sites 0-1 from chunk 0, site 2 from none, site 3 from chunk 1.
struct Fixture {
    site_list sites;
    // Owned by the fixture; the destructor deletes them.
    std::vector<chunk*> C;
    Fixture() {
        const int chr = sites.chroms.find("chrX");
        // Positions are 100, 200, 300 and 400. EXPECT is used because the ASSERT macros return
        // from the function, which a constructor does not allow.
        for (int l = 0; l < 4; l++) EXPECT_FALSE(sites.add(chr, "rs" + std::to_string(l), 100 * (l + 1), "A", "G"));
        sites.finish();
        C.push_back(makeChunk("a", {0, 1}, std::vector<std::string>{"0111", "1000"}));
        C.push_back(makeChunk("b", {1, 3}, std::vector<std::string>{"0010", "0110"}));
        // No site names row 0 of the second chunk, "0010", so a walk must never yield it. Site 2
        // is left without a supplier on purpose.
        map(0, 0, 0);
        map(1, 0, 1);
        map(3, 1, 1);
    }
    ~Fixture() {
        for (chunk* c : C) delete c;
    }
    void map(int s, int c, int r) {
        sites.setSupplier(s, c, r);
    }
};

}  // namespace

TEST(JoinedResult, WalksTheSuppliedSitesWithEachSamplesAllelesInWrittenOrder) {
    Fixture f;
    // Rows in temporary storage come back as from memory.
    for (bool stored : {false, true}) {
        // The pass from memory has to come first, because both passes share one fixture and its
        // rows stay in storage once spilled.
        if (stored) {
            for (chunk* c : f.C) ASSERT_FALSE(c->spill());
        }
        // Chunk 0: both samples stored order; chunk 1: sample 0 exchanged.
        joined_result joined(f.C, f.sites, {{0, 0}, {1, 0}}, 2);
        joined_result::walk walk = joined.begin();
        joined_result::allele_reader alleles(joined);
        joined_result::step s;
        std::vector<std::string> seen;
        while (walk.next(s)) {
            std::string line = f.sites.id(s.site) + " " + std::to_string(s.chunk) + " " + std::to_string(s.row);
            appendAlleles(line, alleles.alleles(s), 2);
            seen.push_back(line);
        }
        // rs2 is missing because no chunk supplies it. For rs3 the stored row is 0110: the flag 1
        // for sample 0 in chunk 1 turns its 0 1 into 1 0, and sample 1 keeps 1 0, which gives 1 0
        // 1 0.
        EXPECT_EQ(seen, (std::vector<std::string>{"rs0 0 0 0 1 1 1", "rs1 0 1 1 0 0 0", "rs3 1 1 1 0 1 0"}));
        // A walk that has ended must go on returning false when asked again.
        EXPECT_FALSE(walk.next(s));
    }
}

TEST(JoinedResult, HaplotypeLinesCarryTheChromosomeText) {
    Fixture f;
    joined_result joined(f.C, f.sites, {{0, 0}, {0, 0}}, 2);
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    ASSERT_TRUE(walk.next(s));
    std::string line;
    appendSiteFields(line, joined.sites(), s.site, "rs0");
    EXPECT_EQ(line, "chrX rs0 100 A G");
}

TEST(JoinedResult, WritersReturnTheirFaultsAndLeaveNothingBehind) {
    Fixture f;
    joined_result joined(f.C, f.sites, {{0, 0}, {0, 0}}, 2);
    const futils::worker_threads threads;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/writers_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The directory nodir does not exist, so each writer fails to create its file; the extension
    // picks the writer to call.
    for (const std::string& name : {dir + "/nodir/o.hap.gz", dir + "/nodir/o.sample", dir + "/nodir/o.bcf"}) {
        const fault fa = name.find(".hap") != std::string::npos ? writeHaplotypeFile(name, joined, threads)
                         : name.find(".sample") != std::string::npos
                             ? writeSampleFile(name, {"A", "B"})
                             : writeVcfFile(name, joined, {}, {}, {"A", "B"}, threads);
        EXPECT_EQ(fa.message, "Cannot write file [" + name + "]");
    }
    // A written file, and one given up: only the first takes its name.
    EXPECT_FALSE(writeHaplotypeFile(dir + "/o.hap", joined, threads));
    ofile given;
    ASSERT_FALSE(given.open(dir + "/given.hap.gz"));
    given << "text\n";
    given.discard();
    EXPECT_FALSE(temporary_output::commitAll());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    // The listing covers the whole directory, so a leftover temporary file, or a nodir created by
    // a failed writer, would also break this check.
    EXPECT_EQ(left, std::vector<std::string>{"o.hap"});
    std::filesystem::remove_all(dir);
}

TEST(ChunkRows, ARowGivenBackIsClearWhenPushedAgain) {
    // A reader pushes a row for every line and gives it back for a line that
    // holds none; the next row must not keep what was written into it.
    bitrows rows(70);
    // This first row stays, so the size of 1 after pop() shows that only the last row was given
    // back.
    rows.push();
    bitrows::word* r = rows.push();
    // Fills both words, including the 58 bits past the width of 70, so the check below also covers
    // the unused tail of the row.
    r[0] = r[1] = ~bitrows::word(0);
    rows.pop();
    EXPECT_EQ(rows.size(), 1u);
    const bitrows::word* again = rows.push();
    EXPECT_EQ(again[0], 0u);
    EXPECT_EQ(again[1], 0u);
}

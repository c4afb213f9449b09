/*
 * Checks the list that holds the sites of a run and the table of chromosome names it refers to.
 * Sites are added one by one, finish() closes the adding, and lookups by position and alleles or
 * reads by index follow. IDs come back through a separate reader or one at a time from the list.
 * The larger tests add enough sites, of enough kinds, to go through the compact storage of
 * positions and alleles and the temporary storage of IDs.
 */
#include <gtest/gtest.h>

#include "join/site_list.h"
#include "support/string_utils.h"

using sutils::spanOf;

namespace {

// Adds a site to sites; its index.
int added(site_list& sites, int chr, const std::string& id, int pos, const std::string& a0, const std::string& a1) {
    // Sites are appended, so the new one has the last index, whatever its position. The tests
    // compare these indices with what find() returns.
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
    // Added last but with the lowest position: find() must work although sites do not arrive in
    // position order.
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
    // No finish() here: the fields of a site can be read, and its mapping is -1, as soon as it is
    // added.
    const int s = added(sites, sites.chroms.find("20"), "rs1", 100, "A", "G");
    EXPECT_EQ(sites.chroms.text(sites.chr(s)), "20");
    EXPECT_EQ(sites.id(s), "rs1");
    EXPECT_EQ(sites.pos(s), 100);
    EXPECT_EQ(sites.a0(s), "A");
    EXPECT_EQ(sites.a1(s), "G");
    EXPECT_EQ(sites.chunk_id(s), -1);
    EXPECT_EQ(sites.chunk_idx(s), -1);
}

TEST(Chromosomes, NamesOfDigitsReadAsIntegersOthersStayAsWritten) {
    struct Case {
        const char* name;
        const char* text;
    };
    // name() gives back the spelling that was looked up, while text() may differ from it: "020"
    // keeps its name but has the text "20". A sign, a space or a letter makes a name other than
    // digits, and it is left alone. The long number is reduced modulo 2 to the power of 32:
    // 99999999999 - 23 * 4294967296 = 1215752191.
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
    // "20" and "020" count as two entries although their texts are equal, because names are told
    // apart by spelling.
    EXPECT_EQ(chroms.size(), (int)(sizeof cases / sizeof cases[0]));
}

TEST(Chromosomes, EachNameIsHeldOnce) {
    chromosomes chroms;
    const int a = chroms.find("chr20"), b = chroms.find("chr21");
    EXPECT_NE(a, b);
    // Looking up a known name adds nothing, so the handles given out before stay valid and the
    // size stays 2.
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
    sites.finish();
    ASSERT_EQ(sites.size(), 6);
    // The reader is made after finish(), when no more IDs will be added.
    site_list::id_reader ids(sites);
    for (int s = 0; s < sites.size(); s++) {
        EXPECT_EQ(sites.chroms.name(sites.chr(s)), list[s].chr);
        EXPECT_EQ(ids.id(s), list[s].id);
        EXPECT_EQ(sites.pos(s), list[s].pos);
        EXPECT_EQ(sites.a0(s), list[s].a0);
        EXPECT_EQ(sites.a1(s), list[s].a1);
        EXPECT_EQ(sites.chunk_id(s), -1);
        EXPECT_EQ(sites.chunk_idx(s), -1);
        EXPECT_EQ(sites.find(list[s].pos, sutils::spanOf(list[s].a0), sutils::spanOf(list[s].a1)), s);
    }
    // Site 1 has the alleles AT and A; they are appended in that order with one space between
    // them.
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
    // Returning false asks for the next site at the position, so both are visited. They were added
    // as 0 and 2, with another position between them.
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
    // Stays within int: the last value is -2147483647 + 299 * 7000000 = -54483647.
    for (int s = 0; s < 300; s++) pos.push_back(-2147483647 + s * 7000000);
    // These bring the list to 1000 sites, 100 of them at one position, where the nine kinds of
    // alleles recur.
    for (int s = 0; s < 100; s++) pos.push_back(5);
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"A", "G"}, {"T", "C"}, {"C", "C"}, {"a", "g"}, {"N", "A"}, {"A", "*"}, {"AT", "A"}, {"ACGTT", "<DEL>"}, {"G", ""}};
    for (std::size_t s = 0; s < pos.size(); s++) {
        // Nine kinds do not divide 300, so the runs of positions start with different kinds: site
        // 300 has kind 3, site 600 kind 6.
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
        ASSERT_GE(found, 0) << s;
        // Only the position is compared, not the index: site 909 has the position and alleles of
        // site 900, so find() may rightly return an earlier one.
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
    // Goes forward in strides, the order the reader is meant for, and samples about 250 IDs at
    // varying places in the blocks.
    for (int s = 0; s < n; s += 997) ASSERT_EQ(ids.id(s), "rs" + std::to_string(s) + "_x");
    EXPECT_EQ(ids.id(n - 1), "rs" + std::to_string(n - 1) + "_x");
    // Going back starts the block again.
    EXPECT_EQ(ids.id(5), "rs5_x");
    // The list also finds a single ID by itself, without a reader held by the caller.
    EXPECT_EQ(sites.id(123456), "rs123456_x");
}

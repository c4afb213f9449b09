#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chunk/haplotype_file.h"
#include "chunk/joined.h"
#include "chunk/site_record.h"
#include "chunk_builder.h"

TEST(Chromosomes, NamesOfDigitsReadAsIntegersOthersStayAsWritten) {
    struct Case {
        const char* name;
        const char* text;
    };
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
    EXPECT_EQ(chroms.size(), (int)(sizeof cases / sizeof cases[0]));
}

TEST(Chromosomes, EachNameIsHeldOnce) {
    chromosomes chroms;
    const int a = chroms.find("chr20"), b = chroms.find("chr21");
    EXPECT_NE(a, b);
    for (const char* n : {"chr20", "chr21", "chr21", "chr20"}) chroms.find(n);
    EXPECT_EQ(chroms.find("chr20"), a);
    EXPECT_EQ(chroms.find("chr21"), b);
    EXPECT_EQ(chroms.size(), 2);
}

namespace {

// Two chunks of two samples over four sites, mapped as the ordering step
// leaves them: sites 0-1 from chunk 0, site 2 from none, site 3 from chunk 1.
struct Fixture {
    chromosomes chroms;
    std::vector<std::unique_ptr<site_record>> store;
    std::vector<site_record*> sites;
    std::vector<chunk*> C;
    Fixture() {
        const int chr = chroms.find("chrX");
        for (int l = 0; l < 4; l++) {
            store.emplace_back(new site_record(chr, "rs" + std::to_string(l), 100 * (l + 1), "A", "G", l));
            sites.push_back(store.back().get());
        }
        C.push_back(makeChunk("a", {0, 1}, std::vector<std::string>{"0111", "1000"}));
        C.push_back(makeChunk("b", {1, 3}, std::vector<std::string>{"0010", "0110"}));
        map(0, 0, 0);
        map(1, 0, 1);
        map(3, 1, 1);
    }
    ~Fixture() {
        for (chunk* c : C) delete c;
    }
    void map(int s, int c, int r) {
        sites[s]->chunk_id = c;
        sites[s]->chunk_idx = r;
    }
};

}  // namespace

TEST(JoinedResult, WalksTheSuppliedSitesWithEachSamplesAllelesInWrittenOrder) {
    Fixture f;
    // Chunk 0: both samples stored order; chunk 1: sample 0 exchanged.
    joined_result joined(f.C, f.sites, f.chroms, {{1, 1}, {0, 1}}, 2);
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    std::vector<std::string> seen;
    while (walk.next(s)) {
        std::string line = s.site->id + " " + std::to_string(s.chunk);
        appendAlleles(line, s.alleles, 2);
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"rs0 0 0 1 1 1", "rs1 0 1 0 0 0", "rs3 1 1 0 1 0"}));
    EXPECT_FALSE(walk.next(s));
}

TEST(JoinedResult, HaplotypeLinesCarryTheChromosomeText) {
    Fixture f;
    joined_result joined(f.C, f.sites, f.chroms, {{1, 1}, {1, 1}}, 2);
    joined_result::walk walk = joined.begin();
    joined_result::step s;
    ASSERT_TRUE(walk.next(s));
    std::string line;
    appendSiteFields(line, *s.site, joined.chroms());
    EXPECT_EQ(line, "chrX rs0 100 A G");
}

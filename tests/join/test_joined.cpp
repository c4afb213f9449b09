/*
 * Checks the joined result that the output writers share: a walk over the supplied sites, a reader
 * that fetches the alleles for a step of that walk, and the writers themselves. A fixture builds
 * two small chunks and says which chunk and row supplies a site. The tests compare the text made
 * from the walk, then check that writers report a path they cannot create and that a discarded
 * output leaves no file.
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
#include "../helpers/chunk_builder.h"
#include "io/streams.h"
#include "io/temporary_output.h"

namespace {

// Two chunks of two samples over four sites, mapped as the ordering step
// leaves them: sites 0-1 from chunk 0, site 2 from none, site 3 from chunk 1.
struct Fixture {
    site_list sites;
    std::vector<chunk*> C;
    Fixture() {
        const int chr = sites.chroms.find("chrX");
        for (int l = 0; l < 4; l++) EXPECT_FALSE(sites.add(chr, "rs" + std::to_string(l), 100 * (l + 1), "A", "G"));
        sites.finish();
        // The list gives the site of each row, and a row holds four bits, two alleles for each of
        // two samples.
        C.push_back(makeChunk("a", {0, 1}, std::vector<std::string>{"0111", "1000"}));
        // Row 0 is also for site 1, which chunk 0 supplies, so its alleles must not appear in the
        // result.
        C.push_back(makeChunk("b", {1, 3}, std::vector<std::string>{"0010", "0110"}));
        map(0, 0, 0);
        map(1, 0, 1);
        map(3, 1, 1);
    }
    ~Fixture() {
        // The fixture owns the chunks, so a joined_result built on them must not be used after it
        // is gone.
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
        // The first pass reads from memory; the second spills the same chunks, so both must give
        // the same lines.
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
            const bitrows::word* a;
            ASSERT_FALSE(alleles.alleles(s, a));
            appendAlleles(line, a, 2);
            seen.push_back(line);
        }
        // A line is ID, chunk, row and the four alleles. For rs3 the stored row 0110 has sample
        // 0's pair 0 1 exchanged to 1 0 while sample 1 keeps 1 0, giving 1 0 1 0. Site rs2 has no
        // supplier and is passed over.
        EXPECT_EQ(seen, (std::vector<std::string>{"rs0 0 0 0 1 1 1", "rs1 0 1 1 0 0 0", "rs3 1 1 1 0 1 0"}));
        // Asking again after the end still gives false.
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
    char tmpl[] = "/tmp/writers_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The folder nodir does not exist, so none of the outputs can be created; the ending picks the
    // writer.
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
    // Finished outputs get their names here, so the folder is listed afterwards; a leftover
    // temporary file would show up in the list too.
    EXPECT_FALSE(temporary_output::commitAll());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"o.hap"});
    std::filesystem::remove_all(dir);
}

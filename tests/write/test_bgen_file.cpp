/*
 * Writes small phased BGEN files with their SQLite indexes and checks each against the other, then
 * checks the encoding of the file start alone. The two writing tests build a joined result from
 * the fixture's sites and chunks and pass it to writePhasedBgenFile. Output goes through
 * temporary_output, so commitAll runs before a file is opened under its own name. The file's bytes
 * are then compared with the index rows and its Metadata, while the fault test expects messages
 * and an empty directory.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../helpers/chunk_builder.h"
#include "../helpers/scratch_dir.h"
#include "io/temporary_output.h"
#include "join/joined.h"
#include "write/bgen_file.h"
#include "write/bgen_format.h"
#include "write/bgen_index.h"

namespace fs = std::filesystem;

namespace {

// Three chunks of two samples over five sites of two chromosomes; site 2
// is supplied by none, so four are written.
struct joined_fixture {
    site_list sites;
    std::vector<chunk*> C;
    // Positions are firstPos + 100 * l: 100 to 500 by default, -250 to 150 when it is -250. The
    // chromosome names chr7 and 7 stay distinct in the output.
    explicit joined_fixture(int firstPos = 100) {
        for (int l = 0; l < 5; l++)
            EXPECT_FALSE(sites.add(sites.chroms.find(l < 3 ? "chr7" : "7"), "rs" + std::to_string(l),
                                   firstPos + 100 * l, "A", l == 4 ? "GTT" : "G"));
        sites.finish();
        C.push_back(makeChunk("a", {0, 1}, std::vector<std::string>{"0111", "1000"}));
        C.push_back(makeChunk("b", {3, 4}, std::vector<std::string>{"0010", "0110"}));
        // Site 3, for instance, comes from C[1], as that chunk's first site. Site 2 gets no call.
        sites.setSupplier(0, 0, 0);
        sites.setSupplier(1, 0, 1);
        sites.setSupplier(3, 1, 0);
        sites.setSupplier(4, 1, 1);
    }
    // The chunks are owned here; each test declares the fixture before its joined_result, so they
    // outlive it.
    ~joined_fixture() {
        for (chunk* c : C) delete c;
    }
};

using PhasedBgen = scratch_dir;

}  // namespace

TEST_F(PhasedBgen, PhasedFileAndItsIndexDescribeEachOther) {
    joined_fixture f;
    joined_result joined(f.C, f.sites, {{1, 1}, {1, 1}}, 2);
    for (int t : {1, 3}) {
        const futils::worker_threads threads(t);
        const std::string name = dir + "/o" + std::to_string(t) + ".bgen";
        long told = 0;
        ASSERT_FALSE(writePhasedBgenFile(name, joined, {"S1", "S2"}, 8, threads, [&](long done) { told = done; }));
        ASSERT_FALSE(temporary_output::commitAll());
        // The last progress call has to report the 4 sites written, not the 5 in the list.
        EXPECT_EQ(told, 4);
        const std::string bytes = fileBytes(name);
        ASSERT_GE(bytes.size(), bgen::kMinFileStart);
        const std::string start = bytes.substr(0, bgen::fileStartBytes(bytes.data()));
        std::uint32_t variants = 0;
        ASSERT_TRUE(bgen::decodeFileStart(start, variants));
        EXPECT_EQ(variants, 4u);
        std::string want;
        ASSERT_FALSE(bgen::encodeFileStart({"S1", "S2"}, 4, want));
        EXPECT_EQ(start, want);

        // One row per written site (the table keeps them in key order),
        // the blocks one after another to the file's end.
        bgen_index_rows rows;
        ASSERT_FALSE(rows.open(name + ".bgi"));
        std::vector<bgen_index_rows::row> all;
        // The call that finds no further row clears found, which ends the loop without keeping r.
        for (bool found = true; found;) {
            bgen_index_rows::row r;
            ASSERT_FALSE(rows.next(found, r));
            if (found) all.push_back(r);
        }
        // In key order 7 comes before chr7, the reverse of the file, so the rows are put in file
        // order before their offsets are chained.
        std::sort(all.begin(), all.end(), [](const bgen_index_rows::row& a, const bgen_index_rows::row& b) {
            return a.offset < b.offset;
        });
        std::vector<std::string> seen;
        // Each block must begin where the one before it ended, from the end of the file start to
        // the file's size, so a gap or an overlap fails.
        std::int64_t next = (std::int64_t)start.size();
        for (const bgen_index_rows::row& r : all) {
            seen.push_back(r.chromosome + " " + std::to_string(r.position) + " " + r.rsid + " " + r.allele1 + " " +
                           r.allele2);
            EXPECT_EQ(r.offset, next);
            next += r.size;
        }
        EXPECT_EQ(next, (std::int64_t)bytes.size());
        EXPECT_EQ(seen, (std::vector<std::string>{"chr7 100 rs0 A G", "chr7 200 rs1 A G", "7 400 rs3 A G",
                                                  "7 500 rs4 A GTT"}));
        // The Metadata row: this file's size and first bytes.
        sqlite3* db = nullptr;
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(sqlite3_open_v2((name + ".bgi").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file_size, first_1000_bytes FROM Metadata", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(q, 0), (std::int64_t)bytes.size());
        // Built with an explicit length, since the bytes contain zeros; substr gives the whole
        // file when it is shorter than kFirstBytes.
        EXPECT_EQ(std::string((const char*)sqlite3_column_blob(q, 1), (std::size_t)sqlite3_column_bytes(q, 1)),
                  bytes.substr(0, bgen_index::kFirstBytes));
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
}

TEST_F(PhasedBgen, AFaultLeavesNeitherFileNorIndex) {
    // BGEN positions are unsigned: a negative one ends the writing.
    joined_fixture f(-250);
    joined_result joined(f.C, f.sites, {{1, 1}, {1, 1}}, 2);
    const futils::worker_threads threads(2);
    const std::string name = dir + "/o.bgen";
    EXPECT_EQ(writePhasedBgenFile(name, joined, {"S1", "S2"}, 8, threads).message,
              "Cannot write file [" + name + "]: BGEN cannot hold position -250 (chr7, rs0)");
    // Bits the format cannot store.
    EXPECT_EQ(writePhasedBgenFile(dir + "/bits.bgen", joined, {"S1", "S2"}, 33, threads).message,
              "Cannot write file [" + dir + "/bits.bgen]: BGEN cannot store 33 bits per probability");
    EXPECT_EQ(writePhasedBgenFile(dir + "/nodir/o.bgen", joined, {"S1", "S2"}, 8, threads).message,
              "Cannot write file [" + dir + "/nodir/o.bgen]");
    // The failed calls must leave nothing that makes the commit fail, and the empty directory
    // rules out stray temporary files too.
    EXPECT_FALSE(temporary_output::commitAll());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(BgenFileStart, AFileStartIsReadBackAndItsCountSet) {
    std::string start;
    ASSERT_FALSE(bgen::encodeFileStart({"A", "BB"}, 7, start));
    std::uint32_t variants = 0;
    ASSERT_TRUE(bgen::decodeFileStart(start, variants));
    EXPECT_EQ(variants, 7u);
    std::string other = start;
    bgen::setVariants(other, 123456);
    ASSERT_TRUE(bgen::decodeFileStart(other, variants));
    EXPECT_EQ(variants, 123456u);
    // Two starts that differ in the count alone are equal without it; the unequal whole strings
    // show that setVariants did change the bytes.
    EXPECT_EQ(bgen::withoutVariants(other), bgen::withoutVariants(start));
    EXPECT_NE(other, start);
    // Not a file start: cut, a header block too short or too long, another
    // magic number; zeros as magic, as old writers leave it, are one.
    EXPECT_FALSE(bgen::decodeFileStart(start.substr(0, start.size() - 1), variants));
    auto changed = [&](std::size_t at, char c) {
        std::string s = start;
        s[at] = c;
        return s;
    };
    // Byte 4 is the low byte of the header length, 20 here, after the four-byte offset; byte 16 is
    // the first of the magic, after four 32-bit fields.
    EXPECT_FALSE(bgen::decodeFileStart(changed(4, 19), variants));
    EXPECT_FALSE(bgen::decodeFileStart(changed(4, 100), variants));
    EXPECT_FALSE(bgen::decodeFileStart(changed(16, 'B'), variants));
    std::string zeros = start;
    zeros.replace(16, 4, std::string(4, '\0'));
    EXPECT_TRUE(bgen::decodeFileStart(zeros, variants));
}

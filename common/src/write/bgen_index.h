#ifndef WRITE_BGEN_INDEX_H
#define WRITE_BGEN_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fault.h"

struct sqlite3;
struct sqlite3_stmt;

// The index FILE.bgi of a BGEN file, as bgenix makes it: an SQLite database
// with a Variant table (one row per variant block: where it starts in the
// file and how many bytes it takes) and a Metadata table that describes the
// indexed file, so that bgenix, regenie and SAIGE find variants by
// position and refuse an index that does not match its file.
//
// The rows are written as the blocks are, in one transaction through one
// prepared statement, so that memory does not grow with the chromosome.
// The database keeps no rollback journal: it is written under a temporary
// name and thrown away whole after any fault, which the journal would only
// slow down.
//
// One thread uses an index. Each step returns its fault as a line of text,
// empty when all went well; after a fault the index is unusable and the
// caller discards the file.
class bgen_index {
public:
    // The bytes of the indexed file that its Metadata row keeps, so that
    // readers can tell the index of another file.
    static const std::size_t kFirstBytes = 1000;

    bgen_index() = default;
    bgen_index(const bgen_index&) = delete;
    bgen_index& operator=(const bgen_index&) = delete;
    // Closes an index that was not finished, leaving its file incomplete.
    ~bgen_index();

    // Makes the index in the empty file at path (which may be a
    // "/proc/self/fd/N" name: it is opened as it stands) with its two
    // tables, and starts the transaction of the rows.
    fault open(const std::string& path);

    // The row of one variant block: its chromosome, position, rsid and two
    // alleles, the byte offset where the block starts in the BGEN file, and
    // the size of the whole block.
    fault add(const std::string& chromosome, std::uint32_t position, const std::string& rsid,
              const std::string& allele1, const std::string& allele2, std::uint64_t offset, std::uint64_t size);

    // Once the BGEN file is complete: its Metadata row (name as the file
    // name, its size in bytes, its last write time in seconds since 1970,
    // its first 1000 bytes (all of a shorter file), and the time now), then
    // the commit; closes the index. The writer of the file knows these
    // values, so the file is not read again (it may be a pipe). The BGEN
    // file must not change afterwards (a rename keeps it as it is), or
    // readers refuse the index as stale.
    fault finish(const std::string& name, std::uint64_t fileSize, std::int64_t lastWriteTime,
                 const std::string& firstBytes);

    // Closes an index that is not to be finished; its file stays for the
    // caller to remove.
    void abandon() { close(); }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;

    fault failure(const std::string& what);
    void close();
};

// The rows of an index that bgen_index (or bgenix) wrote, read back in the
// table's order: for an output joined from parts, whose rows are the parts'
// rows moved. Each step returns the reason of its fault.
class bgen_index_rows {
public:
    struct row {
        std::string chromosome;
        std::uint32_t position = 0;
        std::string rsid, allele1, allele2;
        std::int64_t offset = 0, size = 0;  // of the variant block in its file
    };

    bgen_index_rows() = default;
    bgen_index_rows(const bgen_index_rows&) = delete;
    bgen_index_rows& operator=(const bgen_index_rows&) = delete;
    ~bgen_index_rows();

    // Opens the index at path, for reading only.
    fault open(const std::string& path);
    // The next row into r; found false after the last.
    fault next(bool& found, row& r);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* rows_ = nullptr;
};

#endif

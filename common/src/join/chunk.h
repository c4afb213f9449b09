#ifndef JOIN_CHUNK_H
#define JOIN_CHUNK_H

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "join/site_list.h"
#include "support/fault.h"

// Haplotype rows of one chunk, packed: every row holds the same number of
// bits and all rows live in one allocation, so a chunk of L rows and N
// samples costs about L * 2N bits.
class bitrows {
public:
    typedef std::uint64_t word;

    explicit bitrows(int nbits = 0);
    // Sets the row width; only while there are no rows.
    void setWidth(int nbits);
    int width() const { return nbits_; }
    int wordsPerRow() const { return wpr_; }
    std::size_t size() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Appends a row of clear bits and returns its words.
    word* push();
    // Room for this many rows without growing.
    void reserve(std::size_t rows);
    // Drops the last row; the next push() gives a clear one again.
    void pop() { bits_.resize(--rows_ * wpr_); }
    // Drops every row, and their memory unless keepRoom; the width stays.
    void clear(bool keepRoom = false);

    // Through data(), not [], so that rows of no bits (a run without
    // samples) do not index an empty vector.
    const word* row(std::size_t r) const { return bits_.data() + r * wpr_; }
    word* row(std::size_t r) { return bits_.data() + r * wpr_; }
    bool get(std::size_t r, int b) const { return (row(r)[b >> 6] >> (b & 63)) & 1; }
    void set(std::size_t r, int b) { row(r)[b >> 6] |= word(1) << (b & 63); }

private:
    int nbits_ = 0;
    int wpr_ = 0;
    std::size_t rows_ = 0;
    std::vector<word> bits_;
};

// One chunk file: for each row the site index it stands for, the samples'
// two alleles (bit 2i first haplotype, 2i+1 second of sample i), and one
// orientation per sample decided by the ligation.
//
// The rows are kept in spill storage (see spill()) and brought back
// only where the ligation and the writers need them, so that memory holds
// the chunks in use rather than every chunk of the chromosome.
class chunk {
public:
    typedef bitrows::word word;

    std::string file;  // the chunk file, as given
    // The row-to-site map: the site index of each row, -1 for a row whose
    // site a neighbour supplies.
    std::vector<int> rowSites;
    // The rows still in memory: the last ones a reader added.
    bitrows memoryRows;
    // Per sample, the join's decision: this chunk's two stored haplotypes
    // are exchanged relative to the first chunk's (false for every sample
    // of the first chunk).
    std::vector<bool> exchanged;
    // Where the run takes its sites from the chunks rather than a site VCF:
    // the sites of this chunk's rows in row order, rowSites indexing them
    // until mergeChunkSites maps the rows to the run's list and drops them.
    std::unique_ptr<site_list> ownSites;
    // The positions of its records that are no sites of the run (those of
    // more than two alleles), which only the VCF output keeps.
    std::vector<int> otherPositions;

    // Bytes of rows in memory beyond which a reader moves them to spill
    // storage: large enough that the storage is written in big pieces, small
    // next to the rows of a whole chunk.
    static const std::size_t kSpillBytes = 1 << 20;
    std::size_t spillBytes = kSpillBytes;

    explicit chunk(const char* file);
    chunk(int samples, const char* file);
    ~chunk();

    // Rows in all, in spill storage and in memory.
    std::size_t rowCount() const { return spilled_ + memoryRows.size(); }
    int wordsPerRow() const { return memoryRows.wordsPerRow(); }

    // Moves the rows in memory to spill storage, leaving memoryRows
    // empty (with its room kept for more rows). A fault when the storage
    // fails (spill::failure).
    fault spill();
    // The same once memoryRows holds spillBytes or more.
    fault spillIfFull() { return memoryRows.size() < spillRows() ? fault() : spill(); }
    // The rows that make spillBytes (at least one).
    std::size_t spillRows() const {
        const std::size_t rowBytes = memoryRows.wordsPerRow() * sizeof(word);
        return std::max<std::size_t>(1, spillBytes / std::max<std::size_t>(1, rowBytes));
    }
    // Copies rows [first, first + count) into out, wordsPerRow() words each.
    // A fault when the spill storage fails.
    fault loadRows(std::size_t first, std::size_t count, word* out) const;

    // The site index of the first row (-1 for a chunk without rows), also
    // while rowSites is in spill storage.
    int firstSite() const { return rowSites.empty() ? first_ : rowSites[0]; }
    // Moves rowSites to spill storage, once the chunk is read, and
    // brings it back for the ligation and the mapping; a chunk whose
    // mapping was never stored keeps it in memory throughout. A fault when
    // the storage fails.
    fault storeMapping();
    fault loadMapping();
    // Forgets rowSites again after the mapping step has used it (only if
    // it is in spill storage).
    void dropMapping();
    // Whether rowSites went to spill storage (and comes back with
    // loadMapping); forgetStoredMapping lets a mapping changed in memory be
    // stored anew.
    bool mappingStored() const { return mappingPlace_ >= 0; }
    void forgetStoredMapping() { mappingPlace_ = -1; }

    // One bit of row r, wherever the row is (b below 64 * wordsPerRow()):
    // for checks, not for hot paths. False when the storage fails.
    bool bit(std::size_t r, int b) const;

private:
    struct segment {
        std::size_t first;   // first row
        std::size_t count;   // rows
        std::int64_t place;  // in the spill storage
    };
    std::vector<segment> segments_;
    std::size_t spilled_ = 0;
    int first_ = -1;
    std::int64_t mappingPlace_ = -1;  // rowSites in spill storage
    std::size_t mappingSize_ = 0;
};

// Orders chunks by the site index of their first row: the one order of the
// chunks of a run, whole or split.
struct less_than_chunk {
    bool operator()(const chunk* c1, const chunk* c2) const { return c1->firstSite() < c2->firstSite(); }
};

#endif

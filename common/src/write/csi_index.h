#ifndef WRITE_CSI_INDEX_H
#define WRITE_CSI_INDEX_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fault.h"

// The CSI index files that come with BCF and BGZF VCF parts: read, merged
// into the index of the file joined from the parts, and written, without
// reading the data they index (see joinVcfParts).

// A CSI index, as htslib lays it out: bins of positions per reference,
// each with its chunks of virtual offsets and the loffset, the smallest
// virtual offset of a record that overlaps the bin's first 16 kb window (or
// one before it); per reference a pseudo-bin with the first and last
// virtual offsets and the counts of mapped and unmapped records.
struct csi_index {
    typedef std::pair<std::uint64_t, std::uint64_t> pair;
    struct bin {
        std::uint32_t id;
        std::uint64_t loff;
        std::vector<pair> chunks;
    };
    struct reference {
        std::vector<bin> bins;
        bool described = false;  // has the pseudo-bin
        pair span{0, 0}, counts{0, 0};
    };
    int minShift = 0, depth = 0;
    std::string aux;
    std::vector<reference> refs;
    std::uint64_t unplaced = 0;

    // The first bin of level l, and the pseudo-bin of a depth.
    static std::uint64_t firstBin(int l) { return ((1ULL << (3 * l)) - 1) / 7; }
    static std::uint32_t pseudoBin(int depth) { return (std::uint32_t)(firstBin(depth + 1) + 1); }
    static int level(std::uint32_t id) {
        int l = 0;
        while (firstBin(l + 1) <= id) l++;
        return l;
    }
    // Where the range of bin id starts, and the bits of its length.
    std::uint64_t begin(std::uint32_t id, int& bits) const {
        const int l = level(id);
        bits = minShift + 3 * (depth - l);
        return (id - firstBin(l)) << bits;
    }

    // Reads the index file; a fault that names it when it is not whole or
    // not a CSI index.
    fault read(const std::string& file);
    // The index as its file holds it, before BGZF compression.
    std::string bytes() const;
};

// A part with records, as its index places them in the joined file.
struct indexed_part {
    const csi_index* index;
    std::int64_t shift;  // bytes that its blocks move
    std::int64_t start;  // where its records start in the part
    std::vector<std::uint64_t> reach;  // per reference: the furthest end of its records
};

// The index of the joined file (parts with records, in file order) from the parts' indexes: each part's
// offsets moved, bins that several parts have given every part's chunks in
// order. A query skips what lies before the loffset of a bin, which must
// then not pass a record that overlaps the bin's first window: one of an
// earlier part may reach into it (a long deletion), or lie in it without
// the bin being in that part's index. So the loffset is the least of its
// first part's and of what each earlier part's bins tell of its records
// that end after the bin's start.
csi_index mergeIndexes(const std::vector<indexed_part>& parts);

#endif

#ifndef JOIN_SITE_LIST_H
#define JOIN_SITE_LIST_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/fault.h"
#include "support/string_utils.h"

// The chromosome names of a run, each held once: a file holds one or a few
// chromosomes, so every site keeps only a small handle into this table.
class chromosomes {
public:
    // The handle of the chromosome whose CHROM text is [b, e), added on
    // first sight.
    int find(const char* b, const char* e);
    int find(const std::string& name) { return find(name.data(), name.data() + name.size()); }

    // The CHROM text exactly as the input has it (what a VCF output writes).
    const std::string& name(int c) const { return names_[c]; }
    // The chromosome column of the haplotype and genotype files: a name made
    // only of decimal digits is written as the integer it reads as (as these
    // files always had it), any other name as it stands.
    const std::string& text(int c) const { return texts_[c]; }
    int size() const { return (int)names_.size(); }

private:
    std::vector<std::string> names_, texts_;
    std::unordered_map<std::string, int> index_;
    int last_ = -1;  // sites come in long runs of one chromosome
};

// Elements in blocks of a fixed size: growing never copies what is there,
// and at most one block is spare.
template <class T>
class block_array {
public:
    void push_back(const T& v) {
        if (size_ % kBlock == 0) blocks_.emplace_back(new T[kBlock]);
        blocks_.back()[size_ % kBlock] = v;
        size_++;
    }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    const T& back() const { return (*this)[size_ - 1]; }
    std::size_t size() const { return size_; }

private:
    static const std::size_t kBlock = 1 << 16;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// Positions in groups of 256 sites: the group's least position and 16-bit
// offsets from it, or, for a group that spreads wider, a 32-bit value per
// site. Sites close together take two bytes each.
class position_list {
public:
    void push_back(int pos);
    int operator[](std::size_t i) const {
        const std::size_t g = i / kGroup;
        if (g == groups_.size()) return last_[i % kGroup];
        const group& grp = groups_[g];
        return grp.wide < 0 ? grp.base + (int)offsets_[g * kGroup + i % kGroup]
                            : wide_[(std::size_t)grp.wide * kGroup + i % kGroup];
    }
    std::size_t size() const { return groups_.size() * kGroup + last_.size(); }
    int back() const { return (*this)[size() - 1]; }

private:
    static const std::size_t kGroup = 256;
    struct group {
        int base;
        int wide;  // place of its values in wide_ (in groups), or -1
    };
    std::vector<group> groups_;
    block_array<std::uint16_t> offsets_;  // kGroup per compact group, unused ones too
    std::vector<int> wide_;
    std::vector<int> last_;  // the group being filled
};

// The site list of a run: every biallelic site of the site map or the
// likelihoods VCF, in reading order (its place is its site index), found
// again by position and alleles, with the chunk row that supplies it once
// the chunks are joined.
//
// A site costs about three bytes of memory, whatever the chromosome's
// length: its position (two bytes when sites are close) and its alleles (a
// byte for a SNP of A, C, G, T; other alleles on a list of their own).
// Chromosomes, and the supplying chunk rows, are held as runs of sites;
// IDs, needed only by the writers, go to the run's spill storage in
// reading order and are read back in that order.
class site_list {
public:
    chromosomes chroms;

    site_list() = default;
    site_list(const site_list&) = delete;
    site_list& operator=(const site_list&) = delete;

    // Appends a site, whose index is then size() - 1; the fault of the
    // spill storage when the IDs cannot be stored (spill::failure), which
    // ends the reading.
    fault add(int chr, sutils::span id, int pos, sutils::span a0, sutils::span a1);
    fault add(int chr, const std::string& id, int pos, const std::string& a0, const std::string& a1);
    // After the last add: readies the lookup by position.
    void finish();

    int size() const { return (int)pos_.size(); }
    int pos(int s) const { return pos_[s]; }
    int chr(int s) const;
    std::string a0(int s) const;
    std::string a1(int s) const;
    // Appends "A0 A1" (the two alleles, a space between).
    void appendAlleles(std::string& out, int s, char sep = ' ') const;
    // Whether the site's alleles are exactly a0 and a1.
    bool allelesAre(int s, sutils::span a0, sutils::span a1) const;
    // The site's ID, found in the spill storage: for messages and
    // tests; writers read IDs in order through an id_reader.
    std::string id(int s) const;

    // The chunk row that supplies site s: place of the chunk in the sorted
    // chunk list, and its row. False (both -1) while no chunk supplies it.
    bool supplier(int s, int& chunk, int& row) const;
    int chunk_id(int s) const;
    int chunk_idx(int s) const;
    // Makes chunk row (chunk, row) the supplier of site s, replacing any
    // earlier one. Cheapest when a chunk's rows supply consecutive sites.
    void setSupplier(int s, int chunk, int row);

    // A run of consecutive sites supplied by consecutive rows of one chunk.
    struct supply {
        int first;  // site
        int end;    // site after the last
        int chunk;
        int row;  // row of the first site
    };
    // The runs in site order; sites between them have no supplier.
    std::vector<supply> supplies() const;

    // The first site at pos whose alleles are a0, a1 (reading order); -1.
    int find(int pos, sutils::span a0, sutils::span a1) const;
    // The first site at pos, in reading order, for which test(s) is true;
    // -1 when none is.
    template <class Test>
    int firstAt(int pos, Test test) const {
        std::size_t lo, hi;
        range(pos, lo, hi);
        for (std::size_t k = lo; k < hi; k++) {
            const int s = sorted_ ? (int)k : byPos_[k];
            if (test(s)) return s;
        }
        return -1;
    }

    // The IDs of sites in increasing order of site index.
    class id_reader {
    public:
        explicit id_reader(const site_list& sites) : sites_(&sites) {}
        // The ID of site s. Fast when s does not go below the last one
        // asked for. Empty once the spill storage has failed.
        const std::string& id(int s);
        // True once the spill storage has failed (spill::failure): the
        // IDs given since are not the sites'.
        bool failed() const { return failed_; }

    private:
        const site_list* sites_;
        int block_ = -1;
        std::string text_;      // the current block
        std::size_t at_ = 0;    // place of the next ID in text_
        int next_ = 0;          // site whose ID starts at at_
        std::string id_;
        bool failed_ = false;
    };

private:
    position_list pos_;
    block_array<std::uint8_t> snp_;  // a SNP's code (4 x REF + ALT, each of ACGT), or kOther
    std::vector<std::pair<int, std::uint32_t>> other_;    // (site, inline alleles or kArena), by site
    std::string arena_;                                   // alleles too long to be inline
    std::vector<std::pair<int, std::uint64_t>> arenaAt_;  // (site, place in arena_), by site
    std::vector<std::pair<int, int>> chrRuns_;  // (first site, chromosome)
    std::map<int, supply> supplies_;            // by first site

    // IDs as length-prefixed texts in blocks; full blocks are in the
    // spill storage, the last one in memory.
    struct id_block {
        int first;           // site index of its first ID
        std::int64_t place;  // in the spill storage; -1 for the one in memory
        std::size_t bytes;
    };
    std::vector<id_block> idBlocks_;
    std::string idText_;  // the block in memory

    // Site indices by position when positions are not in order; empty when
    // they are (the positions themselves are then searched).
    std::vector<int> byPos_;
    bool sorted_ = true;

    // The sites at pos: places [lo, hi) of pos_ (sorted) or byPos_.
    void range(int pos, std::size_t& lo, std::size_t& hi) const;
    static bool encode(sutils::span a0, sutils::span a1, std::uint32_t& v);
    // The alleles of site s in the inline form (or kArena).
    std::uint32_t wide(int s) const;
    const char* arenaText(int s) const;
    void alleleTexts(int s, std::string& a0, std::string& a1) const;
    // The two alleles of site s; inline ones are copied into buf.
    void alleleSpans(int s, char (&buf)[4], sutils::span& a0, sutils::span& a1) const;
    friend class id_reader;
    fault loadBlock(int b, std::string& text) const;
};

#endif

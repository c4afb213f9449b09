#ifndef JOIN_JOINED_H
#define JOIN_JOINED_H

#include <cstddef>
#include <functional>
#include <vector>

#include "join/chunk.h"
#include "join/site_list.h"

// The joined result of a run, as every writer sees it: for each site that a
// chunk supplies, in site order, the site, its supplying chunk and row, and
// the site's alleles with each sample's two in the order the output takes.
// How the chunk rows are held stays behind this walk.
class joined_result {
public:
    typedef bitrows::word word;

    // exchanged[c][i]: sample i of chunk c is written with its two alleles
    // exchanged from the order its rows store. The sites are mapped to chunk
    // rows (a site no chunk supplies has none).
    joined_result(const std::vector<chunk*>& C, const site_list& sites, const std::vector<std::vector<char>>& exchanged,
                  int samples);

    int samples() const { return n_; }
    // The sites written: those a chunk supplies.
    long writtenSites() const;
    const site_list& sites() const { return sites_; }
    const chromosomes& chroms() const { return sites_.chroms; }
    const std::vector<chunk*>& chunks() const { return chunks_; }
    // Whether sample i of chunk c (place in the sorted list) is written with
    // its two haplotypes exchanged from the order its rows store.
    bool exchanged(int c, int i) const { return (exchange_[c][(std::size_t)i >> 5] >> (2 * (i & 31))) & 1; }

    // One written site.
    struct step {
        int site = -1;
        int chunk = -1;  // place of the supplying chunk in the sorted list
        int row = -1;    // the row of that chunk
    };

    // The written sites in order.
    class walk {
    public:
        bool next(step& s);

    private:
        friend class joined_result;
        explicit walk(const joined_result& r) : runs_(r.sites_.supplies()) {}
        std::vector<site_list::supply> runs_;
        std::size_t run_ = 0;
        int at_ = 0;  // next site of runs_[run_]
    };
    walk begin() const { return walk(*this); }

    // Brings back the alleles of written sites, the rows read from their
    // chunks in blocks. Each reader keeps its own block, so that readers in
    // several threads do not meet.
    class allele_reader {
    public:
        // Rows come back in blocks of at most maxRows (and about 1 MiB).
        explicit allele_reader(const joined_result& r, std::size_t maxRows = (std::size_t)-1);
        // The site's alleles into out, 2N bits: bit 2i sample i's first
        // allele as written, 2i+1 its second, valid until the next call. A
        // fault when the spill storage fails (see spill::failure).
        fault alleles(const step& s, const word*& out);

    private:
        const joined_result* r_;
        std::size_t maxRows_;
        int chunk_ = -1;
        std::size_t first_ = 0, count_ = 0;
        std::vector<word> rows_;
        std::vector<word> out_;
    };

private:
    const std::vector<chunk*>& chunks_;
    const site_list& sites_;
    int n_;
    int words_;
    std::vector<std::vector<word>> exchange_;  // per chunk: bits 2i and 2i+1 set where sample i is exchanged
};

// What a writer tells as it goes: the sites written so far. Called by the
// writing thread once per block of lines, never per site, so that a caller
// may look at the clock each time.
typedef std::function<void(long sites)> sites_written;

// The order in which a program writes each sample's two haplotypes.
enum class haplotype_order {
    firstChunk,  // as the first chunk stores them, in every chunk (quorvel)
    exchanged,   // those two exchanged (dastrel's outputs always had it)
};

// The joined result of chunks already joined and mapped, every sample
// written in the given order but those marked in storedOrder (one flag per
// sample, or none), which are written in each chunk's stored order.
joined_result orientedResult(const std::vector<chunk*>& chunks, const site_list& sites, int samples,
                             haplotype_order order, const std::vector<char>& storedOrder = {});

#endif

#ifndef CHUNK_JOINED_H
#define CHUNK_JOINED_H

#include <cstddef>
#include <vector>

#include "chunk/chunk.h"
#include "chunk/site_record.h"

// The joined result of a run, as every writer sees it: for each site that a
// chunk supplies, in site order, the site, its supplying chunk and the row
// that holds its alleles, with each sample's two alleles in the order the
// output takes. How the chunk rows are held stays behind this walk.
class joined_result {
public:
    typedef bitrows::word word;

    // stored[c][i]: sample i of chunk c is written in the order its rows
    // store; otherwise its two alleles are exchanged. Sites are the program's
    // site list after the mapping step (chunk_id -1: supplied by none).
    joined_result(const std::vector<chunk*>& C, const std::vector<site_record*>& sites, const chromosomes& chroms,
                  const std::vector<std::vector<char>>& stored, int samples);

    int samples() const { return n_; }
    const chromosomes& chroms() const { return chroms_; }
    const std::vector<chunk*>& chunks() const { return C_; }

    // One written site.
    struct step {
        const site_record* site = nullptr;
        int chunk = -1;  // place of the supplying chunk in the sorted list
        // The site's alleles, 2N bits: bit 2i sample i's first allele as
        // written, 2i+1 its second (exchanges already applied). Valid until
        // the next call of next().
        const word* alleles = nullptr;
    };

    class walk {
    public:
        // The next written site; false after the last.
        bool next(step& s);

    private:
        friend class joined_result;
        walk(const joined_result& r, bool alleles) : r_(&r), alleles_(alleles), row_(alleles ? r.words_ : 0) {}
        const joined_result* r_;
        bool alleles_;
        std::size_t at_ = 0;
        std::vector<word> row_;
    };
    walk begin() const { return walk(*this, true); }
    // The same sites without their alleles (step::alleles stays null), for
    // a writer that needs only which chunk supplies each site.
    walk sitesOnly() const { return walk(*this, false); }

private:
    const std::vector<chunk*>& C_;
    const std::vector<site_record*>& sites_;
    const chromosomes& chroms_;
    int n_;
    int words_;
    std::vector<std::vector<word>> exchange_;  // per chunk: bits 2i and 2i+1 set where sample i is exchanged
};

#endif

/*
 * Gives writers the joined sites one by one. The constructor turns the stored flags into one
 * exchange mask per chunk, and next() uses that mask to put each sample's alleles in output order,
 * a whole word at a time.
 */
#include "chunk/joined.h"

joined_result::joined_result(const std::vector<chunk*>& C, const std::vector<site_record*>& sites,
                             const chromosomes& chroms, const std::vector<std::vector<char>>& stored, int samples)
    : C_(C), sites_(sites), chroms_(chroms), n_(samples), words_((2 * samples + 63) / 64) {
    for (const std::vector<char>& st : stored) {
        std::vector<word> mask(words_, 0);
        for (int i = 0; i < n_; i++)
            if (!st[i]) mask[i >> 5] |= word(3) << ((2 * i) & 63);
        exchange_.push_back(std::move(mask));
    }
}

bool joined_result::walk::next(step& s) {
    const std::vector<site_record*>& sites = r_->sites_;
    while (at_ < sites.size() && sites[at_]->chunk_id < 0) at_++;
    // at_ stays at the end, so further calls return false too.
    if (at_ == sites.size()) return false;
    const site_record* site = sites[at_++];
    const int c = site->chunk_id;
    s.site = site;
    s.chunk = c;
    s.alleles = nullptr;
    if (!alleles_) return true;
    const word* v = r_->C_[c]->H.row(site->chunk_idx);
    const word* m = r_->exchange_[c].data();
    const word low = 0x5555555555555555ULL;
    for (int w = 0; w < r_->words_; w++) {
        // Swaps the bits of each pair, 01 becoming 10; the mask then picks, pair by pair, the
        // swapped or the stored form.
        const word swapped = ((v[w] & low) << 1) | ((v[w] >> 1) & low);
        row_[w] = (v[w] & ~m[w]) | (swapped & m[w]);
    }
    s.alleles = row_.data();
    return true;
}

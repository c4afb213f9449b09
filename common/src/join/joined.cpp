/*
 * Presents joined chunks as one sequence of sites with their alleles in output order.
 * orientedResult settles for each chunk and sample whether the two haplotypes are exchanged, and
 * the constructor packs these flags into one bit mask per chunk. A walk turns the supply runs into
 * steps, and an allele_reader loads the row of each step and applies its chunk's mask.
 */
#include "join/joined.h"

#include <algorithm>


joined_result::joined_result(const std::vector<chunk*>& C, const site_list& sites,
                             const std::vector<std::vector<char>>& exchanged, int samples)
    : chunks_(C), sites_(sites), n_(samples), words_((2 * samples + 63) / 64) {
    for (const std::vector<char>& ex : exchanged) {
        std::vector<word> mask(words_, 0);
        // A word holds 32 samples of two bits each: sample 33 sets bits 2 and 3 of word 1.
        for (int i = 0; i < n_; i++)
            if (ex[i]) mask[i >> 5] |= word(3) << ((2 * i) & 63);
        exchange_.push_back(std::move(mask));
    }
}

long joined_result::writtenSites() const {
    long n = 0;
    for (const site_list::supply& s : sites_.supplies()) n += s.end - s.first;
    return n;
}

bool joined_result::walk::next(step& s) {
    // A loop rather than a single test, so that runs without sites are passed over as well.
    while (run_ < runs_.size() && at_ >= runs_[run_].end) {
        if (++run_ < runs_.size()) at_ = runs_[run_].first;
    }
    if (run_ == runs_.size()) return false;
    if (at_ < runs_[run_].first) at_ = runs_[run_].first;
    const site_list::supply& run = runs_[run_];
    s.site = at_;
    s.chunk = run.chunk;
    // Rows advance with sites inside a run: one that starts at site 10 with row 4 gives row 6 for
    // site 12.
    s.row = run.row + (at_ - run.first);
    at_++;
    return true;
}

// out_ has a word even for rows without samples, so that a result is never null.
joined_result::allele_reader::allele_reader(const joined_result& r, std::size_t maxRows)
    : r_(&r), maxRows_(std::max<std::size_t>(1, maxRows)), out_(std::max(1, r.words_)) {}

fault joined_result::allele_reader::alleles(const step& s, const word*& out) {
    const chunk& c = *r_->chunks_[s.chunk];
    const std::size_t row = (std::size_t)s.row;
    if (s.chunk != chunk_ || row < first_ || row >= first_ + count_) {
        // A block from the row on: the sites a chunk supplies mostly come in
        // the order of its rows.
        const std::size_t rowBytes = std::max<std::size_t>(1, r_->words_ * sizeof(word));
        // With 1000 samples a row takes 32 words or 256 bytes, so a block holds up to 4096 rows,
        // fewer near the chunk's end or under maxRows_.
        count_ = std::min({c.rowCount() - row, std::max<std::size_t>(1, (1 << 20) / rowBytes), maxRows_});
        rows_.resize(count_ * r_->words_);
        if (fault f = c.loadRows(row, count_, rows_.data())) {
            // rows_ may be partly overwritten by now; without this a later call could take it for
            // the block loaded before.
            chunk_ = -1;
            return f;
        }
        chunk_ = s.chunk;
        first_ = row;
    }
    const word* v = rows_.data() + (row - first_) * r_->words_;
    const word* m = r_->exchange_[s.chunk].data();
    const word low = 0x5555555555555555ULL;
    for (int w = 0; w < r_->words_; w++) {
        // Swaps the two bits of every sample at once, 01 becoming 10; the mask then picks the
        // swapped pair or the stored one for each sample.
        const word swapped = ((v[w] & low) << 1) | ((v[w] >> 1) & low);
        out_[w] = (v[w] & ~m[w]) | (swapped & m[w]);
    }
    out = out_.data();
    return fault();
}

joined_result orientedResult(const std::vector<chunk*>& chunks, const site_list& sites, int samples,
                             haplotype_order order, const std::vector<char>& storedOrder) {
    std::vector<std::vector<char>> exchanged(chunks.size(), std::vector<char>(samples));
    for (std::size_t c = 0; c < chunks.size(); c++)
        for (int i = 0; i < samples; i++) {
            // Written in the first chunk's order, a sample whose chunk holds
            // it exchanged is exchanged back.
            const bool fromFirst = chunks[c]->exchanged[i];
            // Under firstChunk the chunk's own flag is taken as it is, otherwise its opposite; a
            // sample marked in storedOrder is never exchanged.
            exchanged[c][i] = !(!storedOrder.empty() && storedOrder[i]) &&
                              (order == haplotype_order::firstChunk ? fromFirst : !fromFirst);
        }
    return joined_result(chunks, sites, exchanged, samples);
}

/*
 * Packs rows of bits into 64-bit words, and moves a chunk's rows and its row-to-site map between
 * memory and spill storage. Rows gather in memoryRows, spill() turns them into a segment, and
 * loadRows() reads across segments and memory alike, so a row keeps its number when it moves.
 */
#include "join/chunk.h"

#include <algorithm>

#include "io/spill_file.h"

bitrows::bitrows(int nbits) { setWidth(nbits); }

void bitrows::setWidth(int nbits) {
    nbits_ = nbits;
    // Rounded up to whole words: 64 bits take one word, 65 take two, 0 take none.
    wpr_ = (nbits + 63) / 64;
}

void bitrows::reserve(std::size_t rows) { bits_.reserve(rows * wpr_); }

bitrows::word* bitrows::push() {
    std::size_t need = (rows_ + 1) * wpr_;
    // Grow by half instead of doubling: the spare room, and the copy while
    // growing, stay small next to the rows themselves.
    if (need > bits_.capacity()) bits_.reserve(need + need / 2 + wpr_);
    // Zeroes the new words even in room left by pop() or clear(true); growth invalidates row
    // pointers given out earlier.
    bits_.resize(need, 0);
    rows_++;
    return row(rows_ - 1);
}

void bitrows::clear(bool keepRoom) {
    if (keepRoom) bits_.clear();
    else std::vector<word>().swap(bits_);
    rows_ = 0;
}

chunk::chunk(const char* file) : file(file) {}

chunk::chunk(int samples, const char* file) : file(file), exchanged(samples, false) {}

chunk::~chunk() {}

fault chunk::spill() {
    if (memoryRows.empty()) return fault();
    const std::size_t bytes = memoryRows.size() * (std::size_t)memoryRows.wordsPerRow() * sizeof(word);
    // Rows without samples take no room.
    std::int64_t at = 0;
    if (bytes)
        if (fault f = spill::append(memoryRows.row(0), bytes, at)) return f;
    // Recorded only once the append succeeded, so after a fault the rows are still in memory under
    // their old numbers.
    segments_.push_back({spilled_, memoryRows.size(), at});
    spilled_ += memoryRows.size();
    // The room stays for the next rows a reader adds.
    memoryRows.clear(true);
    return fault();
}

fault chunk::loadRows(std::size_t first, std::size_t count, word* out) const {
    const std::size_t wpr = (std::size_t)memoryRows.wordsPerRow();
    // Rows still in memory come after the stored ones.
    while (count > 0 && first + count > spilled_) {
        // With 100 rows spilled, first 90 and count 20, r is 100 and n is 10: the copy fills the
        // second half of out, and the segments below supply rows 90 to 99.
        const std::size_t r = std::max(first, spilled_);
        const std::size_t n = first + count - r;
        std::copy(memoryRows.row(r - spilled_), memoryRows.row(r - spilled_) + n * wpr, out + (r - first) * wpr);
        count -= n;
    }
    if (count == 0) return fault();
    // The segment holding row first: the last one that starts at or before it.
    auto seg = std::upper_bound(segments_.begin(), segments_.end(), first,
                                [](std::size_t r, const segment& s) { return r < s.first; });
    // Stepping back is valid because first is below spilled_ here and the first segment starts at
    // row 0.
    for (--seg; count > 0; ++seg) {
        const std::size_t skip = first - seg->first, n = std::min(count, seg->count - skip);
        if (fault f = spill::read(seg->place + (std::int64_t)(skip * wpr * sizeof(word)), out, n * wpr * sizeof(word)))
            return f;
        out += n * wpr;
        first += n;
        count -= n;
    }
    return fault();
}

bool chunk::bit(std::size_t r, int b) const {
    std::vector<word> row(std::max(1, memoryRows.wordsPerRow()), 0);
    return !loadRows(r, 1, row.data()) && ((row[b >> 6] >> (b & 63)) & 1);
}

fault chunk::storeMapping() {
    if (rowSites.empty()) return fault();
    std::int64_t at = 0;
    if (fault f = spill::append(rowSites.data(), rowSites.size() * sizeof(int), at)) return f;
    // Kept so that firstSite() still answers once rowSites is emptied.
    first_ = rowSites[0];
    mappingPlace_ = at;
    mappingSize_ = rowSites.size();
    std::vector<int>().swap(rowSites);
    return fault();
}

fault chunk::loadMapping() {
    if (mappingPlace_ < 0 || !rowSites.empty()) return fault();
    rowSites.resize(mappingSize_);
    return spill::read(mappingPlace_, rowSites.data(), mappingSize_ * sizeof(int));
}

void chunk::dropMapping() {
    // Nothing is written back: changes made since loadMapping() are lost.
    if (mappingPlace_ >= 0) std::vector<int>().swap(rowSites);
}

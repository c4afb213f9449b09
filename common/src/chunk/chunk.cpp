#include "chunk/chunk.h"

bitrows::bitrows(int nbits) { setWidth(nbits); }

void bitrows::setWidth(int nbits) {
    nbits_ = nbits;
    wpr_ = (nbits + 63) / 64;
}

bitrows::word* bitrows::push() {
    std::size_t need = (rows_ + 1) * wpr_;
    // Grow by half instead of doubling: the spare room, and the copy while
    // growing, stay small next to the rows themselves.
    if (need > bits_.capacity()) bits_.reserve(need + need / 2 + wpr_);
    bits_.resize(need, 0);
    rows_++;
    return row(rows_ - 1);
}

void bitrows::shrink() { bits_.shrink_to_fit(); }

const char* chunk::overlapWord = "different";

chunk::chunk(const char* id) : id(id) {}

chunk::chunk(int n, const char* id) : id(id), switches(n, false) {}

chunk::~chunk() {}

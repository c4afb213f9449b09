#ifndef SUPPORT_BIT_COUNT_H
#define SUPPORT_BIT_COUNT_H

#include <cstdint>

// Set bits of a word. __builtin_popcountll would be a library call on
// processors not known to have the instruction (the build targets plain
// x86-64), which is slower than these few operations.
inline unsigned popcount64(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (unsigned)((x * 0x0101010101010101ULL) >> 56);
}

#endif

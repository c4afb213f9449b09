/*
 * Splits the chromosome's positions among the chunks by the first site each supplies, and counts
 * the multiallelic records that fall to their own chunk. Both functions need the suppliers to be
 * mapped already, with chunk numbers that are places in chunks.
 */
#include "join/record_ownership.h"

#include <limits>

std::vector<position_stretch> ownedStretches(const std::vector<chunk*>& chunks, const site_list& sites) {
    const long long none = -1;
    std::vector<long long> start(chunks.size(), none);
    for (const site_list::supply& s : sites.supplies()) {
        long long& at = start[(std::size_t)s.chunk];
        // A chunk may supply several runs; the lowest of their first positions counts.
        if (at == none || sites.pos(s.first) < at) at = sites.pos(s.first);
    }
    std::vector<position_stretch> out(chunks.size());
    long long to = std::numeric_limits<long long>::max();
    bool first = true;
    // From the last chunk back: each stretch ends where the next begins.
    for (std::size_t k = chunks.size(); k-- > 0;) {
        // With starts 100, none and 500, the last chunk gets 500 onwards, the middle one the empty
        // [500, 500), and the first everything below 500.
        if (start[k] == none) {
            out[k].from = out[k].to = to;
            continue;
        }
        out[k].from = start[k];
        out[k].to = to;
        to = start[k];
        first = false;
    }
    // The first supplying chunk's stretch starts at the chromosome's start.
    for (std::size_t k = 0; !first && k < chunks.size(); k++)
        if (start[k] != none) {
            out[k].from = std::numeric_limits<long long>::min();
            break;
        }
    return out;
}

long suppliedOtherRecords(const std::vector<chunk*>& chunks, const site_list& sites) {
    const std::vector<position_stretch> stretches = ownedStretches(chunks, sites);
    long count = 0;
    for (std::size_t k = 0; k < chunks.size(); k++)
        for (int pos : chunks[k]->otherPositions) count += stretches[k].holds(pos);
    return count;
}

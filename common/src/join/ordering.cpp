#include "join/ordering.h"

#include <algorithm>

#include "io/spill_file.h"

namespace {

// Gives the sites that chunk c's rows still supply to those rows; a later
// chunk, or a later row, replaces an earlier supplier.
void mapChunk(const chunk* c, int place, site_list& sites) {
    for (std::size_t r = 0; r < c->rowSites.size(); r++)
        if (c->rowSites[r] >= 0) sites.setSupplier(c->rowSites[r], place, (int)r);
}

}  // namespace

fault joinChunks(std::vector<chunk*>& chunks, site_list& sites, const join_steps& steps, const char* differWord) {
    // Chunks that begin on one site keep the order they were given in, in a
    // whole run and in the plan of a split run alike.
    std::stable_sort(chunks.begin(), chunks.end(), less_than_chunk());
    // Each chunk's mapping is needed only while it is joined to its
    // neighbours; the sites it keeps are mapped as soon as both joins are
    // done, so at most two chunks' mappings are in memory.
    if (!chunks.empty())
        if (fault f = chunks[0]->loadMapping()) return f;
    junction j;
    for (std::size_t c = 1; c < chunks.size(); c++) {
        if (fault f = chunks[c]->loadMapping()) return f;
        if (steps.joining) steps.joining(*chunks[c - 1], *chunks[c]);
        if (fault f = ligate(*chunks[c - 1], *chunks[c], differWord, j)) return f;
        if (steps.joined)
            if (fault f = steps.joined(j)) return f;
        mapChunk(chunks[c - 1], (int)c - 1, sites);
        chunks[c - 1]->dropMapping();
    }
    if (!chunks.empty()) {
        mapChunk(chunks.back(), (int)chunks.size() - 1, sites);
        chunks.back()->dropMapping();
    }
    return fault();
}

std::vector<std::pair<int, int>> unsuppliedSites(const site_list& sites) {
    std::vector<std::pair<int, int>> gaps;
    int next = 0;  // first site not yet passed
    for (const site_list::supply& run : sites.supplies()) {
        if (next < run.first) gaps.push_back({next, run.first});
        next = run.end;
    }
    if (next < sites.size()) gaps.push_back({next, sites.size()});
    return gaps;
}

#include "chunk/ordering.h"

#include <algorithm>
#include <iostream>

#include "utils/messages.h"
#include "utils/spill_file.h"

namespace {

void load(chunk* c) {
    if (!c->loadMapping()) msg::fail(spill::failure());
}

// Gives the sites that chunk c's rows still supply to those rows; a later
// chunk, or a later row, replaces an earlier supplier.
void mapChunk(const chunk* c, int place, site_list& sites) {
    for (std::size_t r = 0; r < c->mappingS.size(); r++)
        if (c->mappingS[r] >= 0) sites.setSupplier(c->mappingS[r], place, (int)r);
}

}  // namespace

void assembleChunks(std::vector<chunk*>& C, site_list& sites) {
    std::cout << "Sorting the " << C.size() << " chunks of data" << std::endl;
    std::sort(C.begin(), C.end(), less_than_chunk());
    // Each chunk's mapping is needed only while it is joined to its
    // neighbours; the sites it keeps are mapped as soon as both joins are
    // done, so at most two chunks' mappings are in memory. Mapping prints
    // nothing, so doing it this early changes nothing that is seen.
    if (!C.empty()) load(C[0]);
    for (std::size_t c = 1; c < C.size(); c++) {
        load(C[c]);
        std::cout << "Assembling [" << C[c - 1]->id << "] with [" << C[c]->id << "]" << std::endl;
        C[c]->assemble(C[c - 1]);
        mapChunk(C[c - 1], (int)c - 1, sites);
        C[c - 1]->dropMapping();
    }
    if (!C.empty()) {
        mapChunk(C.back(), (int)C.size() - 1, sites);
        C.back()->dropMapping();
    }

    std::cout << "Mapping sites to chunks" << std::endl;
    std::cout << "Checking mapping sites to chunks" << std::endl;
    int next = 0;  // first site not yet checked
    auto gapUpTo = [&](int end) {
        for (; next < end; next++) std::cout << "Site " << next << " with pos=" << sites.pos(next) << " is unmapped\n";
    };
    for (const site_list::supply& run : sites.supplies()) {
        gapUpTo(run.first);
        next = run.end;
    }
    gapUpTo(sites.size());
    std::cout << std::flush;
}

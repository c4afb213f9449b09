#include "chunk/ordering.h"

#include <algorithm>
#include <iostream>

void assembleChunks(std::vector<chunk*>& C, site_list& sites) {
    std::cout << "Sorting the " << C.size() << " chunks of data" << std::endl;
    std::sort(C.begin(), C.end(), less_than_chunk());
    for (std::size_t c = 1; c < C.size(); c++) {
        std::cout << "Assembling [" << C[c - 1]->id << "] with [" << C[c]->id << "]" << std::endl;
        C[c]->assemble(C[c - 1]);
    }

    std::cout << "Mapping sites to chunks" << std::endl;
    for (std::size_t c = 0; c < C.size(); c++)
        for (std::size_t r = 0; r < C[c]->mappingS.size(); r++) {
            int s = C[c]->mappingS[r];
            if (s >= 0) {
                sites.chunk_id[s] = (int)c;
                sites.chunk_idx[s] = (int)r;
            }
        }

    std::cout << "Checking mapping sites to chunks" << std::endl;
    for (int l = 0; l < sites.size(); l++)
        if (sites.chunk_id[l] == -1) std::cout << "Site " << l << " with pos=" << sites.pos(l) << " is unmapped\n";
    std::cout << std::flush;
}

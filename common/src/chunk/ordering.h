#ifndef CHUNK_ORDERING_H
#define CHUNK_ORDERING_H

#include <algorithm>
#include <iostream>
#include <vector>

#include "chunk/chunk.h"

// Sorts the chunks by their first site, joins each to the one before it, and
// records in every site record (fields pos, chunk_id, chunk_idx) which chunk
// row supplies it. Sites that no chunk supplies are reported; they keep
// chunk_id -1. Site is the site record type of the calling program.
template <class Site>
void assembleChunks(std::vector<chunk*>& C, std::vector<Site*>& sites) {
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
                sites[s]->chunk_id = (int)c;
                sites[s]->chunk_idx = (int)r;
            }
        }

    std::cout << "Checking mapping sites to chunks" << std::endl;
    for (std::size_t l = 0; l < sites.size(); l++)
        if (sites[l]->chunk_id == -1) std::cout << "Site " << l << " with pos=" << sites[l]->pos << " is unmapped\n";
    std::cout << std::flush;
}

#endif

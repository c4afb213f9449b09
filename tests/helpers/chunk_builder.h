#ifndef TESTS_HELPERS_CHUNK_BUILDER_H
#define TESTS_HELPERS_CHUNK_BUILDER_H

#include <string>
#include <vector>

#include "join/chunk.h"

// A chunk as a reader would leave it: one row per site index, each row given
// as text of 2n characters '0'/'1' (sample i owns characters 2i and 2i+1).
inline chunk* makeChunk(const char* id, const std::vector<int>& sites, const std::vector<std::string>& rows) {
    const int n = rows.empty() ? 0 : (int)rows[0].size() / 2;
    chunk* c = new chunk(n, id);
    c->memoryRows.setWidth(2 * n);
    for (std::size_t r = 0; r < sites.size(); r++) {
        c->rowSites.push_back(sites[r]);
        c->memoryRows.push();
        for (int b = 0; b < 2 * n; b++)
            if (rows[r][b] == '1') c->memoryRows.set(r, b);
    }
    return c;
}

// The same with every row equal to row.
inline chunk* makeChunk(const char* id, const std::vector<int>& sites, const std::string& row = "01") {
    return makeChunk(id, sites, std::vector<std::string>(sites.size(), row));
}

inline std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int s = first; s <= last; s++) v.push_back(s);
    return v;
}

#endif

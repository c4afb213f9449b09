#ifndef DASTREL_DATA_H
#define DASTREL_DATA_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "chunk/chunk.h"

// One site of the site map.
class site {
public:
    int chr;
    std::string id;
    int pos;
    std::string a0;
    std::string a1;
    int idx;
    int chunk_id = -1;   // supplying chunk in C, -1 while none
    int chunk_idx = -1;  // its row in that chunk

    site(int chr, std::string id, int pos, std::string a0, std::string a1, int idx)
        : chr(chr), id(std::move(id)), pos(pos), a0(std::move(a0)), a1(std::move(a1)), idx(idx) {}
};

// Everything one run of dastrel holds: the site map, the samples, the
// scaffold list and the chunks.
class data {
public:
    std::vector<site*> vec_site;
    std::multimap<int, site*> map_site;
    bool flip = false;
    std::vector<std::string> I;
    std::vector<chunk*> C;
    std::set<std::string> scaffold;

    data();
    ~data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    void readMap(const char* file);
    void readScaffold(const char* file);
    void readChunk(const char* file);
    void assemble();
    void writeHaplotypes(const char* hap_file, const char* sample_file);
};

#endif

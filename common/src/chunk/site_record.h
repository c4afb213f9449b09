#ifndef CHUNK_SITE_RECORD_H
#define CHUNK_SITE_RECORD_H

#include <string>
#include <utility>

// One biallelic site of a program's site list, and the chunk row that
// supplies its haplotypes once the chunks are ordered and mapped. Both
// programs use this record: quorvel calls it snp, dastrel site.
class site_record {
public:
    int chr;
    std::string id;
    int pos;
    std::string a0;
    std::string a1;
    int idx;             // place in the site list
    int chunk_id = -1;   // supplying chunk in C, -1 while none
    int chunk_idx = -1;  // its row in that chunk

    site_record(int chr, std::string id, int pos, std::string a0, std::string a1, int idx)
        : chr(chr), id(std::move(id)), pos(pos), a0(std::move(a0)), a1(std::move(a1)), idx(idx) {}
};

#endif

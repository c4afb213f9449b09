#include "data/data.h"

#include "chunk/haplotype_file.h"
#include "chunk/ordering.h"

snp_set::~snp_set() {
    for (snp* s : vec_snp) delete s;
}

void snp_set::push(snp* s) {
    vec_snp.push_back(s);
    map_snp.insert(std::make_pair(s->pos, s));
}

snp* snp_set::get(int p, const std::string& r0, const std::string& r1) const {
    auto range = map_snp.equal_range(p);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->a0 == r0 && it->second->a1 == r1) return it->second;
    return nullptr;
}

data::data(std::string id, double threshold) : id(std::move(id)), threshold(threshold) {
    chunk::overlapWord = "differents";
}

data::~data() {
    for (chunk* c : C) delete c;
    C.clear();
}

void data::assembleMap() { assembleChunks(C, M.vec_snp); }

void data::writeHaplotypes(const std::string& output) {
    const std::string hap = output + ".hap.gz", sample = output + ".hap.sample";
    std::cout << "Writing samples in [" << sample << "]" << std::endl;
    writeSampleFile(sample, I);

    std::cout << "Writing haplotypes in [" << hap << "]" << std::endl;
    writeHaplotypeFile(hap, joined());
}

joined_result data::joined() const {
    const int n = (int)I.size();
    // Stored order where the switch bit is clear, exchanged where it is set.
    std::vector<std::vector<char>> stored(C.size(), std::vector<char>(n));
    for (std::size_t c = 0; c < C.size(); c++)
        for (int i = 0; i < n; i++) stored[c][i] = !C[c]->switches[i];
    return joined_result(C, M.vec_snp, M.chroms, stored, n);
}

#ifndef CHUNK_SITE_RECORD_H
#define CHUNK_SITE_RECORD_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The chromosome names of a run, each held once: a file holds one or a few
// chromosomes, so every site keeps only a small handle into this table.
class chromosomes {
public:
    // The handle of the chromosome whose CHROM text is [b, e), added on
    // first sight.
    int find(const char* b, const char* e);
    int find(const std::string& name) { return find(name.data(), name.data() + name.size()); }

    // The CHROM text exactly as the input has it (what a VCF output writes).
    const std::string& name(int c) const { return names_[c]; }
    // The chromosome column of the haplotype and genotype files: a name made
    // only of decimal digits is written as the integer it reads as (as these
    // files always had it), any other name as it stands.
    const std::string& text(int c) const { return texts_[c]; }
    int size() const { return (int)names_.size(); }

private:
    std::vector<std::string> names_, texts_;
    std::unordered_map<std::string, int> index_;
    int last_ = -1;  // sites come in long runs of one chromosome
};

// One biallelic site of a program's site list, and the chunk row that
// supplies its haplotypes once the chunks are ordered and mapped. Both
// programs use this record: quorvel calls it snp, dastrel site.
class site_record {
public:
    int chr;  // handle in the run's chromosomes table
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

#ifndef QUORVEL_DATA_H
#define QUORVEL_DATA_H

#include <map>
#include <string>
#include <vector>

#include "chunk/chunk.h"
#include "chunk/joined.h"
#include "chunk/site_record.h"

// One biallelic site of the likelihoods VCF.
typedef site_record snp;

// The site catalogue: every site in reading order, and found again by
// position and alleles.
class snp_set {
public:
    std::vector<snp*> vec_snp;
    std::multimap<int, snp*> map_snp;
    chromosomes chroms;  // the names that the sites' chr handles stand for

    snp_set() {}
    ~snp_set();
    snp_set(const snp_set&) = delete;
    snp_set& operator=(const snp_set&) = delete;

    int size() const { return (int)vec_snp.size(); }
    // Takes ownership; the caller gives the record idx == size().
    void push(snp* s);
    // The first site inserted at position p with exactly these alleles, or
    // nullptr.
    snp* get(int p, const std::string& r0, const std::string& r1) const;
};

// Everything one run of quorvel holds: the catalogue, the samples, the
// haploid flags and the chunks.
class data {
public:
    std::string id;
    double threshold;
    snp_set M;
    std::vector<chunk*> C;
    std::vector<std::string> I;
    std::vector<bool> males;
    std::vector<std::string> contigs;  // the likelihoods VCF's ##contig lines, for a VCF output

    data(std::string id, double threshold);
    ~data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    void readLikelihoodsMap();
    void readHaploidGuys(const std::string& haploid);
    void readPosteriorsMapAndHap(const std::string& vcf);
    void assembleMap();
    void writeHaplotypes(const std::string& output);
    // The second pass over the inputs: genotype probabilities to
    // PREFIX.gen.gz (when output is not empty) and the phased VCF with GP
    // (when vcf is not empty), both from one reading.
    void writeGenotypes(const std::string& output, const std::string& vcf = std::string(),
                        const std::vector<std::string>& provenance = std::vector<std::string>());

    // The joined result that the writers walk, once the chunks are assembled.
    joined_result joined() const;
};

#endif

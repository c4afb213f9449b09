#ifndef QUORVEL_DATA_H
#define QUORVEL_DATA_H

#include <string>
#include <vector>

#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "join/joined.h"
#include "write/junction_report.h"
#include "join/site_list.h"

// The site catalogue: every biallelic site of the likelihoods VCF in reading
// order, found again by position and alleles (site_list::find).
typedef site_list snp_set;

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
    std::vector<junction_summary> junctions;
    std::vector<std::string> contigs;  // the likelihoods VCF's ##contig lines, for a VCF output

    data(std::string id, double threshold);
    ~data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    void readLikelihoodsMap();
    void readHaploidGuys(const std::string& haploid);
    // The chunk VCFs in order, up to --threads of them read at once.
    void readPosteriors(const std::vector<std::string>& files);
    void readPosteriorsMapAndHap(const std::string& vcf) { readPosteriors({vcf}); }
    // One chunk VCF read without printing anything (any thread), and its
    // messages printed and the chunk kept (the calling thread).
    chunk_reading parsePosteriors(const std::string& vcf, const std::atomic<bool>& cancel) const;
    void takePosteriors(const std::string& vcf, chunk_reading& r);
    // Sorts, joins and maps the chunks; with report, keeps the summary of
    // each junction in junctions.
    void assembleMap(bool report = false);
    void writeReport(const std::string& file);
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

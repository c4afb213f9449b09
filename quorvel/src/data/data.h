#ifndef QUORVEL_DATA_H
#define QUORVEL_DATA_H

#include <string>
#include <vector>

#include "io/thread_pool.h"
#include "join/chunk.h"
#include "join/chunk_reading.h"
#include "join/joined.h"
#include "write/junction_report.h"
#include "join/site_list.h"
#include "run/join_run.h"
#include "run/outputs.h"
#include "run/split_run.h"

// Everything one run of quorvel holds: the catalogue, the samples, the
// haploid flags and the chunks.
class quorvel_run {
public:
    const futils::worker_threads& threads;  // for every file read and written
    std::string likelihoodsFile;
    double threshold;
    // The site catalogue: every biallelic site of the likelihoods VCF in
    // reading order, found again by position and alleles.
    site_list sites;
    std::vector<chunk*> chunks;        // owned; sorted by their first site once joined
    std::vector<std::string> samples;  // of the likelihoods VCF's header, in column order
    std::vector<bool> haploid;         // per sample: never given a certain heterozygous call
    std::vector<junction_summary> junctions;  // with --report
    std::vector<std::string> contigs;  // the likelihoods VCF's ##contig lines, for a VCF output

    // A part of a split run: no sample files (the join writes them), the
    // VCF header made from every chunk's (headerFiles), and where the
    // part's lines begin in the likelihoods VCF and in its chunk.
    bool writesSampleFiles = true;
    std::vector<std::string> headerFiles;
    line_place likelihoodsStart;
    std::vector<line_place> chunkStarts;

    quorvel_run(std::string likelihoods, double threshold, const futils::worker_threads& threads);
    // The inputs of a split run's steps.
    split_inputs splitInputs(const std::vector<std::string>& chunkFiles, const std::vector<std::string>& others);
    ~quorvel_run();
    quorvel_run(const quorvel_run&) = delete;
    quorvel_run& operator=(const quorvel_run&) = delete;

    void readLikelihoods();
    void readHaploidSamples(const std::string& file);
    // The chunk VCFs in order, up to --threads of them read at once.
    void readChunks(const std::vector<std::string>& files);
    void readChunk(const std::string& vcf) { readChunks({vcf}); }
    // One chunk VCF read without printing anything (any thread), and its
    // messages printed and the chunk kept (the calling thread).
    chunk_reading parseChunk(const std::string& vcf, const std::atomic<bool>& cancel) const;
    void keepChunk(const std::string& vcf, chunk_reading& r);
    // The parser of one chunk VCF's lines, finding sites in sites.
    std::unique_ptr<chunk_line_parser> chunkParser(const std::string& vcf) const;
    // Sorts, joins and maps the chunks; with report, keeps the summary of
    // each junction in junctions.
    void join(bool report = false, double maxDiscordance = kDiscordantShare);
    void writeReport(const std::string& file);
    void writeHaplotypes(const std::string& output);
    // The second pass over the inputs: genotype probabilities to
    // PREFIX.gen.gz (when output is not empty), the phased VCF with GP
    // (when vcf is not empty) and the BGEN file of the same probabilities
    // with its sample file (when bgen asks for one), all from one reading.
    void writeGenotypes(const std::string& output, const std::string& vcf = std::string(),
                        const std::vector<std::string>& provenance = std::vector<std::string>(),
                        const bgen_output& bgen = bgen_output(nullptr, 8, {}));

    // The joined result that the writers walk, once the chunks are assembled.
    joined_result joined() const;
};

#endif

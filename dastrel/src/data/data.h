#ifndef DASTREL_DATA_H
#define DASTREL_DATA_H

#include <set>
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

// Everything one run of dastrel holds: the site map, the samples, the
// scaffold list and the chunks.
class dastrel_run {
public:
    const futils::worker_threads& threads;  // for every file read and written
    std::string siteMapFile;
    site_list sites;  // the site map's biallelic sites, found again by position and alleles
    bool flip = false;
    std::vector<std::string> samples;  // of the site map's header, in column order
    std::vector<chunk*> chunks;        // owned; sorted by their first site once joined
    std::set<std::string> scaffold;    // samples written in the order their chunk rows store
    std::vector<junction_summary> junctions;  // with --report
    std::vector<std::string> contigs;  // the site map's ##contig lines, for a VCF output

    explicit dastrel_run(const futils::worker_threads& threads);
    // The inputs of a split run's steps.
    split_inputs splitInputs(const std::vector<std::string>& chunkFiles, const std::vector<std::string>& others);
    ~dastrel_run();
    dastrel_run(const dastrel_run&) = delete;
    dastrel_run& operator=(const dastrel_run&) = delete;

    void readSiteMap(const char* file);
    void readScaffold(const char* file);
    // The chunk files in order, up to --threads of them read at once.
    void readChunks(const std::vector<std::string>& files);
    void readChunk(const std::string& file) { readChunks({file}); }
    // Sorts, joins and maps the chunks; with report, keeps the summary of
    // each junction in junctions.
    void join(bool report = false, double maxDiscordance = kDiscordantShare);
    void writeReport(const char* file);
    void writeHaplotypes(const char* hap_file, const char* sample_file);
    // The joined result as a phased VCF/BCF (see vcf_writer); provenance:
    // the header lines naming the program and its command line.
    void writeVcf(const char* file, const std::vector<std::string>& provenance);
    // The joined haplotypes as a phased BGEN file, its index and its
    // sample file.
    void writeBgen(const bgen_output& bgen);

    // The joined result that the writers walk, once the chunks are assembled.
    joined_result joined() const;
};

#endif

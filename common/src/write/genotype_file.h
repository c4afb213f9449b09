#ifndef WRITE_GENOTYPE_FILE_H
#define WRITE_GENOTYPE_FILE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/streams.h"
#include "io/thread_pool.h"
#include "io/line_reader.h"
#include "join/joined.h"
#include "support/fault.h"

#include "write/site_statistics.h"

struct genotype_block;

// What the genotype pass reads besides the joined result.
struct genotype_inputs {
    std::string likelihoodsFile;          // the likelihoods VCF, read again line by line
    std::vector<std::string> chunkFiles;  // the chunk VCFs, by place in the joined result's chunk list
    // A part of a split run: where the part's lines begin in the
    // likelihoods VCF and in each of chunkFiles.
    line_place likelihoodsStart;
    std::vector<line_place> chunkStarts;
    std::vector<char> haploid;            // per sample: never given a certain heterozygous call
    double threshold = 0;                 // a chunk's posterior that makes a call certain
};

// What it writes.
struct genotype_outputs {
    // The genotype file: per written site the five leading fields and three
    // values per sample, a certain call where the chunk's posterior reaches
    // the threshold, else the likelihoods normalised.
    std::string genFile;
    std::vector<std::string> samples;  // in the sample file's order
};

// Where the values of the entries came from.
struct genotype_counts {
    long long fromPosteriors = 0;   // a certain call
    long long fromLikelihoods = 0;  // the likelihoods, the posterior falling short
};

// What the caller hears while the pass runs, in line order.
struct genotype_steps {
    // After each data line of the likelihoods VCF: the sites passed so far.
    std::function<void(int sitesPassed)> linePassed;
    // After each block: the sites written so far.
    sites_written written;
};

// The genotype pass: the likelihoods VCF and the chunk VCFs read again in
// step, every written site's two lines checked and formatted on the worker
// threads in blocks, and written in order to the genotype file. It is
// written under a temporary name (see temporary_output) and takes its name
// with the run's other outputs; after a fault it will not.
class genotype_writer {
public:
    genotype_writer(const joined_result& joined, const futils::worker_threads& threads);
    ~genotype_writer();
    genotype_writer(const genotype_writer&) = delete;
    genotype_writer& operator=(const genotype_writer&) = delete;

    // Starts the genotype file, then opens the likelihoods VCF. A fault when
    // either cannot be made or opened.
    fault open(const genotype_outputs& outputs, const genotype_inputs& inputs);
    // Reads, formats and writes every site. A fault for a line that is not
    // what the first reading found (a file changed in between), a value
    // that is not a number, an input that cannot be read, an output that
    // cannot be written, or a failed spill storage; the genotype file is
    // then given up.
    fault run(const genotype_steps& steps);
    // Completes the genotype file and marks it ready; a fault when it could
    // not be written, and then it does not take its name.
    fault close();

    const genotype_counts& counts() const { return counts_; }

private:
    struct state;
    std::unique_ptr<state> s_;
    genotype_counts counts_;

    struct site_walk;

    // The steps of run(): one line of the likelihoods VCF (and, for a
    // written site, its chunk line) read into block; a formatted block
    // written to the genotype file.
    fault readSite(site_walk& walk, genotype_block& block);
    fault writeBlock(genotype_block& b, const genotype_steps& steps, long& written);

    void discard();
};

#endif

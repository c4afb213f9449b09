#ifndef QUORVEL_GENOTYPE_PASS_H
#define QUORVEL_GENOTYPE_PASS_H

#include <string>
#include <vector>

#include "run/program_run.h"
#include "support/fault.h"

// What the genotype pass needs beyond the run: each sample's haploid flag
// and the posterior that makes a call certain (--threshold).
struct genotype_pass {
    std::vector<bool> haploid;
    double threshold = 0.995;
};

// The second pass over the inputs: genotype probabilities to
// output.gen.gz with its sample file output.gen.sample, from a second
// reading of the likelihoods VCF and the chunks. A part of a split run
// (run.part) writes no sample file and reads from its stretch.
fault writeGenotypes(const program_run& run, const genotype_pass& pass, const std::string& output);

#endif

#include "data/data.h"

#include <iostream>

#include "write/haplotype_file.h"
#include "run/messages.h"
#include "run/join_run.h"

data::data(std::string likelihoods, double threshold) : likelihoodsFile(std::move(likelihoods)), threshold(threshold) {}

data::~data() {
    for (chunk* c : chunks) delete c;
    chunks.clear();
}

void data::join(bool report) { runJoin(chunks, sites, "differents", report ? &junctions : nullptr); }

void data::writeReport(const std::string& file) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    if (fault f = writeJunctionReport(file, junctions)) msg::fail(f);
}

void data::writeHaplotypes(const std::string& output) {
    const std::string hap = output + ".hap.gz", sample = output + ".hap.sample";
    std::cout << "Writing samples in [" << sample << "]" << std::endl;
    if (fault f = writeSampleFile(sample, samples)) msg::fail(f);

    std::cout << "Writing haplotypes in [" << hap << "]" << std::endl;
    if (fault f = writeHaplotypeFile(hap, joined())) msg::fail(f);
}

joined_result data::joined() const { return orientedResult(chunks, sites, (int)samples.size(), haplotype_order::firstChunk); }

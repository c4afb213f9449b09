#include "data/data.h"

#include "run/join_run.h"
#include "run/outputs.h"

data::data(std::string likelihoods, double threshold) : likelihoodsFile(std::move(likelihoods)), threshold(threshold) {}

data::~data() {
    for (chunk* c : chunks) delete c;
    chunks.clear();
}

void data::join(bool report, double maxDiscordance) {
    runJoin(chunks, sites, "differents", report ? &junctions : nullptr, maxDiscordance);
}

void data::writeReport(const std::string& file) { writeReportOutput(file, junctions); }

void data::writeHaplotypes(const std::string& output) {
    writeHaplotypeOutputs(output + ".hap.sample", output + ".hap.gz", samples, joined());
}

joined_result data::joined() const { return orientedResult(chunks, sites, (int)samples.size(), haplotype_order::firstChunk); }

/*
 * Holds the state of one run and passes it to the shared join, writing and splitting code. join()
 * comes before the writers: it fills junctions for the report, and joined() is built from the same
 * chunks and sites.
 */
#include "data/data.h"

#include "run/join_run.h"
#include "run/outputs.h"

quorvel_run::quorvel_run(std::string likelihoods, double threshold, const futils::worker_threads& threads)
    : threads(threads), likelihoodsFile(std::move(likelihoods)), threshold(threshold) {}

quorvel_run::~quorvel_run() {
    for (chunk* c : chunks) delete c;
    chunks.clear();
}

void quorvel_run::join(bool report, double maxDiscordance) {
    // Without report the join gets a null pointer, so junctions stays as it was.
    runJoin(chunks, sites, "differents", report ? &junctions : nullptr, maxDiscordance);
}

void quorvel_run::writeReport(const std::string& file) { writeReportOutput(file, junctions); }

void quorvel_run::writeHaplotypes(const std::string& output) {
    writeHaplotypeOutputs(writesSampleFiles ? output + ".hap.sample" : std::string(), output + ".hap.gz", samples, joined(), threads);
}

joined_result quorvel_run::joined() const { return orientedResult(chunks, sites, (int)samples.size(), haplotype_order::firstChunk); }

split_inputs quorvel_run::splitInputs(const std::vector<std::string>& chunkFiles, const std::vector<std::string>& others) {
    split_inputs in;
    in.program = "quorvel";
    in.differWord = "differents";
    in.siteFile = likelihoodsFile;
    in.siteWhat = "Likelihoods file";
    in.siteChecks.name = "Likelihoods VCF";
    in.siteChecks.formatKey = "GL";
    in.chunkFiles = chunkFiles;
    in.otherInputs = others;
    in.sites = &sites;
    in.samples = &samples;
    in.contigs = &contigs;
    // The lambda copies chunkFiles but keeps the address of this run, as in does of sites, samples
    // and contigs: the run must outlive the result.
    in.makeParser = [this, chunkFiles](std::size_t k) { return chunkParser(chunkFiles[k]); };
    in.threads = &threads;
    return in;
}

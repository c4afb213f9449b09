/*
 * Drives the genotype pass: names the outputs, gathers the inputs from the run, and leaves the
 * reading and writing to a genotype_writer while progress is shown. The writer is opened, run,
 * asked for its counts and closed, in that order, and a fault on the way is returned at once.
 */
#include "genotype_pass.h"

#include <iostream>

#include "run/progress.h"
#include "write/genotype_file.h"
#include "write/haplotype_file.h"

namespace {

std::string percent(long long part, long long all) {
    // With nothing counted the share is 0 instead of a division by zero; 1 of 8 gives 12.5.
    return sutils::double2str(all ? part * 100.0 / all : 0.0, 2);
}

}  // namespace

fault writeGenotypes(const program_run& run, const genotype_pass& pass, const std::string& output) {
    const std::vector<std::string>& samples = run.samples;
    genotype_outputs outputs;
    outputs.genFile = output + ".gen.gz";
    const std::string sample = output + ".gen.sample";
    // A part's sample file is written by the join of the parts.
    if (!run.part.is) {
        std::cout << "Writing samples in [" << sample << "]" << std::endl;
        if (fault f = writeSampleFile(sample, samples)) return f;
    }
    std::cout << "Writing genotypes in [" << outputs.genFile << "]" << std::endl;
    outputs.samples = samples;
    genotype_inputs inputs;
    inputs.likelihoodsFile = run.siteFile;
    for (const chunk* c : run.chunks) inputs.chunkFiles.push_back(c->file);
    inputs.haploid.assign(pass.haploid.begin(), pass.haploid.end());
    inputs.threshold = pass.threshold;
    if (run.part.is) {
        inputs.likelihoodsStart = run.part.sitesBegin;
        inputs.chunkStarts = {run.part.rowsBegin};
    }

    const joined_result result = run.joined();
    genotype_writer writer(result, run.threads);
    if (fault f = writer.open(outputs, inputs)) return f;
    progress::step shown("Writing [" + outputs.genFile + "]", result.writtenSites(), "sites");
    const int S = run.sites.size();
    genotype_steps steps;
    steps.linePassed = [S](int sitesPassed) {
        // Rewrites one line in place at multiples of 100: of 250 sites, 200 is the last count
        // shown, until the totals overwrite it.
        if (sitesPassed % 100 == 0) std::cout << "\r" << sitesPassed << " / " << S << std::flush;
    };
    steps.written = progress::update;
    if (fault f = writer.run(steps)) return f;
    const long long post = writer.counts().fromPosteriors, like = writer.counts().fromLikelihoods;
    std::cout << "\r  * #fixd = " << post << " (" << percent(post, post + like) << "%)" << std::endl;
    std::cout << "  * #miss = " << like << " (" << percent(like, post + like) << "%)" << std::endl;
    // Closing can still fail, so its fault is the result even after the totals are printed.
    return writer.close();
}

/*
 * Carries a run from its request to its committed outputs, either whole or as one of the three
 * steps of a split run: plan, part or join. runProgram picks the path from the request, and each
 * path is a chain of calls that stops at the first fault, so a later call can rely on what the
 * earlier ones left in program_run. A whole run and a part meet in writeJoined, which writes from
 * the joined result, while the join step puts finished parts together without reading the chunks'
 * data again. Every path commits its outputs last, after all of them are written.
 */
#include "run/pipeline.h"

#include <iostream>

#include "join/record_ownership.h"
#include "run/file_checks.h"
#include "run/join_run.h"
#include "run/split_plan.h"
#include "run/split_run.h"
#include "write/vcf_file.h"

run_outputs::run_outputs(const char* program, const char* version, const char* vcfName, const bgen_output& bgenOutput,
                         const char* reportName, int argc, char** argv)
    : bgen(bgenOutput) {
    if (vcfName) {
        vcf = vcfName;
        provenance = vcfProvenance(program, version, argc, argv);
    }
    if (reportName) report = reportName;
}

// Without a share given, the limit is kDiscordantShare itself, so a junction that would otherwise
// bring a warning ends the run; a larger share leaves room for the warning between the two.
run_request::run_request(std::vector<std::string> chunks, const std::optional<double>& share, const char* planFile,
                         const std::optional<int>& partNumber, bool join, int argc, char** argv)
    : chunkFiles(std::move(chunks)), maxDiscordance(share.value_or(kDiscordantShare)), plan(planFile ? planFile : ""),
      part(partNumber), joinParts(join), arguments(sharedArguments(argc, argv)) {}

std::vector<std::string> run_outputs::parted() const { return withIndexes(texts, vcf, bgen.file); }

// Starts from parted(), so a file added there is also covered by the name checks in planStep.
std::vector<std::string> run_outputs::all() const {
    std::vector<std::string> files = parted();
    files.insert(files.end(), sampleFiles.begin(), sampleFiles.end());
    if (!bgen.sampleFile.empty()) files.push_back(bgen.sampleFile);
    if (!report.empty()) files.push_back(report);
    return files;
}

namespace {

// What a whole run and a part write of the joined result: the program's
// outputs, the VCF checked against the samples first.
fault writeJoined(program& p, program_run& run, const run_outputs& out) {
    // Checked before writeOutputs, so that a VCF that cannot be written ends the run before the
    // program starts on its outputs.
    if (!out.vcf.empty())
        if (fault f = checkVcfOutput(out.vcf, run.joined(), run.samples)) return f;
    return p.writeOutputs(run, out);
}

fault wholeRun(program& p, program_run& run, const run_request& request, const run_outputs& out) {
    // The order matters: readSites fills run.samples, whose count readChunks needs to parse the
    // chunks, and the join needs the chunks read.
    if (fault f = run.readSites()) return f;
    if (fault f = p.readOwnInputs(run)) return f;
    if (fault f = p.checkChunkSamples(run, request.chunkFiles)) return f;
    if (fault f = run.readChunks(request.chunkFiles)) return f;
    if (fault f = run.join(!out.report.empty(), request.maxDiscordance)) return f;
    if (fault f = writeJoined(p, run, out)) return f;
    if (!out.report.empty())
        if (fault f = writeReportOutput(out.report, run.junctions)) return f;
    // The summary below follows the commit, so it is never printed for a run whose outputs did not
    // take their names.
    if (fault f = finishOutputs()) return f;
    std::cerr << runSummary(run.chunks, run.sites)
              << otherRecordsNote(suppliedOtherRecords(run.chunks, run.sites), !out.vcf.empty()) << std::endl;
    return fault();
}

fault planStep(program& p, program_run& run, const run_request& request, const run_outputs& out) {
    // The parts' receipts are named after the plan: it cannot be an output.
    std::vector<std::string> named = out.all();
    named.push_back(request.plan);
    if (fault f = cli::checkOutputNames(named)) return f;
    if (fault f = checkPlanNames(request.plan, out.all(), out.parted(), (int)request.chunkFiles.size())) return f;
    const std::vector<std::string> own = p.ownInputs();
    std::vector<std::string> inputs = request.chunkFiles;
    // When the sites come from the chunks there is no separate site file to protect, and the chunk
    // files are already in the list.
    if (!run.sitesFromChunks()) inputs.push_back(run.siteFile);
    inputs.insert(inputs.end(), own.begin(), own.end());
    // The plan is the one file this step writes, so it alone is held against the inputs; the final
    // outputs were checked above by name.
    if (fault f = cli::checkOutputs({request.plan}, inputs)) return f;
    run_plan plan;
    if (fault f = makePlan(run, request.chunkFiles, own, request.maxDiscordance, !out.report.empty(),
                           request.arguments, plan))
        return f;
    std::cout << "Writing the plan of " << plan.parts.size() << " parts in [" << request.plan << "]" << std::endl;
    if (fault f = writePlan(request.plan, plan)) return f;
    return finishOutputs();
}

fault partStep(program& p, program_run& run, const run_request& request, const run_outputs& out) {
    // Safe to dereference because runProgram comes here after testing that part has a value.
    const int K = *request.part;
    run_plan plan;
    if (fault f = openPart(request.plan, p.name, request.arguments, K, plan)) return f;
    // Stands in for the readSites, readChunks and join of a whole run, so the program's own inputs
    // are read after it, with the part's sites already in place.
    if (fault f = readPart(run, request.chunkFiles, plan, K)) return f;
    if (fault f = p.readOwnInputs(run)) return f;
    if (fault f = writeJoined(p, run, out)) return f;
    return finishPart(request.plan, plan, K, out.parted(), run.sites.size(), run.joined().writtenSites(),
                      suppliedOtherRecords(run.chunks, run.sites));
}

fault joinStep(program& p, program_run& run, const run_request& request, const run_outputs& out) {
    run_plan plan;
    if (fault f = readPlanChecked(request.plan, p.name, request.arguments, plan)) return f;
    std::vector<part_receipt> receipts;
    // Comes before anything is written, so a missing or unfit part ends the join with no output
    // begun.
    if (fault f = checkReceipts(request.plan, plan, out.parted(), run.threads, receipts)) return f;
    // The sample names are all this step takes from the site VCF or first chunk, for the sample
    // files below.
    if (fault f = siteVcfSamples(run.sitesFromChunks() ? run.firstChunk : run.siteFile, run.threads, run.samples))
        return f;
    for (const std::string& file : out.sampleFiles)
        if (fault f = writeSampleOutput(file, run.samples)) return f;
    if (fault f = writeBgenSampleOutput(out.bgen, run.samples)) return f;
    if (fault f = joinOutputParts(plan, out.texts, out.vcf, out.provenance, out.bgen.file)) return f;
    // No chunks are joined here, so the report's junctions come from the plan, not from
    // run.junctions.
    if (!out.report.empty())
        if (fault f = writeReportOutput(out.report, plan.junctions)) return f;
    return finishJoin(request.plan, plan, receipts, out.parted(), !out.vcf.empty());
}

}  // namespace

fault runProgram(program& p, program_run& run, const run_request& request, const run_outputs& outputs) {
    // Set before any path is taken, as readSites and joinStep use it when the sites come from the
    // chunks.
    if (!request.chunkFiles.empty()) run.firstChunk = request.chunkFiles[0];
    // The tests go from general to particular: without a plan, part and joinParts have no effect,
    // and with both set, part wins.
    if (request.plan.empty()) return wholeRun(p, run, request, outputs);
    if (request.part) return partStep(p, run, request, outputs);
    if (request.joinParts) return joinStep(p, run, request, outputs);
    return planStep(p, run, request, outputs);
}

fault runProgram(program& p, const std::string& siteFile, int threads, const run_request& request,
                 const run_outputs& outputs) {
    // Declared before the run that is given it, so it is destroyed after the run.
    const futils::worker_threads workers(threads);
    program_run run(p, siteFile, workers);
    return runProgram(p, run, request, outputs);
}

/*
 * Writes the output files that do not depend on which program runs: it announces each on standard
 * output, hands the work to the matching writer and passes that writer's fault back. Where a
 * sample file goes with the data, it is written first, and its fault ends the call before the data
 * file is begun. The constructor of bgen_output settles the file names once, and the later
 * functions act on those names alone, an empty one meaning nothing to write. finishOutputs comes
 * after all the writers, since it is the step that commits what they wrote.
 */
#include "run/outputs.h"

#include <iostream>

#include "io/temporary_output.h"
#include "run/file_checks.h"
#include "run/progress.h"
#include "write/bgen_file.h"
#include "write/haplotype_file.h"

fault writeHaplotypeOutputs(const std::string& sampleFile, const std::string& hapFile,
                           const std::vector<std::string>& samples, const joined_result& joined,
                           const futils::worker_threads& threads) {
    if (!sampleFile.empty()) {
        std::cout << "Writing samples in [" << sampleFile << "]" << std::endl;
        if (fault f = writeSampleFile(sampleFile, samples)) return f;
    }
    std::cout << "Writing haplotypes in [" << hapFile << "]" << std::endl;
    // Declared before the writer is called and alive until it returns, so the progress::update
    // calls made from inside the writer fall within this step.
    progress::step shown("Writing [" + hapFile + "]", joined.writtenSites(), "sites");
    return writeHaplotypeFile(hapFile, joined, threads, progress::update);
}

bgen_output::bgen_output(const char* name, int valueBits, const std::vector<std::string>& sampleFiles)
    : file(name ? name : ""), bits(valueBits) {
    if (file.empty()) return;
    sampleFile = bgenSampleFile(file);
    // The cleared name is the whole record of the decision: files() then leaves the sample file
    // out, and writeBgenSampleOutput returns without a line or a file.
    for (const std::string& s : sampleFiles)
        if (cli::sameOutput(s, sampleFile)) sampleFile.clear();
}

std::vector<std::string> bgen_output::files() const {
    if (file.empty()) return {};
    std::vector<std::string> names = {file, file + ".bgi"};
    if (!sampleFile.empty()) names.push_back(sampleFile);
    return names;
}

fault writeBgenSampleOutput(const bgen_output& bgen, const std::vector<std::string>& samples) {
    // A default fault tests as false, so callers go on to the BGEN data as after a successful
    // write.
    if (bgen.file.empty() || bgen.sampleFile.empty()) return fault();
    std::cout << "Writing samples in [" << bgen.sampleFile << "]" << std::endl;
    return writeSampleFile(bgen.sampleFile, samples);
}

fault writePhasedBgenOutputs(const bgen_output& bgen, const std::vector<std::string>& samples,
                            const joined_result& joined, const futils::worker_threads& threads) {
    if (fault f = writeBgenSampleOutput(bgen, samples)) return f;
    std::cout << "Writing BGEN in [" << bgen.file << "]" << std::endl;
    progress::step shown("Writing [" + bgen.file + "]", joined.writtenSites(), "sites");
    return writePhasedBgenFile(bgen.file, joined, samples, bgen.bits, threads, progress::update);
}

fault writeSampleOutput(const std::string& file, const std::vector<std::string>& samples) {
    std::cout << "Writing samples in [" << file << "]" << std::endl;
    return writeSampleFile(file, samples);
}

fault writeReportOutput(const std::string& file, const std::vector<junction_summary>& junctions) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    return writeJunctionReport(file, junctions);
}

fault finishOutputs(const std::string& suffix) {
    return temporary_output::commitAll(suffix);
}

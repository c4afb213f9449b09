#include "run/outputs.h"

#include <iostream>

#include "io/temporary_output.h"
#include "run/command_line.h"
#include "run/messages.h"
#include "run/progress.h"
#include "write/bgen_file.h"
#include "write/haplotype_file.h"

void writeHaplotypeOutputs(const std::string& sampleFile, const std::string& hapFile,
                           const std::vector<std::string>& samples, const joined_result& joined,
                           const futils::worker_threads& threads) {
    if (!sampleFile.empty()) {
        std::cout << "Writing samples in [" << sampleFile << "]" << std::endl;
        if (fault f = writeSampleFile(sampleFile, samples)) msg::fail(f);
    }
    std::cout << "Writing haplotypes in [" << hapFile << "]" << std::endl;
    progress::step shown("Writing [" + hapFile + "]", joined.writtenSites(), "sites");
    if (fault f = writeHaplotypeFile(hapFile, joined, threads, progress::update)) msg::fail(f);
}

bgen_output::bgen_output(const char* name, int valueBits, const std::vector<std::string>& sampleFiles)
    : file(name ? name : ""), bits(valueBits) {
    if (file.empty()) return;
    sampleFile = bgenSampleFile(file);
    for (const std::string& s : sampleFiles)
        if (cli::sameOutput(s, sampleFile)) sampleFile.clear();
}

std::vector<std::string> bgen_output::files() const {
    if (file.empty()) return {};
    std::vector<std::string> names = {file, file + ".bgi"};
    if (!sampleFile.empty()) names.push_back(sampleFile);
    return names;
}

void writeBgenSampleOutput(const bgen_output& bgen, const std::vector<std::string>& samples) {
    if (bgen.file.empty() || bgen.sampleFile.empty()) return;
    std::cout << "Writing samples in [" << bgen.sampleFile << "]" << std::endl;
    if (fault f = writeSampleFile(bgen.sampleFile, samples)) msg::fail(f);
}

void writePhasedBgenOutputs(const bgen_output& bgen, const std::vector<std::string>& samples,
                            const joined_result& joined, const futils::worker_threads& threads) {
    writeBgenSampleOutput(bgen, samples);
    std::cout << "Writing BGEN in [" << bgen.file << "]" << std::endl;
    progress::step shown("Writing [" + bgen.file + "]", joined.writtenSites(), "sites");
    if (fault f = writePhasedBgenFile(bgen.file, joined, samples, bgen.bits, threads, progress::update)) msg::fail(f);
}

void writeSampleOutput(const std::string& file, const std::vector<std::string>& samples) {
    std::cout << "Writing samples in [" << file << "]" << std::endl;
    if (fault f = writeSampleFile(file, samples)) msg::fail(f);
}

void writeReportOutput(const std::string& file, const std::vector<junction_summary>& junctions) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    if (fault f = writeJunctionReport(file, junctions)) msg::fail(f);
}

void finishOutputs(const std::string& suffix) {
    if (fault f = temporary_output::commitAll(suffix)) msg::fail(f);
}

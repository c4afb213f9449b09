#include "run/outputs.h"

#include <iostream>

#include "run/messages.h"
#include "run/progress.h"
#include "write/haplotype_file.h"

void writeHaplotypeOutputs(const std::string& sampleFile, const std::string& hapFile,
                           const std::vector<std::string>& samples, const joined_result& joined) {
    std::cout << "Writing samples in [" << sampleFile << "]" << std::endl;
    if (fault f = writeSampleFile(sampleFile, samples)) msg::fail(f);
    std::cout << "Writing haplotypes in [" << hapFile << "]" << std::endl;
    progress::step shown("Writing [" + hapFile + "]", joined.writtenSites(), "sites");
    if (fault f = writeHaplotypeFile(hapFile, joined, progress::update)) msg::fail(f);
}

void writeReportOutput(const std::string& file, const std::vector<junction_summary>& junctions) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    if (fault f = writeJunctionReport(file, junctions)) msg::fail(f);
}

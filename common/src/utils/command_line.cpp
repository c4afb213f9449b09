/*
 * Checks on the raw arguments and output names: two of them only report what they find, while a
 * name clash ends the run through msg::fail.
 */
#include "utils/command_line.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "utils/messages.h"

cli::request cli::firstRequest(int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return request::help;
        if (!std::strcmp(argv[a], "--version")) return request::version;
    }
    return request::run;
}

void cli::reportUnknownOptions(int argc, char** argv, const std::vector<std::string>& names) {
    for (int a = 1; a < argc; a++) {
        // Option values and single-dash arguments pass without a message.
        if (std::strncmp(argv[a], "--", 2)) continue;
        if (std::find(names.begin(), names.end(), argv[a]) != names.end()) continue;
        std::cerr << "Unknown option [" << argv[a] << "] ignored" << std::endl;
    }
}

void cli::checkVcfOutputName(const std::string& vcf, const std::vector<std::string>& others) {
    // The index name is the VCF name plus ".csi", so "out.bcf" also claims "out.bcf.csi".
    for (const std::string& name : {vcf, vcf + ".csi"})
        if (std::find(others.begin(), others.end(), name) != others.end())
            msg::fail("Output file [" + name + "] is named twice");
}

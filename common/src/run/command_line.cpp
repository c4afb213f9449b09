#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "run/messages.h"

cli::request cli::firstRequest(int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return request::help;
        if (!std::strcmp(argv[a], "--version")) return request::version;
    }
    return request::run;
}

void cli::reportUnknownOptions(int argc, char** argv, const std::vector<std::string>& names) {
    for (int a = 1; a < argc; a++) {
        if (std::strncmp(argv[a], "--", 2)) continue;
        if (std::find(names.begin(), names.end(), argv[a]) != names.end()) continue;
        std::cerr << "Unknown option [" << argv[a] << "] ignored" << std::endl;
    }
}

void cli::checkOutputNames(const std::vector<std::string>& outputs, std::size_t from) {
    for (std::size_t k = from; k < outputs.size(); k++)
        if (std::find(outputs.begin(), outputs.begin() + k, outputs[k]) != outputs.begin() + k)
            msg::fail("Output file [" + outputs[k] + "] is named twice");
}

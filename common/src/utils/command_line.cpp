#include "utils/command_line.h"

#include <algorithm>
#include <cstring>
#include <iostream>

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

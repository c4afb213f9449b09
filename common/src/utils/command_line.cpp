#include "utils/command_line.h"

#include <cstring>

cli::request cli::firstRequest(int argc, char** argv) {
    for (int a = 1; a < argc; a++) {
        if (!std::strcmp(argv[a], "--help") || !std::strcmp(argv[a], "-h")) return request::help;
        if (!std::strcmp(argv[a], "--version")) return request::version;
    }
    return request::run;
}

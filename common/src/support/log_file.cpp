/*
 * Sends messages to standard error, to a log file or to both, with one mute flag per side. The
 * file name outlives closing, so the name and prefix can still be read afterwards. Each message is
 * flushed as it is written.
 */
#include "support/log_file.h"

#include <cstdlib>
#include <iostream>

#include "support/file_helpers.h"

lfile::lfile() : verboseC(true), verboseL(true) {}

lfile::~lfile() { close(); }

std::string lfile::name() { return file; }

bool lfile::open(std::string filename) {
    // std::ofstream::open refuses an open stream and would leave the old log
    // in place under the new name.
    close();
    file = std::move(filename);
    // The comparison is exact: "run.log" stays, while "run.txt" becomes "run.txt.log" and
    // "run.LOG" becomes "run.LOG.log".
    if (futils::extensionFile(file) != "log") file += ".log";
    fd.open(file, std::ios::out | std::ios::trunc);
    return fd.is_open();
}

void lfile::close() {
    // Closing an unopened stream would set its failbit; the test makes repeated calls harmless.
    if (fd.is_open()) fd.close();
}

std::string lfile::getPrefix() {
    std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

void lfile::muteL() { verboseL = false; }
void lfile::unmuteL() { verboseL = true; }
void lfile::muteC() { verboseC = false; }
void lfile::unmuteC() { verboseC = true; }

void lfile::print(std::string s) {
    if (verboseL) fd << s << std::flush;
    if (verboseC) std::cerr << s << std::flush;
}

void lfile::printC(std::string s) {
    if (verboseC) std::cerr << s << std::flush;
}

void lfile::printL(std::string s) {
    if (verboseL) fd << s << std::flush;
}

void lfile::println(std::string s) {
    if (verboseL) fd << s << std::endl;
    if (verboseC) std::cerr << s << std::endl;
}

void lfile::printlnC(std::string s) {
    if (verboseC) std::cerr << s << std::endl;
}

void lfile::printlnL(std::string s) {
    if (verboseL) fd << s << std::endl;
}

void lfile::warning(std::string s) {
    std::cerr << "\x1b[33mWARNING:\x1b[0m " << s << std::endl;
    if (verboseL) fd << "WARNING: " << s << std::endl;
}

void lfile::error(std::string s) {
    std::cerr << "\x1b[33mERROR:\x1b[0m " << s << std::endl;
    if (verboseL) fd << "ERROR: " << s << std::endl;
    // std::exit does not destroy local objects, so a local lfile's destructor would not close the
    // log.
    close();
    std::exit(1);
}

#ifndef UTILS_COMMAND_LINE_H
#define UTILS_COMMAND_LINE_H

#include <string>
#include <vector>

// What both programs do with their command line before their option scan.
namespace cli {

// --help (also -h) and --version count wherever they stand, like every option
// name (values are not skipped). The first of them on the command line
// decides; with neither, the program runs.
enum class request { run, help, version };
request firstRequest(int argc, char** argv);

// Prints "Unknown option [ARG] ignored" on standard error for every argument
// that starts with "--" and is none of names. Such an argument still changes
// nothing in the run, since callers may pass extra arguments; the line only
// makes a misspelt option visible.
void reportUnknownOptions(int argc, char** argv, const std::vector<std::string>& names);

// Stops the run with "Output file [NAME] is named twice" when the VCF output
// or its index would be written under the name of another output of the run:
// both would be written at once, each spoiling the other.
void checkVcfOutputName(const std::string& vcf, const std::vector<std::string>& others);

}  // namespace cli

#endif

#ifndef RUN_COMMAND_LINE_H
#define RUN_COMMAND_LINE_H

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

// Stops the run with "Output file [NAME] is named twice" when one of the
// outputs from place `from` on (a VCF and its index, a report) has the name
// of an output before it: both would be written at once, each spoiling the
// other.
void checkOutputNames(const std::vector<std::string>& outputs, std::size_t from);

}  // namespace cli

#endif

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

// An option of a program and the arguments after it that are its values:
// a number of them, or kList for every following argument up to the next
// one that starts with '-'. An option without all its values takes the
// arguments there are.
struct option_spec {
    const char* name;
    int values;
};
const int kList = -1;

// Ends the run at the first argument that is neither one of the options'
// names nor a value of one: "Unknown option [ARG]: see --help" for one that
// starts with '-', else "Unexpected argument [ARG]". A setting the user did
// not get, or a list cut short, is worse than no run.
void checkArguments(int argc, char** argv, const std::vector<option_spec>& options);

// Ends the run, before any input is read, when an output cannot be written
// where it is to go or would destroy an input: "Cannot write file [F]: no
// such folder", "Cannot write file [F]" (its folder takes no new file), or
// "Output file [F] is also an input" (the output, or its temporary name, is
// one of the inputs: the same device and inode, however it is named).
void checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// Ends the run when a chunk file is given twice (the same device and inode):
// "Chunk file [F] is given twice".
void checkChunksOnce(const std::vector<std::string>& chunks);

// The checks of a run's files before any input is read: the outputs'
// names (the text outputs, the report and the VCF with its index, each
// null when not asked for, and the files of a BGEN output; see
// checkOutputNames), the chunk files (checkChunksOnce) and the outputs
// against the inputs (checkOutputs).
void checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                   const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                   const std::vector<const char*>& otherInputs);

// Reads a --threshold value: a number from 0 to 1 written in full in
// decimal ("0.99", "1e-3"). False for anything else.
bool parseThreshold(const char* text, double& value);

// Reads a --bgen-bits value: a whole number from 1 to 32 written in decimal
// digits only, as --threads values are. False for anything else.
bool parseBgenBits(const char* text, int& bits);

// True when the two output names lead to one file: the same name, the
// same device and inode for files that exist (a hard link, a symbolic
// link), or the same name in the same folder for files yet to be made
// ("./a" and "a").
bool sameOutput(const std::string& a, const std::string& b);

// Stops the run with "Output file [NAME] is named twice" when one of the
// outputs is the file of an output before it (see sameOutput): both would
// be written at once, and only one kept.
void checkOutputNames(const std::vector<std::string>& outputs);

// True for a --output prefix that names a folder, which would only give
// hidden files in it: one that ends with '/', or an existing directory.
bool outputPrefixIsFolder(const std::string& prefix);

}  // namespace cli

#endif

#ifndef RUN_COMMAND_LINE_H
#define RUN_COMMAND_LINE_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fault.h"

// What both programs do with their command line. Each has one table of
// its options, bound to its settings, that checks the arguments, reads
// them into the settings and lists the options in --help.
namespace cli {

// What an argument asks of the program before any other option counts.
enum class request { run, help, version };

// kList as a number of values: every following argument up to the next one
// that starts with '-' (none at all is allowed).
const int kList = -1;

// What an option does with the arguments after it. store is called for
// each occurrence, in command-line order, with its values: with fewer than
// `values` of them when the command line ends first ("complete" false;
// there is never more). It returns false for a value it cannot take.
struct takes {
    int values;
    std::function<bool(const std::vector<const char*>& values, bool complete)> store;
    // What a value must be, shown after "Invalid NAME value [VALUE]: ";
    // nullptr for nothing after it.
    const char* rule = nullptr;
    request answer = request::run;
};

// One row of a program's table. help holds the lines of its --help entry.
struct option {
    const char* name;         // "--vcf"
    const char* placeholder;  // its values in --help: "FILE", "HAP SAMPLE"; "" for none
    takes what;
    std::vector<const char*> help;
    const char* alias = nullptr;  // another name ("-h"), shown before the name
};

// The kinds of option. Each binds to a field of the settings (kept by
// reference: the settings outlive the table); a later occurrence replaces
// what an earlier one stored, a list adds to it.
//
// A file name, or a prefix. An occurrence without its value sets the
// field to nullptr (not given), whatever came before.
takes text(const char*& field);
// The same, with a value that must pass valid.
takes text(const char*& field, bool (*valid)(const char*), const char* rule);
// Two names given together: without both, both are not given.
takes pair(const char*& first, const char*& second);
// Names up to the next argument starting with '-', added to the field.
takes list(std::vector<std::string>& field);
// An option without values.
takes flag(bool& field);
// A number from 0 to 1 (see parseThreshold), or a whole number from min to
// max in decimal digits. An occurrence without its value leaves the field
// as it was.
takes fraction(double& field, const char* rule);
takes fraction(std::optional<double>& field, const char* rule);
takes wholeNumber(int& field, int min, int max, const char* rule);
takes wholeNumber(std::optional<int>& field, int min, int max, const char* rule);

// Rows that both programs have alike: --bgen-bits, --report,
// --max-discordance and --threads.
option bgenBitsOption(int& bits);
option reportOption(const char*& file);
option maxDiscordanceOption(std::optional<double>& share);
option threadsOption(std::optional<int>& threads);
// The rows of a split run, alike in both programs: --plan FILE, --part K
// (given once) and --join-parts.
std::vector<option> splitOptions(const char*& plan, std::optional<int>& part, bool& joinParts);
// Shows the split run's settings and ends the run when they do not go
// together (--part or --join-parts without --plan, or both at once).
// colon: what follows a setting's name in the program's lines (":", " :").
void checkSplitSettings(const char* plan, const std::optional<int>& part, bool joinParts, const char* colon);

// The rows that both programs end their tables with: --help (also -h) and
// --version, answered before anything else.
option helpOption();
option versionOption();

// A program's command line: its options, and the fixed text of --help
// around their list (the synopsis down to "Options:", then the examples).
struct command_line {
    const char* program;
    const char* version;
    const char* synopsis;
    std::vector<option> options;
    const char* examples;
};

// --help, -h or --version count wherever they stand, like every option
// name (values are not skipped). The first of them on the command line
// decides; with neither, the program runs.
request firstRequest(const std::vector<option>& options, int argc, char** argv);

// The --help text: the synopsis, one entry per option (name and
// placeholder, then the help lines, in a column two spaces past the longest
// name and placeholder), a blank line, the examples.
std::string helpText(const command_line& c);

// The first argument that is neither one of the options' names nor a value
// of one: "Unknown option [ARG]: see --help" for one that starts with '-',
// else "Unexpected argument [ARG]". Every argument is compared with the
// names, values too. A setting the user did not get, or a list cut short,
// is worse than no run.
fault checkArguments(const std::vector<option>& options, int argc, char** argv);

// Checks the arguments (checkArguments), then stores every occurrence of
// every option in command-line order; the first value an option cannot
// take ends the scan with "Invalid NAME value [VALUE]" and its rule.
fault readOptions(const std::vector<option>& options, int argc, char** argv);

// What main does first: answers --help (the help text) or --version
// ("PROGRAM VERSION") on standard output and returns false, the program
// then ending with status 0; else reads the options into the settings the
// table is bound to, ending the run on a fault, and returns true.
bool readCommandLine(const command_line& c, int argc, char** argv);

// Ends the run, before any input is read, when an output cannot be written
// where it is to go or would destroy an input: "Cannot write file [F]: no
// such folder", "Cannot write file [F]: a folder has that name", "Cannot
// write file [F]" (its folder takes no new file), or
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
// against the inputs (checkOutputs). Only the VCF may be standard output
// (see temporary_output::standardOutput): "Cannot write file [F]: only
// --output-vcf can go to standard output".
void checkRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                   const std::vector<std::string>& bgenFiles, const std::vector<std::string>& chunks,
                   const std::vector<const char*>& otherInputs);

// Claims the files a run writes (see io/output_lock) until it ends, in one
// fixed order, after the checks above and before any input is read; a
// file that another live run writes (or reads, for a plan) ends the run
// with "Output file [F] is being written by another run (process PID):
// wait for it to end or choose other names". The arguments are those of
// checkRunFiles, then the split settings: a whole run claims its outputs,
// the plan step its plan, part K its outputs' ".partK" files (each
// checked as checkOutputs does) and its receipt (with a read claim on the
// plan), the join the plan and the outputs. A split run that would write
// to standard output ends here.
void claimRunFiles(std::vector<std::string> outputs, const char* report, const char* vcf,
                   const std::vector<std::string>& bgenFiles, const char* plan, const std::optional<int>& part,
                   bool joinParts);

// Reads a --threshold value: a number from 0 to 1 written in full in
// decimal ("0.99", "1e-3"). False for anything else.
bool parseThreshold(const char* text, double& value);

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

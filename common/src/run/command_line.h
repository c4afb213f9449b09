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
// Shows the split run's settings; a fault when they do not go together
// (--part or --join-parts without --plan, or both at once). colon: what
// follows a setting's name in the program's lines (":", " :").
fault checkSplitSettings(const char* plan, const std::optional<int>& part, bool joinParts, const char* colon);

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
// ("PROGRAM VERSION") on standard output with run false, the program then
// ending with status 0; else sets run and reads the options into the
// settings the table is bound to (readOptions's fault).
fault readCommandLine(const command_line& c, int argc, char** argv, bool& run);

// Reads a --threshold value: a number from 0 to 1 written in full in
// decimal ("0.99", "1e-3"). False for anything else.
bool parseThreshold(const char* text, double& value);

}  // namespace cli

#endif

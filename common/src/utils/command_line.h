#ifndef UTILS_COMMAND_LINE_H
#define UTILS_COMMAND_LINE_H

// What both programs do with their command line before their option scan.
namespace cli {

// --help (also -h) and --version count wherever they stand, like every option
// name (values are not skipped). The first of them on the command line
// decides; with neither, the program runs.
enum class request { run, help, version };
request firstRequest(int argc, char** argv);

}  // namespace cli

#endif

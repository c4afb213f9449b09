#ifndef RUN_MESSAGES_H
#define RUN_MESSAGES_H

#include <string>
#include <vector>

#include "support/fault.h"


// Run messages and the way a run stops on a fault: one line on standard
// output, repeated on standard error unless both lead to the same file or
// terminal, exit status 1, and no unfinished output file left behind.
namespace msg {

// Routes std::cout through a filter that remembers whether the last text
// printed ended its line. Called first thing by each program's main.
void trackStandardOutput();

// For a run that writes its VCF to standard output: from now on every
// message meant for standard output goes to standard error, and a fault is
// printed there once. Called before the first message.
void messagesToStandardError();

// True when the last text on standard output left its line unfinished
// (a "Reading ... [" line, or a progress counter).
bool lineOpen();

// Prints text as one line (after a newline if the current line is
// unfinished), removes every output file still open, exits with status 1:
// the fault path of each program's main, the one place a run ends early.
[[noreturn]] void fail(const std::string& text);

// A fault a library function returned, printed by its own rule.
[[noreturn]] void fail(const fault& f);

// The same, but text is printed exactly as given, for messages whose own
// layout decides where they stand (they may continue an unfinished line).
[[noreturn]] void failAsIs(const std::string& text);

// What fail(f) does before the process ends: the fault printed by its rule
// and every output still unfinished removed. A test harness that feeds many
// inputs to one process ends each run so.
void stopRun(const fault& f);

}  // namespace msg

#endif

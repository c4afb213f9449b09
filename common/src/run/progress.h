#ifndef RUN_PROGRESS_H
#define RUN_PROGRESS_H

#include <string>

// The progress display on standard error: one line, rewritten in place,
// saying how far the current step of the run is ("Reading chunks: 3 of
// 10"). It is shown only while standard error is a terminal; in a log file
// or a pipe nothing of it is written. Redrawn at most a few times a second,
// so callers may report as often as once per block of work; only the main
// thread reports.
namespace progress {

// Starts a step of total units; what names it. Ends any step before.
void begin(const std::string& what, long total, const std::string& unit = std::string());

// done of the step's units are finished.
void update(long done);

// Ends the step: its line is erased, so that what comes next on the
// terminal starts on a clean line.
void end();

// Standard output is about to write text; lineOpen: whether its line is
// unfinished after it. Where standard output is a terminal too, the display
// steps aside: it is erased first, and is not drawn while standard
// output's own line is unfinished (quorvel's counter).
void standardOutput(bool lineOpen);

// The messages of standard output now go to standard error (see
// msg::messagesToStandardError): the display steps aside for them as for
// standard output on the same terminal.
void messagesOnStandardError();

// A step for the lifetime of the object.
class step {
public:
    step(const std::string& what, long total, const std::string& unit = std::string()) { begin(what, total, unit); }
    ~step() { end(); }
    step(const step&) = delete;
    step& operator=(const step&) = delete;
};

}  // namespace progress

#endif

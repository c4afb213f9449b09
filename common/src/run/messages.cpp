#include "run/messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <streambuf>

#include "io/streams.h"
#include "io/unfinished_outputs.h"
#include "run/progress.h"

namespace {

// Forwards standard output unchanged and remembers whether the last
// character was the end of a line; the progress display hears of every
// text first, to step aside on a terminal both share.
class line_tracker : public std::streambuf {
public:
    explicit line_tracker(std::streambuf* out) : out_(out) {}
    bool open = false;
    void sendTo(std::streambuf* out) {
        out_->pubsync();
        out_ = out;
    }

protected:
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        open = c != '\n';
        progress::standardOutput(open);
        return out_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > 0) {
            open = s[n - 1] != '\n';
            progress::standardOutput(open);
        }
        return out_->sputn(s, n);
    }
    int sync() override { return out_->pubsync(); }

private:
    std::streambuf* out_;
};

line_tracker* tracker = nullptr;
// Standard output holds data, not messages: they all go to standard error.
bool messagesOnError = false;

// Whether standard output and standard error lead to the same file or
// terminal, where a line written to both would show twice.
bool sameOutputs() {
    struct stat out, err;
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

// The fault on standard error as well, where a user whose standard output
// goes to a log file still sees it: as one line, without the line breaks
// that place it on standard output.
void alsoOnStandardError(const std::string& text) {
    std::size_t b = text.find_first_not_of('\n');
    if (b == std::string::npos || messagesOnError || sameOutputs()) return;
    std::size_t e = text.find_last_not_of('\n') + 1;
    std::string line = text.substr(b, e - b);
    for (char& c : line)
        if (c == '\n') c = ' ';
    std::cerr << line << std::endl;
}

}  // namespace

void msg::trackStandardOutput() {
    if (tracker) return;
    tracker = new line_tracker(std::cout.rdbuf());
    std::cout.rdbuf(tracker);
}

void msg::messagesToStandardError() {
    trackStandardOutput();
    messagesOnError = true;
    tracker->sendTo(std::cerr.rdbuf());
    progress::messagesOnStandardError();
}

bool msg::lineOpen() { return tracker && tracker->open; }

void msg::fail(const std::string& text) { fail(fault(text)); }

void msg::fail(const fault& f) {
    stopRun(f);
    std::exit(1);
}

void msg::failAsIs(const std::string& text) { fail(fault(text, true)); }

void msg::stopRun(const fault& f) {
    progress::end();
    // A fault of its own line starts one; an as-is fault may continue the
    // unfinished line it belongs to.
    const std::string text = f.asIs ? f.message : (lineOpen() ? "\n" : "") + f.message + "\n";
    std::cout << text << std::flush;
    alsoOnStandardError(text);
    unfinished::removeAll();
}



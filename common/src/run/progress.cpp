#include "run/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

typedef std::chrono::steady_clock clock_type;

// Redrawn at most this often: a few times a second is enough for the eye,
// and costs one clock reading per report in between.
const std::chrono::milliseconds kInterval(250);

struct display {
    bool shown = false;           // standard error is a terminal
    bool sharesTerminal = false;  // standard output is one too
    std::size_t width = 80;
    bool active = false;
    std::string what, unit;
    long total = 0, done = 0;
    std::size_t drawn = 0;    // characters of the line now on the terminal
    bool outputOpen = false;  // standard output's line is unfinished
    clock_type::time_point last;

    display() {
        shown = isatty(STDERR_FILENO) == 1;
        sharesTerminal = shown && isatty(STDOUT_FILENO) == 1;
        winsize ws;
        if (shown && ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) width = ws.ws_col;
    }

    void put(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

    void erase() {
        if (!drawn) return;
        put("\r" + std::string(drawn, ' ') + "\r");
        drawn = 0;
    }

    void draw(bool now) {
        if (!active || (sharesTerminal && outputOpen)) return;
        const clock_type::time_point t = clock_type::now();
        if (!now && drawn && t - last < kInterval) return;
        last = t;
        std::string text = what + ": " + std::to_string(done) + " of " + std::to_string(total);
        if (!unit.empty()) text += " " + unit;
        // A line longer than the terminal would wrap, and "\r" could not
        // bring the cursor back to its start.
        if (text.size() > width - 1) text.resize(width - 1);
        const std::size_t length = text.size();
        if (length < drawn) text.append(drawn - length, ' ');
        // What standard output has buffered goes out before the line, not
        // over it.
        if (sharesTerminal) std::fflush(stdout);
        put("\r" + text);
        drawn = text.size();
    }
};

display& screen() {
    static display d;
    return d;
}

}  // namespace

void progress::begin(const std::string& what, long total, const std::string& unit) {
    display& d = screen();
    if (!d.shown) return;
    end();
    d.active = true;
    d.what = what;
    d.unit = unit;
    d.total = total;
    d.done = 0;
    d.draw(true);
}

void progress::update(long done) {
    display& d = screen();
    if (!d.shown) return;
    d.done = done;
    d.draw(false);
}

void progress::end() {
    display& d = screen();
    if (!d.shown) return;
    d.erase();
    d.active = false;
}

void progress::standardOutput(bool lineOpen) {
    display& d = screen();
    if (!d.sharesTerminal) return;
    d.erase();
    d.outputOpen = lineOpen;
}

void progress::messagesOnStandardError() {
    display& d = screen();
    d.sharesTerminal = d.shown;
}

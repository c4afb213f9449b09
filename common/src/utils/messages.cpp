#include "utils/messages.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <vector>

#include "utils/streams.h"

namespace {

// Forwards standard output unchanged and remembers whether the last
// character was the end of a line.
class line_tracker : public std::streambuf {
public:
    explicit line_tracker(std::streambuf* out) : out_(out) {}
    bool open = false;

protected:
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        open = c != '\n';
        return out_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > 0) open = s[n - 1] != '\n';
        return out_->sputn(s, n);
    }
    int sync() override { return out_->pubsync(); }

private:
    std::streambuf* out_;
};

line_tracker* tracker = nullptr;
msg::failHandler handler = nullptr;

// The unfinished outputs, in a fixed table that a signal handler can walk
// while any thread changes it: a slot's path is written before it is marked
// used, and the handler only reads used slots.
const int kSlots = 64;
struct output_slot {
    std::atomic<bool> used{false};
    char path[4096];
};
output_slot slots[kSlots];
// Outputs beyond the table (never in these programs): removed on a fault,
// not on a signal.
std::vector<std::string>& moreOutputs() {
    static std::vector<std::string> names;
    return names;
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the unfinished outputs (only calls that are safe in a signal
// handler), then ends the process by the same signal, so that its status is
// the usual 128 + signal number.
extern "C" void onSignal(int sig) {
    for (output_slot& s : slots)
        if (s.used.load()) unlink(s.path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Installed with the first output; a signal that the run was started with
// ignored (nohup, a background job) stays ignored.
void catchSignals() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int sig : kSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

void msg::trackStandardOutput() {
    if (tracker) return;
    tracker = new line_tracker(std::cout.rdbuf());
    std::cout.rdbuf(tracker);
}

bool msg::lineOpen() { return tracker && tracker->open; }

void msg::fail(const std::string& text) {
    if (lineOpen()) std::cout << '\n';
    failAsIs(text + "\n");
}

void msg::failAsIs(const std::string& text) {
    std::cout << text << std::flush;
    for (output_slot& s : slots)
        if (s.used.load()) {
            unlink(s.path);
            s.used.store(false);
        }
    for (const std::string& name : moreOutputs()) unlink(name.c_str());
    moreOutputs().clear();
    if (handler) handler();
    std::exit(1);
}

void msg::onFail(failHandler h) { handler = h; }

void msg::registerOutput(const std::string& name) {
    catchSignals();
    if (name.size() < sizeof slots[0].path)
        for (output_slot& s : slots)
            if (!s.used.load()) {
                std::memcpy(s.path, name.c_str(), name.size() + 1);
                s.used.store(true);
                return;
            }
    moreOutputs().push_back(name);
}

void msg::unregisterOutput(const std::string& name) {
    for (output_slot& s : slots)
        if (s.used.load() && name == s.path) {
            s.used.store(false);
            return;
        }
    std::vector<std::string>& v = moreOutputs();
    auto it = std::find(v.begin(), v.end(), name);
    if (it != v.end()) v.erase(it);
}

void msg::openInput(ifile& f, const std::string& name) {
    if (!f.open(name, false)) fail("Cannot open file [" + name + "]");
}

void msg::checkInputEnd(const ifile& f) {
    if (f.damaged()) fail("Damaged compressed file [" + f.name() + "]");
}

void msg::openOutput(ofile& f, const std::string& name) {
    if (!f.open(name, false)) fail("Cannot write file [" + name + "]");
}

void msg::closeOutput(ofile& f) {
    f.close();
    if (!f.written()) fail("Cannot write file [" + f.name() + "]");
}

#include "io/unfinished_outputs.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <vector>

#include "io/output_lock.h"

namespace {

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

// While the ready files take their names, a signal is only noted, and
// raised again once they all have.
std::atomic<bool> holding{false};
std::atomic<int> held{0};

struct ready_file {
    std::string temp, final;
    bool index;
};
std::vector<ready_file>& readyFiles() {
    static std::vector<ready_file> files;
    return files;
}

// Removes the unfinished outputs (only calls that are safe in a signal
// handler), then ends the process by the same signal, so that its status is
// the usual 128 + signal number.
extern "C" void onSignal(int sig) {
    if (holding.load()) {
        held.store(sig);
        return;
    }
    for (output_slot& s : slots)
        if (s.used.load()) unlink(s.path);
    output_lock::releaseAllAtSignal();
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

void unfinished::watchSignals() { catchSignals(); }

void unfinished::add(const std::string& name) {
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

void unfinished::remove(const std::string& name) {
    for (output_slot& s : slots)
        if (s.used.load() && name == s.path) {
            s.used.store(false);
            return;
        }
    std::vector<std::string>& v = moreOutputs();
    auto it = std::find(v.begin(), v.end(), name);
    if (it != v.end()) v.erase(it);
    std::vector<ready_file>& r = readyFiles();
    r.erase(std::remove_if(r.begin(), r.end(), [&](const ready_file& f) { return f.temp == name; }), r.end());
}

void unfinished::removeAll() {
    for (output_slot& s : slots)
        if (s.used.load()) {
            unlink(s.path);
            s.used.store(false);
        }
    for (const std::string& name : moreOutputs()) unlink(name.c_str());
    moreOutputs().clear();
    readyFiles().clear();
}

void unfinished::ready(const std::string& temp, const std::string& final, bool index) {
    readyFiles().push_back({temp, final, index});
}

std::string unfinished::commitReady(const std::string& suffix) {
    std::vector<ready_file> files;
    files.swap(readyFiles());
    std::stable_partition(files.begin(), files.end(), [](const ready_file& f) { return !f.index; });
    std::string failed;
    holding.store(true);
    for (const ready_file& f : files) {
        if (std::rename(f.temp.c_str(), (f.final + suffix).c_str()) != 0) {
            failed = f.final + suffix;
            break;
        }
        remove(f.temp);
    }
    holding.store(false);
    if (const int sig = held.exchange(0)) raise(sig);
    return failed;
}

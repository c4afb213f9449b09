#include "io/output_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/temporary_output.h"
#include "io/unfinished_outputs.h"

namespace {

// The claims of the process, in a fixed table that the signal handler can
// walk: a slot's fields are written before it is marked used.
const int kSlots = 128;
struct held_lock {
    std::atomic<bool> used{false};
    int fd = -1;
    bool read = false;
    char path[4096];
};
held_lock held[kSlots];

// Whether open file description locks work here: -1 not yet known. They
// belong to the open file, not to the process, so no other descriptor the
// process opens or closes on the file can drop them, and two claims of
// one process conflict as two runs' do.
std::atomic<int> ofdLocks{-1};

int setLock(int fd, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (ofdLocks.load() != 0) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            ofdLocks.store(1);
            return 0;
        }
        if (errno != EINVAL) return -1;
        ofdLocks.store(0);
    }
#endif
    return fcntl(fd, F_SETLK, &fl);
}

// What the holder of a lock file wrote in it: "PID HOST w" (or r), padded
// to a fixed size so that the record of one claim never leaves the tail of
// another's.
const int kRecord = 128;

void writeRecord(int fd, bool read) {
    char host[64] = "";
    gethostname(host, sizeof host - 1);
    char record[kRecord + 1];
    int n = std::snprintf(record, sizeof record, "%ld %s %c", (long)getpid(), host[0] ? host : "-", read ? 'r' : 'w');
    if (n < 0 || n > kRecord - 1) n = kRecord - 1;
    std::memset(record + n, ' ', kRecord - 1 - n);
    record[kRecord - 1] = '\n';
    if (pwrite(fd, record, kRecord, 0) != kRecord) return;  // only shown in a message
    if (!read && ftruncate(fd, kRecord) != 0) return;
}

// The fault for a lock that another run holds, from its record.
std::string busy(const std::string& output, int fd) {
    char record[kRecord + 1];
    const ssize_t n = pread(fd, record, kRecord, 0);
    record[n > 0 ? n : 0] = '\0';
    long pid = 0;
    char host[kRecord] = "", mode = 'w';
    std::string who;
    if (std::sscanf(record, "%ld %127s %c", &pid, host, &mode) >= 1 && pid > 0) {
        char here[64] = "";
        gethostname(here, sizeof here - 1);
        who = " (process " + std::to_string(pid);
        if (host[0] && std::strcmp(host, here) != 0 && std::strcmp(host, "-") != 0) who += std::string(" on ") + host;
        who += ")";
    }
    return "Output file [" + output + "] is being " + (mode == 'r' ? "read" : "written") + " by another run" + who +
           ": wait for it to end or choose other names";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes a claim's lock file where no other run holds it and it is still
// the file locked, then ends the claim. Only calls that are safe in a
// signal handler.
void release(held_lock& h) {
    // A read claim's file stays while another run reads: the last one out,
    // who can make its claim a write claim, removes it.
    if (!h.read || setLock(h.fd, F_WRLCK) == 0) {
        struct stat mine, named;
        if (fstat(h.fd, &mine) == 0 && lstat(h.path, &named) == 0 && sameFile(mine, named)) unlink(h.path);
    }
    close(h.fd);
    h.used.store(false);
}

extern "C" void releaseAtExit() { output_lock::releaseAll(); }

}  // namespace

std::string output_lock::lockName(const std::string& output) {
    const std::size_t slash = output.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    // Kept short enough that the added parts still fit a file name.
    return dir + "." + output.substr(dir.size(), 240) + ".lock";
}

fault output_lock::acquire(const std::string& output, claim how) {
    if (temporary_output::writtenDirectly(output)) return fault();
    const std::string path = lockName(output);
    if (path.size() >= sizeof held[0].path) return fault("Cannot write file [" + path + "]");
    for (held_lock& h : held)
        if (h.used.load() && path == h.path) return fault();
    const bool read = how == claim::read;
    // The file may be removed by the run that held it between our open and
    // our lock: the lock is then on a file nobody else finds, and is taken
    // again on the file that now has the name.
    for (int attempt = 0; attempt < 100; attempt++) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        struct stat opened;
        if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            if (fd >= 0) close(fd);
            return fault("Cannot write file [" + path + "]");
        }
        if (setLock(fd, read ? F_RDLCK : F_WRLCK) != 0) {
            const int e = errno;
            std::string text = e == EAGAIN || e == EACCES
                                   ? busy(output, fd)
                                   : "Cannot lock file [" + path + "]: " +
                                         (e == ENOLCK ? std::string("no lock to be had there (on NFS: is the lock service running?)")
                                                      : std::string(std::strerror(e)));
            close(fd);
            return fault(text);
        }
        struct stat named;
        if (lstat(path.c_str(), &named) != 0 || !sameFile(opened, named)) {
            close(fd);
            continue;
        }
        writeRecord(fd, read);
        held_lock* slot = nullptr;
        for (held_lock& h : held)
            if (!h.used.load()) {
                slot = &h;
                break;
            }
        if (!slot) {
            // Held until the process ends all the same; only its file stays.
            return fault();
        }
        slot->fd = fd;
        slot->read = read;
        std::memcpy(slot->path, path.c_str(), path.size() + 1);
        slot->used.store(true);
        static const bool atExit = std::atexit(releaseAtExit) == 0;
        (void)atExit;
        unfinished::watchSignals();
        return fault();
    }
    return fault("Cannot lock file [" + path + "]: it keeps being replaced");
}

void output_lock::releaseAll() {
    for (held_lock& h : held)
        if (h.used.load()) release(h);
}

void output_lock::releaseAllAtSignal() { releaseAll(); }

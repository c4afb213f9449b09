#include "io/temporary_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "io/unfinished_outputs.h"

namespace {

// Six characters of [A-Za-z0-9], as mkstemp makes them: 62^6 names.
std::string randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) {
        std::random_device rd;
        for (unsigned char& b : bytes) b = (unsigned char)rd();
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % 62];
    return s;
}

}  // namespace

std::string temporary_output::temporaryName(const std::string& name, const std::string& suffix) {
    const std::size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // Kept short enough that the added parts still fit a file name.
    const std::string base = name.substr(dir.size(), 200);
    return dir + "." + base + "." + suffix + ".tmp";
}

int temporary_output::createNew(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::string temporary_output::descriptorPath(int fd, const std::string& path) {
    // The magic link of /proc reopens the open file itself, not whatever its
    // name leads to now. Without /proc (a bare chroot), the name is all
    // there is; it was made new and unguessable, so only someone who may
    // rename files in that directory anyway could swap it.
    static const bool proc = access("/proc/self/fd", X_OK) == 0;
    return proc ? "/proc/self/fd/" + std::to_string(fd) : path;
}

bool temporary_output::standardOutput(const std::string& name) {
    return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1";
}

bool temporary_output::writtenDirectly(const std::string& name) {
    if (standardOutput(name)) return true;
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    // A link is replaced, unless it leads to something that is not a file
    // to keep (a device such as /dev/null or /dev/stderr, a pipe).
    return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

fault temporary_output::checkPlace(const std::string& name) {
    if (standardOutput(name)) return fault();
    const std::size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fault("Cannot write file [" + name + "]: no such folder");
    if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fault("Cannot write file [" + name + "]: a folder has that name");
    if (writtenDirectly(name)) return fault();
    std::string probe = folder + "/.chunkjoin-check.XXXXXX";
    const int fd = mkstemp(&probe[0]);
    if (fd < 0) return fault("Cannot write file [" + name + "]");
    close(fd);
    unlink(probe.c_str());
    return fault();
}

int temporary_output::begin(const std::string& name, const char* suffix) {
    file = name;
    registered = false;
    isDirect = writtenDirectly(file);
    if (isDirect) {
        temp = file;
        if (standardOutput(file)) return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        // Never made here: what is written directly is there already.
        return ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    // Another name when a file has that one already, as mkstemp does.
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = temporaryName(file, suffix ? suffix : randomSuffix());
        // Listed once it is ours, never someone else's; the signals that
        // remove the run's files wait until it is listed, so that none
        // comes in between and leaves it behind.
        sigset_t stops, before;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, sig);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        const int fd = createNew(temp);
        if (fd >= 0) {
            unfinished::add(temp);
            registered = true;
        }
        const int createErrno = errno;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (fd >= 0) return fd;
        errno = createErrno;
        if (errno != EEXIST || suffix) break;
    }
    return -1;
}

void temporary_output::discard() {
    if (registered) {
        unlink(temp.c_str());
        unfinished::remove(temp);
    }
    registered = false;
}

void temporary_output::ready(bool index) {
    if (registered) unfinished::ready(temp, file, index);
    registered = false;
}

fault temporary_output::commitAll(const std::string& suffix) {
    const std::string failed = unfinished::commitReady(suffix);
    return failed.empty() ? fault() : fault("Cannot write file [" + failed + "]");
}

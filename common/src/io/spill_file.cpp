/*
 * Keeps one temporary file for the whole process, addressed by offset. An append reserves its
 * range by moving the shared end forward atomically, then fills it with pwrite, so threads need
 * neither a lock nor a common file position for the data. The first append makes the file, and
 * reads use the places that appends handed out.
 */
#include "io/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex opening;
std::atomic<int> fd{-1};
bool failed = false;  // the file could not be made; not tried again
std::atomic<std::int64_t> end{0};

// A file without a name where the system offers that, else a named one that
// is unlinked at once.
int makeFile(const std::string& dir) {
#ifdef O_TMPFILE
    int f = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (f >= 0) return f;
    // These errors mean that O_TMPFILE is not supported here, so a named file is tried; others,
    // such as a missing directory, are final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
    std::string name = dir + "/.chunkjoin.XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int g = mkstemp(buf.data());
    if (g >= 0) unlink(buf.data());
    return g;
}

int file() {
    int f = fd.load();
    if (f >= 0) return f;
    std::lock_guard<std::mutex> lock(opening);
    // Looked at again under the lock: another thread may have made the file, or failed to,
    // meanwhile.
    if (fd.load() < 0 && !failed) {
        f = makeFile(spill::directory());
        if (f < 0) failed = true;
        else fd.store(f);
    }
    return fd.load();
}

}  // namespace

std::string spill::directory() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

std::string spill::failure() { return "Cannot write temporary file in [" + directory() + "]"; }

std::int64_t spill::size() { return end.load(); }

fault spill::append(const void* data, std::size_t n, std::int64_t& at) {
    const int f = file();
    if (f < 0) return fault(failure());
    // From an empty file, appends of 100 and then 50 bytes get places 0 and 100.
    at = end.fetch_add((std::int64_t)n);
    const char* p = (const char*)data;
    for (std::size_t done = 0; done < n;) {
        ssize_t w = ::pwrite(f, p + done, n - done, (off_t)(at + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fault(failure());
        done += (std::size_t)w;
    }
    return fault();
}

fault spill::read(std::int64_t at, void* data, std::size_t n) {
    const int f = fd.load();
    if (f < 0) return n == 0 ? fault() : fault(failure());
    char* p = (char*)data;
    for (std::size_t done = 0; done < n;) {
        ssize_t r = ::pread(f, p + done, n - done, (off_t)(at + done));
        if (r < 0 && errno == EINTR) continue;
        // Reaching the end of the file before n bytes is a failure too.
        if (r <= 0) return fault(failure());
        done += (std::size_t)r;
    }
    return fault();
}

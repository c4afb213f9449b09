/*
 * Hashes bytes with 128-bit XXH3, in one call for memory and in pieces of up to 1 MiB for a file.
 * Both paths finish in hex(), so the same bytes give the same text either way.
 */
#include "io/content_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <xxhash.h>

namespace {

std::string hex(const XXH128_hash_t& h) {
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    const unsigned long long halves[2] = {h.high64, h.low64};
    for (int k = 0; k < 2; k++)
        for (int d = 0; d < 16; d++) out[16 * k + d] = digits[(halves[k] >> (60 - 4 * d)) & 0xF];
    return out;
}

}  // namespace

std::string digest::ofBytes(const void* data, std::size_t n) { return hex(XXH3_128bits(data, n)); }

fault digest::ofFile(const std::string& file, std::string& out) {
    const fault cannot("Cannot open file [" + file + "]");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cannot;
    XXH3_state_t* state = XXH3_createState();
    if (!state || XXH3_128bits_reset(state) == XXH_ERROR) {
        XXH3_freeState(state);
        ::close(fd);
        return cannot;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        XXH3_128bits_update(state, buffer.data(), (std::size_t)got);
    }
    // After a read error out is emptied, so the hash of a partly read file is never handed on.
    out = ok ? hex(XXH3_128bits_digest(state)) : std::string();
    XXH3_freeState(state);
    ::close(fd);
    return ok ? fault() : cannot;
}

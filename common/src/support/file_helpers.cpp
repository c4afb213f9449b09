/*
 * Tests, creates and names files, and packs bit vectors into a counted byte form that the reader
 * unpacks into the same bits. Both directions move at most 65536 bytes per call through one
 * buffer, so memory beyond the vector itself stays bounded. The writer leaves failure in the
 * stream's state, while the reader returns it.
 */
#include "support/file_helpers.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <limits>

namespace {

bool isDirectory(const std::string& name) {
    struct stat st;
    // A name that stat cannot resolve counts as no directory, so isFile goes on to the open, which
    // then decides.
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Bytes read or written per call when packing; keeps the buffer small
// whatever the count says.
const std::size_t kBlock = 1 << 16;

}  // namespace

bool futils::isFile(std::string f) {
    if (isDirectory(f)) return false;
    std::ifstream fd(f);
    return fd.is_open();
}

bool futils::createFile(std::string f) {
    std::ofstream fd(f, std::ios::out | std::ios::trunc);
    return fd.is_open();
}

void futils::bool2binary(const std::vector<bool>& V, std::ostream& fd) {
    if (V.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        fd.setstate(std::ios::failbit);
        return;
    }
    std::uint32_t n = static_cast<std::uint32_t>(V.size());
    char head[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    fd.write(head, 4);
    std::string bytes;
    bytes.reserve(kBlock);
    unsigned char byte = 0;
    for (std::size_t i = 0; i < V.size(); i++) {
        if (V[i]) byte |= static_cast<unsigned char>(1u << (i % 8));
        // A byte is complete at its eighth bit or at the vector's last: 10 bits make two bytes,
        // the second holding only bits 8 and 9.
        if (i % 8 == 7 || i + 1 == V.size()) {
            bytes.push_back(static_cast<char>(byte));
            byte = 0;
            if (bytes.size() == kBlock) {
                fd.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                bytes.clear();
            }
        }
    }
    if (!bytes.empty()) fd.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool futils::binary2bool(std::vector<bool>& V, std::istream& fd) {
    unsigned char head[4];
    if (!fd.read(reinterpret_cast<char*>(head), 4)) return false;
    std::uint32_t u = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                      (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    // A count above 2^31 - 1 is a negative one in signed form. Testing it before the assign keeps
    // V intact and avoids a huge allocation.
    if (u > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
    std::size_t n = u;
    V.assign(n, false);
    std::size_t nbytes = (n + 7) / 8;
    std::vector<char> buffer(nbytes < kBlock ? nbytes : kBlock);
    std::size_t bit = 0;
    for (std::size_t done = 0; done < nbytes;) {
        std::size_t want = nbytes - done < kBlock ? nbytes - done : kBlock;
        fd.read(buffer.data(), static_cast<std::streamsize>(want));
        std::size_t got = static_cast<std::size_t>(fd.gcount());
        for (std::size_t k = 0; k < got; k++) {
            unsigned char byte = static_cast<unsigned char>(buffer[k]);
            // The bound on bit drops the unused high bits of the last byte: with n = 10 the second
            // byte gives only l = 0 and 1.
            for (int l = 0; l < 8 && bit < n; l++, bit++) V[bit] = (byte >> l) & 1;
        }
        // Tested after unpacking, so the bytes that did arrive are already in V.
        if (got < want) return false;
        done += got;
    }
    return true;
}

std::string futils::extensionFile(const std::string& filename) {
    std::size_t dot = filename.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    return filename.substr(dot + 1);
}

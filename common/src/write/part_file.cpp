/*
 * Opens the parts of a split output and checks that they are whole by what their format leaves at
 * the end: the BGZF end-of-file block, a line break or the bzip2 marker. open() must succeed
 * first, since the checks and reader() rely on its descriptor and size. The free functions serve
 * the joins with fault texts, little-endian integers, BGZF compression and the closing of a file
 * with its index.
 */
#include "write/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/bgzf_blocks.h"
#include "io/streams.h"

fault openFault(const std::string& file) { return fault("Cannot open file [" + file + "]"); }

fault partFault(const std::string& file, const std::string& why) {
    return fault("Cannot join file [" + file + "]: " + why);
}

fault damagedFault(const std::string& file, bool cutShort) {
    return fault("Damaged compressed file [" + file + "]" +
                 (cutShort ? ": it ends without the end-of-file block: cut short?" : ""));
}

fault checkParts(const std::string& name, const std::vector<std::string>& parts,
                 const std::vector<std::string>* indexParts) {
    if (parts.empty()) return fault("Cannot write file [" + name + "]: it has no parts");
    if (indexParts && indexParts->size() != parts.size())
        return fault("Cannot write file [" + name + "]: " + std::to_string(parts.size()) + " parts but " +
                     std::to_string(indexParts->size()) + " indexes");
    return fault();
}

void putLittleEndian(std::string& out, std::uint64_t v, int bytes) {
    for (int b = 0; b < bytes; b++) out += (char)(v >> (8 * b));
}

std::uint64_t getLittleEndian(const char* p, int bytes) {
    std::uint64_t v = 0;
    // Through unsigned char, as a negative char would set all the higher bits; widened before the
    // shift, which can pass 31.
    for (int b = 0; b < bytes; b++) v |= (std::uint64_t)(unsigned char)p[b] << (8 * b);
    return v;
}

bool appendBgzf(const std::string& text, std::string& out) {
    for (std::size_t at = 0; at < text.size(); at += BGZF_BLOCK_SIZE) {
        const std::size_t old = out.size();
        std::size_t made = BGZF_MAX_BLOCK_SIZE;
        // Room for the largest possible block, cut to the size made afterwards. The address is
        // taken after this, since growing may move the string.
        out.resize(old + made);
        if (bgzf_compress(&out[old], &made, text.data() + at, std::min<std::size_t>(BGZF_BLOCK_SIZE, text.size() - at),
                          ofile::kDefaultLevel) != 0)
            return false;
        out.resize(old + made);
    }
    return true;
}

fault closeBoth(ofile& data, ofile& index) {
    if (fault f = data.close()) {
        index.discard();
        return f;
    }
    return index.close();
}

part_file::~part_file() {
    if (fd >= 0) ::close(fd);
}

fault part_file::open(const std::string& file) {
    name = file;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Only a regular file has a size and can be read at any offset. On a fault the destructor
    // still closes the descriptor.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return openFault(file);
    size = st.st_size;
    return fault();
}

fault part_file::walkBgzf(std::int64_t& end, std::uint64_t& text) const {
    unsigned char tail[sizeof kBgzfEndBlock];
    text = 0;
    // Negative for a file shorter than the end block, which counts as cut short.
    end = size - (std::int64_t)sizeof tail;
    if (end < 0 || readAt(fd, end, tail, sizeof tail) != (long)sizeof tail ||
        std::memcmp(tail, kBgzfEndBlock, sizeof tail) != 0)
        return damagedFault(name, true);
    bgzf_blocks blocks(fd, name);
    return blocks.textToEnd(text);
}

BGZF* part_file::reader() const {
    // The copy shares its file position with fd, so a reader starts wherever that stands.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    BGZF* in = copy < 0 ? nullptr : bgzf_dopen(copy, "r");
    if (!in && copy >= 0) ::close(copy);
    return in;
}

fault part_file::checkLines() const {
    // Preset so that an empty part passes.
    char last = '\n';
    if (size > 0 && readAt(fd, size - 1, &last, 1) != 1) return openFault(name);
    return last == '\n' ? fault() : partFault(name, "it does not end with a line break: cut short?");
}

fault part_file::checkBzip2() const {
    if (size == 0) return fault();
    // The end-of-stream marker is 48 bits, then the 32-bit check, then up
    // to 7 bits that fill the last byte.
    unsigned char tail[11];
    if (size < (std::int64_t)sizeof tail || readAt(fd, size - (std::int64_t)sizeof tail, tail, sizeof tail) != (long)sizeof tail)
        return partFault(name, "it is not bzip2 data");
    std::uint64_t head = 0;
    for (int k = 0; k < 8; k++) head = head << 8 | tail[k];
    // The last three bytes, 24 bits, are not in head. With 3 fill bits the marker ends 32 + 3 bits
    // before the end of the file, so 11 bits up in head: 8 + fill.
    for (int fill = 0; fill < 8; fill++)
        if ((head >> (8 + fill) & 0xffffffffffffULL) == 0x177245385090ULL) return fault();
    return partFault(name, "it does not end a bzip2 stream: cut short?");
}

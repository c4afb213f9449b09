#include "chunk/haplotype_file.h"

#include <algorithm>
#include <cstring>

void writeSampleFile(const std::string& name, const std::vector<std::string>& samples) {
    ofile fd;
    msg::openOutput(fd, name);
    fd << "ID_1 ID_2 missing\n0 0 0\n";
    for (const std::string& s : samples) fd << s << " " << s << " 0\n";
    msg::closeOutput(fd);
}

std::vector<bitrows::word> exchangeMask(const std::vector<char>& stored, int n) {
    std::vector<bitrows::word> mask((2 * (std::size_t)n + 63) / 64, 0);
    for (int i = 0; i < n; i++)
        if (!stored[i]) mask[i >> 5] |= bitrows::word(3) << ((2 * i) & 63);
    return mask;
}

namespace {

// " a b" for the four samples of each byte of a row: 16 characters per byte.
struct allele_text {
    char text[256][16];
    allele_text() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++) {
                text[b][2 * k] = ' ';
                text[b][2 * k + 1] = char('0' + ((b >> k) & 1));
            }
    }
};
const allele_text kAlleleText;

}  // namespace

void appendAlleles(std::string& out, const bitrows::word* row, const bitrows::word* exchange, int n) {
    typedef bitrows::word word;
    const word low = 0x5555555555555555ULL;
    std::size_t at = out.size();
    out.resize(at + 4 * (std::size_t)n + 16);
    char* p = &out[at];
    for (int w = 0; 32 * w < n; w++) {
        const word v = row[w], m = exchange[w];
        const word swapped = ((v & low) << 1) | ((v >> 1) & low);
        const word x = (v & ~m) | (swapped & m);
        // Whole bytes; the last may run past the samples, into the spare
        // room cut off below.
        const int bytes = std::min(8, (n - 32 * w + 3) / 4);
        for (int b = 0; b < bytes; b++, p += 16) std::memcpy(p, kAlleleText.text[(x >> (8 * b)) & 0xFF], 16);
    }
    out.resize(at + 4 * (std::size_t)n);
}

/*
 * Turns the joined result into text output: a sample file and a haplotype file with one line per
 * written site. writeHaplotypeFile() walks the sites in order, and for each one fetches the allele
 * row and the ID through readers, gathers lines in a buffer and writes it out in large blocks. Row
 * bytes become text through a table built once at start-up.
 */
#include "chunk/haplotype_file.h"

#include <algorithm>
#include <cstring>

#include "utils/messages.h"
#include "utils/spill_file.h"
#include "utils/streams.h"

void writeSampleFile(const std::string& name, const std::vector<std::string>& samples) {
    ofile fd;
    msg::openOutput(fd, name);
    fd << "ID_1 ID_2 missing\n0 0 0\n";
    for (const std::string& s : samples) fd << s << " " << s << " 0\n";
    msg::closeOutput(fd);
}

namespace {

// " a b" for the four samples of each byte of a row: 16 characters per byte.
struct allele_text {
    char text[256][16];
    allele_text() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++) {
                text[b][2 * k] = ' ';
                // Bit k of the byte gives character 2k + 1, lowest bit first, so byte 0x02 reads "
                // 0 1 0 0 0 0 0 0".
                text[b][2 * k + 1] = char('0' + ((b >> k) & 1));
            }
    }
};
const allele_text kAlleleText;

}  // namespace

void appendAlleles(std::string& out, const bitrows::word* alleles, int n) {
    std::size_t at = out.size();
    // Copies are always 16 characters, so the end needs slack: for n = 5 the text is 20
    // characters, but two bytes are copied, 32 characters, within the 36 made here.
    out.resize(at + 4 * (std::size_t)n + 16);
    char* p = &out[at];
    for (int w = 0; 32 * w < n; w++) {
        const bitrows::word x = alleles[w];
        // Whole bytes; the last may run past the samples, into the spare
        // room cut off below.
        const int bytes = std::min(8, (n - 32 * w + 3) / 4);
        for (int b = 0; b < bytes; b++, p += 16) std::memcpy(p, kAlleleText.text[(x >> (8 * b)) & 0xFF], 16);
    }
    out.resize(at + 4 * (std::size_t)n);
}

void writeHaplotypeFile(const std::string& name, const joined_result& joined) {
    const int n = joined.samples();
    const site_list& sites = joined.sites();
    ofile fd;
    msg::openOutput(fd, name);
    std::string buf;
    buf.reserve(kWriteBlock + 4 * (std::size_t)n + 256);
    joined_result::walk walk = joined.begin();
    joined_result::allele_reader alleles(joined);
    site_list::id_reader ids(sites);
    joined_result::step s;
    while (walk.next(s)) {
        const bitrows::word* a = alleles.alleles(s);
        // A null row means the alleles could not be brought back, so the run ends rather than
        // leaving out a line.
        if (!a) msg::fail(spill::failure());
        appendSiteFields(buf, sites, s.site, ids.id(s.site));
        appendAlleles(buf, a, n);
        buf += '\n';
        if (buf.size() >= kWriteBlock) {
            fd.write(buf.data(), buf.size());
            buf.clear();
        }
    }
    // Writes the lines left since the last full block.
    fd.write(buf.data(), buf.size());
    msg::closeOutput(fd);
}

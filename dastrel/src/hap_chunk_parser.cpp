#include <cstring>
#include <iostream>
#include <memory>

#include "hap_chunk_parser.h"

#include "support/string_utils.h"

namespace {

// The allele fields of a line as chunk files are written: single characters
// separated by single spaces, nothing after the last, each 0 or 1. Packs
// field f into bit f of row ("1" sets it) and returns true; returns false,
// leaving row partly written, when the text is laid out otherwise or holds
// another allele (the field-by-field reading then finds which).
bool packAlleles(const char* p, const char* end, int fields, bitrows::word* row) {
    typedef std::uint64_t u64;
    if (fields == 0 || end - p != 2 * (std::ptrdiff_t)fields - 1) return false;
    const u64 even = 0x00FF00FF00FF00FFULL, spaces = 0x2000200020002000ULL;
    const u64 ones = 0x0031003100310031ULL, zeros = 0x0030003000300030ULL, lane = 0x0100010001000100ULL;
    const u64 low = 0x0001000100010001ULL;
    u64 bad = 0;
    int f = 0;
    // Eight bytes hold four fields and the space after each.
    for (; 2 * f + 8 <= 2 * fields - 1; f += 4, p += 8) {
        u64 x;
        std::memcpy(&x, p, 8);
        bad |= (x & ~even) ^ spaces;
        const u64 v = x & even;
        // 0x100 - b has bit 8 set exactly when the byte b is 0; no lane
        // borrows from the next. Every field must be '0' or '1'.
        const u64 is1 = ((lane - (v ^ ones)) >> 8) & low;
        bad |= (is1 | (((lane - (v ^ zeros)) >> 8) & low)) ^ low;
        // Bits 0, 16, 32 and 48 to 45..48, then down to four bits.
        const u64 four = ((is1 * 0x0000200040008001ULL) >> 45) & 0xF;
        row[f >> 6] |= four << (f & 63);
    }
    for (; f < fields; f++, p += 2) {
        bad |= *p != '0' && *p != '1';
        if (f + 1 < fields) bad |= p[1] != ' ';
        row[f >> 6] |= bitrows::word(*p == '1') << (f & 63);
    }
    return bad == 0;
}

}  // namespace

namespace {

// The lines of a haplotype chunk file: "chr id pos a0 a1" then two allele
// fields per sample, each matched to a site of the map by position and
// alleles (with --flip also the other way round).
class hap_chunk_line_parser : public chunk_line_parser {
public:
    hap_chunk_line_parser(const program_run& run, bool flip, const std::string& file)
        : D_{run.sites, run.samples, run.siteFile, flip}, file_(file), n_((int)run.samples.size()) {}

    parsed_line parse(const std::string& line, long lineNo, bitrows::word* row) override {
        const site_list& sites = D_.sites;
        const int words = (2 * n_ + 63) / 64;
        const int expected = 2 * n_ + 5;
        // Fields are runs of non-space characters. The first five are kept as
        // pointers, the allele fields go straight into the row as "is this
        // field 1". The line's length bounds the scan (a line with a NUL byte
        // never comes here: the line reader refuses it).
        const char* p = line.data();
        // A CRLF line's carriage return is not part of its last allele.
        const char* const end = p + line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0);
        const char* head[5];
        std::size_t headLen[5];
        int fields = 0;
        // The five leading fields, then the allele fields in one go where
        // they have the usual layout; any other line field by field.
        while (fields < 5) {
            while (p < end && *p == ' ') p++;
            if (p == end) break;
            head[fields] = p;
            while (p < end && *p != ' ') p++;
            headLen[fields] = p - head[fields];
            fields++;
        }
        if (fields == 5 && p < end && *p == ' ' && packAlleles(p + 1, end, 2 * n_, row)) {
            fields = expected;
            p = end;
        } else if (words > 0) {  // rows without samples have no words
            std::memset(row, 0, words * sizeof(bitrows::word));
        }
        const char* otherAllele = nullptr;  // the first allele field that is not 0 or 1
        std::size_t otherLength = 0;
        int otherField = 0;
        while (true) {
            while (p < end && *p == ' ') p++;
            if (p == end) break;
            const char* start = p;
            while (p < end && *p != ' ') p++;
            if (fields >= 5 && fields < expected) {
                const bool allele = p - start == 1 && (*start == '0' || *start == '1');
                if (allele && *start == '1') {
                    int b = fields - 5;
                    row[b >> 6] |= bitrows::word(1) << (b & 63);
                } else if (!allele && !otherAllele) {
                    otherAllele = start;
                    otherLength = p - start;
                    otherField = fields;
                }
            }
            fields++;
        }
        if (fields != expected) {
            return fault("Malformed line " + std::to_string(lineNo) + " in [" + file_ + "]: " + std::to_string(fields) +
                      " fields, " + std::to_string(expected) + " expected" + sampleCountHint(fields));
        }
        if (otherAllele) {
            const int b = otherField - 5;
            return fault("Chunk [" + file_ + "] line " + std::to_string(lineNo) + ": allele [" +
                      std::string(otherAllele, otherLength) + "] of sample [" + D_.samples[b / 2] + "] (field " +
                      std::to_string(otherField + 1) + ", haplotype " + std::to_string(b % 2 + 1) +
                      ") is not 0 or 1: a haplotype file holds 0 (REF) or 1 (ALT) for every haplotype");
        }
        const sutils::span posText = sutils::spanOf(head[2], head[2] + headLen[2]);
        int pos;
        if (!sutils::parsePosition(posText, pos))
            return fault("Chunk [" + file_ + "] line " + std::to_string(lineNo) + ": " + sutils::notAPosition(posText));
        const sutils::span r0 = sutils::spanOf(head[3], head[3] + headLen[3]);
        const sutils::span r1 = sutils::spanOf(head[4], head[4] + headLen[4]);

        // The first site at the position that the line names directly or,
        // with --flip, with its two alleles swapped.
        bool flipped = false;
        const bool flip = D_.flip;
        const int found = sites.firstAt(pos, [&](int s) {
            if (sites.allelesAre(s, r0, r1)) return true;
            return flipped = flip && sites.allelesAre(s, r1, r0);
        });
        if (found < 0) {
            return fault("Not found = " + std::to_string(pos) + " " + r0.str() + "  " + r1.str() + "\n", true);
        }
        if (flipped) {
            // The line names the site's alleles the other way round: its
            // "1" is the site's a0.
            for (int w = 0; w < words; w++) row[w] = ~row[w];
            int spare = words * 64 - 2 * n_;
            if (spare) row[words - 1] &= ~bitrows::word(0) >> spare;
        }
        return found;
    }

    std::string summary(const chunk& c) const override { return "\t" + std::to_string(c.rowSites.size()) + "\n"; }

    long long position(const std::string& line) const override {
        // The third of the space-separated leading fields.
        const char* p = line.data();
        const char* const end = p + line.size();
        for (int field = 0; field < 3; field++) {
            while (p < end && *p == ' ') p++;
            if (p == end) return -1;
            const char* start = p;
            while (p < end && *p != ' ') p++;
            int pos;
            if (field == 2) return sutils::parsePosition(sutils::spanOf(start, p), pos) ? pos : -1;
        }
        return -1;
    }

private:
    // What a line of the wrong length says where it is five fields and two
    // per sample: a chunk of another number of samples than the site map.
    std::string sampleCountHint(int fields) const {
        if (fields < 5 || (fields - 5) % 2) return "";
        return ": the line holds " + std::to_string((fields - 5) / 2) + " samples, the site map [" + D_.siteMapFile +
               "] has " + std::to_string(n_) + (n_ == 0 ? " (no sample columns)" : "");
    }
    // What the reading needs of the run: its sites and samples, the site
    // map's name, and whether --flip is given.
    struct run_view {
        const site_list& sites;
        const std::vector<std::string>& samples;
        const std::string& siteMapFile;
        bool flip;
    };
    const run_view D_;
    const std::string& file_;
    int n_;
};

}  // namespace

std::unique_ptr<chunk_line_parser> hapChunkParser(const program_run& run, bool flip, const std::string& file) {
    return std::unique_ptr<chunk_line_parser>(new hap_chunk_line_parser(run, flip, file));
}

#include <cstring>
#include <iostream>
#include <memory>

#include "data/data.h"
#include "utils/messages.h"
#include "utils/streams.h"
#include "utils/string_utils.h"

void data::readChunk(const char* file) {
    std::cout << "Reading haplotypes in [" << file << "]" << std::flush;
    const int n = (int)I.size();
    std::unique_ptr<chunk> c(new chunk(n, file));
    c->H.setWidth(2 * n);
    ifile fd;
    msg::openInput(fd, file);

    std::string line;
    long lineNo = 0;
    const int expected = 2 * n + 5;
    while (std::getline(fd, line)) {
        lineNo++;
        // One pass over the line: fields are runs of non-space characters.
        // The first five are kept as pointers, the allele fields go straight
        // into a new row as "is this field 1".
        // The line's length bounds the scan, not a NUL: a NUL byte is an
        // ordinary character of its field.
        const char* p = line.data();
        const char* const end = p + line.size();
        const char* head[5];
        std::size_t headLen[5];
        bitrows::word* row = c->H.push();
        int fields = 0;
        while (true) {
            while (p < end && *p == ' ') p++;
            if (p == end) break;
            const char* start = p;
            while (p < end && *p != ' ') p++;
            if (fields < 5) {
                head[fields] = start;
                headLen[fields] = p - start;
            } else if (fields < expected && p - start == 1 && *start == '1') {
                int b = fields - 5;
                row[b >> 6] |= bitrows::word(1) << (b & 63);
            }
            fields++;
        }
        if (fields != expected)
            msg::fail("Malformed line " + std::to_string(lineNo) + " in [" + file + "]: " + std::to_string(fields) +
                      " fields, " + std::to_string(expected) + " expected");
        const int pos = sutils::str2int(std::string(head[2], headLen[2]));
        const std::string r0(head[3], headLen[3]), r1(head[4], headLen[4]);

        site* found = nullptr;
        bool flipped = false;
        auto range = map_site.equal_range(pos);
        for (auto it = range.first; it != range.second && !found; ++it) {
            site* s = it->second;
            if (s->a0 == r0 && s->a1 == r1) {
                found = s;
            } else if (flip && s->a0 == r1 && s->a1 == r0) {
                found = s;
                flipped = true;
            }
        }
        if (!found) msg::failAsIs("Not found = " + std::to_string(pos) + " " + r0 + "  " + r1 + "\n");

        c->mappingS.push_back(found->idx);
        if (flipped) {
            // The line names the site's alleles the other way round: its
            // "1" is the site's a0.
            for (int w = 0; w < c->H.wordsPerRow(); w++) row[w] = ~row[w];
            int spare = c->H.wordsPerRow() * 64 - 2 * n;
            if (spare) row[c->H.wordsPerRow() - 1] &= ~bitrows::word(0) >> spare;
        }
    }
    msg::checkInputEnd(fd);
    fd.close();
    if (c->mappingS.empty()) msg::fail("Chunk [" + std::string(file) + "] has no sites");
    c->H.shrink();
    std::cout << "\t" << c->mappingS.size() << std::endl;
    C.push_back(c.release());
}

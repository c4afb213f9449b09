#include <cstring>
#include <iostream>
#include <memory>

#include "data/data.h"
#include "utils/messages.h"
#include "utils/spill_file.h"
#include "utils/streams.h"
#include "utils/string_utils.h"

void data::readPosteriorsMapAndHap(const std::string& vcf) {
    std::unique_ptr<chunk> c(new chunk(vcf.c_str()));
    std::cout << "Reading Posteriors Map in [" << vcf << "]" << std::flush;
    ifile fd;
    msg::openInput(fd, vcf);

    const int N = (int)I.size();
    c->H.setWidth(2 * N);
    bool header = false;
    std::string line;
    long lineNo = 0;
    auto malformed = [&](const std::string& what) {
        msg::fail("Malformed line " + std::to_string(lineNo) + " in [" + vcf + "]: " + what);
    };
    while (std::getline(fd, line)) {
        lineNo++;
        if (line.compare(0, 5, "#CHRO") == 0) {
            std::vector<std::string> tok = sutils::tokenize(line, "\t");
            int K = tok.size() > 9 ? (int)tok.size() - 9 : 0;
            for (int k = 0; k < K && k < N; k++)
                if (tok[9 + k] != I[k]) msg::failAsIs("Sample inconsistency like=" + I[k] + " post=" + tok[9 + k] + "\n");
            if (K != N)
                msg::fail("Sample inconsistency in [" + vcf + "] line " + std::to_string(lineNo) + ": " +
                          std::to_string(K) + " sample columns, " + std::to_string(N) + " expected");
            c->switches.assign(N, false);
            header = true;
            continue;
        }
        if (!line.empty() && line[0] == '#') continue;

        std::vector<std::string> tok = sutils::tokenize(line, "\t", 5);
        if (tok.empty()) continue;
        // Without the header the sample columns cannot be checked.
        if (!header) msg::fail("Chunk [" + vcf + "] has no header line");
        if (tok.size() < 5) malformed(std::to_string(tok.size()) + " fields, at least 5 expected");
        if (!sutils::keptAlt(tok[4])) continue;

        const int pos = sutils::str2int(tok[1]);
        const int s = M.find(pos, sutils::spanOf(tok[3]), sutils::spanOf(tok[4]));
        if (s < 0) msg::failAsIs("\nSite unfound in likelihoods file! pos = " + std::to_string(pos) + "\n");

        // Genotypes in one pass over the line; fields are separated by single
        // tabs here, and a sample's alleles are the first and third
        // characters of its field.
        bitrows::word* row = c->H.push();
        const char* p = line.c_str();
        const char* end = p + line.size();
        auto tooFewFields = [&] {
            // Count every field of the line for the message.
            long fields = 1;
            for (char ch : line) fields += ch == '\t';
            malformed(std::to_string(fields) + " fields, at least " + std::to_string(9 + N) + " expected");
        };
        int field = 0;  // index of the field p is at
        // p past the end (end + 1) means the line has no field left.
        for (; field < 9 && p <= end; field++) {
            const char* tab = (const char*)std::memchr(p, '\t', end - p);
            p = tab ? tab + 1 : end + 1;
        }
        // Without samples the sample loop below checks nothing, so the nine
        // leading fields are checked on their own.
        if (field < 9) tooFewFields();
        for (int k = 0; k < N; k++, field++) {
            if (p > end) tooFewFields();
            const char* tab = (const char*)std::memchr(p, '\t', end - p);
            const char* fe = tab ? tab : end;
            if (fe - p < 3)
                malformed("sample field " + std::to_string(field + 1) + " is shorter than 3 characters");
            if (p[0] != '0') row[(2 * k) >> 6] |= bitrows::word(1) << ((2 * k) & 63);
            if (p[2] != '0') row[(2 * k + 1) >> 6] |= bitrows::word(1) << ((2 * k + 1) & 63);
            p = fe + 1;
        }
        c->mappingS.push_back(s);
        if (!c->spillIfFull()) msg::fail(spill::failure());
    }
    msg::checkInputEnd(fd);
    fd.close();
    if (!header) msg::fail("Chunk [" + vcf + "] has no header line");
    if (c->mappingS.empty()) msg::fail("Chunk [" + vcf + "] has no sites");
    if (!c->spill()) msg::fail(spill::failure());
    std::cout << "\t[#sites = " << c->mappingS.size() << ", first=" << M.pos(c->mappingS.front())
              << ", last =" << M.pos(c->mappingS.back()) << "]" << std::endl;
    C.push_back(c.release());
}

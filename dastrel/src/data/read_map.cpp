#include <iostream>

#include "data/data.h"
#include "run/messages.h"
#include "io/spill_file.h"
#include "io/streams.h"
#include "support/string_utils.h"

void data::readMap(const char* file) {
    std::cout << "Reading site map in [" << file << "]" << std::endl;
    ifile fd;
    msg::openInput(fd, file);
    std::string line;
    long lineNo = 0;
    one_chromosome_check oneChromosome("Site map", file);
    while (fd.readLine(line)) {
        lineNo++;
        if (line.compare(0, 4, "#CHR") == 0) {
            std::vector<std::string> tok = sutils::tokenize(line, "\t");
            for (std::size_t t = 9; t < tok.size(); t++) I.push_back(tok[t]);
            std::cout << "  * #inds=" << I.size() << std::endl;
            continue;
        }
        if (line.compare(0, 9, "##contig=") == 0) contigs.push_back(line);
        if (!line.empty() && line[0] == '#') continue;
        std::vector<std::string> tok = sutils::tokenize(line, "\t", 5);
        if (tok.empty()) continue;
        if (tok.size() < 5)
            msg::fail("Malformed line " + std::to_string(lineNo) + " in [" + file + "]: " +
                      std::to_string(tok.size()) + " fields, at least 5 expected");
        if (!sutils::keptAlt(tok[4])) continue;
        const int chr = sites.chroms.find(tok[0]);
        if (fault f = oneChromosome.site(sites.chroms, chr, lineNo)) msg::fail(f);
        if (sites.add(chr, tok[2], sutils::str2int(tok[1]), tok[3], tok[4]) < 0) msg::fail(spill::failure());
    }
    msg::checkInputEnd(fd);
    fd.close();
    sites.finish();
    std::cout << "  * #sites=" << sites.size() << std::endl;
}

#include <iostream>
#include <limits>

#include "data/data.h"
#include "run/messages.h"
#include "io/spill_file.h"
#include "io/streams.h"
#include "support/string_utils.h"

namespace {

// The next line, or of a data line only the text up to the end of its fifth
// field: that is all this reading needs, and the rest (the sample columns,
// nearly all of the file) is passed over without being copied.
bool nextLine(std::istream& in, std::string& line) {
    std::streambuf* sb = in.rdbuf();
    if (!in.good() || !sb) return (bool)std::getline(in, line);
    // The stream's own calls turn a fault of the data into its bad state;
    // these direct ones must do the same.
    try {
        const int first = sb->sgetc();
        if (first == EOF || first == '#') return (bool)std::getline(in, line);
        line.clear();
        int fields = 0;
        bool inField = false;
        while (true) {
            const int c = sb->sbumpc();
            if (c == EOF) {
                in.setstate(std::ios::eofbit);
                return true;
            }
            if (c == '\n') return true;
            if (c == '\t') {
                if (inField && ++fields == 5) break;
                inField = false;
            } else {
                inField = true;
            }
            line += (char)c;
        }
    } catch (...) {
        in.setstate(std::ios::badbit);
        return false;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return !in.bad();
}

}  // namespace

void data::readLikelihoodsMap() {
    std::cout << "Reading Likelihoods Map in [" << id << "]" << std::endl;
    ifile fd;
    msg::openInput(fd, id);
    std::string line;
    long count = 0;  // lines read before this one
    one_chromosome_check oneChromosome("Likelihoods file", id);
    while (nextLine(fd, line)) {
        if (line.compare(0, 5, "#CHRO") == 0) {
            std::vector<std::string> tok = sutils::tokenize(line, "\t");
            for (std::size_t t = 9; t < tok.size(); t++) {
                I.push_back(tok[t]);
                males.push_back(false);
            }
            std::cout << "  * #inds = " << I.size() << std::endl;
        } else if (line.compare(0, 9, "##contig=") == 0) {
            contigs.push_back(line);
        } else if (line.empty() || line[0] != '#') {
            std::vector<std::string> tok = sutils::tokenize(line, "\t", 5);
            if (!tok.empty() && tok.size() < 5)
                msg::fail("Malformed line " + std::to_string(count + 1) + " in [" + id + "]: " +
                          std::to_string(tok.size()) + " fields, at least 5 expected");
            if (!tok.empty() && sutils::keptAlt(tok[4])) {
                const int chr = M.chroms.find(tok[0]);
                if (fault f = oneChromosome.site(M.chroms, chr, count + 1)) msg::fail(f);
                if (M.add(chr, tok[2], sutils::str2int(tok[1]), tok[3], tok[4]) < 0) msg::fail(spill::failure());
            }
        }
        if (count > 0 && count % 1000 == 0) std::cout << "\r" << count << std::flush;
        count++;
    }
    msg::checkInputEnd(fd);
    fd.close();
    M.finish();
    std::cout << "\r  * #sites = " << M.size() << std::endl;
}

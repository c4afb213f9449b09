#include <iostream>
#include <unordered_map>

#include "data/data.h"
#include "run/messages.h"
#include "io/streams.h"

void data::readHaploidGuys(const std::string& haploid) {
    // Name to its first place in I: a name listed twice in I can only ever
    // flag its first entry.
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = I.size(); i-- > 0;) place[I[i]] = i;

    ifile fd;
    msg::openInput(fd, haploid);
    std::string line;
    long n_set = 0;
    while (std::getline(fd, line)) {
        auto it = place.find(line);
        if (it != place.end()) {
            males[it->second] = true;
            n_set++;
        }
    }
    msg::checkInputEnd(fd);
    std::cerr << "  * #males=" << n_set << std::endl;
    fd.close();
}

#include <iostream>
#include <unordered_map>

#include "data/data.h"
#include "io/line_reader.h"
#include "run/messages.h"

void quorvel_run::readHaploidSamples(const std::string& file) {
    // Name to its first place in samples: a name listed twice there can only
    // ever flag its first entry.
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = samples.size(); i-- > 0;) place[samples[i]] = i;

    std::vector<std::string> names;
    if (fault f = readLines(file, names)) msg::fail(f);
    long n_set = 0;
    for (const std::string& name : names) {
        auto it = place.find(name);
        if (it != place.end()) {
            haploid[it->second] = true;
            n_set++;
        }
    }
    std::cerr << "  * #males=" << n_set << std::endl;
}

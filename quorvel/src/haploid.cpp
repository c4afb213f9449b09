#include "haploid.h"

#include <iostream>
#include <unordered_map>

#include "io/line_reader.h"

fault readHaploidSamples(const std::string& file, const std::vector<std::string>& samples, std::vector<bool>& haploid) {
    // Name to its first place in samples: a name listed twice there can only
    // ever flag its first entry.
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = samples.size(); i-- > 0;) place[samples[i]] = i;

    std::vector<std::string> names;
    if (fault f = readLines(file, names)) return f;
    long n_set = 0;
    for (const std::string& name : names) {
        auto it = place.find(name);
        if (it != place.end()) {
            haploid[it->second] = true;
            n_set++;
        }
    }
    std::cerr << "  * #males=" << n_set << std::endl;
    return fault();
}

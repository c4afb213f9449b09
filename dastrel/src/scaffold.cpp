/*
 * Turns a list of sample names into one flag per sample, by looking up each of the run's samples
 * in a set of the names.
 */
#include "scaffold.h"

#include <iostream>
#include <set>

#include "io/line_reader.h"

fault readScaffold(const std::string& file, const std::vector<std::string>& samples, std::vector<char>& storedOrder) {
    std::cout << "Reading scaffolded samples in [" << file << "]" << std::endl;
    std::vector<std::string> names;
    if (fault f = readLines(file, names)) return f;
    const std::set<std::string> scaffold(names.begin(), names.end());
    // Counts distinct names, whether or not a sample bears them.
    std::cout << "  * #scaff=" << scaffold.size() << std::endl;
    storedOrder.assign(samples.size(), 0);
    for (std::size_t i = 0; i < samples.size(); i++) storedOrder[i] = scaffold.count(samples[i]) > 0;
    return fault();
}

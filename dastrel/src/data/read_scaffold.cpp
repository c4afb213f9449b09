/*
 * Adds the names listed in a file to the scaffold set.
 */
#include <iostream>

#include "data/data.h"
#include "io/line_reader.h"
#include "run/messages.h"

void dastrel_run::readScaffold(const char* file) {
    std::cout << "Reading scaffolded samples in [" << file << "]" << std::endl;
    std::vector<std::string> names;
    if (fault f = readLines(file, names)) msg::fail(f);
    // Repeated names collapse, so the count printed is of distinct names.
    scaffold.insert(names.begin(), names.end());
    std::cout << "  * #scaff=" << scaffold.size() << std::endl;
}

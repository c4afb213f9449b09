#include "data/data.h"

#include <iostream>

#include "run/join_run.h"
#include "run/messages.h"

data::data() {}

data::~data() {
    for (chunk* c : chunks) delete c;
}

void data::join(bool report) { runJoin(chunks, sites, "different", report ? &junctions : nullptr); }

void data::writeReport(const char* file) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    if (fault f = writeJunctionReport(file, junctions)) msg::fail(f);
}

#include "data/data.h"

#include <iostream>

#include "run/join_run.h"
#include "run/messages.h"

data::data() {}

data::~data() {
    for (chunk* c : C) delete c;
}

void data::assemble(bool report) { runJoin(C, sites, "different", report ? &junctions : nullptr); }

void data::writeReport(const char* file) {
    std::cout << "Writing junction report in [" << file << "]" << std::endl;
    if (fault f = writeJunctionReport(file, junctions)) msg::fail(f);
}

#include "data/data.h"

#include "run/join_run.h"

data::data() {}

data::~data() {
    for (chunk* c : C) delete c;
}

void data::assemble() { runJoin(C, sites, "different"); }

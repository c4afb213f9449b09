#include "data/data.h"

#include "chunk/ordering.h"

data::data() { chunk::overlapWord = "different"; }

data::~data() {
    for (chunk* c : C) delete c;
    for (site* s : vec_site) delete s;
}

void data::assemble() { assembleChunks(C, vec_site); }

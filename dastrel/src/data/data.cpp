#include "data/data.h"

#include "chunk/ordering.h"

data::data() { chunk::overlapWord = "different"; }

data::~data() {
    for (chunk* c : C) delete c;
}

void data::assemble() { assembleChunks(C, sites); }

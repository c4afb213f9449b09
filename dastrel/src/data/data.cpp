#include "data/data.h"

#include "run/join_run.h"
#include "run/outputs.h"

data::data() {}

data::~data() {
    for (chunk* c : chunks) delete c;
}

void data::join(bool report, double maxDiscordance) {
    runJoin(chunks, sites, "different", report ? &junctions : nullptr, maxDiscordance);
}

void data::writeReport(const char* file) { writeReportOutput(file, junctions); }

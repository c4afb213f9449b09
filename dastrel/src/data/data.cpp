/*
 * Frees the chunks a run owns and passes its join and report to shared functions.
 */
#include "data/data.h"

#include "run/join_run.h"
#include "run/outputs.h"

dastrel_run::dastrel_run(const futils::worker_threads& threads) : threads(threads) {}

dastrel_run::~dastrel_run() {
    for (chunk* c : chunks) delete c;
}

// Without report the join gets a null pointer, leaving junctions untouched.
void dastrel_run::join(bool report, double maxDiscordance) {
    runJoin(chunks, sites, "different", report ? &junctions : nullptr, maxDiscordance);
}

void dastrel_run::writeReport(const char* file) { writeReportOutput(file, junctions); }

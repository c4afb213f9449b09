#ifndef TESTS_FUZZ_RUN_H
#define TESTS_FUZZ_RUN_H

// The steps of a whole run as the chunk harnesses take them.

#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/outputs.h"
#include "run/pipeline.h"
#include "run/program_run.h"

namespace fuzz {

// A whole run of program p over files (the site VCF, then the chunks): the
// site VCF and the program's own inputs, each chunk read on its own and
// handed to read(k) for file k, the join, the program's outputs and their
// names. The first fault.
inline ::fault wholeRun(program& p, program_run& D, const std::vector<std::string>& files,
                        const std::function<void(std::size_t)>& read) {
    if (::fault f = D.readSites()) return f;
    if (::fault f = p.readOwnInputs(D)) return f;
    const std::vector<std::string> chunks(files.begin() + 1, files.end());
    if (::fault f = p.checkChunkSamples(D, chunks)) return f;
    for (std::size_t k = 1; k < files.size(); k++) {
        const std::size_t before = D.chunks.size();
        if (::fault f = D.readChunks({files[k]})) return f;
        FUZZ_CHECK(D.chunks.size() == before + 1);
        read(k);
    }
    if (::fault f = D.join()) return f;
    if (::fault f = p.writeOutputs(D, run_outputs())) return f;
    return finishOutputs();
}

}  // namespace fuzz

#endif

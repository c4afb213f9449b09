#include "run/join_run.h"

#include <iostream>

#include "join/ordering.h"
#include "run/messages.h"

chunk* takeChunk(chunk_reading& reading, const std::string& readingLine) {
    std::cout << readingLine << std::flush;
    if (reading.failed) msg::fail(reading.failed);
    std::cout << reading.summary << std::flush;
    return reading.c.release();
}

void runJoin(std::vector<chunk*>& chunks, site_list& sites, const char* differWord,
             std::vector<junction_summary>* report) {
    std::cout << "Sorting the " << chunks.size() << " chunks of data" << std::endl;
    join_steps steps;
    steps.joining = [](const chunk& earlier, const chunk& later) {
        std::cout << "Assembling [" << earlier.file << "] with [" << later.file << "]" << std::endl;
    };
    steps.joined = [&](const junction& j) {
        std::cout << junctionLines(j) << std::flush;
        if (report) report->push_back(summarize(j, sites));
    };
    if (fault f = joinChunks(chunks, sites, steps, differWord)) msg::fail(f);

    std::cout << "Mapping sites to chunks" << std::endl;
    std::cout << "Checking mapping sites to chunks" << std::endl;
    for (const std::pair<int, int>& gap : unsuppliedSites(sites))
        for (int s = gap.first; s < gap.second; s++)
            std::cout << "Site " << s << " with pos=" << sites.pos(s) << " is unmapped\n";
    std::cout << std::flush;
}

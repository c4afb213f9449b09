#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "data/data.h"
#include "utils/messages.h"
#include "utils/streams.h"

int main(int argc, char** argv) {
    msg::trackStandardOutput();

    const char* likelihoods = nullptr;
    const char* output = nullptr;
    const char* haploid = nullptr;
    std::vector<std::string> posteriors;
    double threshold = 0.995;
    int threads = 0;  // 0: not given

    // Values are not skipped: every argument is also compared with the
    // option names. An option without its value counts as not given; a
    // --threshold without one keeps the threshold as it was.
    for (int a = 1; a < argc; a++) {
        std::string arg = argv[a];
        const char* next = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--likelihoods") likelihoods = next;
        if (arg == "--output") output = next;
        if (arg == "--threshold" && next) threshold = std::strtod(next, nullptr);
        if (arg == "--posteriors")
            for (int b = a + 1; b < argc && argv[b][0] != '-'; b++) posteriors.push_back(argv[b]);
        if (arg == "--haploid") haploid = next;
        if (arg == "--threads" && next && !futils::parseThreads(next, threads))
            msg::fail("Invalid --threads value [" + std::string(next) + "]");
    }

    if (!likelihoods) msg::fail("Missing --likelihoods argument!");
    std::cout << "Likelihoods:\t[" << likelihoods << "]" << std::endl;
    if (posteriors.empty()) msg::fail("Missing --posteriors argument!");
    std::cout << "Posteriors:\t" << posteriors.size() << " VCF files" << std::endl;
    if (!output) msg::fail("Missing --output argument!");
    std::cout << "Output Prefix:\t[" << output << "]" << std::endl;
    std::cout << "Threshold:\t" << threshold << std::endl;
    if (threads) {
        std::cout << "Threads:\t" << threads << std::endl;
        futils::setThreads(threads);
    }
    std::cout << std::endl;

    data D(likelihoods, threshold);
    D.readLikelihoodsMap();
    if (haploid) D.readHaploidGuys(haploid);
    for (const std::string& f : posteriors) D.readPosteriorsMapAndHap(f);
    D.assembleMap();
    D.writeHaplotypes(output);
    D.writeGenotypes(output);
    return 0;
}

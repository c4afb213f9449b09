#include <iostream>
#include <string>
#include <vector>

#include "data/data.h"
#include "utils/messages.h"
#include "utils/streams.h"

int main(int argc, char** argv) {
    msg::trackStandardOutput();

    const char* vcf = nullptr;
    const char* scaffold_file = nullptr;
    const char* hap_file = nullptr;
    const char* sample_file = nullptr;
    std::vector<const char*> chunk_files;
    bool flip = false;
    int threads = 0;  // 0: not given

    // Values are not skipped: every argument is also compared with the
    // option names. An option without its value(s) counts as not given.
    for (int a = 1; a < argc; a++) {
        std::string arg = argv[a];
        if (arg == "--scaffold") scaffold_file = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--output") {
            hap_file = a + 2 < argc ? argv[a + 1] : nullptr;
            sample_file = a + 2 < argc ? argv[a + 2] : nullptr;
        }
        if (arg == "--vcf") vcf = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--flip") flip = true;
        if (arg == "--chunks")
            for (int b = a + 1; b < argc && argv[b][0] != '-'; b++) chunk_files.push_back(argv[b]);
        if (arg == "--threads" && a + 1 < argc && !futils::parseThreads(argv[a + 1], threads))
            msg::fail("Invalid --threads value [" + std::string(argv[a + 1]) + "]");
    }

    if (!vcf) msg::fail("Missing option --vcf");
    std::cout << "VCF :\t[" << vcf << "]" << std::endl;
    if (chunk_files.empty()) msg::fail("Missing option: --chunks");
    std::cout << "Chunks :\t" << chunk_files.size() << " haplotype files" << std::endl;
    if (scaffold_file) std::cout << "Scaffold :\t[" << scaffold_file << "]" << std::endl;
    if (!hap_file) msg::fail("Missing option: --output");
    std::cout << "Output :\t[" << hap_file << "] [" << sample_file << "]" << std::endl;
    if (threads) {
        std::cout << "Threads :\t" << threads << std::endl;
        futils::setThreads(threads);
    }

    data D;
    D.flip = flip;
    D.readMap(vcf);
    if (scaffold_file) D.readScaffold(scaffold_file);
    for (const char* f : chunk_files) D.readChunk(f);
    D.assemble();
    D.writeHaplotypes(hap_file, sample_file);
    return 0;
}

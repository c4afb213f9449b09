#include <iostream>
#include <string>
#include <vector>

#include "write/vcf_file.h"
#include "data/data.h"
#include "run/command_line.h"
#include "run/join_run.h"
#include "run/messages.h"
#include "run/outputs.h"
#include "io/streams.h"
#include "io/thread_pool.h"
#include "support/string_utils.h"

// The README's dastrel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
const char* const usage =
    "Usage: dastrel --vcf MAP.vcf[.gz] --chunks C1.hap.gz C2.hap.gz ... --output OUT.hap[.gz] OUT.sample\n"
    "               [--output-vcf OUT.bcf] [--output-bgen OUT.bgen] [--bgen-bits N]\n"
    "               [--report FILE] [--max-discordance F] [--scaffold LIST] [--flip] [--threads N]\n"
    "       dastrel --vcf MAP.vcf[.gz] --chunks C1.hap.gz C2.hap.gz ... --output-vcf OUT.bcf\n"
    "               [--output-bgen OUT.bgen] [--bgen-bits N] [--report FILE] [--max-discordance F] [--scaffold LIST] [--flip] [--threads N]\n"
    "       dastrel --vcf MAP.vcf[.gz] --chunks C1.hap.gz C2.hap.gz ... --output-bgen OUT.bgen\n"
    "               [--bgen-bits N] [--report FILE] [--max-discordance F] [--scaffold LIST] [--flip] [--threads N]\n"
    "\n"
    "Joins phased haplotype chunk files into one haplotype file along a VCF site map.\n"
    "\n"
    "Options:\n"
    "  --vcf FILE           site map VCF: samples from its header, sites from its biallelic lines (required)\n"
    "  --chunks FILE...     haplotype chunk files, any order, up to the next argument starting with - (required)\n"
    "  --output HAP SAMPLE  the joined haplotype file and its sample file\n"
    "                       (required unless --output-vcf or --output-bgen is given)\n"
    "  --output-vcf FILE    writes the joined result as a phased VCF with GT and INFO/AC, AN, AF: a name ending\n"
    "                       in .bcf as BCF, in .gz or .bgz as BGZF VCF (both with a CSI index FILE.csi), any other as VCF text\n"
    "  --output-bgen FILE   writes the joined haplotypes as a phased BGEN file with its index FILE.bgi and\n"
    "                       its sample file (FILE with .bgen replaced by .sample, or FILE.sample)\n"
    "  --bgen-bits N        bits per stored probability in the BGEN file, a whole number from 1 to 32 (default 8)\n"
    "  --report FILE        writes a tab-separated report of how sure each junction of two chunks was\n"
    "  --max-discordance F  largest share of an overlap's genotypes two chunks may differ in (default 0.10);\n"
    "                       more ends the run: chunks of other samples, or in another order\n"
    "  --scaffold FILE      sample names, one per line, written in the order their chunk rows store (default none)\n"
    "  --flip               also accept chunk lines with the site's two alleles swapped (default off)\n"
    "  --threads N          threads for compressed input and output, a whole number from 1 to 1024 (default 1)\n"
    "  -h, --help           print this text and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "Example:\n"
    "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output joined.hap.gz joined.sample\n"
    "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output-vcf joined.bcf\n"
    "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output-bgen joined.bgen\n";

int main(int argc, char** argv) {
    msg::trackStandardOutput();

    // Before anything is opened: these two need no other option and touch no file.
    switch (cli::firstRequest(argc, argv)) {
    case cli::request::help:
        std::cout << usage;
        return 0;
    case cli::request::version:
        std::cout << "dastrel " << PROJECT_VERSION << std::endl;
        return 0;
    case cli::request::run:
        break;
    }
    cli::checkArguments(argc, argv,
                        {{"--vcf", 1}, {"--chunks", cli::kList}, {"--output", 2}, {"--output-vcf", 1},
                         {"--output-bgen", 1}, {"--bgen-bits", 1}, {"--report", 1},
                         {"--scaffold", 1}, {"--flip", 0}, {"--max-discordance", 1}, {"--threads", 1}});

    const char* vcf = nullptr;
    const char* scaffold_file = nullptr;
    const char* hap_file = nullptr;
    const char* sample_file = nullptr;
    const char* vcf_out = nullptr;
    const char* report = nullptr;
    const char* bgen_file = nullptr;
    int bgen_bits = 8;
    std::vector<std::string> chunk_files;
    bool flip = false;
    int threads = 0;  // 0: not given
    double maxDiscordance = kDiscordantShare;
    bool maxDiscordanceGiven = false;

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
        if (arg == "--output-vcf") vcf_out = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--report") report = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--output-bgen") bgen_file = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--bgen-bits" && a + 1 < argc && !cli::parseBgenBits(argv[a + 1], bgen_bits))
            msg::fail("Invalid --bgen-bits value [" + std::string(argv[a + 1]) + "]: a whole number from 1 to 32");
        if (arg == "--flip") flip = true;
        if (arg == "--max-discordance" && a + 1 < argc) {
            if (!cli::parseThreshold(argv[a + 1], maxDiscordance))
                msg::fail("Invalid --max-discordance value [" + std::string(argv[a + 1]) + "]: a number from 0 to 1");
            maxDiscordanceGiven = true;
        }
        if (arg == "--chunks")
            for (int b = a + 1; b < argc && argv[b][0] != '-'; b++) chunk_files.push_back(argv[b]);
        if (arg == "--threads" && a + 1 < argc && !sutils::parseWholeNumber(argv[a + 1], 1, futils::kMaxThreads, threads))
            msg::fail("Invalid --threads value [" + std::string(argv[a + 1]) + "]");
    }

    if (!vcf) msg::fail("Missing option --vcf");
    std::cout << "VCF :\t[" << vcf << "]" << std::endl;
    if (chunk_files.empty()) msg::fail("Missing option: --chunks");
    std::cout << "Chunks :\t" << chunk_files.size() << " haplotype files" << std::endl;
    if (scaffold_file) std::cout << "Scaffold :\t[" << scaffold_file << "]" << std::endl;
    if (!hap_file && !vcf_out && !bgen_file) msg::fail("Missing option: --output");
    if (hap_file) std::cout << "Output :\t[" << hap_file << "] [" << sample_file << "]" << std::endl;
    if (vcf_out) std::cout << "Output VCF :\t[" << vcf_out << "]" << std::endl;
    if (bgen_file) std::cout << "Output BGEN :\t[" << bgen_file << "]" << std::endl;
    if (bgen_file) std::cout << "BGEN bits :\t" << bgen_bits << std::endl;
    if (report) std::cout << "Report :\t[" << report << "]" << std::endl;
    if (maxDiscordanceGiven) std::cout << "Max discordance :\t" << maxDiscordance << std::endl;
    const bgen_output bgen(bgen_file, bgen_bits,
                           sample_file ? std::vector<std::string>{sample_file} : std::vector<std::string>{});
    cli::checkRunFiles(hap_file ? std::vector<std::string>{hap_file, sample_file} : std::vector<std::string>{},
                       report, vcf_out, bgen.files(), chunk_files, {vcf, scaffold_file});
    if (threads) {
        std::cout << "Threads :\t" << threads << std::endl;
        futils::setThreads(threads);
    }

    data D;
    D.flip = flip;
    D.readSiteMap(vcf);
    if (scaffold_file) D.readScaffold(scaffold_file);
    D.readChunks(chunk_files);
    D.join(report != nullptr, maxDiscordance);
    if (vcf_out)
        if (fault f = checkVcfOutput(vcf_out, D.joined(), D.samples)) msg::fail(f);
    if (hap_file) D.writeHaplotypes(hap_file, sample_file);
    if (vcf_out) D.writeVcf(vcf_out, vcfProvenance("dastrel", PROJECT_VERSION, argc, argv));
    if (bgen_file) D.writeBgen(bgen);
    if (report) D.writeReport(report);
    finishOutputs();
    std::cerr << runSummary(D.chunks, D.sites) << std::endl;
    return 0;
}

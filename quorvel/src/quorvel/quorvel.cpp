#include <cstdlib>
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

// The README's quorvel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
const char* const usage =
    "Usage: quorvel --likelihoods GL.vcf[.gz] --posteriors CHUNK1.vcf.gz CHUNK2.vcf.gz ... --output PREFIX\n"
    "               [--output-vcf OUT.bcf] [--output-bgen OUT.bgen] [--bgen-bits N]\n"
    "               [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
    "       quorvel --likelihoods GL.vcf[.gz] --posteriors CHUNK1.vcf.gz CHUNK2.vcf.gz ... --output-vcf OUT.bcf\n"
    "               [--output-bgen OUT.bgen] [--bgen-bits N] [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
    "       quorvel --likelihoods GL.vcf[.gz] --posteriors CHUNK1.vcf.gz CHUNK2.vcf.gz ... --output-bgen OUT.bgen\n"
    "               [--bgen-bits N] [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
    "\n"
    "Joins phased chunk VCFs into one haplotype file along a likelihoods VCF, and writes genotype probabilities.\n"
    "\n"
    "Options:\n"
    "  --likelihoods FILE    VCF with every site and sample of the study, FORMAT with GL (required)\n"
    "  --posteriors FILE...  chunk VCFs (phased GT first, GP), up to the next argument starting with - (required)\n"
    "  --output PREFIX       writes PREFIX.hap.gz, PREFIX.hap.sample, PREFIX.gen.gz, PREFIX.gen.sample\n"
    "                        (required unless --output-vcf or --output-bgen is given)\n"
    "  --output-vcf FILE     writes the joined result as a phased VCF with GT, GP, DS, INFO/AF and INFO/INFO: a name ending\n"
    "                        in .bcf as BCF, in .gz or .bgz as BGZF VCF (both with a CSI index FILE.csi), any other as VCF text\n"
    "  --output-bgen FILE    writes the genotype probabilities as a BGEN file with its index FILE.bgi and\n"
    "                        its sample file (FILE with .bgen replaced by .sample, or FILE.sample)\n"
    "  --bgen-bits N         bits per stored probability in the BGEN file, a whole number from 1 to 32 (default 8)\n"
    "  --report FILE         writes a tab-separated report of how sure each junction of two chunks was\n"
    "  --max-discordance F   largest share of an overlap's genotypes two chunks may differ in (default 0.10);\n"
    "                        more ends the run: chunks of other samples, or in another order\n"
    "  --threshold T         posterior at or above which a genotype is written as certain (default 0.995)\n"
    "  --haploid FILE        sample names, one per line, never given a certain heterozygous call (default none)\n"
    "  --threads N           threads for compressed input and output, a whole number from 1 to 1024 (default 1)\n"
    "  -h, --help            print this text and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "Example:\n"
    "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output joined\n"
    "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-vcf joined.bcf\n"
    "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-bgen joined.bgen\n";

int main(int argc, char** argv) {
    msg::trackStandardOutput();

    // Before anything is opened: these two need no other option and touch no file.
    switch (cli::firstRequest(argc, argv)) {
    case cli::request::help:
        std::cout << usage;
        return 0;
    case cli::request::version:
        std::cout << "quorvel " << PROJECT_VERSION << std::endl;
        return 0;
    case cli::request::run:
        break;
    }
    cli::checkArguments(argc, argv,
                        {{"--likelihoods", 1}, {"--posteriors", cli::kList}, {"--output", 1}, {"--output-vcf", 1},
                         {"--output-bgen", 1}, {"--bgen-bits", 1}, {"--report", 1}, {"--threshold", 1}, {"--haploid", 1}, {"--max-discordance", 1}, {"--threads", 1}});

    const char* likelihoods = nullptr;
    const char* output = nullptr;
    const char* haploid = nullptr;
    const char* vcf = nullptr;
    const char* report = nullptr;
    const char* bgenFile = nullptr;
    int bgenBits = 8;
    std::vector<std::string> posteriors;
    double threshold = 0.995;
    int threads = 0;  // 0: not given
    double maxDiscordance = kDiscordantShare;
    bool maxDiscordanceGiven = false;

    // Values are not skipped: every argument is also compared with the
    // option names. An option without its value counts as not given; a
    // --threshold without one keeps the threshold as it was.
    for (int a = 1; a < argc; a++) {
        std::string arg = argv[a];
        const char* next = a + 1 < argc ? argv[a + 1] : nullptr;
        if (arg == "--likelihoods") likelihoods = next;
        if (arg == "--output") output = next;
        if (arg == "--output" && next && cli::outputPrefixIsFolder(next))
            msg::fail("Invalid --output value [" + std::string(next) + "]: a prefix such as out/chr20, not a folder");
        if (arg == "--output-vcf") vcf = next;
        if (arg == "--report") report = next;
        if (arg == "--output-bgen") bgenFile = next;
        if (arg == "--bgen-bits" && next && !cli::parseBgenBits(next, bgenBits))
            msg::fail("Invalid --bgen-bits value [" + std::string(next) + "]: a whole number from 1 to 32");
        if (arg == "--threshold" && next && !cli::parseThreshold(next, threshold))
            msg::fail("Invalid --threshold value [" + std::string(next) + "]: a number from 0 to 1");
        if (arg == "--posteriors")
            for (int b = a + 1; b < argc && argv[b][0] != '-'; b++) posteriors.push_back(argv[b]);
        if (arg == "--haploid") haploid = next;
        if (arg == "--max-discordance" && next) {
            if (!cli::parseThreshold(next, maxDiscordance))
                msg::fail("Invalid --max-discordance value [" + std::string(next) + "]: a number from 0 to 1");
            maxDiscordanceGiven = true;
        }
        if (arg == "--threads" && next && !sutils::parseWholeNumber(next, 1, futils::kMaxThreads, threads))
            msg::fail("Invalid --threads value [" + std::string(next) + "]");
    }

    if (!likelihoods) msg::fail("Missing --likelihoods argument!");
    std::cout << "Likelihoods:\t[" << likelihoods << "]" << std::endl;
    if (posteriors.empty()) msg::fail("Missing --posteriors argument!");
    std::cout << "Posteriors:\t" << posteriors.size() << " VCF files" << std::endl;
    if (!output && !vcf && !bgenFile) msg::fail("Missing --output argument!");
    if (output) std::cout << "Output Prefix:\t[" << output << "]" << std::endl;
    if (vcf) std::cout << "Output VCF:\t[" << vcf << "]" << std::endl;
    if (bgenFile) std::cout << "Output BGEN:\t[" << bgenFile << "]" << std::endl;
    if (bgenFile) std::cout << "BGEN bits:\t" << bgenBits << std::endl;
    if (report) std::cout << "Report:\t[" << report << "]" << std::endl;
    const std::string p = output ? output : "";
    const bgen_output bgen(bgenFile, bgenBits,
                           output ? std::vector<std::string>{p + ".hap.sample", p + ".gen.sample"} : std::vector<std::string>{});
    cli::checkRunFiles(output ? std::vector<std::string>{p + ".hap.gz", p + ".hap.sample", p + ".gen.gz", p + ".gen.sample"}
                              : std::vector<std::string>{},
                       report, vcf, bgen.files(), posteriors, {likelihoods, haploid});
    std::cout << "Threshold:\t" << threshold << std::endl;
    if (maxDiscordanceGiven) std::cout << "Max discordance:\t" << maxDiscordance << std::endl;
    if (threads) {
        std::cout << "Threads:\t" << threads << std::endl;
        futils::setThreads(threads);
    }
    std::cout << std::endl;

    data D(likelihoods, threshold);
    D.readLikelihoods();
    if (haploid) D.readHaploidSamples(haploid);
    D.readChunks(posteriors);
    D.join(report != nullptr, maxDiscordance);
    if (vcf)
        if (fault f = checkVcfOutput(vcf, D.joined(), D.samples)) msg::fail(f);
    if (output) D.writeHaplotypes(output);
    D.writeGenotypes(output ? output : "", vcf ? vcf : "",
                     vcf ? vcfProvenance("quorvel", PROJECT_VERSION, argc, argv) : std::vector<std::string>{}, bgen);
    if (report) D.writeReport(report);
    finishOutputs();
    std::cerr << runSummary(D.chunks, D.sites) << std::endl;
    return 0;
}

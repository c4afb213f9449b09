/*
 * Drives one quorvel run from the command line to the finished files. main fills a settings object
 * through the option table, checkSettings prints and checks it and returns the BGEN output, and
 * run either does the whole join in one process or, when a plan is given, hands over to runSplit
 * for one step of a split run. A quorvel_run object carries sites, samples and chunks between the
 * steps, so inputs must be read before join, and join must come before the writers. Output names
 * are built from the prefix in several functions, which have to agree on them.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "write/vcf_file.h"
#include "data/data.h"
#include "run/command_line.h"
#include "run/join_run.h"
#include "run/messages.h"
#include "run/outputs.h"
#include "run/split_run.h"
#include "io/streams.h"
#include "io/temporary_output.h"
#include "io/thread_pool.h"

namespace {

// What the command line asks for.
struct settings {
    // A null pointer or an empty optional means that the option was not given. Later code tests
    // for this to decide which outputs to write, so these fields must not get a default here.
    const char* likelihoods = nullptr;
    std::vector<std::string> posteriors;
    const char* output = nullptr;
    const char* vcf = nullptr;
    const char* bgenFile = nullptr;
    int bgenBits = 8;
    const char* report = nullptr;
    // Stays empty unless given, so that checkSettings prints it only then; run and runSplit fall
    // back to kDiscordantShare.
    std::optional<double> maxDiscordance;
    double threshold = 0.995;
    const char* haploid = nullptr;
    std::optional<int> threads;
    const char* plan = nullptr;
    // Counts from 1: runSplit looks up part K at plan.parts[K - 1].
    std::optional<int> part;
    bool joinParts = false;
};

// A prefix that names a folder would only give hidden files in it.
bool prefixNotFolder(const char* prefix) { return !cli::outputPrefixIsFolder(prefix); }

// The README's quorvel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
cli::command_line commandLine(settings& s) {
    // The entries are bound to the fields of s, which receive the values as the arguments are
    // read, so s must outlive the returned table.
    return {
        "quorvel", PROJECT_VERSION,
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
        "Options:\n",
        {
            {"--likelihoods", "FILE", cli::text(s.likelihoods),
             {"VCF with every site and sample of the study, FORMAT with GL (required)"}},
            {"--posteriors", "FILE...", cli::list(s.posteriors),
             {"chunk VCFs (phased GT first, GP), up to the next argument starting with - (required)"}},
            {"--output", "PREFIX", cli::text(s.output, prefixNotFolder, "a prefix such as out/chr20, not a folder"),
             {"writes PREFIX.hap.gz, PREFIX.hap.sample, PREFIX.gen.gz, PREFIX.gen.sample",
              "(required unless --output-vcf or --output-bgen is given)"}},
            {"--output-vcf", "FILE", cli::text(s.vcf),
             {"writes the joined result as a phased VCF with GT and the chunks' GP, HDS, AP1, AP2 and INFO",
              "fields (DS, INFO/AF and INFO/INFO computed from GP): a name ending in .bcf as BCF, in .gz or",
              ".bgz as BGZF VCF (both with a CSI index FILE.csi), any other as VCF text"}},
            {"--output-bgen", "FILE", cli::text(s.bgenFile),
             {"writes the chunks' genotype probabilities (the VCF's GP) as a BGEN file with its index",
              "FILE.bgi and its sample file (FILE with .bgen replaced by .sample, or FILE.sample)"}},
            cli::bgenBitsOption(s.bgenBits),
            cli::reportOption(s.report),
            cli::maxDiscordanceOption(s.maxDiscordance),
            {"--threshold", "T", cli::fraction(s.threshold, "a number from 0 to 1"),
             {"posterior at or above which PREFIX.gen.gz writes a genotype as certain (default 0.995);",
              "the VCF and BGEN outputs carry the chunks' posteriors whatever it is"}},
            {"--haploid", "FILE", cli::text(s.haploid),
             {"sample names, one per line, never given a certain heterozygous call (default none)"}},
            cli::threadsOption(s.threads),
            cli::splitOptions(s.plan, s.part, s.joinParts)[0],
            cli::splitOptions(s.plan, s.part, s.joinParts)[1],
            cli::splitOptions(s.plan, s.part, s.joinParts)[2],
            cli::helpOption(),
            cli::versionOption(),
        },
        "Example:\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output joined\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-vcf joined.bcf\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-bgen joined.bgen\n"};
}

// Shows the settings, each as it is checked, and checks the run's files
// before any is read; a missing option or a file that cannot be written
// ends the run. Returns the BGEN output asked for.
bgen_output checkSettings(const settings& s) {
    // The null test has to come before the print, because streaming a null char pointer is
    // undefined.
    if (!s.likelihoods) msg::fail("Missing --likelihoods argument!");
    std::cout << "Likelihoods:\t[" << s.likelihoods << "]" << std::endl;
    if (s.posteriors.empty()) msg::fail("Missing --posteriors argument!");
    std::cout << "Posteriors:\t" << s.posteriors.size() << " VCF files" << std::endl;
    // Any one of the three outputs is enough; a run with only a VCF or a BGEN file has no prefix,
    // and the code below must allow for that.
    if (!s.output && !s.vcf && !s.bgenFile) msg::fail("Missing --output argument!");
    if (s.output) std::cout << "Output Prefix:\t[" << s.output << "]" << std::endl;
    if (s.vcf) std::cout << "Output VCF:\t[" << s.vcf << "]" << std::endl;
    if (s.bgenFile) std::cout << "Output BGEN:\t[" << s.bgenFile << "]" << std::endl;
    if (s.bgenFile) std::cout << "BGEN bits:\t" << s.bgenBits << std::endl;
    if (s.report) std::cout << "Report:\t[" << s.report << "]" << std::endl;
    // Empty without a prefix, as a string cannot be built from a null pointer. The names made from
    // p are therefore used only where s.output is set.
    const std::string p = s.output ? s.output : "";
    bgen_output bgen(s.bgenFile, s.bgenBits,
                     s.output ? std::vector<std::string>{p + ".hap.sample", p + ".gen.sample"} : std::vector<std::string>{});
    // With the prefix out/chr20 the first list is out/chr20.hap.gz, out/chr20.hap.sample,
    // out/chr20.gen.gz and out/chr20.gen.sample; without a prefix it is empty. The haploid entry
    // may be null.
    cli::checkRunFiles(s.output ? std::vector<std::string>{p + ".hap.gz", p + ".hap.sample", p + ".gen.gz", p + ".gen.sample"}
                                : std::vector<std::string>{},
                       s.report, s.vcf, bgen.files(), s.posteriors, {s.likelihoods, s.haploid});
    std::cout << "Threshold:\t" << s.threshold << std::endl;
    if (s.maxDiscordance) std::cout << "Max discordance:\t" << *s.maxDiscordance << std::endl;
    if (s.threads) std::cout << "Threads:\t" << *s.threads << std::endl;
    cli::checkSplitSettings(s.plan, s.part, s.joinParts, ":");
    // Comes after all the checks, so a run that one of them ends claims no file.
    cli::claimRunFiles(s.output ? std::vector<std::string>{p + ".hap.gz", p + ".hap.sample", p + ".gen.gz", p + ".gen.sample"}
                                : std::vector<std::string>{},
                       s.report, s.vcf, bgen.files(), s.plan, s.part, s.joinParts);
    std::cout << std::endl;
    return bgen;
}

// The files a part writes and the join puts together, by their final names.
std::vector<std::string> textOutputs(const settings& s) {
    // The two sample files are left out on purpose: a part does not write them, and the join step
    // writes them whole.
    const std::string p = s.output ? s.output : "";
    return s.output ? std::vector<std::string>{p + ".hap.gz", p + ".gen.gz"} : std::vector<std::string>{};
}

// Every file the run writes, by its final name.
std::vector<std::string> finalOutputs(const settings& s, const bgen_output& bgen) {
    // Starts from the same list that runSplit uses for the parted files, then adds the files that
    // are not cut into parts: the sample files and the report.
    std::vector<std::string> files = withIndexes(textOutputs(s), s.vcf ? s.vcf : "", bgen.file);
    if (s.output) files.insert(files.end(), {std::string(s.output) + ".hap.sample", std::string(s.output) + ".gen.sample"});
    if (!bgen.sampleFile.empty()) files.push_back(bgen.sampleFile);
    if (s.report) files.push_back(s.report);
    return files;
}

// Does one of three steps: without a part number or the join flag it makes the plan, with a part
// number it computes that part, and otherwise it joins the parts. The same args go to the plan
// step and to the calls that read the plan back.
void runSplit(const settings& s, const bgen_output& bgen, int argc, char** argv) {
    // Declared before D, which is given it, so that it is destroyed after D.
    const futils::worker_threads threads(s.threads.value_or(1));
    quorvel_run D(s.likelihoods, s.threshold, threads);
    const std::vector<std::string> args = sharedArguments(argc, argv);
    split_inputs in = D.splitInputs(s.posteriors, s.haploid ? std::vector<std::string>{s.haploid} : std::vector<std::string>{});
    // The files cut into parts. finishPart, checkParts and finishJoin all get this one list, so a
    // part and the join agree on the names.
    const std::vector<std::string> parted = withIndexes(textOutputs(s), s.vcf ? s.vcf : "", bgen.file);
    if (!s.part && !s.joinParts)
        return runPlanStep(in, s.plan, s.maxDiscordance.value_or(kDiscordantShare), s.report != nullptr, args,
                           finalOutputs(s, bgen));
    if (s.part) {
        const int K = *s.part;
        const run_plan plan = openPart(s.plan, "quorvel", args, K);
        D.chunks.push_back(readPart(in, plan, K));
        // One flag per sample, all false when there is no haploid list. D.samples has to be filled
        // by now, since it gives the size.
        D.haploid.assign(D.samples.size(), false);
        if (s.haploid) D.readHaploidSamples(s.haploid);
        D.writesSampleFiles = false;
        // Takes the chunk files of all parts, not just this one, because every part writes its
        // records under the same header.
        for (const part_plan& p : plan.parts) D.headerFiles.push_back(p.chunkFile);
        D.likelihoodsStart = plan.parts[K - 1].sitesBegin;
        // A single start, to match the single chunk put into D.chunks above.
        D.chunkStarts = {plan.parts[K - 1].rowsBegin};
        const joined_result result = D.joined();
        // Checked before the first output is written, so that a result unfit for the VCF ends the
        // run early.
        if (s.vcf)
            if (fault f = checkVcfOutput(s.vcf, result, D.samples)) msg::fail(f);
        if (s.output) D.writeHaplotypes(s.output);
        // Called even without a prefix, because it also receives the VCF and BGEN outputs; an
        // empty name stands for an output not asked for.
        D.writeGenotypes(s.output ? s.output : "", s.vcf ? s.vcf : "",
                         s.vcf ? vcfProvenance("quorvel", PROJECT_VERSION, argc, argv) : std::vector<std::string>{}, bgen);
        finishPart(s.plan, plan, K, parted, D.sites.size(), result.writtenSites());
        return;
    }
    const run_plan plan = readPlanChecked(s.plan, "quorvel", args);
    // The parts are checked before the join writes anything; the receipts are needed again by
    // finishJoin at the end.
    const std::vector<part_receipt> receipts = checkParts(s.plan, plan, parted);
    // This branch loads no chunk into D, so the sample names are taken from the likelihoods VCF
    // for the sample files below.
    D.samples = siteVcfSamples(s.likelihoods, threads);
    if (s.output) {
        writeSampleOutput(std::string(s.output) + ".hap.sample", D.samples);
        writeSampleOutput(std::string(s.output) + ".gen.sample", D.samples);
    }
    writeBgenSampleOutput(bgen, D.samples);
    joinOutputParts(plan, textOutputs(s), s.vcf ? s.vcf : "",
                    s.vcf ? vcfProvenance("quorvel", PROJECT_VERSION, argc, argv) : std::vector<std::string>{}, bgen.file);
    // The junctions come from the plan, as the plan step was the one given the discordance limit
    // and told whether a report is wanted.
    if (s.report) writeReportOutput(s.report, plan.junctions);
    finishJoin(s.plan, plan, receipts, parted);
}

void run(const settings& s, const bgen_output& bgen, int argc, char** argv) {
    if (s.plan) return runSplit(s, bgen, argc, argv);
    const futils::worker_threads threads(s.threads.value_or(1));
    quorvel_run D(s.likelihoods, s.threshold, threads);
    // Comes first: the haploid list is matched against the samples, and chunk lines are matched
    // against both samples and sites.
    D.readLikelihoods();
    if (s.haploid) D.readHaploidSamples(s.haploid);
    D.readChunks(s.posteriors);
    // Needs to know now whether a report is wanted, although the report is written only after the
    // other outputs.
    D.join(s.report != nullptr, s.maxDiscordance.value_or(kDiscordantShare));
    if (s.vcf)
        if (fault f = checkVcfOutput(s.vcf, D.joined(), D.samples)) msg::fail(f);
    if (s.output) D.writeHaplotypes(s.output);
    D.writeGenotypes(s.output ? s.output : "", s.vcf ? s.vcf : "",
                     s.vcf ? vcfProvenance("quorvel", PROJECT_VERSION, argc, argv) : std::vector<std::string>{}, bgen);
    if (s.report) D.writeReport(s.report);
    // Precedes the summary, so that the summary appears only once the outputs are finished.
    finishOutputs();
    std::cerr << runSummary(D.chunks, D.sites) << std::endl;
}

}  // namespace

// The order matters: when the VCF goes to standard output, messages must be moved to standard
// error before checkSettings prints its first line, or they would mix with the records. A false
// result from readCommandLine leaves nothing to run, and the program ends with status 0.
int main(int argc, char** argv) {
    msg::trackStandardOutput();
    settings s;
    if (!cli::readCommandLine(commandLine(s), argc, argv)) return 0;
    if (s.vcf && temporary_output::standardOutput(s.vcf)) msg::messagesToStandardError();
    const bgen_output bgen = checkSettings(s);
    run(s, bgen, argc, argv);
    return 0;
}

/*
 * Turns the command line into one settings record, checks it, and then joins phased haplotype
 * chunks along a site map. main fills the settings and hands them to checkSettings, whose BGEN
 * description goes on to run. With a plan file, run passes control to runSplit, which does one of
 * three steps: make the plan, write one part, or join the written parts. Without one, a single
 * dastrel_run object carries the whole job, and its calls build on each other: site map, scaffold,
 * sample check, chunks, join, then the writers.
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
#include "join/chunk_samples.h"

namespace {

// What the command line asks for.
struct settings {
    // A null pointer or an empty optional means that the option was not given; the code below
    // tests for that and keeps no separate flags.
    const char* vcf = nullptr;
    std::vector<std::string> chunks;
    const char* chunkSamples = nullptr;
    // Filled together with sampleFile by the one option --output, so a test of hapFile stands for
    // both.
    const char* hapFile = nullptr;
    const char* sampleFile = nullptr;
    const char* vcfOut = nullptr;
    const char* bgenFile = nullptr;
    int bgenBits = 8;
    const char* report = nullptr;
    // Left empty rather than set to kDiscordantShare, so that only a value given by the user is
    // shown; value_or supplies the default at the point of use.
    std::optional<double> maxDiscordance;
    const char* scaffold = nullptr;
    bool flip = false;
    std::optional<int> threads;
    // When set, run() goes to runSplit instead of joining everything in one process.
    const char* plan = nullptr;
    // Tested for presence, not for its value, so a part number of 0 would still count as given.
    std::optional<int> part;
    bool joinParts = false;
};

// The README's dastrel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
cli::command_line commandLine(settings& s) {
    // The entries are tied to members of s, so s must still exist when the command line is read.
    // splitOptions returns several entries at once; they are picked out by index because a braced
    // list cannot take in a whole container.
    return {
        "dastrel", PROJECT_VERSION,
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
        "Options:\n",
        {
            {"--vcf", "FILE", cli::text(s.vcf),
             {"site map VCF: samples from its header, sites from its biallelic lines (required)"}},
            {"--chunks", "FILE...", cli::list(s.chunks),
             {"haplotype chunk files, any order, up to the next argument starting with - (required)"}},
            {"--chunk-samples", "FILE", cli::text(s.chunkSamples),
             {"the sample file of every chunk, in place of those beside them (default none): its samples",
              "must be the site map's, in its order; without it, P.samples or P.sample beside P.hap.gz"}},
            {"--output", "HAP SAMPLE", cli::pair(s.hapFile, s.sampleFile),
             {"the joined haplotype file and its sample file",
              "(required unless --output-vcf or --output-bgen is given)"}},
            {"--output-vcf", "FILE", cli::text(s.vcfOut),
             {"writes the joined result as a phased VCF with GT and INFO/AC, AN, AF: a name ending",
              "in .bcf as BCF, in .gz or .bgz as BGZF VCF (both with a CSI index FILE.csi), any other as VCF text"}},
            {"--output-bgen", "FILE", cli::text(s.bgenFile),
             {"writes the joined haplotypes as a phased BGEN file with its index FILE.bgi and",
              "its sample file (FILE with .bgen replaced by .sample, or FILE.sample)"}},
            cli::bgenBitsOption(s.bgenBits),
            cli::reportOption(s.report),
            cli::maxDiscordanceOption(s.maxDiscordance),
            {"--scaffold", "FILE", cli::text(s.scaffold),
             {"sample names, one per line, written in the order their chunk rows store (default none)"}},
            {"--flip", "", cli::flag(s.flip),
             {"also accept chunk lines with the site's two alleles swapped (default off)"}},
            cli::threadsOption(s.threads),
            cli::splitOptions(s.plan, s.part, s.joinParts)[0],
            cli::splitOptions(s.plan, s.part, s.joinParts)[1],
            cli::splitOptions(s.plan, s.part, s.joinParts)[2],
            cli::helpOption(),
            cli::versionOption(),
        },
        "Example:\n"
        "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output joined.hap.gz joined.sample\n"
        "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output-vcf joined.bcf\n"
        "  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output-bgen joined.bgen\n"};
}

// Shows the settings, each as it is checked, and checks the run's files
// before any is read; a missing option or a file that cannot be written
// ends the run. Returns the BGEN output asked for.
bgen_output checkSettings(const settings& s) {
    if (!s.vcf) msg::fail("Missing option --vcf");
    std::cout << "VCF :\t[" << s.vcf << "]" << std::endl;
    if (s.chunks.empty()) msg::fail("Missing option: --chunks");
    std::cout << "Chunks :\t" << s.chunks.size() << " haplotype files" << std::endl;
    if (s.chunkSamples) std::cout << "Chunk samples :\t[" << s.chunkSamples << "]" << std::endl;
    if (s.scaffold) std::cout << "Scaffold :\t[" << s.scaffold << "]" << std::endl;
    // One of the three outputs is enough: with --output-bgen alone, hapFile and vcfOut stay null
    // and the run goes on.
    if (!s.hapFile && !s.vcfOut && !s.bgenFile) msg::fail("Missing option: --output");
    if (s.hapFile) std::cout << "Output :\t[" << s.hapFile << "] [" << s.sampleFile << "]" << std::endl;
    if (s.vcfOut) std::cout << "Output VCF :\t[" << s.vcfOut << "]" << std::endl;
    if (s.bgenFile) std::cout << "Output BGEN :\t[" << s.bgenFile << "]" << std::endl;
    if (s.bgenFile) std::cout << "BGEN bits :\t" << s.bgenBits << std::endl;
    if (s.report) std::cout << "Report :\t[" << s.report << "]" << std::endl;
    if (s.maxDiscordance) std::cout << "Max discordance :\t" << *s.maxDiscordance << std::endl;
    bgen_output bgen(s.bgenFile, s.bgenBits,
                     s.sampleFile ? std::vector<std::string>{s.sampleFile} : std::vector<std::string>{});
    // The last list can hold null pointers, for a scaffold or chunk sample file that was not
    // given.
    cli::checkRunFiles(s.hapFile ? std::vector<std::string>{s.hapFile, s.sampleFile} : std::vector<std::string>{},
                       s.report, s.vcfOut, bgen.files(), s.chunks, {s.vcf, s.scaffold, s.chunkSamples});
    if (s.threads) std::cout << "Threads :\t" << *s.threads << std::endl;
    cli::checkSplitSettings(s.plan, s.part, s.joinParts, " :");
    // Comes after the checks, so settings they refuse never get as far as claiming files.
    cli::claimRunFiles(s.hapFile ? std::vector<std::string>{s.hapFile, s.sampleFile} : std::vector<std::string>{},
                       s.report, s.vcfOut, bgen.files(), s.plan, s.part, s.joinParts);
    return bgen;
}

// The chunks' samples against the site map's (see checkChunkSamples),
// before any chunk is read; each sample file read is shown.
fault checkSampleFiles(const settings& s, const std::vector<std::string>& chunks,
                       const std::vector<std::string>& samples) {
    // An empty chunk name stands for a sample file that serves all the chunks.
    auto shown = [](const std::string& file, const std::string& chunk) {
        std::cout << "Checking the samples of " << (chunk.empty() ? "every chunk" : "[" + chunk + "]") << " in ["
                  << file << "]" << std::endl;
    };
    return checkChunkSamples(chunks, s.chunkSamples ? s.chunkSamples : "", samples, s.vcf, shown);
}

// Every file the run writes, by its final name: parted and the rest.
std::vector<std::string> finalOutputs(const settings& s, const bgen_output& bgen, std::vector<std::string> files) {
    // files is the caller's list of parted outputs, taken by value so that the caller's own list
    // stays as it was. With --output a.hap a.sample and --report r.txt, a.sample and r.txt are
    // added behind the parted names.
    if (s.sampleFile) files.push_back(s.sampleFile);
    if (!bgen.sampleFile.empty()) files.push_back(bgen.sampleFile);
    if (s.report) files.push_back(s.report);
    return files;
}

// Does one step of a split run. With neither --part nor --join-parts it makes the plan; with a
// part number it reads and writes that part alone; otherwise it joins the finished parts.
void runSplit(const settings& s, const bgen_output& bgen, int argc, char** argv) {
    const futils::worker_threads threads(s.threads.value_or(1));
    dastrel_run D(threads);
    D.flip = s.flip;
    D.siteMapFile = s.vcf;
    // The plan step gets these arguments, and the two later steps hand theirs over when they open
    // the plan.
    const std::vector<std::string> args = sharedArguments(argc, argv);
    std::vector<std::string> others;
    // A std::string cannot be made from a null pointer, so options not given are skipped.
    for (const char* file : {s.scaffold, s.chunkSamples})
        if (file) others.push_back(file);
    split_inputs in = D.splitInputs(s.chunks, others);
    // D.samples is looked up when the check is called, not here, so it may still be empty now. The
    // references mean that in must not be used after D or s is gone.
    in.checkSamples = [&](const std::vector<std::string>& chunks) { return checkSampleFiles(s, chunks, D.samples); };
    const std::vector<std::string> texts = s.hapFile ? std::vector<std::string>{s.hapFile} : std::vector<std::string>{};
    // The same list is built in each step, from the same options, and serves the plan, the part's
    // finish and the join alike. A change here affects all three.
    const std::vector<std::string> parted = withIndexes(texts, s.vcfOut ? s.vcfOut : "", bgen.file);
    // The discordance limit and the report flag are used in this step only; the join step later
    // writes the report from the junctions kept in the plan.
    if (!s.part && !s.joinParts)
        return runPlanStep(in, s.plan, s.maxDiscordance.value_or(kDiscordantShare), s.report != nullptr, args,
                           finalOutputs(s, bgen, parted));
    if (s.part) {
        const int K = *s.part;
        const run_plan plan = openPart(s.plan, "dastrel", args, K);
        // D owns the chunk from here on. It is the only one in D, so the result below covers just
        // this part.
        D.chunks.push_back(readPart(in, plan, K));
        // Must come before joined(), which looks up each sample in the scaffold to choose its
        // haplotype order.
        if (s.scaffold) D.readScaffold(s.scaffold);
        const joined_result result = D.joined();
        // Checked before the first output is written, so a refusal leaves no haplotype file half
        // done.
        if (s.vcfOut)
            if (fault f = checkVcfOutput(s.vcfOut, result, D.samples)) msg::fail(f);
        // The empty name leaves out the sample file, which the join step writes once for the whole
        // run.
        if (s.hapFile) writeHaplotypeOutputs("", s.hapFile, D.samples, result, threads);
        if (s.vcfOut) D.writeVcf(s.vcfOut, vcfProvenance("dastrel", PROJECT_VERSION, argc, argv));
        if (s.bgenFile) {
            // A copy, since bgen is const; its sample file is likewise left to the join step.
            bgen_output partBgen = bgen;
            partBgen.sampleFile.clear();
            D.writeBgen(partBgen);
        }
        finishPart(s.plan, plan, K, parted, D.sites.size(), result.writtenSites());
        return;
    }
    // The plan and the parts are checked before the join writes anything.
    const run_plan plan = readPlanChecked(s.plan, "dastrel", args);
    const std::vector<part_receipt> receipts = checkParts(s.plan, plan, parted);
    // Only the sample names are needed here: no chunk is read and D.sites stays unused.
    D.samples = siteVcfSamples(s.vcf, threads);
    if (s.hapFile) writeSampleOutput(s.sampleFile, D.samples);
    writeBgenSampleOutput(bgen, D.samples);
    joinOutputParts(plan, texts, s.vcfOut ? s.vcfOut : "",
                    s.vcfOut ? vcfProvenance("dastrel", PROJECT_VERSION, argc, argv) : std::vector<std::string>{},
                    bgen.file);
    if (s.report) writeReportOutput(s.report, plan.junctions);
    finishJoin(s.plan, plan, receipts, parted);
}

// Joins all chunks in one process, or hands over to runSplit when a plan is named.
void run(const settings& s, const bgen_output& bgen, int argc, char** argv) {
    if (s.plan) return runSplit(s, bgen, argc, argv);
    const futils::worker_threads threads(s.threads.value_or(1));
    dastrel_run D(threads);
    // Set before readChunks, since it decides whether lines with swapped alleles are accepted.
    D.flip = s.flip;
    D.readSiteMap(s.vcf);
    if (s.scaffold) D.readScaffold(s.scaffold);
    if (fault f = checkSampleFiles(s, s.chunks, D.samples)) msg::fail(f);
    D.readChunks(s.chunks);
    D.join(s.report != nullptr, s.maxDiscordance.value_or(kDiscordantShare));
    // Runs ahead of all the writers, so a result that VCF cannot take ends the run before any
    // output is begun.
    if (s.vcfOut)
        if (fault f = checkVcfOutput(s.vcfOut, D.joined(), D.samples)) msg::fail(f);
    if (s.hapFile) D.writeHaplotypes(s.hapFile, s.sampleFile);
    if (s.vcfOut) D.writeVcf(s.vcfOut, vcfProvenance("dastrel", PROJECT_VERSION, argc, argv));
    if (s.bgenFile) D.writeBgen(bgen);
    if (s.report) D.writeReport(s.report);
    // Stays behind the last writer: a run that fails while writing does not reach it.
    finishOutputs();
    // Goes to standard error, so it cannot mix with a VCF sent to standard output.
    std::cerr << runSummary(D.chunks, D.sites) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    msg::trackStandardOutput();
    settings s;
    // A false return ends the program with status 0, before any setting is checked.
    if (!cli::readCommandLine(commandLine(s), argc, argv)) return 0;
    // Must precede checkSettings, which prints the settings; otherwise those lines would land in
    // the VCF on standard output.
    if (s.vcfOut && temporary_output::standardOutput(s.vcfOut)) msg::messagesToStandardError();
    const bgen_output bgen = checkSettings(s);
    run(s, bgen, argc, argv);
    return 0;
}

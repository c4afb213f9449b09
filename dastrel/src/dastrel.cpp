/*
 * Turns the dastrel command line into one run of the shared pipeline. main has the options read
 * into a settings object, moves messages off standard output if the VCF goes there, and calls run.
 * That checks and claims the files through checkSettings, then fills a dastrel_program and a
 * run_outputs from the settings and hands both to runProgram. Faults travel back as return values
 * to main, which reports them through msg::fail. The check must come before the rest of run, which
 * relies on the required options being present.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dastrel_program.h"
#include "join/chunk_samples.h"
#include "run/command_line.h"
#include "run/file_checks.h"
#include "run/messages.h"
#include "run/pipeline.h"
#include "io/temporary_output.h"

namespace {

// What the command line asks for.
struct settings {
    // A null pointer means that the option was not given, here and in the other text options.
    const char* vcf = nullptr;
    std::vector<std::string> chunks;
    const char* chunkSamples = nullptr;
    const char* hapFile = nullptr;
    // Set together with hapFile by --output, so the code below tests hapFile alone before using
    // both.
    const char* sampleFile = nullptr;
    const char* vcfOut = nullptr;
    const char* bgenFile = nullptr;
    int bgenBits = 8;
    const char* report = nullptr;
    // Optional, so that a limit of 0 can be told from no limit given.
    std::optional<double> maxDiscordance;
    const char* scaffold = nullptr;
    bool flip = false;
    // Left empty when not given: the setting is then not shown, and run falls back to 1 thread.
    std::optional<int> threads;
    const char* plan = nullptr;
    std::optional<int> part;
    bool joinParts = false;
};

// The README's dastrel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
cli::command_line commandLine(settings& s) {
    // The options are bound to the fields of s, so s must still exist when the returned command
    // line is read. The three split options come from one call, repeated to take its entries one
    // by one.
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
// before any is read: a fault for a missing option or a file that cannot
// be written.
fault checkSettings(const settings& s, const bgen_output& bgen) {
    // Required options are tested before they are shown, since a null pointer must not be streamed
    // as text.
    if (!s.vcf) return fault("Missing option --vcf");
    std::cout << "VCF :\t[" << s.vcf << "]" << std::endl;
    if (s.chunks.empty()) return fault("Missing option: --chunks");
    std::cout << "Chunks :\t" << s.chunks.size() << " haplotype files" << std::endl;
    if (s.chunkSamples) std::cout << "Chunk samples :\t[" << s.chunkSamples << "]" << std::endl;
    if (s.scaffold) std::cout << "Scaffold :\t[" << s.scaffold << "]" << std::endl;
    // Any one of the three outputs is enough, although the message names just --output.
    if (!s.hapFile && !s.vcfOut && !s.bgenFile) return fault("Missing option: --output");
    if (s.hapFile) std::cout << "Output :\t[" << s.hapFile << "] [" << s.sampleFile << "]" << std::endl;
    if (s.vcfOut) std::cout << "Output VCF :\t[" << s.vcfOut << "]" << std::endl;
    if (s.bgenFile) std::cout << "Output BGEN :\t[" << s.bgenFile << "]" << std::endl;
    if (s.bgenFile) std::cout << "BGEN bits :\t" << s.bgenBits << std::endl;
    if (s.report) std::cout << "Report :\t[" << s.report << "]" << std::endl;
    if (s.maxDiscordance) std::cout << "Max discordance :\t" << *s.maxDiscordance << std::endl;
    const std::vector<std::string> texts =
        s.hapFile ? std::vector<std::string>{s.hapFile, s.sampleFile} : std::vector<std::string>{};
    // The sample files read beside the chunks are inputs too: no output may replace one.
    std::vector<std::string> beside;
    // With --chunk-samples the files beside the chunks are not used, so they are not listed as
    // inputs.
    if (!s.chunkSamples)
        for (const std::string& chunk : s.chunks) beside.push_back(sampleFileBeside(chunk));
    // Entries for options not given are null. The pointers added below point into the strings of
    // beside, which must not change from here until the check is done: growing it could move them.
    std::vector<const char*> inputs = {s.vcf, s.scaffold, s.chunkSamples};
    for (const std::string& file : beside)
        if (!file.empty()) inputs.push_back(file.c_str());
    if (fault f = cli::checkRunFiles(texts, s.report, s.vcfOut, bgen.files(), s.chunks, inputs)) return f;
    if (s.threads) std::cout << "Threads :\t" << *s.threads << std::endl;
    if (fault f = cli::checkSplitSettings(s.plan, s.part, s.joinParts, " :")) return f;
    // Claiming comes last, so settings refused by a check above claim no files.
    return cli::claimRunFiles(texts, s.report, s.vcfOut, bgen.files(), s.plan, s.part, s.joinParts);
}

// The run the settings ask for, whole or one step of a split run.
fault run(const settings& s, int argc, char** argv) {
    // Built even without --output-bgen, with a null file name then, because checkSettings needs
    // its list of files and the run's outputs need it again later.
    const bgen_output bgen(s.bgenFile, s.bgenBits,
                           s.sampleFile ? std::vector<std::string>{s.sampleFile} : std::vector<std::string>{});
    if (fault f = checkSettings(s, bgen)) return f;
    dastrel_program program;
    program.flip = s.flip;
    // The names are assigned only when given; otherwise the program keeps its own initial values.
    if (s.scaffold) program.scaffoldFile = s.scaffold;
    if (s.chunkSamples) program.chunkSamplesFile = s.chunkSamples;
    run_outputs out("dastrel", PROJECT_VERSION, s.vcfOut, bgen, s.report, argc, argv);
    // The haplotype and sample names go both to the program and to the lists of run outputs; the
    // two must agree. Without --output, all of these stay as they were constructed.
    if (s.hapFile) {
        program.hapFile = s.hapFile;
        program.sampleFile = s.sampleFile;
        out.texts = {s.hapFile};
        out.sampleFiles = {s.sampleFile};
    }
    // s.vcf cannot be null here, as checkSettings has returned a fault for that.
    return runProgram(program, s.vcf, s.threads.value_or(1),
                      run_request(s.chunks, s.maxDiscordance, s.plan, s.part, s.joinParts, argc, argv), out);
}

}  // namespace

int main(int argc, char** argv) {
    msg::trackStandardOutput();
    settings s;
    // Stays false when the command line asks for no run; main then ends with success before any
    // file is checked.
    bool asked = false;
    if (fault f = cli::readCommandLine(commandLine(s), argc, argv, asked)) msg::fail(f);
    if (!asked) return 0;
    // This has to happen after parsing, when the VCF name is known, and before run, whose settings
    // lines would otherwise mix with the VCF on standard output.
    if (s.vcfOut && temporary_output::standardOutput(s.vcfOut)) msg::messagesToStandardError();
    if (fault f = run(s, argc, argv)) msg::fail(f);
    return 0;
}

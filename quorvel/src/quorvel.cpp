/*
 * Turns the command line into one run of the program. main fills a settings value through the
 * option table, then run derives the output names from it, has checkSettings show and check them,
 * and hands the program, the request and the outputs to runProgram. Faults travel back as return
 * values, and main passes them to msg::fail. An option left out keeps its default in settings, so
 * later code tells "not given" by a null pointer, an empty list or an empty optional.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "quorvel_program.h"
#include "run/command_line.h"
#include "run/file_checks.h"
#include "run/messages.h"
#include "io/temporary_output.h"
#include "run/pipeline.h"

namespace {

// What the command line asks for.
struct settings {
    const char* likelihoods = nullptr;
    std::vector<std::string> posteriors;
    const char* output = nullptr;
    const char* vcf = nullptr;
    const char* bgenFile = nullptr;
    int bgenBits = 8;
    const char* report = nullptr;
    // Stays empty when the option is absent, so the value is shown only if it was chosen, and
    // run_request receives the absence itself rather than a number standing in for it.
    std::optional<double> maxDiscordance;
    double threshold = 0.995;
    const char* haploid = nullptr;
    // Empty is not the same as 1 here: both run with one thread, but only a given count is shown
    // among the settings.
    std::optional<int> threads;
    const char* plan = nullptr;
    std::optional<int> part;
    bool joinParts = false;
};

// A prefix that names a folder would only give hidden files in it.
bool prefixNotFolder(const char* prefix) { return !cli::outputPrefixIsFolder(prefix); }

// The README's quorvel section lists the same options, meanings and defaults;
// tests/help_matches_readme.sh holds the two together.
cli::command_line commandLine(settings& s) {
    // The entries are bound to the fields of s, so reading the command line writes straight into
    // the caller's settings, and s must live at least as long as the returned table is used.
    return {
        "quorvel", PROJECT_VERSION,
        "Usage: quorvel [--likelihoods GL.vcf[.gz]] --posteriors CHUNK1.bcf CHUNK2.bcf ... --output PREFIX\n"
        "               [--output-vcf OUT.bcf] [--output-bgen OUT.bgen] [--bgen-bits N]\n"
        "               [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
        "       quorvel [--likelihoods GL.vcf[.gz]] --posteriors CHUNK1.bcf CHUNK2.bcf ... --output-vcf OUT.bcf\n"
        "               [--output-bgen OUT.bgen] [--bgen-bits N] [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
        "       quorvel [--likelihoods GL.vcf[.gz]] --posteriors CHUNK1.bcf CHUNK2.bcf ... --output-bgen OUT.bgen\n"
        "               [--bgen-bits N] [--report FILE] [--max-discordance F] [--threshold T] [--haploid LIST] [--threads N]\n"
        "\n"
        "Joins phased or imputed chunk VCFs or BCFs into one haplotype file and one phased VCF, and, along a\n"
        "likelihoods VCF, writes genotype probabilities.\n"
        "\n"
        "Options:\n",
        {
            {"--likelihoods", "FILE", cli::text(s.likelihoods),
             {"VCF with every site and sample of the study, FORMAT with GL: needed only for PREFIX.gen.gz",
              "(without it the sites are the chunks' own records and the samples the first chunk's)"}},
            {"--posteriors", "FILE...", cli::list(s.posteriors),
             {"chunk VCFs or BCFs as the phasing or imputation program wrote them (required): phased GT",
              "first, GP where PREFIX.gen.gz is written; the list ends at the next argument starting with -"}},
            {"--output", "PREFIX", cli::text(s.output, prefixNotFolder, "a prefix such as out/chr20, not a folder"),
             {"writes PREFIX.hap.gz, PREFIX.hap.sample and, with --likelihoods, PREFIX.gen.gz, PREFIX.gen.sample",
              "(required unless --output-vcf or --output-bgen is given)"}},
            {"--output-vcf", "FILE", cli::text(s.vcf),
             {"writes the joined result as a phased VCF of the supplying chunks' own records, every field",
              "kept (GT, HDS, AP1/AP2 with their haplotypes; INFO/AF computed, DS and INFO/INFO from GP):",
              "a name ending in .bcf as BCF, in .gz or .bgz as BGZF VCF (both with a CSI index FILE.csi),",
              "any other as VCF text"}},
            {"--output-bgen", "FILE", cli::text(s.bgenFile),
             {"writes the chunks' genotype probabilities (the VCF's GP; without GP the haplotypes, phased)",
              "as a BGEN file with its index FILE.bgi and its sample file (FILE with .bgen replaced by",
              ".sample, or FILE.sample)"}},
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
        "  quorvel --posteriors chunk_1.bcf chunk_2.bcf --output-vcf joined.bcf\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output joined\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-vcf joined.bcf\n"
        "  quorvel --likelihoods likelihoods.vcf.gz --posteriors chunk_1.vcf.gz chunk_2.vcf.gz --output-bgen joined.bgen\n"};
}

// The text outputs of --output: the genotype pair only with likelihoods.
std::vector<std::string> textOutputs(const settings& s) {
    // Without a prefix the list is empty, and the checks then cover just the report, VCF and BGEN
    // files.
    if (!s.output) return {};
    const std::string p = s.output;
    // For the prefix out/chr20 this gives out/chr20.hap.gz and out/chr20.hap.sample; with
    // likelihoods, out/chr20.gen.gz and out/chr20.gen.sample follow. run builds its own lists from
    // the same suffixes, so a change of name has to be made in both places.
    if (!s.likelihoods) return {p + ".hap.gz", p + ".hap.sample"};
    return {p + ".hap.gz", p + ".hap.sample", p + ".gen.gz", p + ".gen.sample"};
}

// Shows the settings, each as it is checked, and checks the run's files
// before any is read: a fault for a missing option or a file that cannot
// be written.
fault checkSettings(const settings& s, const bgen_output& bgen) {
    if (s.likelihoods) std::cout << "Likelihoods:\t[" << s.likelihoods << "]" << std::endl;
    if (s.posteriors.empty()) return fault("Missing --posteriors argument!");
    std::cout << "Posteriors:\t" << s.posteriors.size() << " VCF files" << std::endl;
    // One of the three outputs is enough: --output-bgen by itself passes.
    if (!s.output && !s.vcf && !s.bgenFile) return fault("Missing --output argument!");
    if (s.output) std::cout << "Output Prefix:\t[" << s.output << "]" << std::endl;
    if (s.vcf) std::cout << "Output VCF:\t[" << s.vcf << "]" << std::endl;
    if (s.bgenFile) std::cout << "Output BGEN:\t[" << s.bgenFile << "]" << std::endl;
    if (s.bgenFile) std::cout << "BGEN bits:\t" << s.bgenBits << std::endl;
    if (s.report) std::cout << "Report:\t[" << s.report << "]" << std::endl;
    // The same list is checked here and claimed further down, so both steps cover the same text
    // files.
    const std::vector<std::string> texts = textOutputs(s);
    if (fault f = cli::checkRunFiles(texts, s.report, s.vcf, bgen.files(), s.posteriors, {s.likelihoods, s.haploid}))
        return f;
    std::cout << "Threshold:\t" << s.threshold << std::endl;
    if (s.maxDiscordance) std::cout << "Max discordance:\t" << *s.maxDiscordance << std::endl;
    if (s.threads) std::cout << "Threads:\t" << *s.threads << std::endl;
    if (fault f = cli::checkSplitSettings(s.plan, s.part, s.joinParts, ":")) return f;
    // Claiming comes after the file checks and the split checks, so settings that either of them
    // refuses return before a file is claimed.
    if (fault f = cli::claimRunFiles(texts, s.report, s.vcf, bgen.files(), s.plan, s.part, s.joinParts)) return f;
    std::cout << std::endl;
    return fault();
}

// The run the settings ask for, whole or one step of a split run.
fault run(const settings& s, int argc, char** argv) {
    // A std::string cannot be made from a null pointer, so an absent prefix becomes the empty
    // string. File names are built from p only behind a test of s.output; otherwise a run without
    // a prefix would name files such as ".hap.gz".
    const std::string p = s.output ? s.output : "";
    std::vector<std::string> sampleFiles;
    if (s.output) sampleFiles.push_back(p + ".hap.sample");
    if (s.output && s.likelihoods) sampleFiles.push_back(p + ".gen.sample");
    // Built before the checks because checkSettings asks it for the BGEN files to check and claim.
    // It also receives the sample files of the text outputs, a list that is empty without a
    // prefix.
    const bgen_output bgen(s.bgenFile, s.bgenBits, sampleFiles);
    if (fault f = checkSettings(s, bgen)) return f;
    quorvel_program program;
    // Assigned only when given, for the same reason as the prefix: a null pointer must not reach
    // std::string.
    if (s.haploid) program.haploidFile = s.haploid;
    program.prefix = p;
    program.pass.threshold = s.threshold;
    run_outputs out("quorvel", PROJECT_VERSION, s.vcf, bgen, s.report, argc, argv);
    if (s.output) {
        // Here the compressed files and their sample files go into separate lists, while
        // textOutputs keeps them together. For the prefix out with likelihoods, texts holds
        // out.hap.gz and out.gen.gz, and sampleFiles holds out.hap.sample and out.gen.sample.
        // Without a prefix both lists are left untouched.
        out.texts = {p + ".hap.gz"};
        if (s.likelihoods) out.texts.push_back(p + ".gen.gz");
        out.sampleFiles = sampleFiles;
    }
    // Said by the runs that give the outputs their names: a whole run, a
    // split run's join.
    if (s.output && !s.likelihoods && (!s.plan || s.joinParts))
        std::cerr << "Note: " << p << ".gen.gz is not written: the genotype file needs --likelihoods" << std::endl;
    // Missing likelihoods are passed as an empty string and a missing thread count as 1, whereas
    // the discordance limit, plan and part go on in their "not given" form.
    return runProgram(program, s.likelihoods ? s.likelihoods : "", s.threads.value_or(1),
                      run_request(s.posteriors, s.maxDiscordance, s.plan, s.part, s.joinParts, argc, argv), out);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, ahead of the code in this function that can print or fail.
    msg::trackStandardOutput();
    settings s;
    bool asked = false;
    // The table is a temporary, but the values it reads stay in s, which outlives it.
    if (fault f = cli::readCommandLine(commandLine(s), argc, argv, asked)) msg::fail(f);
    // With no fault and no run asked for, the program ends successfully before a setting is shown
    // or a file is checked.
    if (!asked) return 0;
    // When the VCF itself goes to standard output, messages there would mix with its data. The
    // switch has to happen before run, because checkSettings starts printing the settings straight
    // away.
    if (s.vcf && temporary_output::standardOutput(s.vcf)) msg::messagesToStandardError();
    if (fault f = run(s, argc, argv)) msg::fail(f);
    return 0;
}

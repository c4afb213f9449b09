/*
 * Checks the tests made on files and settings before a run, by the message of the fault each
 * returns; an empty message means that nothing was refused. The file tests work on real files in
 * the fixture's scratch directory, with hard links as second names, because a file must be
 * recognised under another path. The last two tests need no files: they cover the settings of a
 * split run and whether a command line leads to a run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "run/command_line.h"
#include "run/file_checks.h"
#include "run_fixture.h"

using FileChecks = RunFixture;

TEST_F(FileChecks, AnOutputMustBeWritableAndNoInput) {
    const std::string link = path("link.hap");
    // A hard link shares no part of its name with the chunk, so only the identity of the file can
    // tell that both are one. The :: is needed because the local string hides the function.
    ASSERT_EQ(::link(chunkA.c_str(), link.c_str()), 0);
    struct Case {
        std::string output;
        std::string fault;
    } cases[] = {
        {path("new.hap"), ""},
        {path("nodir/o.hap"), "Cannot write file [" + path("nodir/o.hap") + "]: no such folder"},
        {chunkA + "/o.hap", "Cannot write file [" + chunkA + "/o.hap]: no such folder"},
        // An input by another name is still the input.
        {link, "Output file [" + link + "] is also an input"},
        {map, "Output file [" + map + "] is also an input"},
    };
    // One output per call, so each message belongs to that output alone. In the third case the
    // parent of the output is a regular file, which is reported like a missing folder.
    for (const Case& c : cases) EXPECT_EQ(cli::checkOutputs({c.output}, {map, chunkA}).message, c.fault) << c.output;
}

TEST_F(FileChecks, NoFileIsNamedTwice) {
    const std::string link = path("link.hap");
    ASSERT_EQ(::link(chunkA.c_str(), link.c_str()), 0);
    EXPECT_FALSE(cli::checkOutputNames({path("a"), path("b")}));
    // Neither file exists here, so the match has to come from the paths. The message quotes the
    // later of the two names as it was given.
    EXPECT_EQ(cli::checkOutputNames({path("o"), dir.string() + "/./o"}).message,
              "Output file [" + dir.string() + "/./o] is named twice");
    // Another name stands between the two equal files, here and in the chunk check below, so
    // comparing neighbours alone would not be enough.
    EXPECT_EQ(cli::checkOutputNames({chunkA, path("x"), link}).message, "Output file [" + link + "] is named twice");
    EXPECT_EQ(cli::checkChunksOnce({chunkA, chunkB, link}).message, "Chunk file [" + link + "] is given twice");
    EXPECT_FALSE(cli::checkChunksOnce({chunkA, chunkB}));
}

// A null pointer stands for a file that is not asked for, among the outputs as well as in the list
// of inputs. In the first call o.bcf brings its index o.bcf.csi with it, which collides with the
// second listed output.
TEST_F(FileChecks, ARunsFilesAreCheckedTogether) {
    // The VCF's index is one of the outputs.
    EXPECT_EQ(cli::checkRunFiles({path("o.hap"), path("o.bcf.csi")}, nullptr, path("o.bcf").c_str(), {}, {chunkA}, {map.c_str()})
                  .message,
              "Output file [" + path("o.bcf.csi") + "] is named twice");
    EXPECT_EQ(cli::checkRunFiles({path("o.hap")}, path("o.hap").c_str(), nullptr, {}, {chunkA}, {map.c_str()}).message,
              "Output file [" + path("o.hap") + "] is named twice");
    EXPECT_EQ(cli::checkRunFiles({path("o.hap")}, nullptr, nullptr, {}, {chunkA, chunkA}, {map.c_str()}).message,
              "Chunk file [" + chunkA + "] is given twice");
    // The clash is in the second entry of its list, after a name that passes.
    EXPECT_EQ(cli::checkRunFiles({path("o.hap")}, nullptr, nullptr, {path("o.bgen"), map}, {chunkA}, {map.c_str(), nullptr})
                  .message,
              "Output file [" + map + "] is also an input");
    // Every kind of file is given at once, all different, and nothing is refused.
    EXPECT_FALSE(cli::checkRunFiles({path("o.hap")}, path("r.tsv").c_str(), path("o.bcf").c_str(), {path("o.bgen")},
                                    {chunkA, chunkB}, {map.c_str(), nullptr}));
}

// Accepted settings are also printed, with the given " :" between label and tab; refused ones must
// print nothing, even when a plan is named.
TEST(SplitSettings, GoTogetherOrAreRefused) {
    const char* plan = "plan";
    struct Case {
        const char* plan;
        std::optional<int> part;
        bool join;
        std::string fault, shown;
    } cases[] = {
        {nullptr, std::nullopt, false, "", ""},
        {plan, std::nullopt, false, "", "Plan :\t[plan]\n"},
        {plan, 2, false, "", "Plan :\t[plan]\nPart :\t2\n"},
        {plan, std::nullopt, true, "", "Plan :\t[plan]\nJoin parts :\tyes\n"},
        {nullptr, 1, false, "--part needs --plan FILE", ""},
        {nullptr, std::nullopt, true, "--join-parts needs --plan FILE", ""},
        {plan, 1, true, "--part and --join-parts are separate steps: give one of them", ""},
    };
    for (const Case& c : cases) {
        // Declared outside the lambda because printed() returns the captured text, not the fault.
        fault f;
        EXPECT_EQ(printed([&] { f = cli::checkSplitSettings(c.plan, c.part, c.join, " :"); }), c.shown);
        EXPECT_EQ(f.message, c.fault);
    }
}

TEST(CommandLine, ReadingItTellsWhetherToRun) {
    const char* file = nullptr;
    const cli::command_line c = {"prog", "1.0", "Usage\n", {{"--in", "FILE", cli::text(file), {"input"}}, cli::helpOption()}, ""};
    struct Case {
        std::vector<const char*> args;
        bool run;
        std::string fault;
    } cases[] = {
        {{"prog", "--in", "x"}, true, ""},
        {{"prog", "--in", "x", "--help"}, false, ""},
        {{"prog", "--out"}, true, "Unknown option [--out]: see --help"},
    };
    for (Case& k : cases) {
        // Starts as the opposite of what is expected, so a call that leaves it unset fails. An
        // unknown option gives a fault and still sets run to true, so a caller has to look at the
        // fault too.
        bool run = !k.run;
        fault f;
        printed([&] { f = cli::readCommandLine(c, (int)k.args.size(), const_cast<char**>(k.args.data()), run); });
        EXPECT_EQ(run, k.run) << k.args.back();
        EXPECT_EQ(f.message, k.fault) << k.args.back();
    }
}

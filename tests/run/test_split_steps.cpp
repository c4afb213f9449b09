/*
 * Checks that a run split into a plan, separate parts and a join gives the same files and summary
 * as one whole run, and that misfitting steps are refused. The calls go through the fixture's run:
 * a plan path alone makes the plan, a part number runs that part, and the flag after it joins.
 * State passes between the steps on disk, in the plan file, the part outputs and a receipt per
 * part named after the plan. So the order of calls counts within a test: plan first, then the
 * parts, then the join.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "io/thread_pool.h"
#include "quorvel_program.h"
#include "run/split_plan.h"
#include "run/split_run.h"
#include "run_fixture.h"

using SplitSteps = RunFixture;

// Chunks go in as B then A, yet the plan's output assembles A with B, so the order of the
// arguments does not decide the join. Both outputs describe one junction: index 9 in the whole run
// is position 1000 in the plan, index 10 is position 1100.
TEST_F(SplitSteps, PlanPartsAndJoinWriteWhatAWholeRunWrites) {
    const ran whole = run("whole", {chunkB, chunkA});
    ASSERT_FALSE(whole.failed) << whole.failed.message;
    EXPECT_NE(whole.out.find("  * overlap=4\n  * prev chunk end = 9\n  * curr chunk beg = 10\n  * #switches=1 out of 3 "
                             "possible\n"),
              std::string::npos)
        << whole.out;

    const std::string plan = path("plan");
    const ran planned = run("split", {chunkB, chunkA}, plan);
    ASSERT_FALSE(planned.failed) << planned.failed.message;
    // The same junction, told by position: the plan holds only the overlaps' sites.
    EXPECT_NE(planned.out.find("Assembling [" + chunkA + "] with [" + chunkB +
                               "]\n  * overlap=4 (positions 900 to 1200)\n  * prev chunk end = position 1000\n  * curr "
                               "chunk beg = position 1100\n  * #switches=1 out of 3 possible\n"),
              std::string::npos)
        << planned.out;
    EXPECT_FALSE(exists("split.hap"));

    // The parts in any order, then the join.
    for (int k : {2, 1}) {
        // Part 2 runs before part 1, so neither part may depend on the other's output or receipt.
        const ran part = run("split", {chunkB, chunkA}, plan, k);
        ASSERT_FALSE(part.failed) << k << ": " << part.failed.message;
        EXPECT_TRUE(exists("split.hap.part" + std::to_string(k)));
    }
    const ran joined = run("split", {chunkB, chunkA}, plan, std::nullopt, true);
    ASSERT_FALSE(joined.failed) << joined.failed.message;
    EXPECT_EQ(get("split.hap"), get("whole.hap"));
    EXPECT_EQ(get("split.sample"), get("whole.sample"));
    // This alone would also pass if both runs printed nothing, so the summary's text is pinned
    // below as well.
    EXPECT_EQ(joined.err, whole.err);
    EXPECT_EQ(whole.err, "Joined 20 sites: 20 written, 0 not covered by any chunk; 1 junction, 1 sample switched at a junction\n");
    // The parts and their receipts are gone once joined.
    for (int k : {1, 2}) EXPECT_FALSE(exists("split.hap.part" + std::to_string(k)) || exists("plan.part" + std::to_string(k)));
}

// The cases share one directory and their changes are not undone, so their order counts. The
// missing receipt case works only while no earlier case has written plan.part2; the receipt cases
// after it overwrite that file.
TEST_F(SplitSteps, APartOrJoinThatDoesNotFitThePlanIsRefusedAndWritesNothing) {
    const std::string plan = path("plan");
    ASSERT_FALSE(run("o", {chunkA, chunkB}, plan).failed);
    ASSERT_FALSE(run("o", {chunkA, chunkB}, plan, 1).failed);
    const std::string step2 = ": run it (--plan " + plan + " --part 2)";
    struct Case {
        const char* what;
        std::function<void()> before;  // what changes after the plan and its first part
        std::optional<int> part;       // none: the join
        std::vector<std::string> arguments;
        // A trailing space marks a fault of which only the beginning is given; without it the
        // whole message must match.
        std::string fault;
    };
    const std::vector<std::string> planned = {"--vcf", "map.vcf"};
    const Case cases[] = {
        {"part out of range", [] {}, 3, planned, "Invalid --part value [3]: the plan [" + plan + "] has 2 parts"},
        {"other options", [] {}, 2, {"--vcf", "other.vcf"},
         "The plan [" + plan + "] was made with other options: give a part and the join the plan's [--vcf map.vcf], "
         "not [--vcf other.vcf]"},
        {"missing receipt", [] {}, std::nullopt, planned,
         "Part 2 of the plan [" + plan + "] is missing (no [" + plan + ".part2])" + step2 + " first"},
        {"damaged receipt", [&] { put("plan.part2", "#split-run part 1\nplan\tx\n"); }, std::nullopt, planned,
         "Part 2 of the plan [" + plan + "] is incomplete ([" + plan + ".part2] damaged)" + step2 + " first"},
        {"foreign receipt",
         [&] {
             // Built through receiptText, so the text is well formed and the refusal rests on the
             // plan's identity, not on damage.
             part_receipt other;
             other.planId = "feed";
             other.planCheck = "0";
             other.part = 2;
             put("plan.part2", receiptText(other));
         },
         std::nullopt, planned, "Part 2 [" + plan + ".part2] belongs to another plan than [" + plan + "]" + step2 + " again"},
        {"receipt edited", [&] {
             // Six characters are swapped for six, so only the part number differs from a real
             // receipt. That is still told as damage, unlike the next case, where receiptText
             // writes the receipt anew.
             std::string receipt = get("plan.part1");
             put("plan.part2", receipt.replace(receipt.find("part\t1"), 6, "part\t2"));
         },
         std::nullopt, planned, "Part 2 of the plan [" + plan + "] is incomplete ([" + plan + ".part2] damaged)" + step2 + " first"},
        {"part's output gone", [&] {
             part_receipt r;
             ASSERT_FALSE(readReceipt(path("plan.part1"), r));
             r.part = 2;
             // Turns o.hap.part1 into o.hap.part2, so the receipt is sound but names files that
             // part 2 never wrote.
             for (part_output& o : r.outputs) o.file.back() = '2';
             put("plan.part2", receiptText(r));
         },
         std::nullopt, planned,
         "Part 2 output [" + path("o.hap.part2") + "] is missing or not the one its part wrote" + step2 + " again"},
        // The last two change the plan's inputs for good.
        {"input changed", [&] { std::ofstream(chunkB, std::ios::app) << "\n"; }, 2, planned,
         "Input [" + chunkB + "] has changed since the plan was made (size "},
        {"another program's plan",
         [&] {
             // chunkB is still changed from the case before, yet the message expected is about the
             // program, so that is checked ahead of the inputs.
             run_plan other;
             ASSERT_FALSE(readPlan(plan, other));
             other.program = "quorvel";
             put("plan", planText(other));
         },
         2, planned, "The plan [" + plan + "] was made by quorvel, not dastrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const ran r = run("o", {chunkA, chunkB}, plan, c.part, !c.part, c.arguments);
        // A changed input's fault goes on with the sizes.
        EXPECT_EQ(r.failed.message.substr(0, c.fault.size()), c.fault);
        EXPECT_TRUE(r.failed.message.size() == c.fault.size() || c.fault.back() == ' ') << r.failed.message;
        EXPECT_FALSE(exists("o.hap") || exists("o.sample") || exists("o.hap.part2"));
    }
}

// Run "o" writes o.sample and reads chunkA, so a plan under either name would overwrite a file the
// run itself uses. The two clashes have their own messages.
TEST_F(SplitSteps, ThePlanFileIsNeitherAnOutputNorAnInput) {
    const ran asOutput = run("o", {chunkA, chunkB}, path("o.sample"));
    EXPECT_EQ(asOutput.failed.message, "Output file [" + path("o.sample") + "] is named twice");
    const ran asInput = run("o", {chunkA, chunkB}, chunkA);
    EXPECT_EQ(asInput.failed.message, "Output file [" + chunkA + "] is also an input");
}

// Chunk a has its first line and first site at 100. Chunk b has its first line at 50 but its first
// site at 400, so lines give the order b, a and sites give a, b; makePlan refuses because the two
// disagree.
TEST_F(SplitSteps, ThePlanOrdersChunksByTheirFirstSitesAsAWholeRunDoes) {
    // quorvel's chunk B begins with a line of no site (two ALT alleles) at
    // a position before chunk A's first site, its own first site after it.
    const std::string header = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1";
    std::string like = "##fileformat=VCFv4.2\n" + header + "\n";
    for (int pos = 100; pos <= 900; pos += 100) like += "20\t" + std::to_string(pos) + "\t.\tA\tG\t.\tPASS\t.\tGL\t0,0,0\n";
    auto chunk = [&](int first, int last, bool lead) {
        std::string text = "##fileformat=VCFv4.2\n" + header + "\n";
        if (lead) text += "20\t50\t.\tA\tC,T\t.\tPASS\t.\tGT:GP\t0|1:0,1,0\n";
        for (int pos = first; pos <= last; pos += 100)
            text += "20\t" + std::to_string(pos) + "\t.\tA\tG\t.\tPASS\t.\tGT:GP\t0|1:0,1,0\n";
        return text;
    };
    quorvel_program P;
    const futils::worker_threads threads;
    program_run D(P, put("like.vcf", like), threads);
    const std::vector<std::string> chunks = {put("a.vcf", chunk(100, 600, false)), put("b.vcf", chunk(400, 900, true))};
    run_plan plan;
    fault f;
    printed([&] { f = makePlan(D, chunks, {}, 0.1, false, {}, plan); });
    EXPECT_EQ(f.message, "Chunk [" + chunks[0] + "] begins after chunk [" + chunks[1] +
                             "] by its first line but before it by its first site: this run cannot be split; run it "
                             "whole");
}

// Each case starts from a complete set of plan, parts and receipts and changes one file, which is
// then put back, so unlike the refusal cases above these do not depend on their order.
TEST_F(SplitSteps, TheJoinChecksEveryPartsContentAndThePlansOwnAndKeepsThePartsWhenItRefuses) {
    const std::string plan = path("plan");
    ASSERT_FALSE(run("o", {chunkA, chunkB}, plan).failed);
    for (int k : {1, 2}) ASSERT_FALSE(run("o", {chunkA, chunkB}, plan, k).failed);
    // This planText holds the plan's original text and hides the function of the same name inside
    // this test.
    const std::string planText = get("plan"), part2 = get("o.hap.part2");
    const std::string again = ": run it (--plan " + plan + " --part 2) again";
    const std::string changedPlan =
        "Plan [" + plan + "] has been changed since it was made (its content check does not match): make the plan again";
    struct Case {
        const char* what;
        std::function<void()> change;  // undone after the case
        std::string fault;
    };
    const Case cases[] = {
        // One allele changed in place: the same size, other content (as a
        // part of another plan written under this one's names would be).
        {"part damaged at its size",
         [&] {
             // Only the character between the two spaces changes, so a comparison of sizes alone
             // would miss it.
             std::string t = part2;
             t[t.find(" 0 ") + 1] = '1';
             put("o.hap.part2", t);
         },
         "Part 2 output [" + path("o.hap.part2") + "] has been changed since its part wrote it (its content check "
         "differs)" + again},
        {"an orientation of the plan edited",
         [&] {
             // Searches from part 2's line on for the field 3; adding 3 skips tab, digit and tab
             // to reach the first orientation character, which is then flipped.
             std::string t = planText;
             const std::size_t bits = t.find("\t3\t", t.find("part\t2\t")) + 3;
             t[bits] = t[bits] == '0' ? '1' : '0';
             put("plan", t);
         },
         changedPlan},
        {"a part line of the plan deleted",
         [&] {
             std::string t = planText;
             const std::size_t at = t.find("part\t2\t");
             // Erases through the newline: a line starting at 40 with its newline at 60 loses 60 +
             // 1 - 40 = 21 characters.
             put("plan", t.erase(at, t.find('\n', at) + 1 - at));
         },
         changedPlan},
        {"a plan of the earlier layout", [&] { put("plan", "#split-run plan 1\nend\n"); },
         "Plan [" + plan + "] was made by an earlier version of the program: make the plan again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const ran r = run("o", {chunkA, chunkB}, plan, std::nullopt, true);
        EXPECT_EQ(r.failed.message, c.fault);
        EXPECT_FALSE(exists("o.hap") || exists("o.sample"));
        // Nothing of the parts is removed: once mended, the join can go on.
        for (const char* kept : {"o.hap.part1", "o.hap.part2", "plan.part1", "plan.part2"}) EXPECT_TRUE(exists(kept)) << kept;
        put("plan", planText);
        put("o.hap.part2", part2);
    }
    // An edited plan is refused by a part as well.
    put("plan", planText.substr(0, planText.find("check\t")) + "argument\t--flip\n" +
                    planText.substr(planText.find("check\t")));
    EXPECT_EQ(run("o", {chunkA, chunkB}, plan, 1).failed.message, changedPlan);
    put("plan", planText);
    // The restored files still join, so the refusals themselves did no harm to receipts or
    // outputs.
    const ran joined = run("o", {chunkA, chunkB}, plan, std::nullopt, true);
    EXPECT_FALSE(joined.failed) << joined.failed.message;
}

// Two chunks make two parts, and part 2's output does not exist yet, so the clash is found from
// the names alone. The empty output shows that the refusal comes before the first reading message.
TEST_F(SplitSteps, APlanNamedAsOneOfItsPartsOutputsIsRefusedBeforeAnythingIsRead) {
    const ran asPart = run("o", {chunkA, chunkB}, path("o.hap.part2"));
    EXPECT_EQ(asPart.failed.message, "The plan [" + path("o.hap.part2") + "] has the name of part 2's output [" +
                                         path("o.hap.part2") + "]: give the plan another name");
    EXPECT_EQ(asPart.out, "");
    EXPECT_FALSE(exists("o.hap.part2") || exists("o.hap"));
}

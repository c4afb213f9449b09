/*
 * Checks that a run plan survives being written as text and parsed again, and that text which is
 * no whole plan is refused with a message of its own. Both tests start from samplePlan(), whose
 * values are chosen so that a lost or swapped field shows. The last test covers which command line
 * arguments the steps of a split run share.
 */
#include <gtest/gtest.h>

#include "run/split_plan.h"

namespace {

// Each call draws a new id, so a parsed plan can be compared only with the very plan that was
// written. The file name with a space shows that spaces do not split a field.
run_plan samplePlan() {
    run_plan p;
    p.id = newPlanId();
    p.program = "dastrel";
    p.arguments = {"--vcf", "map.vcf.gz", "--chunks", "a b.hap.gz", "c.hap.gz", "--output", "o.hap.gz", "o.sample"};
    p.inputs = {{"map.vcf.gz", 123, 1700000000123456789LL}, {"a b.hap.gz", 0, 0}};
    // Part 0 reads the first file, parts 1 and 2 the second. For k = 1 the offset below is
    // 4294967313, more than 32 bits hold; k is widened before the shift because shifting an int
    // that far is undefined.
    for (int k = 0; k < 3; k++) {
        part_plan part;
        part.chunkFile = k ? "c.hap.gz" : "a b.hap.gz";
        // Places of every kind: an offset with and without its line, a line
        // alone, and none (the start or the end).
        if (k > 0) part.rowsBegin.offset = (std::int64_t)k << 32 | 17, part.rowsBegin.line = 40 * k;
        if (k < 2) part.rowsEnd.line = 900 + k;
        if (k > 0) part.sitesBegin.offset = 5ll << 20;
        // Only the middle part is empty, and the exchanged flags differ between all three parts,
        // so values read into the wrong part are noticed.
        part.empty = k == 1;
        // 7 samples: a last hexadecimal digit that is half used.
        part.exchanged = {k == 2, true, false, false, true, k == 0, true};
        p.parts.push_back(part);
    }
    junction_summary j;
    j.earlier = "a b.hap.gz";
    j.later = "c.hap.gz";
    j.overlap = 60;
    j.firstPos = 100;
    j.lastPos = 200;
    j.earlierLastPos = 150;
    j.samples = 7;
    j.switched = 3;
    j.undecided = 1;
    j.medianMargin = 2.5;
    j.minMargin = 1;
    j.differingGenotypes = 12;
    // Agrees with the 60 overlapping sites times 7 samples set above.
    j.sampleSites = 420;
    p.junctions = {j};
    return p;
}

bool samePlace(const line_place& a, const line_place& b) { return a.offset == b.offset && a.line == b.line; }

}  // namespace

TEST(SplitPlan, ReadsBackWhatItWrote) {
    const run_plan p = samplePlan();
    run_plan q;
    // Parsed from memory: p.plan is just the name that messages quote. A fault ends the test here,
    // as the comparisons below need a filled q.
    ASSERT_FALSE(parsePlan(planText(p), "p.plan", q));
    EXPECT_EQ(q.id, p.id);
    EXPECT_EQ(q.program, p.program);
    EXPECT_EQ(q.arguments, p.arguments);
    ASSERT_EQ(q.inputs.size(), p.inputs.size());
    // This time has 19 digits, more than a double holds exactly, so it must be read as an integer.
    EXPECT_EQ(q.inputs[0].mtimeNs, p.inputs[0].mtimeNs);
    EXPECT_EQ(q.inputs[1].file, "a b.hap.gz");
    ASSERT_EQ(q.parts.size(), 3u);
    for (std::size_t k = 0; k < 3; k++) {
        EXPECT_EQ(q.parts[k].chunkFile, p.parts[k].chunkFile);
        EXPECT_EQ(q.parts[k].exchanged, p.parts[k].exchanged) << k;
        EXPECT_EQ(q.parts[k].empty, p.parts[k].empty);
        EXPECT_TRUE(samePlace(q.parts[k].rowsBegin, p.parts[k].rowsBegin)) << k;
        EXPECT_TRUE(samePlace(q.parts[k].rowsEnd, p.parts[k].rowsEnd)) << k;
        EXPECT_TRUE(samePlace(q.parts[k].sitesBegin, p.parts[k].sitesBegin)) << k;
        // samplePlan() never sets this place, so this checks that an unset one comes back unset.
        EXPECT_TRUE(samePlace(q.parts[k].sitesEnd, p.parts[k].sitesEnd)) << k;
    }
    ASSERT_EQ(q.junctions.size(), 1u);
    EXPECT_EQ(q.junctions[0].earlier, "a b.hap.gz");
    // 2.5 is exact in binary, which allows comparing for equality.
    EXPECT_EQ(q.junctions[0].medianMargin, 2.5);
    EXPECT_EQ(q.junctions[0].sampleSites, 420);
    EXPECT_NE(newPlanId(), p.id);
}

TEST(SplitPlan, RefusesWhatIsNoWholePlan) {
    const std::string text = planText(samplePlan());
    struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"another file", "chr\tpos\n", "File [p.plan] is not a plan (made by --plan FILE)"},
        {"cut short", text.substr(0, text.find("junction")), "Plan [p.plan] is cut short: make the plan again"},
        {"a damaged part line", [&] {
             std::string t = text;
             t.replace(t.find("\t-\t"), 3, "\tx\t");
             return t;
         }(),
         "Plan [p.plan] line 14: a part that cannot be read: not a plan of this program, or damaged"},
    };
    for (const auto& c : cases) {
        run_plan q;
        fault f = parsePlan(c.text, "p.plan", q);
        EXPECT_EQ(f.message, c.message) << c.what;
    }
}

// The program name goes too, and an option that takes a value goes with it: --threads 4, --plan p
// and --part 2 vanish as pairs, --join-parts alone. --chunks a stands between them and must be
// kept.
TEST(SplitPlan, SharedArgumentsLeaveOutTheSplitOptionsAndThreads) {
    const char* argv[] = {"dastrel", "--vcf", "m.vcf", "--threads", "4", "--plan", "p", "--part", "2",
                          "--chunks", "a", "--join-parts"};
    // The 12 is the number of entries in argv and has to change with them.
    EXPECT_EQ(sharedArguments(12, const_cast<char**>(argv)), (std::vector<std::string>{"--vcf", "m.vcf", "--chunks", "a"}));
}
